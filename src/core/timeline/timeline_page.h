// One page of the list timeline answer: the statuses the fetch can use.
#pragma once

#include "core/stage/card_content.h"
#include "core/text/text_links.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The statuses of one page come newest first, at most this many.
inline constexpr int32_t kTimelinePageSize = 20;

struct PageStatus {
    std::u16string text;           // "text"
    std::u16string id;             // "id_str", decimal digits
    std::u16string authorName;     // "user" "name"
    bool fromClockMember = false;  // "user" "description" begins with "Clock"
    // Where the card leads, as a service's reader finds it (the version-1
    // page leaves it empty: its run finds the addresses in the texts it
    // links).
    StatusLinks links;
    // A warning and the body it hides, the details, the name line's parts
    // (the version-1 page leaves it empty).
    CardContent content;
};

struct TimelinePage {
    // Elements of the answer's array, usable or not (a full page has
    // kTimelinePageSize of them).
    int32_t elementCount = 0;
    // The usable elements in the answer's order (newest first). An element
    // is skipped when it is not an object, lacks "text", "id_str", "user",
    // "user" "name" or "user" "description", holds one of them with another
    // type, or when its "id_str" is not a decimal number.
    std::vector<PageStatus> statuses;
};

// Reads an answer body. nullopt when the body (after any leading JSON
// whitespace) does not begin with "[": such an answer is a failed one.
std::optional<TimelinePage> ParseTimelinePage(std::string_view body);

// True when `text` begins with `word` (UTF-16, case-sensitive).
bool BeginsWith(std::u16string_view text, std::u16string_view word);
