// The order of status keys of the services whose ids are opaque strings.
//
// Mastodon's ids are decimal snowflakes, GoToSocial's 26-character ULIDs,
// Akkoma's and Pleroma's fixed-length base62 flake ids: the API documents
// all of them as strings that only the server reads. Past the answer
// readers a key is kept, compared for equality and sent back verbatim. Where
// keys of two sources must be merged in time order (a streamed status
// against the stage, a catch-up against the items held meanwhile) this one
// rule orders all three forms: the shorter key first, then byte order. A
// snowflake grows in length as it grows in value and never has a leading
// zero; ULIDs and flake ids have one length per server and sort as text.
// Within one answer the server's own order is kept, never re-sorted.
#pragma once

#include <string_view>

namespace service {

// Negative, zero or positive as key `a` is older than, the same as or newer
// than key `b`. The empty key is older than every other.
int CompareStatusKeys(std::u16string_view a, std::u16string_view b);

}  // namespace service
