// HMAC (RFC 2104) over any HashBase.
#pragma once

#include "core/oauth/sha1.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct HmacContext {
    // Takes the hash, its block size B and its digest size L (64 and 20 for
    // SHA-1).
    HmacContext(std::unique_ptr<HashBase> hash, uint32_t blockSize, uint32_t digestSize);

    // Prepares the key block K0 from a NUL-terminated key: a key longer than
    // B bytes is replaced by its digest; the rest of the B bytes are zero.
    void SetKey(const char* key);
    // The same for a key of `length` bytes (any byte values).
    void SetKey(const uint8_t* key, size_t length);

    // Writes the L-byte HMAC of `message` (any bytes) to `out`. SetKey first.
    void Compute(const uint8_t* message, size_t length, uint8_t* out);

    std::unique_ptr<HashBase> m_hash;
    uint32_t m_blockSize;
    uint32_t m_digestSize;
    std::unique_ptr<uint8_t[]> m_key;  // K0, m_blockSize bytes
    uint32_t m_keyLength = 0;          // m_blockSize once a key is set
};
