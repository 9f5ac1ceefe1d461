// The AppView requests a Bluesky list playback sends (XRPC queries, GET, no
// sign-in), as request targets "/xrpc/<method>?<query>".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bluesky {

inline constexpr int32_t kMembersPageLimit = 100;  // getList's largest page
inline constexpr int32_t kFeedPageLimit = 100;     // getListFeed's largest page

// Every byte but the unreserved ones as %XX.
std::string QueryEscape(std::string_view value);

std::string ResolveHandleTarget(std::string_view handle);
// `cursor` "" for the first page.
std::string ListTarget(std::string_view listUri, std::string_view cursor);
std::string ListFeedTarget(std::string_view listUri, int32_t limit, std::string_view cursor);

}  // namespace bluesky
