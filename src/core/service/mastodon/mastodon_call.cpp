/*
 * Sends one request and adds to the network reply the status, rate limit and error texts. Call
 * fills these in stages, and a stage that does not apply leaves its fields at their defaults.
 */
#include "core/service/mastodon/mastodon_call.h"

#include "core/service/mastodon/mastodon_answers.h"

namespace mastodon {

int StatusCode(std::string_view statusLine) {
    const size_t space = statusLine.find(' ');
    // The size test keeps the three digit reads in range: "HTTP/1.1 404" has its space at 8 and
    // just the 12 characters needed.
    if (!statusLine.starts_with("HTTP/") || space == std::string_view::npos ||
        statusLine.size() < space + 4) {
        return 0;
    }
    int code = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (statusLine[i] < '0' || statusLine[i] > '9') {
            return 0;
        }
        code = code * 10 + (statusLine[i] - '0');
    }
    // Refuses a longer number, such as "HTTP/1.1 2000".
    if (statusLine.size() > space + 4 && statusLine[space + 4] != ' ') {
        return 0;
    }
    return code;
}

std::string CallResult::RefusalText() const {
    // Without an error text the code shows twice: "HTTP/1.1 404 Not Found (HTTP 404)".
    std::string text = error.empty() ? std::string(reply.StatusLine()) : error;
    if (status != 0) {
        text += " (HTTP " + std::to_string(status) + ")";
    }
    return text;
}

CallResult Call(std::string_view apiHost, std::string_view request,
                const net::ExchangeLimits& limits) {
    CallResult result;
    result.reply = net::CallApi(apiHost, request, limits);
    if (result.reply.kind == net::ReplyKind::kConnectFailed ||
        result.reply.kind == net::ReplyKind::kReceiveFailed) {
        return result;
    }
    // An incomplete header block leaves the status at 0.
    if (result.reply.split.complete) {
        result.status = StatusCode(result.reply.StatusLine());
        result.rateLimit = ReadRateLimit(result.reply.split.headers);
    }
    if (result.Refused()) {
        ErrorAnswer answer = ReadErrorAnswer(result.reply.Body());
        result.error = std::move(answer.error);
        result.description = std::move(answer.description);
    }
    return result;
}

}  // namespace mastodon
