// One HTTP/1.1 exchange over a fresh TCP connection: resolve, connect (with
// TLS for an "https://" address, see tls_session.h), write the whole request,
// read the answer, close, and only then take the answer apart, as views into
// its buffer without copies. No redirects, no connection reuse. Reads and
// writes go through net::Transport, so the code here is the same for a plain
// socket and a TLS session.
//
// An answer is complete when the server closes the connection, or earlier
// when its header block fixes its length (Content-Length, or no body at all
// for HEAD, 204 and 304): reading stops there and the connection is closed,
// even if the server would keep it open. Every request the program writes
// still carries the header line "Connection: close", so that answers without
// a length end promptly too. Request paths must be passed through
// EscapePathBytes() when the request line is written (signatures are computed
// over the unescaped path).
//
// Every wait is bounded by ExchangeLimits, so no server can hang a thread
// forever or exhaust memory: the name lookup (10 s), the connect (10 s), each single wait for data
// or send room (30 s), and the whole answer (60 s from the request sent, so a server that drips its
// answer a byte at a time cannot hold a thread either). The optional stop flag ends any wait within
// kStopPollMs; every caller that can be stopped (a worker, a dialog that can be closed) passes it.
#pragma once

#include "core/net/answer_length.h"
#include "core/net/endpoint.h"
#include "core/net/exchange_limits.h"
#include "core/net/socket.h"
#include "core/net/transport.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// Connects a plain TCP socket to the host and port of an address (see
// ParseEndpoint: "host", "host:port", "[v6addr]:port", with or without a
// scheme, which only sets the default port). The name is looked up within the connect timeout (see
// resolver.h; a lookup that takes longer fails as "name lookup timed out"), then every address it
// gives (any family) is tried in turn within the connect timeout. A name that does not resolve in
// time, a malformed port, a refused or timed-out connect, or the stop flag give an invalid Socket.
// Safe to call on several threads at once. The socket is
// non-blocking: write to it with SendAll, read it with ReceiveAnswer. On failure *failureReason
// (when given) says why in a few words.
Socket ConnectToHost(std::string_view hostAndPort, const ExchangeLimits& limits = {},
                     std::string* failureReason = nullptr);

// SendAll (transport.h) writes a whole request; a closed peer never raises
// SIGPIPE.

// Answer::failureReason of an answer beyond ExchangeLimits::maxAnswerBytes.
inline constexpr std::string_view kAnswerTooLarge = "answer too large";

// The answer exactly as received: status line, header lines, empty line,
// body. `buffer` holds at least `received` bytes, all of them valid.
struct Answer {
    std::unique_ptr<char[]> buffer;
    size_t received = 0;
    // The connection could not be made, the request could not be sent, a
    // read failed, a wait timed out, the stop flag was set, the answer grew
    // beyond maxAnswerBytes, or the buffer could not be grown. The received
    // bytes must then not be used.
    bool receiveFailed = false;
    // For a failed exchange, a short reason a person can read ("connect timed
    // out", "receive timed out", ...). Never holds request or answer bytes.
    std::string failureReason;
    // The TLS layer failed: an untrusted or misnamed certificate, a failed or
    // timed-out handshake, a broken session. failureReason then names the
    // problem ("TLS: ..."), one the user can act on. False for every other
    // failure, a stop during the handshake included.
    bool tlsFailed = false;

    std::string_view Bytes() const { return {buffer.get(), received}; }
};

// An Answer holding an exact copy of `bytes` (no spare room), as if received.
Answer AnswerHolding(std::string_view bytes);

// Reads until the peer closes (a read of 0 is success) or, when the header
// block fixes the answer's length (see DeclaredAnswerLength), until that many
// bytes have arrived; bytes beyond that length are dropped, and a close before
// that length is a failure ("answer cut short"). A chunked answer (see
// ChunkedBodyStart) is read until its last chunk and trailer; its body is then
// decoded in place, so `received` covers the header block (still naming the
// coding) and the body's data only. Broken framing ("malformed chunked
// answer") or a close before the last chunk is a failure. A failed read, a
// wait beyond receiveTimeoutMs, the answer deadline, the stop flag or the cap
// end it as a failure; a header block declaring a length beyond the cap ends
// it at once. The storage starts at kFirstAnswerBlock bytes and
// doubles whenever it is full (never beyond what the cap can need), so a large
// answer is copied O(n) times in total; every read takes all the free room.
// The transport is closed whatever happens.
Answer ReceiveAnswer(Transport& transport, const ExchangeLimits& limits = {},
                     AnswerBody body = AnswerBody::kAsDeclared);
