// Status text written as Mastodon writes a local status's `content`: HTML
// paragraphs, line breaks, mention and hashtag links, and links whose
// address is cut with "invisible" and "ellipsis" spans.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dialect.h"

namespace demo {

// Text escaped for HTML as Mastodon escapes it (& < > " and ' as &#39;).
std::string MastodonHtmlEscape(std::string_view text);
// As GoToSocial escapes it: "<" only; > & and quotes stay as they are.
std::string GoToSocialHtmlEscape(std::string_view text);

// The account a mention names.
struct MentionTarget {
    std::string id;
    std::string username;
    std::string url;  // the profile address
};

struct StatusHtml {
    std::string content;   // "<p>…</p>…"; empty for an empty text
    std::string mentions;  // JSON array of {"id","username","url","acct"}
    std::string tags;      // JSON array of {"name","url"}
};

// `findAccount` resolves "@username" (letters, digits, "_"); an unknown name
// stays plain text. `baseUrl` is "http://host:port", for hashtag addresses.
// A blank line separates paragraphs; a single line break becomes "<br />".
// In the GoToSocial dialect the text is one paragraph, every line break a
// "<br>", and only "<" is escaped.
StatusHtml FormatStatusHtml(
    std::string_view text,
    const std::function<std::optional<MentionTarget>(std::string_view)>& findAccount,
    std::string_view baseUrl, Dialect dialect = Dialect::kMastodon);

// A profile note: one paragraph of escaped text.
std::string NoteHtml(std::string_view text, Dialect dialect = Dialect::kMastodon);

// "2023-11-14T22:13:20.000Z" for Unix seconds (RFC 3339 with milliseconds).
std::string IsoTimeMillis(int64_t unixSeconds);
// "2023-11-14T22:15:00.000000Z": the form of X-RateLimit-Reset.
std::string IsoTimeMicros(int64_t unixSeconds);
// "2023-11-14T22:15:00Z": GoToSocial's X-Ratelimit-Reset.
std::string IsoTimeSeconds(int64_t unixSeconds);

}  // namespace demo
