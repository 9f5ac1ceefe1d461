/*
 * Decodes through a 256-entry table built at compile time, gathering six bits per character and
 * emitting a byte whenever eight are there. Any rejection discards the bytes decoded so far.
 */
#include "core/oauth/base64_decode.h"

#include <array>
#include <cstdint>

namespace oauth {
namespace {

constexpr int8_t kInvalid = -1;

constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    table.fill(kInvalid);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}

constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

std::optional<std::string> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    size_t padding = 0;
    // A non-empty text has at least four characters here, so looking at the second to last stays
    // in range.
    if (!text.empty() && text.back() == '=') {
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    const size_t dataLength = text.size() - padding;
    uint32_t bits = 0;
    int bitCount = 0;
    for (size_t i = 0; i < dataLength; ++i) {
        const int8_t value = kDecode[static_cast<uint8_t>(text[i])];
        if (value == kInvalid) {
            return std::nullopt;  // also an "=" before the end
        }
        // Bits already emitted stay above bitCount and finally shift out of the unsigned word; the
        // mask on output ignores them.
        bits = (bits << 6) | static_cast<uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.push_back(static_cast<char>((bits >> bitCount) & 0xFF));
        }
    }
    // What is left over must be the zero bits that padding stands for.
    if ((bits & ((1u << bitCount) - 1)) != 0) {
        // "TR==" ends here: its 12 bits give 0x4D and leave 0001, whereas the encoder writes that
        // byte as "TQ==".
        return std::nullopt;
    }
    return bytes;
}

}  // namespace oauth
