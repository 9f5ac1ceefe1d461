// What a Mastodon status shows on its card: its HTML content as text, a
// content warning (or a filter's warning) in front of the body it hides,
// markers of its media (kind and count, the first description) and its
// poll (options, their shares once counted, its end), and the parts of its
// name line (a boost's original author, whom a reply answers, an edit, the
// time). A filter that hides the status for the home and list timelines
// keeps it off the stage.
#pragma once

#include "core/service/card_texts.h"
#include "core/stage/card_content.h"
#include "core/text/html_text.h"

#include <string>
#include <string_view>

class JSONObject;

namespace mastodon {

using service::CardTexts;

struct StatusCard {
    // The body is the content as text (HtmlToLinkedText), then, each on a
    // line of its own, the media markers (one per kind in the order they
    // first appear, the count when more than one: "[画像 2] [動画]") with the
    // first description after them, and the poll ("[投票] a 40% / b 60% …
    // 締め切り"); the details are every description ("[画像] description")
    // and every option with its votes, one a line. A boost's body, warning,
    // media and poll are the boosted status's.
    // The warning: "spoiler_text" (white space runs made one space) after
    // the content-warning mark, and the title of a filter whose action is
    // "warn" for the home context (kFilterWarning). Custom emoji stay as
    // their ":shortcode:" text.
    CardContent content;
    std::u16string authorUrl;  // the profile shown: a boost's original author's
    // A filter result of the status (or of the status it boosts) says
    // "hide" for the home context (lists are filtered as home).
    bool hidden = false;
};
StatusCard ReadStatusCard(const JSONObject* status, const CardTexts& texts);

// The text the card shows first (FaceOf the card's content, the body hidden).
LinkedText StatusCardText(const JSONObject* status, const CardTexts& texts);

// The address of a status's page: its "url", else its "uri", when that is
// a web address; for a boost, the boosted status's. Empty when it has none.
std::u16string StatusPageAddress(const JSONObject* status);

}  // namespace mastodon
