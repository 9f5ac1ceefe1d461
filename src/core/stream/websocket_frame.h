// WebSocket frames (RFC 6455, section 5): the header of a frame as it
// arrives, and the frames each end writes. A client masks every frame it
// sends with a fresh key; a server never masks. Lengths are written in the
// shortest form (7 bits, 16 bits after 126, 64 bits after 127).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stream {

enum class WebSocketOpcode : uint8_t {
    kContinuation = 0x0,
    kText = 0x1,
    kBinary = 0x2,
    kClose = 0x8,
    kPing = 0x9,
    kPong = 0xA,
};

using MaskKey = std::array<uint8_t, 4>;

// Two bytes, eight of a 64-bit length, four of a masking key.
inline constexpr size_t kMaxFrameHeaderBytes = 14;
// The most a control frame (close, ping, pong) may carry.
inline constexpr size_t kMaxControlPayload = 125;

struct FrameHeader {
    bool fin = false;
    uint8_t reserved = 0;  // RSV1..RSV3 as the three low bits; no extension sets them here
    uint8_t opcode = 0;    // the raw four bits: unknown values are the caller's to refuse
    bool masked = false;
    uint64_t length = 0;  // as sent; the 64-bit form may claim more than fits in memory
    MaskKey maskKey{};    // zero when not masked
    size_t size = 0;      // bytes of the header: 2 to kMaxFrameHeaderBytes
};

// The frame header at the start of `bytes`; nullopt while its bytes have not
// all arrived. Nothing is checked beyond the layout.
std::optional<FrameHeader> ReadFrameHeader(std::string_view bytes);

constexpr bool IsControlOpcode(uint8_t opcode) {
    return (opcode & 0x8) != 0;
}
constexpr bool IsKnownOpcode(uint8_t opcode) {
    return opcode <= 0x2 || (opcode >= 0x8 && opcode <= 0xA);
}

// XORs `count` payload bytes with the key, the first of them being payload
// byte `offset` (so a payload can be unmasked in pieces).
void ApplyMask(char* bytes, size_t count, const MaskKey& key, uint64_t offset = 0);

// A whole client frame (FIN set) masked with `key`, or with a key from the
// calling thread's generator.
std::string ClientFrame(WebSocketOpcode opcode, std::string_view payload, const MaskKey& key);
std::string ClientFrame(WebSocketOpcode opcode, std::string_view payload);

// A server frame, unmasked; `fin` false leaves a fragment open.
std::string ServerFrame(WebSocketOpcode opcode, std::string_view payload, bool fin = true);

}  // namespace stream
