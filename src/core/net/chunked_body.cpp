/*
 * Finds the end of a chunked body and takes the chunk framing out of it. ScanChunkedBody checks
 * the framing while bytes are still arriving and hands back an offset to go on from;
 * DecodeChunkedBodyInPlace then joins the data in the same buffer. Both read size lines through
 * FindLine and ChunkSize, so they agree on what a valid size line is.
 */
#include "core/net/chunked_body.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace net {
namespace {

constexpr size_t kMaxSizeDigits = 15;  // below 2^60: no sum with an offset can overflow

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// kIncomplete means that more bytes may still bring the line end; kTooLong means that the line has
// passed its limit.
enum class LineRead { kLine, kIncomplete, kTooLong };

// The line starting at `at` up to its CR LF: its end (the CR) in *lineEnd.
LineRead FindLine(std::string_view bytes, size_t at, size_t* lineEnd) {
    // The 2 leaves room for the CR LF, so a line of exactly kMaxChunkLineBytes is still found.
    // `at` must not lie beyond the end of `bytes`.
    const size_t limit = std::min(bytes.size(), at + kMaxChunkLineBytes + 2);
    const std::string_view window = bytes.substr(at, limit - at);
    const size_t cr = window.find("\r\n");
    if (cr == std::string_view::npos) {
        return window.size() >= kMaxChunkLineBytes + 2 ? LineRead::kTooLong : LineRead::kIncomplete;
    }
    *lineEnd = at + cr;
    return LineRead::kLine;
}

}  // namespace

// Reads the hexadecimal size and ignores an extension after ";": "1a;x" gives 26, while "1a x" and
// an empty line give nullopt. Leading zeros count towards the digit limit.
std::optional<uint64_t> ChunkSize(std::string_view line) {
    uint64_t size = 0;
    size_t digits = 0;
    while (digits < line.size() && HexValue(line[digits]) >= 0) {
        if (digits == kMaxSizeDigits) {
            return std::nullopt;
        }
        size = size * 16 + static_cast<uint64_t>(HexValue(line[digits]));
        ++digits;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    const std::string_view rest = line.substr(digits);
    const size_t extension = rest.find_first_not_of(" \t");
    if (extension != std::string_view::npos && rest[extension] != ';') {
        return std::nullopt;
    }
    return size;
}

// `from` must be 0 or the start of a chunk's size line, such as the offset an incomplete scan
// returned. In "4", CR LF, "abcd", CR LF, "0", CR LF, CR LF the data starts at 3, the next size
// line at 9, and the body ends at 14.
ChunkedScan ScanChunkedBody(std::string_view body, size_t from) {
    size_t at = std::min(from, body.size());
    while (true) {
        size_t lineEnd = 0;
        switch (FindLine(body, at, &lineEnd)) {
            case LineRead::kIncomplete:
                return {ChunkedState::kIncomplete, at};
            case LineRead::kTooLong:
                return {ChunkedState::kMalformed, at};
            case LineRead::kLine:
                break;
        }
        const std::optional<uint64_t> size = ChunkSize(body.substr(at, lineEnd - at));
        if (!size) {
            return {ChunkedState::kMalformed, at};
        }
        const size_t dataStart = lineEnd + 2;
        if (*size == 0) {
            // The trailer: header lines, then an empty line.
            size_t trailer = dataStart;
            while (true) {
                size_t trailerEnd = 0;
                switch (FindLine(body, trailer, &trailerEnd)) {
                    case LineRead::kIncomplete:
                        // Returns the start of the zero-size line, not a place in the trailer,
                        // where a later scan would take a header line for a chunk size.
                        return {ChunkedState::kIncomplete, at};
                    case LineRead::kTooLong:
                        return {ChunkedState::kMalformed, at};
                    case LineRead::kLine:
                        break;
                }
                if (trailerEnd == trailer) {
                    return {ChunkedState::kComplete, trailerEnd + 2};
                }
                trailer = trailerEnd + 2;
            }
        }
        // The first comparison keeps the subtraction in the second from wrapping. The 2 is the CR
        // LF after the data.
        if (*size > body.size() - dataStart || body.size() - dataStart - *size < 2) {
            return {ChunkedState::kIncomplete, at};
        }
        const size_t dataEnd = dataStart + static_cast<size_t>(*size);
        if (body[dataEnd] != '\r' || body[dataEnd + 1] != '\n') {
            return {ChunkedState::kMalformed, at};
        }
        at = dataEnd + 2;
    }
}

// Returns the length of the joined data. It stops at the zero-size chunk or at the first chunk it
// can't read whole, keeping what was joined before.
size_t DecodeChunkedBodyInPlace(char* body, size_t length) {
    const std::string_view bytes(body, length);
    size_t at = 0;
    size_t written = 0;
    while (at < length) {
        size_t lineEnd = 0;
        if (FindLine(bytes, at, &lineEnd) != LineRead::kLine) {
            break;
        }
        const std::optional<uint64_t> size = ChunkSize(bytes.substr(at, lineEnd - at));
        const size_t dataStart = lineEnd + 2;
        if (!size || *size == 0 || *size > length - dataStart) {
            break;
        }
        // The target lies before the source, since each chunk's size line is left out, so size
        // lines not yet read are never overwritten. The two ranges may overlap, which memcpy does
        // not allow.
        std::memmove(body + written, body + dataStart, static_cast<size_t>(*size));
        written += static_cast<size_t>(*size);
        at = dataStart + static_cast<size_t>(*size) + 2;
    }
    return written;
}

}  // namespace net
