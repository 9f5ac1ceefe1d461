/*
 * Builds replies as plain structs and turns them into the HTTP/1.1 bytes for the wire. The
 * builders start from the defaults of Reply and replace what differs; a caller may still change
 * fields such as headOnly or chunked until SerializeReply reads them.
 */
#include "api_reply.h"

#include <algorithm>
#include <cstdio>

#include "json_text.h"

namespace demo {

namespace {

constexpr size_t kChunkBytes = 1000;

}  // namespace

Reply JsonReply(std::string body) {
    Reply reply;
    reply.body = std::move(body);
    return reply;
}

Reply TextReply(std::string contentType, std::string body) {
    Reply reply;
    reply.contentType = std::move(contentType);
    reply.body = std::move(body);
    return reply;
}

Reply ErrorReply(int code, std::string_view reason) {
    Reply reply;
    reply.statusLine = "HTTP/1.1 " + std::to_string(code) + " " + std::string(reason);
    const std::string error = JsonObject().String("message", reason).Number("code", code).Text();
    reply.body = JsonObject().Raw("errors", "[" + error + "]").Text();
    return reply;
}

std::string SerializeReply(const Reply& reply) {
    std::string out = reply.statusLine + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.extraHeaders) {
        out += name + ": " + value + "\r\n";
    }
    if (reply.chunked) {
        out += "Transfer-Encoding: chunked\r\n";
    } else {
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    // The length announced above is that of the full body, although a HEAD answer stops here.
    if (reply.headOnly) {
        return out;
    }
    if (!reply.chunked) {
        return out + reply.body;
    }
    // Chunks of a size that splits most answers in several, the last one
    // shorter, then the zero chunk.
    char size[24];
    // A body of 2500 bytes goes out as chunks of 3e8, 3e8 and 1f4 bytes (sizes in hexadecimal); an
    // empty body skips the loop and sends just the zero chunk.
    for (size_t at = 0; at < reply.body.size(); at += kChunkBytes) {
        const size_t length = std::min(kChunkBytes, reply.body.size() - at);
        std::snprintf(size, sizeof size, "%zx\r\n", length);
        out += size;
        out.append(reply.body, at, length);
        out += "\r\n";
    }
    return out + "0\r\n\r\n";
}

}  // namespace demo
