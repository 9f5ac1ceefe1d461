/*
 * Turns the outcome of an exchange into one ReplyKind. CallApi runs the exchange and settles a
 * failed connect itself; everything else goes through CheckAnswer, where the first failed check
 * decides the kind.
 */
#include "core/net/api_call.h"

#include <utility>

namespace net {
namespace {

// Only a TLS failure's reason goes to the user: the other failures keep the
// messages and pauses their callers always had, with nothing more shown.
std::string ReasonToShow(const Answer& answer) {
    return answer.tlsFailed ? answer.failureReason : std::string();
}

}  // namespace

ApiReply CheckAnswer(Answer answer) {
    ApiReply reply;
    // Read before the move on the next line empties `answer`.
    reply.failureReason = ReasonToShow(answer);
    reply.answer = std::move(answer);
    if (reply.answer.receiveFailed) {
        reply.kind = ReplyKind::kReceiveFailed;
        return reply;
    }
    // Split runs on the moved answer, because its views must point into the bytes that the reply
    // owns.
    reply.split = Split(reply.answer);
    // An empty status line is not a bad status; it is left to the completeness check below.
    if (!reply.split.statusLine.empty() && !IsStatusOk(reply.split.statusLine)) {
        reply.kind = ReplyKind::kBadStatus;
        return reply;
    }
    if (!reply.split.complete) {
        reply.kind = ReplyKind::kIncomplete;
        return reply;
    }
    for (std::string_view header : reply.split.headers) {
        if (IsHtmlAnswer(header)) {
            reply.kind = ReplyKind::kHtml;
            return reply;
        }
    }
    reply.kind = ReplyKind::kOk;
    return reply;
}

ApiReply CallApi(std::string_view hostAndPort, std::string_view requestText,
                 const ExchangeLimits& limits) {
    bool connectFailed = false;
    Answer answer = Exchange(hostAndPort, requestText, limits, &connectFailed);
    // No split is made here, so the reply's status line and body stay empty.
    if (connectFailed) {
        ApiReply reply;
        reply.kind = ReplyKind::kConnectFailed;
        reply.failureReason = ReasonToShow(answer);
        reply.answer = std::move(answer);
        return reply;
    }
    return CheckAnswer(std::move(answer));
}

}  // namespace net
