// Choosing and making the service a list is played from: the one place that
// knows which class speaks which service.
#pragma once

#include "core/service/mastodon/card_text.h"
#include "core/service/list_service.h"
#include "core/service/service_kind.h"

#include <memory>
#include <string>

namespace service {

// The service of `kind` for the API host `apiHost`, signing or authorising
// its requests with `credentials` (none: a service object for sign-in or
// for what it offers). `texts` are the card's placeholder texts as shown.
std::shared_ptr<const ListService> MakeListService(ServiceKind kind, std::string apiHost,
                                                   service::CardTexts texts,
                                                   Credentials credentials = {});

}  // namespace service
