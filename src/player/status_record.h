// One status on the stage (CChildView::Status). Only small data is kept per
// status; the card's pixels live in the stage's bounded cache and are drawn
// again from these fields whenever they are needed.
#pragma once

#include "core/stage/card_layout.h"
#include "player/card_font.h"

#include <cstdint>
#include <optional>
#include <string>

struct StatusRecord {
    std::u16string m_text;                 // the status text as received
    std::u16string m_id;                   // "id_str", decimal digits
    std::optional<int32_t> m_memberIndex;  // author in m_members, if any
    std::u16string m_authorName;           // the author's name as the status gave it
    CardLayout m_layout;                   // advances and line ends, laid out once

    // The font the card is drawn with: the card font current when the
    // record was linked. Later font changes leave it.
    CardFontHandle m_font;
    // The key of this record's card images in the stage's cache, unique
    // for the player's life; given when the record is linked.
    uint64_t m_cardKey = 0;
};
