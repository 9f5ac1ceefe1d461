// What a card carries beside the text it shows: a body hidden behind a
// content warning (or a filter's warning), the details only the screen
// reader and the copied text get (every media description, every poll
// option), and the parts of its name line (the original author of a boost,
// whom a reply answers, an edit, the time). Qt-free; a service's reader
// fills it, the model keeps it with the record and turns the warning's
// body on and off.
#pragma once

#include "core/text/text_links.h"

#include <cstdint>
#include <string>
#include <vector>

// When a body behind a warning is shown without being asked for (key
// RevealWarnings of the configuration file).
enum class RevealWarnings : uint8_t {
    kNever,   // only Space or the card's menu shows it
    kFollow,  // follow mode shows it after the warning's reading time
    kAlways,  // shown from the start, the warning above it
};

struct CardContent {
    // The warning as the card shows it (its mark included); empty when the
    // status has none and the card shows `body` as its text.
    std::u16string warning;
    // The text behind the warning, with its links (ranges of it); kept only
    // while `warning` is not empty.
    std::u16string body;
    std::vector<TextLink> bodyLinks;
    bool revealed = false;  // the body is shown below the warning
    // Every media description and poll option, one a line: read out and
    // copied beside the card's text (with the body, never before it).
    std::u16string details;
    // The name line: a boost's original author (the card's author is then
    // the booster), the account a reply answers ("acct", no "@"), whether
    // the status was edited, when it was made (Unix seconds, 0: unknown).
    std::u16string boostedAuthor;
    std::u16string replyTo;
    bool edited = false;
    int64_t createdAt = 0;

    bool operator==(const CardContent&) const = default;
};

// True when the card hides a body that is not shown now.
inline bool HidesBody(const CardContent& content) {
    return !content.warning.empty() && !content.revealed;
}

// The text a card shows: the warning alone while the body is hidden, the
// warning, a line break and the body once shown (the body's links moved
// behind the warning), or the card's own text when there is no warning.
struct CardFace {
    std::u16string text;
    std::vector<TextLink> links;
};
CardFace FaceOf(const CardContent& content);

// What the screen reader reads and "copy text" copies: the face's whole
// text, then the details on lines of their own unless the body is hidden.
std::u16string WholeCardText(std::u16string_view faceText, const CardContent& content);
