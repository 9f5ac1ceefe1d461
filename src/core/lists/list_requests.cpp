/*
 * Builds each GET request as one complete text: the public functions put together the request line
 * up to the end of its path, and Finish adds what all of them share.
 */
#include "core/lists/list_requests.h"

#include "core/net/http.h"

namespace lists {
namespace {

// `requestLine` must come without version or line end. The closing empty line ends the whole
// request, since no body follows.
std::string Finish(std::string requestLine, std::string_view apiHost) {
    requestLine += " HTTP/1.1\r\nHost: ";
    requestLine += net::HostHeaderOf(apiHost);
    requestLine += "\r\nConnection: close\r\n\r\n";
    return requestLine;
}

}  // namespace

std::string UserListsRequest(std::string_view apiHost, std::string_view userUtf8) {
    return Finish("GET /1/" + net::EscapePathBytes(userUtf8) + "/lists.json", apiHost);
}

std::string ListDetailsRequest(std::string_view apiHost, std::string_view ownerUtf8,
                               std::string_view listUtf8) {
    // The slashes are joined on outside the escaping, so they stay path separators.
    return Finish("GET /1/" + net::EscapePathBytes(ownerUtf8) + "/lists/" +
                      net::EscapePathBytes(listUtf8) + ".json",
                  apiHost);
}

std::string MembersPageRequest(std::string_view apiHost, std::string_view ownerUtf8,
                               std::string_view listUtf8, std::string_view cursor) {
    // Unlike the names, the cursor goes in unescaped.
    return Finish("GET /1/" + net::EscapePathBytes(ownerUtf8) + "/" +
                      net::EscapePathBytes(listUtf8) +
                      "/members.json?cursor=" + std::string(cursor),
                  apiHost);
}

}  // namespace lists
