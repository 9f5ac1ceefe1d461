// What the status store keeps of one list, as values: the statuses the
// stage needs to show its cards again, the members, the clock member's
// fields and the reading position. Keys (status ids, account ids) are
// opaque strings, kept as the server wrote them. Nothing secret is kept.
#pragma once

#include "core/stage/card_content.h"
#include "core/text/text_links.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace store {

// At most this many statuses are kept per list: the newest by the
// service's key order; older ones are pruned at each write.
inline constexpr size_t kMaxStoredPerList = 2000;

// One list of one instance of one service (UTF-8, as the settings name them).
struct ListKey {
    std::string service;   // "version1", "mastodon", ...
    std::string instance;  // the API host with its port
    std::string list;      // the list's id (or owner/list on version 1)

    bool operator==(const ListKey&) const = default;
};

struct StoredStatus {
    std::u16string key;         // the status's id
    std::u16string text;        // the card's text as shown
    std::u16string authorKey;   // the author's account id (empty where the service has none)
    std::u16string authorName;  // the author's name as the status gave it
    // The author is the list's clock member: its Start and End statuses
    // count again when the stage is read back.
    bool fromClockMember = false;
    bool fromPage = true;  // read from a timeline page (not the stream)
    // Where the card leads. Read back, only web addresses within the text
    // are kept (the file is checked like any input).
    StatusLinks links;
    // What the card carries beside its text; `text` is the face with the
    // body hidden when it has a warning (whether it was shown is not kept).
    // Read back, only body links within the body are kept.
    CardContent content;

    bool operator==(const StoredStatus&) const = default;
};

struct StoredMember {
    std::u16string key;          // account id (empty where the service has none)
    std::u16string name;         // display name
    std::u16string iconAddress;  // the profile image's address, as received

    bool operator==(const StoredMember&) const = default;
};

// The clock member's fields (ClockFields of the fetch rules).
struct StoredClock {
    std::u16string startTime;
    std::u16string endId;

    bool operator==(const StoredClock&) const = default;
};

// One change of one list, written in one transaction. Statuses whose key is
// kept already replace the kept one (an edit).
struct StoreBatch {
    ListKey list;
    std::vector<StoredStatus> statuses;
    std::vector<std::u16string> removed;  // keys of statuses deleted on the server
    std::optional<std::u16string> topKey;  // the top card's key
    std::optional<StoredClock> clock;
    std::optional<std::vector<StoredMember>> members;
};

// A list as read back: statuses oldest first (the service's key order).
struct StoredList {
    std::vector<StoredStatus> statuses;
    std::u16string topKey;
    StoredClock clock;
    std::vector<StoredMember> members;
    bool known = false;     // the store had the list
    bool cut = false;       // the read's bound (rows or time) ended it early
};

}  // namespace store
