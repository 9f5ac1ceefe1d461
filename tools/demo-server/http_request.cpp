/*
 * Turns the raw bytes of an HTTP/1.x request into an HttpRequest and looks values up in it.
 * RequestHeadLength tells where the head ends; ParseRequestHead then takes that head apart into
 * request line, headers and target. The path segments go through PercentDecode one by one, and the
 * query goes through ParseFormFields, which uses the same decoder. Malformed input gives nullopt,
 * not a half-filled request. The fields body and overTls are not set by the parsing here.
 */
#include "http_request.h"

#include <algorithm>

#include "core/text/ascii.h"

namespace demo {

namespace {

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

}  // namespace

const std::string* HttpRequest::Header(std::string_view name) const {
    return FindHeader(headers, name);
}

// With repeated headers the first one wins. The pointer refers into the vector, so it is valid
// only until the headers change or go away.
const std::string* FindHeader(const NameValues& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoringAsciiCase(key, name)) {
            return &value;
        }
    }
    return nullptr;
}

// Unlike header names, query names must match exactly, case included. A repeated parameter gives
// its first value.
const std::string* HttpRequest::QueryValue(std::string_view name) const {
    for (const auto& [key, value] : queryParams) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must lie inside the text: "%41" has size 3 and passes at i = 0, while
            // "%4" has size 2 and is refused.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            // "%2F" gives 2 * 16 + 15 = 47, the "/". Any byte value can come out, zero included,
            // and the result is not checked to be UTF-8.
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (plusIsSpace && text[i] == '+') {
            decoded += ' ';
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

bool IsPlainHost(std::string_view host) {
    return !host.empty() && host.size() < 256 && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

std::optional<NameValues> ParseFormFields(std::string_view text) {
    NameValues fields;
    while (!text.empty()) {
        // Without a further "&" find gives npos; the minimum turns that into the text's size, so
        // the last field is taken whole.
        const size_t amp = std::min(text.find('&'), text.size());
        const std::string_view item = text.substr(0, amp);
        if (!item.empty()) {
            const size_t equals = std::min(item.find('='), item.size());
            auto name = PercentDecode(item.substr(0, equals), true);
            // Only the first "=" separates: "a=b=c" has the value "b=c". For a bare "a", equals is
            // 1 and the start is clamped from 2 to 1, which gives an empty value; unclamped,
            // substr would throw.
            auto value = PercentDecode(item.substr(std::min(equals + 1, item.size())), true);
            if (!name || !value) {
                return std::nullopt;
            }
            fields.emplace_back(std::move(*name), std::move(*value));
        }
        text.remove_prefix(std::min(amp + 1, text.size()));
    }
    return fields;
}

size_t RequestHeadLength(std::string_view bytes) {
    for (size_t at = bytes.find('\n'); at != std::string_view::npos;
         at = bytes.find('\n', at + 1)) {
        // The head ends at a line feed followed directly by another line ending. In "GET /
        // HTTP/1.1" CR LF CR LF the first LF is at 15, so the CR LF branch returns 18.
        if (at + 1 < bytes.size() && bytes[at + 1] == '\n') {
            return at + 2;
        }
        if (at + 2 < bytes.size() && bytes[at + 1] == '\r' && bytes[at + 2] == '\n') {
            return at + 3;
        }
    }
    return 0;
}

std::optional<HttpRequest> ParseRequestHead(std::string_view head) {
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        size_t end = head.find('\n');
        if (end == std::string_view::npos) {
            end = head.size();
        }
        std::string_view line = head.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Anything after the empty line is ignored. If the very first line is empty, no line is
        // collected and the parse fails.
        if (line.empty()) {
            break;
        }
        lines.push_back(line);
        head.remove_prefix(std::min(end + 1, head.size()));
    }
    if (lines.empty()) {
        return std::nullopt;
    }
    HttpRequest request;
    request.requestLine = std::string(lines[0]);
    const size_t firstSpace = lines[0].find(' ');
    // When there is no first space, npos + 1 wraps to 0 and this search fails as well, so both
    // results can be tested together below.
    const size_t secondSpace = lines[0].find(' ', firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos ||
        lines[0].find(' ', secondSpace + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    request.method = std::string(lines[0].substr(0, firstSpace));
    request.target = std::string(lines[0].substr(firstSpace + 1, secondSpace - firstSpace - 1));
    request.version = std::string(lines[0].substr(secondSpace + 1));
    // Only targets that begin with "/" are accepted, so a full address or "*" is refused. This
    // also guarantees that the segment loop can start at index 1.
    if (request.target.empty() || request.target.front() != '/' ||
        request.version.rfind("HTTP/1.", 0) != 0) {
        return std::nullopt;
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t colon = lines[i].find(':');
        if (colon == std::string_view::npos || colon == 0) {
            return std::nullopt;
        }
        request.headers.emplace_back(std::string(lines[i].substr(0, colon)),
                                     std::string(TrimSpacesAndTabs(lines[i].substr(colon + 1))));
    }
    // This view and rawPath point into request.target, which must stay unchanged until the path is
    // split.
    const std::string_view target = request.target;
    const size_t question = target.find('?');
    const std::string_view rawPath = target.substr(0, question);
    if (question != std::string_view::npos) {
        request.query = std::string(target.substr(question + 1));
    }
    // Split before decoding, so that an escaped "/" stays inside its segment.
    size_t start = 1;
    // "/a%2Fb/c" gives the segments "a/b" and "c". A plain "/" gives one empty segment, and a
    // trailing slash adds an empty last one.
    for (;;) {
        const size_t slash = rawPath.find('/', start);
        auto segment = PercentDecode(rawPath.substr(start, slash - start), false);
        if (!segment) {
            return std::nullopt;
        }
        // The path must be extended before the next line moves the segment's text away.
        request.path += "/" + *segment;
        request.segments.push_back(std::move(*segment));
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    auto params = ParseFormFields(request.query);
    if (!params) {
        return std::nullopt;
    }
    request.queryParams = std::move(*params);
    return request;
}

}  // namespace demo
