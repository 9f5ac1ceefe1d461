/*
 * Works out from the header block how an answer's end can be recognised. DeclaredAnswerLength
 * handles a fixed length and ChunkedBodyStart a chunked body; both wait for HeaderBlockEnd to find
 * the whole block, set the status line apart and then walk the header lines. They keep no state,
 * so they can be called again whenever more bytes have arrived.
 */
#include "core/net/answer_length.h"

#include "core/text/ascii.h"

#include <algorithm>
#include <charconv>

namespace net {
namespace {

// The digit test comes first because from_chars would stop quietly at the first other character:
// "12ab" would give 12. After it, only a number too large for size_t can still fail.
std::optional<size_t> DecimalValue(std::string_view text) {
    size_t value = 0;
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;  // too large
    }
    return value;
}

// Status codes whose answers never carry a body.
bool IsBodylessStatus(std::string_view statusLine) {
    const size_t space = statusLine.find(' ');
    if (space == std::string_view::npos) {
        return false;
    }
    // For "HTTP/1.1 204 No Content" this takes the three characters "204".
    const std::string_view code = statusLine.substr(space + 1, 3);
    return code == "204" || code == "304";
}

// The value of the last transfer coding of a Transfer-Encoding value.
std::string_view LastCoding(std::string_view value) {
    // For "gzip, chunked" this gives "chunked"; without a comma the whole value is the coding.
    const size_t comma = value.rfind(',');
    return TrimSpacesAndTabs(comma == std::string_view::npos ? value : value.substr(comma + 1));
}

}  // namespace

std::optional<size_t> ChunkedBodyStart(std::string_view received, AnswerBody body) {
    const std::optional<size_t> headerEnd = HeaderBlockEnd(received);
    if (!headerEnd) {
        return std::nullopt;
    }
    // Drops only the CR LF of the empty line. The last header line keeps its own, so every search
    // for a line end in this block succeeds and the loop finishes with an empty block.
    std::string_view block = received.substr(0, *headerEnd - 2);
    const size_t statusEnd = block.find("\r\n");
    if (body == AnswerBody::kNone || IsBodylessStatus(block.substr(0, statusEnd))) {
        return std::nullopt;
    }
    block.remove_prefix(statusEnd + 2);
    bool chunked = false;
    while (!block.empty()) {
        const size_t lineEnd = block.find("\r\n");
        const std::string_view line = block.substr(0, lineEnd);
        block.remove_prefix(std::min(lineEnd + 2, block.size()));
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos &&
            EqualsIgnoringAsciiCase(line.substr(0, colon), "transfer-encoding")) {
            // Of several lines, the last one names the outermost coding.
            chunked = EqualsIgnoringAsciiCase(LastCoding(line.substr(colon + 1)), "chunked");
        }
    }
    if (!chunked) {
        return std::nullopt;
    }
    return *headerEnd;
}

// A caller steps back three bytes because up to three of the four end bytes may already have stood
// at the end of the earlier data.
std::optional<size_t> HeaderBlockEnd(std::string_view received, size_t from) {
    const size_t at = received.find("\r\n\r\n", std::min(from, received.size()));
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return at + 4;
}

std::optional<size_t> DeclaredAnswerLength(std::string_view received, AnswerBody body) {
    const std::optional<size_t> headerEnd = HeaderBlockEnd(received);
    if (!headerEnd) {
        return std::nullopt;
    }
    // The lines between the status line and the empty line.
    std::string_view block = received.substr(0, *headerEnd - 2);
    const size_t statusEnd = block.find("\r\n");
    const std::string_view statusLine = block.substr(0, statusEnd);
    // Comes before the header lines are read, so a Content-Length in such an answer doesn't make
    // the reader wait for bytes that won't come.
    if (body == AnswerBody::kNone || IsBodylessStatus(statusLine)) {
        return *headerEnd;
    }
    block.remove_prefix(statusEnd + 2);
    std::optional<size_t> length;
    while (!block.empty()) {
        const size_t lineEnd = block.find("\r\n");
        const std::string_view line = block.substr(0, lineEnd);
        block.remove_prefix(std::min(lineEnd + 2, block.size()));
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view name = line.substr(0, colon);
        if (EqualsIgnoringAsciiCase(name, "transfer-encoding")) {
            return std::nullopt;  // its framing overrides any Content-Length
        }
        if (!EqualsIgnoringAsciiCase(name, "content-length")) {
            continue;
        }
        const std::optional<size_t> value = DecimalValue(TrimSpacesAndTabs(line.substr(colon + 1)));
        // Repeated lines with the same number are accepted; "5" followed by "6" is not.
        if (!value || (length && *length != *value)) {
            return std::nullopt;  // unreadable or contradictory: read until close
        }
        length = value;
    }
    // Keeps the sum below from wrapping round. For "HTTP/1.1 200 OK" and "Content-Length: 5" the
    // header block takes 17 + 19 + 2 = 38 bytes, so the answer is 43 bytes long.
    if (!length || *length > SIZE_MAX - *headerEnd) {
        return std::nullopt;
    }
    return *headerEnd + *length;
}

}  // namespace net
