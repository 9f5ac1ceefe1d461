#include "core/service/make_list_service.h"

#include "core/service/mastodon_service.h"
#include "core/service/version1_service.h"

namespace service {

std::shared_ptr<const ListService> MakeListService(ServiceKind kind, std::string apiHost,
                                                   service::CardTexts texts) {
    switch (kind) {
        case ServiceKind::kMastodon:
            return std::make_shared<const mastodon::MastodonService>(std::move(apiHost),
                                                                     std::move(texts));
        case ServiceKind::kVersion1:
            break;
    }
    return std::make_shared<const Version1Service>(std::move(apiHost));
}

}  // namespace service
