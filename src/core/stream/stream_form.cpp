#include "core/stream/stream_form.h"

#include "core/net/endpoint.h"
#include "core/net/user_agent.h"
#include "core/text/ascii.h"

#include <charconv>

namespace stream {
namespace {

bool IsHeaderSafe(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 would be negative and fail the test below; as
        // unsigned, bytes from 0x80 up pass.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string StreamRequestHead(const StreamTarget& target, std::string_view pathAndQuery) {
    const std::optional<net::Endpoint> endpoint = net::ParseEndpoint(target.address);
    if (!endpoint || !IsHeaderSafe(target.bearerToken) || !IsHeaderSafe(pathAndQuery)) {
        return {};
    }
    std::string text = "GET ";
    text += pathAndQuery;
    text += " HTTP/1.1\r\nHost: ";
    text += endpoint->Authority();
    text += "\r\n";
    text += net::UserAgentLine();
    if (!target.bearerToken.empty() && !target.tokenAsProtocol) {
        text += "Authorization: Bearer ";
        text += target.bearerToken;
        text += "\r\n";
    }
    return text;
}

std::string QueryEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            // One digit for each half of the byte: 0xC3 gives 12 and 3, so "%C3".
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::optional<std::string_view> HeaderValue(const AnswerHead& head, std::string_view name) {
    for (const std::string_view line : head.headers) {
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos &&
            EqualsIgnoringAsciiCase(line.substr(0, colon), name)) {
            // The result is a view into the head's own line and is valid no longer than the buffer
            // behind it.
            return TrimSpacesAndTabs(line.substr(colon + 1));
        }
    }
    return std::nullopt;
}

HeadVerdict RefusalFor(int statusCode) {
    return statusCode == 401 || statusCode == 403 || statusCode == 404
               ? HeadVerdict::kRefusedForGood
               : HeadVerdict::kRefused;
}

int StatusCodeOf(std::string_view statusLine) {
    // The code has a fixed place: in "HTTP/1.1 200 OK" the space is at 8 and the digits are at 9
    // to 11. The size test comes before the look at index 8.
    if (!statusLine.starts_with("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ') {
        return 0;
    }
    int code = 0;
    const char* first = statusLine.data() + 9;
    const auto [end, error] = std::from_chars(first, first + 3, code);
    // "20x" stops short of three digits, "-12" parses but is under 100, and "2000" has a digit
    // where a space or the end must be; each gives 0.
    if (error != std::errc() || end != first + 3 || code < 100 ||
        (statusLine.size() > 12 && statusLine[12] != ' ')) {
        return 0;
    }
    return code;
}

}  // namespace stream
