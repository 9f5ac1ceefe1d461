// Which microblog service a list is played from.
#pragma once

namespace service {

enum class ServiceKind {
    kVersion1,  // the version-1 API, OAuth 1.0a
    kMastodon,  // the Mastodon client API, OAuth 2 bearer tokens
    kBluesky,   // Bluesky's AppView (AT Protocol), public lists read without signing in
};

}  // namespace service
