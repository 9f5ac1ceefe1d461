/*
 * Turns frame headers into bytes and back, and builds whole frames for both ends. HeaderBytes
 * writes the part both frame builders share. ClientFrame then adds the mask key and the masked
 * payload, while ServerFrame adds the payload as it is. ReadFrameHeader does the reverse and
 * leaves judging the fields to its caller.
 */
#include "core/stream/websocket_frame.h"

#include "core/stream/websocket_random.h"

namespace stream {

namespace {

// The first two bytes and the extended length of a frame header.
std::string HeaderBytes(uint8_t opcode, bool fin, bool masked, size_t length) {
    std::string header;
    header.push_back(static_cast<char>((fin ? 0x80 : 0x00) | (opcode & 0x0F)));
    const uint8_t maskBit = masked ? 0x80 : 0x00;
    if (length < 126) {
        header.push_back(static_cast<char>(maskBit | length));
    } else if (length <= 0xFFFF) {
        // A length of 300 (0x012C) is sent as 126, 0x01, 0x2C: the high byte goes first, and the
        // cast keeps the low eight bits.
        header.push_back(static_cast<char>(maskBit | 126));
        header.push_back(static_cast<char>(length >> 8));
        header.push_back(static_cast<char>(length));
    } else {
        header.push_back(static_cast<char>(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            header.push_back(static_cast<char>(static_cast<uint64_t>(length) >> shift));
        }
    }
    return header;
}

}  // namespace

std::optional<FrameHeader> ReadFrameHeader(std::string_view bytes) {
    if (bytes.size() < 2) {
        return std::nullopt;
    }
    const auto first = static_cast<uint8_t>(bytes[0]);
    const auto second = static_cast<uint8_t>(bytes[1]);
    FrameHeader header;
    header.fin = (first & 0x80) != 0;
    header.reserved = static_cast<uint8_t>((first >> 4) & 0x07);
    header.opcode = static_cast<uint8_t>(first & 0x0F);
    header.masked = (second & 0x80) != 0;
    const uint8_t shortLength = second & 0x7F;
    const size_t lengthBytes = shortLength == 126 ? 2 : shortLength == 127 ? 8 : 0;
    // The second byte alone fixes the header's size, so it is known before the rest arrives: 0xFE
    // means masked with a 16-bit length, giving 2 + 2 + 4 = 8 bytes.
    header.size = 2 + lengthBytes + (header.masked ? 4 : 0);
    if (bytes.size() < header.size) {
        return std::nullopt;
    }
    header.length = shortLength;
    if (lengthBytes > 0) {
        header.length = 0;
        for (size_t i = 0; i < lengthBytes; ++i) {
            header.length = (header.length << 8) | static_cast<uint8_t>(bytes[2 + i]);
        }
    }
    if (header.masked) {
        for (size_t i = 0; i < 4; ++i) {
            header.maskKey[i] = static_cast<uint8_t>(bytes[2 + lengthBytes + i]);
        }
    }
    return header;
}

void ApplyMask(char* bytes, size_t count, const MaskKey& key, uint64_t offset) {
    for (size_t i = 0; i < count; ++i) {
        // The key repeats every four payload bytes, counted from the payload's start: a piece at
        // offset 6 begins with key[2].
        bytes[i] = static_cast<char>(static_cast<uint8_t>(bytes[i]) ^ key[(offset + i) % 4]);
    }
}

std::string ClientFrame(WebSocketOpcode opcode, std::string_view payload, const MaskKey& key) {
    std::string frame = HeaderBytes(static_cast<uint8_t>(opcode), true, true, payload.size());
    frame.append(reinterpret_cast<const char*>(key.data()), key.size());
    const size_t start = frame.size();
    frame.append(payload);
    // Only the payload is masked; the header and the key before it must stay readable.
    ApplyMask(frame.data() + start, payload.size(), key);
    return frame;
}

std::string ClientFrame(WebSocketOpcode opcode, std::string_view payload) {
    MaskKey key{};
    FillRandomBytes(key.data(), key.size());
    return ClientFrame(opcode, payload, key);
}

std::string ServerFrame(WebSocketOpcode opcode, std::string_view payload, bool fin) {
    std::string frame = HeaderBytes(static_cast<uint8_t>(opcode), fin, false, payload.size());
    frame.append(payload);
    return frame;
}

}  // namespace stream
