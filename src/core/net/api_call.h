// One call to a web server as every feature of the program makes it:
// exchange the request, take the answer apart, check its status line and
// whether it came as an HTML page, and hand back a reply that owns the bytes
// its views point into. The timeline, the icons, the members read and the
// list finder all go through CallApi; each maps the reply's kind to its own
// outcome.
#pragma once

#include "core/net/http.h"

#include <string>
#include <string_view>

namespace net {

enum class ReplyKind {
    kOk,             // "HTTP/1.1 200 OK", a whole header block, no HTML page
    kConnectFailed,  // no connection (name, refused, timed out, stopped)
    kReceiveFailed,  // the request could not be sent or the answer not read whole
    kBadStatus,      // a whole status line other than exactly "HTTP/1.1 200 OK"
    kIncomplete,     // the answer ended inside its status line or header block
    kHtml,           // a "Content-Type: text/html" header line
};

struct ApiReply {
    ReplyKind kind = ReplyKind::kReceiveFailed;
    // The received bytes; `split` holds views into them (moving the reply
    // keeps them valid, the buffer does not move).
    Answer answer;
    SplitAnswer split;
    // Why a TLS connection failed (Answer::tlsFailed), for the status line
    // (tls_failure_texts.h, "TLS: ..."); empty for every other outcome.
    std::string failureReason;

    ApiReply() = default;
    ApiReply(ApiReply&&) noexcept = default;
    ApiReply& operator=(ApiReply&&) noexcept = default;

    std::string_view StatusLine() const { return split.statusLine; }
    std::string_view Body() const { return split.body; }
    bool Ok() const { return kind == ReplyKind::kOk; }
};

// Checks received bytes in this order: a receive failure; a whole status
// line that is not "HTTP/1.1 200 OK" (even when the headers were cut); an
// answer cut before the end of its header block; an HTML header line.
ApiReply CheckAnswer(Answer answer);

// Connects to `hostAndPort`, sends `requestText`, receives within `limits`
// and checks the answer (CheckAnswer). A failed connect gives kConnectFailed.
ApiReply CallApi(std::string_view hostAndPort, std::string_view requestText,
                 const ExchangeLimits& limits);

}  // namespace net
