// The text of an HTML fragment as a card shows it: the content and the
// profile notes of Mastodon-compatible servers are HTML.
#pragma once

#include "core/text/text_links.h"

#include <string>
#include <string_view>
#include <vector>

// The rule, for any input (malformed HTML included; the output is never
// longer than the input):
// - text outside tags is kept; each run of white space (space, tab, CR, LF)
//   becomes one space, none at the start of a line or at the end;
// - entities are decoded: the common named ones (&amp; &lt; &gt; &quot;
//   &apos; &nbsp; and a few typographic ones) and numeric ones (&#39;
//   &#x27;); a code point that is not a character gives U+FFFD; an unknown or
//   unterminated entity stays as written;
// - <br> is a line break (two or more in a row: one empty line); between
//   paragraphs (<p>, </p>) stands an empty line; no break at the start or
//   the end;
// - a link keeps its text (@user, #tag, the address as shown);
// - a <span> whose class list holds "invisible" is left out with all it
//   holds; one whose class list holds "ellipsis" is followed by "…";
// - every other tag, comment and declaration is dropped, and nothing of a
//   tag's attributes is ever shown; the body of <script> and <style> is
//   dropped up to its end tag (to the end of the input when there is none);
// - a "<" that starts no tag (not followed by a letter, "/", "!" or "?") is
//   text; a tag that never ends drops the rest of the input.
std::u16string HtmlToText(std::u16string_view html);

// The text with its links.
struct LinkedText {
    std::u16string text;
    std::vector<TextLink> links;  // in text order, not overlapping
};

// HtmlToText's text, and the links of it: each <a> whose "href" (entities
// decoded, white space around it trimmed) is a web address (IsWebAddress)
// and whose text is not empty gives the range of the text it shows (an
// ellipsis its spans add included), of the kind its class list names
// ("hashtag": kHashtag, else "mention": kMention, else kAddress). An <a>
// that opens while another is open ends the first one; one that never ends
// ends with the input. Any other href ("javascript:", "file:", a relative
// one) leaves its text plain.
LinkedText HtmlToLinkedText(std::u16string_view html);
