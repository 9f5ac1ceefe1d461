/*
 * Builds the request targets for handle resolution, list members and the list feed. Values from
 * outside go through QueryEscape, so a character such as '&' or '#' in them cannot end or split a
 * parameter.
 */
#include "core/service/bluesky/bluesky_requests.h"

namespace bluesky {
namespace {

void AddCursor(std::string& target, std::string_view cursor) {
    // The first page is asked for by leaving the parameter out, not by sending it empty.
    if (!cursor.empty()) {
        target += "&cursor=";
        target += QueryEscape(cursor);
    }
}

}  // namespace

std::string QueryEscape(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Room for the worst case, where each byte becomes three characters.
    out.reserve(value.size() * 3);
    for (const char c : value) {
        // The shift below needs an unsigned value: a UTF-8 byte above 0x7F could be negative as
        // char and give a negative index. ':' is 0x3A, so it becomes "%3A".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    return out;
}

std::string ResolveHandleTarget(std::string_view handle) {
    return "/xrpc/com.atproto.identity.resolveHandle?handle=" + QueryEscape(handle);
}

std::string ListTarget(std::string_view listUri, std::string_view cursor) {
    std::string target = "/xrpc/app.bsky.graph.getList?list=" + QueryEscape(listUri) +
                         "&limit=" + std::to_string(kMembersPageLimit);
    AddCursor(target, cursor);
    return target;
}

std::string ListFeedTarget(std::string_view listUri, int32_t limit, std::string_view cursor) {
    std::string target = "/xrpc/app.bsky.feed.getListFeed?list=" + QueryEscape(listUri) +
                         "&limit=" + std::to_string(limit);
    AddCursor(target, cursor);
    return target;
}

}  // namespace bluesky
