// Random bytes for the WebSocket client: the masking key of every frame it
// sends and the key of its opening handshake. Each thread draws from its own
// generator, seeded from the kernel's random source on the thread's first
// draw, so threads share no state and no call waits on a lock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stream {

// Fills `count` bytes from the calling thread's generator.
void FillRandomBytes(uint8_t* bytes, size_t count);

}  // namespace stream
