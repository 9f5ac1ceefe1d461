// The chunked transfer coding of HTTP/1.1 (RFC 9112 section 7.1): where a
// chunked body ends, and the body's data without its framing. Real servers
// send JSON answers this way, with no Content-Length.
//
// Bounds: a chunk-size line (size, extensions) may be at most
// kMaxChunkLineBytes long and a size has at most 15 hex digits; a trailer line
// likewise. Nothing is read beyond the bytes given, whatever they hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace net {

inline constexpr size_t kMaxChunkLineBytes = 4096;

enum class ChunkedState {
    kIncomplete,  // more bytes are needed
    kComplete,    // the last chunk and the trailer's empty line arrived
    kMalformed,   // the framing is broken: the answer cannot be used
};

struct ChunkedScan {
    ChunkedState state = ChunkedState::kIncomplete;
    // kComplete: the offset just past the body's final CR LF (bytes after it
    // are not this answer's). kIncomplete: where the next scan may resume (a
    // chunk boundary), so that growing bytes are scanned once, not again.
    size_t offset = 0;
};

// The size at the start of a chunk-size line (without its CR LF): hex digits
// (at most 15), then nothing, or blanks and/or ";" extensions. nullopt when
// malformed.
std::optional<uint64_t> ChunkSize(std::string_view line);

// Scans the framing of `body` (the bytes after the header block), from the
// chunk boundary `from` on (0, or the offset of an earlier kIncomplete scan of
// the same, longer now, bytes).
ChunkedScan ScanChunkedBody(std::string_view body, size_t from = 0);

// Moves the data of a body that ScanChunkedBody found complete (length =
// its offset) to the start of `body`, dropping sizes, extensions, line ends
// and trailer; returns the data's length. The data never grows, so it is
// decoded in place.
size_t DecodeChunkedBodyInPlace(char* body, size_t length);

}  // namespace net
