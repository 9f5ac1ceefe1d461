// The text a Mastodon status shows on its card: its HTML content as text,
// a boost as "RT @acct: " and the boosted text, a content warning in place
// of the text it hides, and a placeholder naming the kind of media a status
// without text carries.
#pragma once

#include "core/service/card_texts.h"
#include "core/text/html_text.h"

#include <string>
#include <string_view>

class JSONObject;

namespace mastodon {

using service::CardTexts;

// The card text of one status object (a JSON hash as the API gives it):
// - a boost ("reblog" a status): "RT @" + the boosted account's acct + ": "
//   + the boosted status's card text (the rules below applied to it);
// - "spoiler_text" not empty: the content-warning mark, a space and the
//   warning (plain text, white space runs made one space); the content is not
//   shown;
// - else the content as text (HtmlToText); when that is empty, the
//   placeholders of the kinds of "media_attachments" in the order they first
//   appear, separated by a space.
// Custom emoji stay as their ":shortcode:" text.
// The links are those of the content shown (HtmlToLinkedText), and in a
// boost the "@acct" of its prefix, a mention of the boosted account's "url";
// a content warning and the placeholders have none.
LinkedText StatusCardText(const JSONObject* status, const CardTexts& texts);

// The address of a status's page: its "url", else its "uri", when that is
// a web address; for a boost, the boosted status's. Empty when it has none.
std::u16string StatusPageAddress(const JSONObject* status);

}  // namespace mastodon
