// The frames a WebSocket client sends to the demo server's list stream (its
// pongs, its close, anything else it writes), read from bytes cut anywhere.
// Every client frame must be masked (RFC 6455, section 5.1); the payloads
// come out unmasked. Only whole frames are returned; fragments are returned
// as they are (the stream has no use for client messages).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

// The most one client frame may carry: a client of the list stream sends
// only control frames (at most 125 bytes) and perhaps a short subscription.
inline constexpr size_t kMaxClientFrameBytes = 64 * 1024;

struct ReceivedFrame {
    uint8_t opcode = 0;
    std::string payload;
};

class ClientFrameReader {
  public:
    // Appends the frames these bytes complete to `frames`. False on a fault
    // (an unmasked frame, or one over kMaxClientFrameBytes); the reader then
    // takes nothing more.
    bool Feed(std::string_view bytes, std::vector<ReceivedFrame>& frames);

  private:
    std::string m_pending;  // at most one frame not yet whole
    bool m_failed = false;
};

}  // namespace demo
