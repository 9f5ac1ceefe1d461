// The server software the demo server imitates on its Mastodon client API.
// The three speak the same calls but differ where a client can trip:
//
// - kMastodon: decimal snowflake-like ids; server-sent events and a
//   WebSocket; the Rails escaping of status HTML.
// - kGoToSocial: 26-character ULIDs; a WebSocket only (the event stream
//   answers 404); 418 for any request without a User-Agent; "wss://HOST" as
//   the streaming address even on plain http; WebP default avatars; only "<"
//   escaped in status HTML; a member's boost of a status already in the list
//   left out of the list; one budget of requests per client address.
// - kAkkoma: 18-character base62 flake ids; the WebSocket takes the token
//   only as its Sec-WebSocket-Protocol.
//
// Inside, the server numbers statuses, accounts and lists with increasing
// 64-bit ordinals (the Mastodon ids); each dialect writes an ordinal as its
// own id text, keeping the order: for every dialect, a < b exactly when the
// id text of a sorts before that of b (shorter first, then byte order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace demo {

enum class Dialect { kMastodon, kGoToSocial, kAkkoma };

// "mastodon", "gotosocial", "akkoma".
std::string_view DialectName(Dialect dialect);
std::optional<Dialect> ParseDialect(std::string_view name);

// Mastodon: the ordinal in decimal.
std::string MastodonIdText(uint64_t ordinal);
// GoToSocial: a ULID, Crockford base32: ten characters of a millisecond time
// that grows with the ordinal, then sixteen of the ordinal itself.
std::string UlidIdText(uint64_t ordinal);
// Akkoma: a flake id, base62 over 0-9A-Za-z (so byte order is value order):
// seven characters of the same time, then eleven of the ordinal.
std::string FlakeIdText(uint64_t ordinal);

// The id text of an ordinal in a dialect, and back; nullopt for a text that
// is no id of this dialect.
std::string IdText(Dialect dialect, uint64_t ordinal);
std::optional<uint64_t> OrdinalOf(Dialect dialect, std::string_view text);

}  // namespace demo
