// The JSON envelope in which a Mastodon-compatible server sends each event
// over a WebSocket: {"stream":["list","ID"],"event":"update","payload":"..."}.
// The payload is a JSON string holding the status's own JSON text (or a bare
// id for "delete"); it is unescaped here to the UTF-8 text the server-sent
// form carries in its "data:" lines, so both forms give the same message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/stream/stream_reader.h"

namespace stream {

// The event of one envelope: `event` must be a string; a missing payload
// ("filters_changed" has none) or one that is not a string gives ""; the
// "stream" array's strings (at most four) name the stream.
// nullopt for text that is not one whole JSON object (cut, damaged: see
// json_check.h) or has no event name: an answer such as
// {"error":"...","status":400} names no event.
std::optional<StreamMessage> ReadStreamEnvelope(std::string_view text);

// The UTF-8 text of a JSON string's raw contents (between the quotes):
// \" \\ \/ \b \f \n \r \t and \uXXXX escapes decoded, a surrogate pair as one
// four-byte sequence, a lone surrogate as U+FFFD; a backslash before any
// other character gives that character; other bytes are copied as they are.
std::string UnescapeJsonString(std::string_view raw);

}  // namespace stream
