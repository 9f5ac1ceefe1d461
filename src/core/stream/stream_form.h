// What one form of the list stream (server-sent events, or a WebSocket)
// contributes to a stream session (stream_session.h): the request to write,
// the check of the answer's head, and the reader the body goes to. The
// session itself (connect, send, read the head, feed the body, the silence
// bound, the stop flag) is the same for every form.
//
// A form is a value built for one connection: its check may keep what the
// request held (a WebSocket key) and its reader keeps the state of one body.
#pragma once

#include "core/stream/stream_reader.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stream {

// Where a list stream is asked for.
struct StreamTarget {
    // The streaming host as an address: "https://host[:port]" (TLS) or
    // "http://host[:port]"; see FindStreamingHost (core/service) and
    // net::ParseEndpoint. The session connects to it; the form writes its
    // Host line from it.
    std::string address;
    std::string listId;       // the list whose statuses are streamed
    std::string bearerToken;  // sent as "Authorization: Bearer <token>"
    // Send the token as the WebSocket's subprotocol ("Sec-WebSocket-Protocol:
    // <token>") and not as an Authorization header. Never in the query:
    // servers write request lines to their logs.
    bool tokenAsProtocol = false;
};

// The answer's head as the session read it: the status line and the header
// lines (without their line ends). Views into the session's buffer, valid
// during the check only.
struct AnswerHead {
    std::string_view statusLine;
    std::vector<std::string_view> headers;
};

// What the form made of an answer's head.
enum class HeadVerdict {
    kAccepted,        // the stream is open: feed the body to `reader`
    kRefused,         // refused for now (a server error, a bad answer): try again later
    kRefusedForGood,  // 401, 403, 404: the stream will not be given this run
};

struct HeadCheck {
    HeadVerdict verdict = HeadVerdict::kRefused;
    std::string reason;  // for a refusal: a few words, e.g. "HTTP 401" (never a token)
    // kAccepted: the reader for the bytes after the head (it undoes any
    // transfer coding the head names). nullptr otherwise.
    std::unique_ptr<StreamReader> reader;
};

// One form, ready for one connection.
struct StreamFormParts {
    StreamForm form = StreamForm::kServerSentEvents;
    // The whole request to write, head and (empty) body. Empty when the
    // target cannot be asked for (see StreamRequestHead): the session then
    // ends as refused for good without connecting.
    std::string request;
    // Checks the answer's head; called once per connection, on the worker.
    std::function<HeadCheck(const AnswerHead&)> checkHead;
};

// The server-sent events form: "GET /api/v1/streaming/list?list=ID" with
// "Accept: text/event-stream" and the bearer token. The check accepts
// "HTTP/1.1 200" with a Content-Type of text/event-stream (any parameters),
// and gives an SseReader that de-chunks a chunked body; 401, 403 and 404 are
// refused for good, every other answer is refused for now.
StreamFormParts ServerSentEventsForm(const StreamTarget& target);

// ---- Shared by the forms ----

// The head of a GET request for `pathAndQuery` (escaped already) to the
// target's host: request line, Host, User-Agent, the bearer token (unless
// the target sends it as the WebSocket's subprotocol); without
// the empty line that ends it, so a form adds its own lines. Empty when the
// address cannot be read or the token holds a byte that could end a header
// line (a control byte, a space, 0x7F): such a request is never written.
std::string StreamRequestHead(const StreamTarget& target, std::string_view pathAndQuery);

// A query value: RFC 3986 unreserved bytes kept, every other byte "%XX".
std::string QueryEncode(std::string_view value);

// The value of the first header line named `name` (any case), without the
// blanks around it; nullopt when there is none.
std::optional<std::string_view> HeaderValue(const AnswerHead& head, std::string_view name);

// The verdict a status code alone gives a stream request that was not
// accepted: 401, 403 and 404 are for good, the rest for now. Shared by the
// forms so that they agree.
HeadVerdict RefusalFor(int statusCode);

// The status code of a status line ("HTTP/1.1 200 OK" gives 200); 0 when
// the line is not an HTTP/1.x status line.
int StatusCodeOf(std::string_view statusLine);

}  // namespace stream
