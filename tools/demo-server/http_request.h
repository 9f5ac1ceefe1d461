// Requests as the demo server reads them: the request line, the header lines
// and the target split into a decoded path and decoded query parameters.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace demo {

using NameValues = std::vector<std::pair<std::string, std::string>>;

// The value of the first header of that name (compared case-insensitively).
const std::string* FindHeader(const NameValues& headers, std::string_view name);

struct HttpRequest {
    std::string requestLine;  // as received, without CR LF
    std::string method;
    std::string target;  // as received: escaped path and query
    std::string version;
    NameValues headers;                 // names and values as received (values trimmed)
    std::vector<std::string> segments;  // path segments, each %XX-decoded
    std::string path;                   // "/" + segments joined by "/"
    std::string query;                  // after the first "?", as received
    NameValues queryParams;             // decoded ("+" is a space)
    bool overTls = false;               // arrived over TLS (signed as "https://")
    std::string body;                   // as received (Content-Length bytes, bounded)

    // The first header of that name (names compare case-insensitively).
    const std::string* Header(std::string_view name) const;
    const std::string* QueryValue(std::string_view name) const;
};

// A Host header value fit to be echoed in addresses: letters, digits and
// ". - : [ ]", at most 255 characters.
bool IsPlainHost(std::string_view host);

// Form fields of an application/x-www-form-urlencoded text, decoded ("+" is
// a space); nullopt for a malformed escape.
std::optional<NameValues> ParseFormFields(std::string_view text);

// %XX sequences decoded (and "+" as a space when plusIsSpace); nullopt for a
// "%" not followed by two hex digits.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);

// The length of the request head (through the empty line) at the start of
// `bytes`, or 0 when it has not all arrived. Lines may end in CR LF or LF.
size_t RequestHeadLength(std::string_view bytes);

// Parses a request head; nullopt for a malformed one.
std::optional<HttpRequest> ParseRequestHead(std::string_view head);

}  // namespace demo
