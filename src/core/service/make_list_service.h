// Choosing and making the service a list is played from: the one place that
// knows which class speaks which service.
#pragma once

#include "core/service/card_text.h"
#include "core/service/list_service.h"
#include "core/service/service_kind.h"

#include <memory>
#include <string>

namespace service {

// The service of `kind` for the API host `apiHost`. `texts` are the card's
// placeholder texts as shown (used by Mastodon's timeline).
std::shared_ptr<const ListService> MakeListService(ServiceKind kind, std::string apiHost,
                                                   service::CardTexts texts);

}  // namespace service
