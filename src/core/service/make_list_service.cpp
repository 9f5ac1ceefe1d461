/*
 * Maps a service kind to its concrete class and returns it as a shared pointer to const, moving
 * the arguments into the one constructor that is reached.
 */
#include "core/service/make_list_service.h"

#include "core/service/bluesky/bluesky_service.h"
#include "core/service/mastodon/mastodon_service.h"
#include "core/service/version1/version1_service.h"

namespace service {

std::shared_ptr<const ListService> MakeListService(ServiceKind kind, std::string apiHost,
                                                   service::CardTexts texts,
                                                   Credentials credentials) {
    switch (kind) {
        case ServiceKind::kMastodon:
            return std::make_shared<const mastodon::MastodonService>(
                std::move(apiHost), std::move(texts), std::move(credentials));
        case ServiceKind::kBluesky:
            // No credentials are passed on for this kind.
            return std::make_shared<const bluesky::BlueskyService>(std::move(apiHost),
                                                                   std::move(texts));
        // Leaves the switch for the return below it, so a value outside the enumerators also
        // yields a service.
        case ServiceKind::kVersion1:
            break;
    }
    return std::make_shared<const Version1Service>(std::move(apiHost), std::move(credentials));
}

}  // namespace service
