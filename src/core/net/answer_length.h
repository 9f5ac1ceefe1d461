// Where an HTTP answer ends when its header says so, so that the exchange can
// stop reading (and close) as soon as a whole answer has arrived, even from a
// server that keeps the connection open.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace net {

// Whether the answer carries a body (a HEAD request's answer never does,
// whatever its Content-Length says).
enum class AnswerBody { kAsDeclared, kNone };

// The whole length of the answer (header block and body) once the bytes
// received so far hold the complete header block (ended by CR LF CR LF) and
// it fixes the length: one Content-Length value (or several equal ones) of
// decimal digits and no Transfer-Encoding line; status 204 or 304, or
// AnswerBody::kNone, give a body of zero bytes. nullopt otherwise: the header
// block is not complete yet, or the answer runs until the server closes.
// Header names are compared without regard to case.
std::optional<size_t> DeclaredAnswerLength(std::string_view received,
                                           AnswerBody body = AnswerBody::kAsDeclared);

// For an answer whose complete header block names "chunked" as the last
// transfer coding (and that carries a body): the offset where the chunked
// body starts. nullopt otherwise; an answer with another transfer coding runs
// until the server closes.
std::optional<size_t> ChunkedBodyStart(std::string_view received,
                                       AnswerBody body = AnswerBody::kAsDeclared);

// The offset just past the CR LF CR LF that ends the header block, looking
// from `from` on (a caller that scans growing bytes passes where the previous
// scan ended, less three). nullopt when it has not arrived.
std::optional<size_t> HeaderBlockEnd(std::string_view received, size_t from = 0);

}  // namespace net
