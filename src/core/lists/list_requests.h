// Request texts of the list finder and the members retrieval. Names are UTF-8
// and pass through net::EscapePathBytes, so spaces, CR LF and reserved
// characters in a name can never change the request line or add header lines.
// Every request ends its header block with "Connection: close", since the
// answer is read until the server closes the connection.
#pragma once

#include <string>
#include <string_view>

namespace lists {

// "GET /1/" user "/lists.json HTTP/1.1": the lists a user owns.
std::string UserListsRequest(std::string_view apiHost, std::string_view userUtf8);

// "GET /1/" owner "/lists/" list ".json HTTP/1.1": a list's details.
std::string ListDetailsRequest(std::string_view apiHost, std::string_view ownerUtf8,
                               std::string_view listUtf8);

// "GET /1/" owner "/" list "/members.json?cursor=" cursor " HTTP/1.1": one page
// of members. `cursor` must pass net::IsDecimalCursor (the caller checks).
std::string MembersPageRequest(std::string_view apiHost, std::string_view ownerUtf8,
                               std::string_view listUtf8, std::string_view cursor);

}  // namespace lists
