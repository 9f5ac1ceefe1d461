// One status on the stage (CChildView::Status), as the playback model holds
// it. Only small data is kept per status; the card's pixels live in the
// stage's bounded cache and are drawn again from these fields whenever they
// are needed. Qt-free: the card font is named by its generation, which the
// player maps to the font itself.
#pragma once

#include "core/stage/card_content.h"
#include "core/stage/card_layout.h"
#include "core/text/text_links.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace playback {

struct StageRecord {
    std::u16string m_text;                 // the status text as received
    std::u16string m_id;                   // the status's key, ordered by the service
    std::optional<int32_t> m_memberIndex;  // author in the member table, if any
    std::u16string m_authorName;           // the author's name as the status gave it
    CardLayout m_layout;                   // advances and line ends, laid out once
    // Where the card leads: the status's page, its author's profile and
    // the links of m_text (ranges of it), as the service gave them.
    StatusLinks m_links;
    // A warning and the body behind it (whether it is shown: m_text is
    // FaceOf(m_content)), the details read out and copied, the name line's
    // parts.
    CardContent m_content;
    // The user showed or hid the body: follow mode leaves it as they chose.
    bool m_bodyToggled = false;

    // The card font current when the record was linked (or last edited):
    // later font changes leave it.
    uint32_t m_fontGeneration = 0;
    // The key of this record's card images in the stage's cache, unique
    // for the model's life; given when the record is linked or edited.
    uint64_t m_cardKey = 0;
    // The record came with a timeline page (not from the stream): only these
    // move the point the next catch-up asks from.
    bool m_fromPage = false;
    // The author is the list's clock member (its Start and End statuses
    // count again when the stage is read back from the status store).
    bool m_fromClockMember = false;
};

// Shows or hides the body behind the record's warning: its text, links and
// layout become the content's face (the caller gives it a new card key).
// Nothing changes for a record without a warning.
void SetBodyShown(StageRecord& record, bool shown);

// What the screen reader reads and "copy text" copies of the record.
inline std::u16string WholeText(const StageRecord& record) {
    return WholeCardText(record.m_text, record.m_content);
}

// The stage's records, oldest first. Each record stays at one address while
// it is on the stage (the view's entries point at records during a frame).
using StageRecords = std::deque<std::unique_ptr<StageRecord>>;

}  // namespace playback
