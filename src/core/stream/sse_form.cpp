// The server-sent events form of the list stream.
#include "core/stream/sse_reader.h"
#include "core/stream/stream_form.h"
#include "core/text/ascii.h"

#include <memory>
#include <string>

namespace stream {
namespace {

constexpr std::string_view kEventStreamType = "text/event-stream";

// Only the part before the first ';' is compared, so "text/event-stream; charset=utf-8" matches;
// without a ';' find gives npos and substr keeps the whole value.
bool IsEventStream(std::string_view contentType) {
    const std::string_view mediaType =
        TrimSpacesAndTabs(contentType.substr(0, contentType.find(';')));
    return EqualsIgnoringAsciiCase(mediaType, kEventStreamType);
}

HeadCheck Refused(HeadVerdict verdict, std::string reason) {
    HeadCheck check;
    check.verdict = verdict;
    check.reason = std::move(reason);
    return check;
}

// The status is judged before the type, so an HTML page sent with 401 is refused for good as "HTTP
// 401", not for now as "not an event stream".
HeadCheck CheckEventStreamHead(const AnswerHead& head) {
    const int code = StatusCodeOf(head.statusLine);
    if (code == 0) {
        return Refused(HeadVerdict::kRefused, "not an HTTP answer");
    }
    if (code != 200) {
        return Refused(RefusalFor(code), "HTTP " + std::to_string(code));
    }
    const std::optional<std::string_view> type = HeaderValue(head, "Content-Type");
    if (!type || !IsEventStream(*type)) {
        return Refused(HeadVerdict::kRefused, "not an event stream");
    }
    BodyCoding coding = BodyCoding::kIdentity;
    if (const std::optional<std::string_view> transfer = HeaderValue(head, "Transfer-Encoding")) {
        // The whole value is compared, so a list such as "gzip, chunked" is refused too.
        if (!EqualsIgnoringAsciiCase(*transfer, "chunked")) {
            return Refused(HeadVerdict::kRefused, "unknown transfer coding");
        }
        coding = BodyCoding::kChunked;
    }
    HeadCheck check;
    check.verdict = HeadVerdict::kAccepted;
    check.reader = std::make_unique<SseReader>(coding);
    return check;
}

}  // namespace

StreamFormParts ServerSentEventsForm(const StreamTarget& target) {
    StreamFormParts parts;
    parts.form = StreamForm::kServerSentEvents;
    std::string head =
        StreamRequestHead(target, "/api/v1/streaming/list?list=" + QueryEncode(target.listId));
    // An empty head has to stay an empty request: with the lines below added it would look usable,
    // and the session would connect and send it. The closing "\r\n\r\n" ends the last line and
    // then the header block.
    if (!head.empty()) {
        parts.request = std::move(head) +
                        "Accept: text/event-stream\r\nCache-Control: no-cache\r\n"
                        "Connection: close\r\n\r\n";
    }
    parts.checkHead = CheckEventStreamHead;
    return parts;
}

}  // namespace stream
