/*
 * Computes an HMAC as two hash passes: the inner one over the padded key and the message, the
 * outer one over the padded key and the inner digest. SetKey leaves a key block that Compute does
 * not change, so one key serves many messages. Both use the same hash object and restart it, so
 * calls on one context must not overlap.
 */
#include "core/oauth/hmac.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// Feeds any number of bytes through the hash's 32-bit length interface.
void InputAll(HashBase& hash, const uint8_t* data, size_t length) {
    // Input takes a signed 32-bit length, so a longer buffer goes in as chunks of at most
    // INT32_MAX bytes.
    while (length > 0) {
        const auto chunk = static_cast<int32_t>(std::min<size_t>(length, INT32_MAX));
        hash.Input(data, chunk);
        data += chunk;
        length -= static_cast<size_t>(chunk);
    }
}

}  // namespace

HmacContext::HmacContext(std::unique_ptr<HashBase> hash, uint32_t blockSize, uint32_t digestSize)
    : m_hash(std::move(hash)), m_blockSize(blockSize), m_digestSize(digestSize) {}

void HmacContext::SetKey(const char* key) {
    SetKey(reinterpret_cast<const uint8_t*>(key), std::strlen(key));
}

void HmacContext::SetKey(const uint8_t* key, size_t length) {
    m_key = std::make_unique<uint8_t[]>(m_blockSize);  // zeroed
    // A key of exactly m_blockSize bytes is still used as it is.
    if (length > m_blockSize) {
        // A long key is replaced by its digest.
        std::vector<uint8_t> digest(std::max<size_t>(m_digestSize, m_hash->GetDigestSize()));
        m_hash->Reset();
        InputAll(*m_hash, key, length);
        m_hash->Result(digest.data());
        std::copy_n(digest.begin(), std::min(m_digestSize, m_blockSize), m_key.get());
    } else {
        std::copy_n(key, length, m_key.get());
    }
    m_keyLength = m_blockSize;
}

void HmacContext::Compute(const uint8_t* message, size_t length, uint8_t* out) {
    std::vector<uint8_t> innerPad(m_blockSize, 0x36);
    std::vector<uint8_t> outerPad(m_blockSize, 0x5C);
    for (uint32_t i = 0; i < m_keyLength; ++i) {
        innerPad[i] ^= m_key[i];
        outerPad[i] ^= m_key[i];
    }
    // Result writes GetDigestSize() bytes, so the buffer must hold that many even if m_digestSize
    // is smaller.
    std::vector<uint8_t> innerDigest(std::max<size_t>(m_digestSize, m_hash->GetDigestSize()));
    m_hash->Reset();
    InputAll(*m_hash, innerPad.data(), innerPad.size());
    InputAll(*m_hash, message, length);
    m_hash->Result(innerDigest.data());

    m_hash->Reset();
    InputAll(*m_hash, outerPad.data(), outerPad.size());
    InputAll(*m_hash, innerDigest.data(), m_digestSize);
    m_hash->Result(out);
}
