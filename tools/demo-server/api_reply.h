// Answers of the demo server before they are written out.
#pragma once

#include <string>
#include <string_view>

#include "http_request.h"

namespace demo {

struct Reply {
    std::string statusLine = "HTTP/1.1 200 OK";
    std::string contentType = "application/json; charset=utf-8";
    NameValues extraHeaders;  // written after Content-Type
    std::string body;
    bool headOnly = false;  // HEAD: the headers (Content-Length included) without the body
    // The body in chunked transfer encoding (several chunks) in place of
    // Content-Length, as servers behind a streaming proxy send it.
    bool chunked = false;
};

Reply JsonReply(std::string body);
Reply TextReply(std::string contentType, std::string body);
// An error status ("HTTP/1.1 404 Not Found") with a JSON error body.
Reply ErrorReply(int code, std::string_view reason);

// Status line, Content-Type, extra headers, Content-Length (or
// "Transfer-Encoding: chunked"), "Connection: close", the empty line and the
// body, all lines ending in CR LF.
std::string SerializeReply(const Reply& reply);

}  // namespace demo
