#include "api_reply.h"

#include "json_text.h"

namespace demo {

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
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!reply.headOnly) {
        out += reply.body;
    }
    return out;
}

}  // namespace demo
