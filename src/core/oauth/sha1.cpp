/*
 * Hashes a message that arrives in pieces of any size. Input counts the bits and passes full
 * 64-byte blocks to Sha1ProcessBlocks, keeping the remainder in m_block; Result pads that
 * remainder once and writes out the chaining values. The m_computed and m_corrupted flags guard
 * this order, and Reset clears both for the next message.
 */
#include "core/oauth/sha1.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kInitialState[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                       0xC3D2E1F0u};

}  // namespace

int SHA1Sum::Reset() {
    std::memcpy(m_intermediate, kInitialState, sizeof m_intermediate);
    m_lengthLow = 0;
    m_lengthHigh = 0;
    m_blockIndex = 0;
    m_computed = 0;
    m_corrupted = 0;
    return kHashSuccess;
}

int SHA1Sum::Input(const uint8_t* data, int32_t length) {
    if (length == 0) {
        return kHashSuccess;
    }
    if (!data || length < 0) {
        return kHashNullArgument;
    }
    // Padding has already gone into the chaining values, so more input cannot continue the
    // message; the object then stays unusable until Reset.
    if (m_computed) {
        m_corrupted = 1;
        return kHashStateError;
    }
    if (m_corrupted) {
        return kHashStateError;
    }
    const uint64_t bits = (uint64_t{m_lengthHigh} << 32) | m_lengthLow;
    const uint64_t added = uint64_t(length) * 8;
    if (added > UINT64_MAX - bits) {
        // The length overflows within this input: absorb byte by byte up to
        // the byte that makes it wrap, then stay corrupted.
        for (int32_t i = 0; i < length && !m_corrupted; ++i) {
            m_block[m_blockIndex++] = data[i];
            m_lengthLow += 8;
            // The count grows by 8 from a multiple of 8, so a wrap lands exactly on 0 and carries
            // into the high word; when that also becomes 0, 2^64 bits are reached.
            if (m_lengthLow == 0 && ++m_lengthHigh == 0) {
                m_corrupted = 1;
            }
            if (m_blockIndex == 64) {
                Sha1ProcessBlocks(m_intermediate, m_block, 1);
                m_blockIndex = 0;
            }
        }
        return kHashSuccess;
    }
    m_lengthLow = static_cast<uint32_t>(bits + added);
    m_lengthHigh = static_cast<uint32_t>((bits + added) >> 32);

    // With 60 bytes waiting and 100 arriving, 4 complete the waiting block, 64 are hashed directly
    // and 32 are kept.
    size_t left = static_cast<size_t>(length);
    if (m_blockIndex > 0) {
        const size_t take = std::min<size_t>(left, 64 - static_cast<size_t>(m_blockIndex));
        std::memcpy(m_block + m_blockIndex, data, take);
        m_blockIndex += static_cast<int32_t>(take);
        data += take;
        left -= take;
        if (m_blockIndex < 64) {
            return kHashSuccess;
        }
        Sha1ProcessBlocks(m_intermediate, m_block, 1);
        m_blockIndex = 0;
    }
    // Whole blocks are hashed straight from the caller's buffer.
    const size_t blocks = left / 64;
    if (blocks > 0) {
        Sha1ProcessBlocks(m_intermediate, data, blocks);
        data += blocks * 64;
        left -= blocks * 64;
    }
    std::memcpy(m_block, data, left);
    m_blockIndex = static_cast<int32_t>(left);
    return kHashSuccess;
}

void SHA1Sum::Pad() {
    // The 0x80 byte and the 8 length bytes need 9 free places: 55 + 9 = 64 just fits, while 56
    // waiting bytes need an extra block.
    const bool fits = m_blockIndex <= 55;
    m_block[m_blockIndex++] = 0x80;
    if (!fits) {
        std::memset(m_block + m_blockIndex, 0, 64 - static_cast<size_t>(m_blockIndex));
        Sha1ProcessBlocks(m_intermediate, m_block, 1);
        m_blockIndex = 0;
    }
    std::memset(m_block + m_blockIndex, 0, 56 - static_cast<size_t>(m_blockIndex));
    // The bit count goes in most significant byte first; a 3-byte message has 24 bits, so byte 63
    // becomes 0x18.
    for (int i = 0; i < 4; ++i) {
        m_block[56 + i] = static_cast<uint8_t>(m_lengthHigh >> (24 - 8 * i));
        m_block[60 + i] = static_cast<uint8_t>(m_lengthLow >> (24 - 8 * i));
    }
    Sha1ProcessBlocks(m_intermediate, m_block, 1);
    m_blockIndex = 0;
}

int SHA1Sum::Result(uint8_t* digest) {
    if (!digest) {
        return kHashNullArgument;
    }
    if (m_corrupted) {
        return kHashStateError;
    }
    // Padding runs once; a repeated call skips it and reads the same chaining values.
    if (!m_computed) {
        Pad();
        std::memset(m_block, 0, sizeof m_block);
        m_lengthLow = 0;
        m_lengthHigh = 0;
        m_computed = 1;
    }
    for (int i = 0; i < kSha1DigestSize; ++i) {
        // Byte 5, for example, comes from word 1 shifted right by 16.
        digest[i] = static_cast<uint8_t>(m_intermediate[i / 4] >> (24 - 8 * (i % 4)));
    }
    return kHashSuccess;
}
