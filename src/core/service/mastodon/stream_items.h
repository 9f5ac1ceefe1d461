// The list stream's events as changes to the stage. An "update" is a new
// status and a "status.update" an edited one: both are read by the code that
// reads timeline pages, so a streamed status gives the same card text and
// author as a polled one. A "delete" carries the bare id of the status gone
// (for a boost, the boost's own id). Every other event (notifications,
// filters changed, ...) is not a change of the stage.
#pragma once

#include "core/service/mastodon/card_text.h"
#include "core/service/stream_item.h"
#include "core/stream/stream_reader.h"
#include "core/timeline/timeline_run.h"

#include <optional>
#include <string>
#include <vector>

namespace mastodon {

using service::StreamItem;

// Whether an event's stream name (where the form gives one) is the list
// `listId`'s: Mastodon writes ["list", ID], GoToSocial and Akkoma
// ["list:ID"]. An event without a name belongs to the connection's stream.
bool StreamNamesList(const std::vector<std::string>& stream, std::string_view listId);

// The stage change an event makes; nullopt for an event of another name, or
// a payload that is not a usable status (not one whole JSON value: cut,
// nested too deep, a raw NUL, invalid UTF-8; or no status object) or, for
// "delete", not a key (not empty, at most 64 printable ASCII bytes without
// spaces; kept as it is). Such an event changes nothing and the next one is
// read as usual.
std::optional<StreamItem> ReadStreamItem(const stream::StreamMessage& message,
                                         const std::vector<std::u16string>& memberIds,
                                         const CardTexts& texts);

}  // namespace mastodon
