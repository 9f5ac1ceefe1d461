// Strict RFC 4648 base64 decoding (alphabet "A".."Z", "a".."z", "0".."9",
// "+", "/", "=" padding), the inverse of Base64Encode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oauth {

// The decoded bytes, or nullopt for anything Base64Encode cannot have
// written: a length that is not a multiple of 4, a byte outside the
// alphabet, padding anywhere but at the end or more than two "=", or
// non-zero bits in the padding. The empty text decodes to no bytes.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace oauth