inline Answer ReceiveAnswer(Socket socket, const ExchangeLimits& limits = {},
                            AnswerBody body = AnswerBody::kAsDeclared) {
    return ReceiveAnswer(static_cast<Transport&>(socket), limits, body);
}

inline constexpr size_t kFirstAnswerBlock = 16 * 1024;

// Connects to `address` (an "https://" address over TLS, see ParseEndpoint),
// sends requestText and receives (the answer to a request beginning "HEAD "
// has no body). A connect or send failure gives an Answer with receiveFailed
// set; *connectFailed (when given) tells a connect failure apart from the
// others. A TLS failure (untrusted or misnamed certificate, failed or
// timed-out handshake) is a connect failure with tlsFailed set, its
// failureReason beginning "TLS: ".
Answer Exchange(std::string_view hostAndPort, std::string_view requestText,
                const ExchangeLimits& limits = {}, bool* connectFailed = nullptr);

// Walks an answer line by line without copying or writing into it.
class AnswerReader {
  public:
    explicit AnswerReader(std::string_view bytes) : m_bytes(bytes) {}
    explicit AnswerReader(const Answer& answer) : m_bytes(answer.Bytes()) {}

    // The line from the cursor up to the first CR at or after the cursor.
    // The cursor then moves past the CR and the byte after it (taken to be
    // the LF, not examined; never beyond the end). When the cursor stands on
    // a CR the line is empty: the end of the header block. nullopt when no CR
    // comes before the end of the bytes; the cursor then stays put. Never
    // reads past the bytes.
    std::optional<std::string_view> NextLine();
    // From the cursor to the end of the bytes.
    std::string_view Body() const { return m_bytes.substr(m_cursor); }
    size_t Cursor() const { return m_cursor; }

  private:
    std::string_view m_bytes;
    size_t m_cursor = 0;
};

// True only for exactly "HTTP/1.1 200 OK" (nothing before or after).
bool IsStatusOk(std::string_view line);
// "Content-Type:" then any one character, then "text/html" (case significant;
// whatever follows, e.g. a charset, is ignored).
bool IsHtmlAnswer(std::string_view line);
// The line begins with "Content-Length: 0" (the first 17 characters).
bool IsContentLengthZero(std::string_view line);
// For a line beginning with "Last-Modified": the text after the name, the
// colon and one space (from the 16th character on; empty when the line is
// shorter). nullopt for any other line.
std::optional<std::string_view> LastModifiedValue(std::string_view line);

// An answer taken apart in the order every caller follows.
struct SplitAnswer {
    // The status line and the whole header block (up to the empty line) were
    // terminated by CR before the end of the bytes. A caller treats an
    // incomplete answer like one whose status line failed.
    bool complete = false;
    // The status line; empty for an answer cut inside it (so that a cut
    // "HTTP/1.1 200 OK" never passes for a whole one).
    std::string_view statusLine;
    std::vector<std::string_view> headers;  // header lines, without CR LF
    std::string_view body;                  // after the empty line; may be empty

    // A complete answer whose status line is exactly "HTTP/1.1 200 OK".
    bool StatusOk() const { return complete && IsStatusOk(statusLine); }
};
// Splits the received bytes; receiveFailed is not looked at (check it first).
SplitAnswer Split(std::string_view bytes);
inline SplitAnswer Split(const Answer& answer) {
    return Split(answer.Bytes());
}

// Escapes a request path for the request line: every byte from 0x80, every
// byte below 0x21, 0x7F, and the characters % ? # become "%XX" (upper-case
// hex); everything else (including "/") is kept. Apply it to the path part
// only, never to a query the caller appends.
std::string EscapePathBytes(std::string_view bytes);

// An optional minus followed by at least one decimal digit, nothing else.
bool IsDecimalCursor(std::string_view text);

}  // namespace net
