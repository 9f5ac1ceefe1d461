#include "core/service/mastodon/stream_items.h"

#include "core/json/json_check.h"
#include "core/service/mastodon/mastodon_answers.h"
#include "core/service/mastodon/stage_status.h"
#include "core/text/ascii.h"
#include "core/text/utf8.h"

#include <algorithm>
#include <utility>

namespace mastodon {
namespace {

constexpr size_t kMaxIdBytes = 64;

// A status key as servers write them (decimal snowflakes, ULIDs, flake
// ids; opaque to the client): printable ASCII without spaces, bounded.
bool IsStatusId(std::string_view text) {
    return !text.empty() && text.size() <= kMaxIdBytes &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

}  // namespace

bool StreamNamesList(const std::vector<std::string>& stream, std::string_view listId) {
    if (stream.empty()) {
        return true;
    }
    if (stream.size() == 2) {
        return stream[0] == "list" && stream[1] == listId;
    }
    constexpr std::string_view kPrefix = "list:";
    return stream.size() == 1 && stream[0].size() == kPrefix.size() + listId.size() &&
           stream[0].starts_with(kPrefix) && stream[0].ends_with(listId);
}

std::optional<StreamItem> ReadStreamItem(const stream::StreamMessage& message,
                                         const std::vector<std::u16string>& memberIds,
                                         const CardTexts& texts) {
    StreamItem item;
    if (message.event == "delete") {
        const std::string_view id = TrimSpacesAndTabs(message.payload);
        if (!IsStatusId(id)) {
            return std::nullopt;
        }
        item.kind = StreamItem::Kind::kRemove;
        item.status.id = Utf8ToUtf16(id);
        return item;
    }
    if (message.event == "update") {
        item.kind = StreamItem::Kind::kUpdate;
    } else if (message.event == "status.update") {
        item.kind = StreamItem::Kind::kEdit;
    } else {
        return std::nullopt;
    }
    // Only a whole status is one: the reader would make a status of what it
    // can read of a cut or damaged payload, and that one, taking the id of
    // the status it was cut from, would keep the whole one that follows off
    // the stage as already shown.
    if (!IsWholeJsonText(message.payload)) {
        return std::nullopt;
    }
    std::optional<Status> status = ReadStatus(message.payload, texts);
    if (!status || status->hidden) {
        return std::nullopt;
    }
    item.fromClockMember = status->page.fromClockMember;
    item.status = MakeRunStatus(std::move(status->page), status->accountId, memberIds);
    return item;
}

}  // namespace mastodon
