// A list named on the command line on the Mastodon service: its id or its
// exact title, looked up among the account's lists. Titles need not be
// unique, so a title that names several lists is refused with their ids.
#pragma once

#include "core/service/list_service.h"

#include <QString>

#include <variant>

// The list `idOrTitle` names in `reply`, or the text that refuses it: the
// reply's failure (ListsFailureText), a name that matches no list, or a
// title that several lists have (their ids listed, to pass one instead).
// The text is empty for a stopped fetch: nothing is to be said then.
std::variant<service::ServiceList, QString> PickNamedList(const service::ServiceListsReply& reply,
                                                          const QString& idOrTitle);
