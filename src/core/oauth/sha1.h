// SHA-1 (FIPS 180) behind a small hash interface, used by HMAC-SHA1 to sign
// requests.
#pragma once

#include <cstddef>
#include <cstdint>

// Status codes of Reset, Input and Result.
inline constexpr int kHashSuccess = 0;
inline constexpr int kHashNullArgument = 1;  // a required pointer is null (or a length is negative)
inline constexpr int kHashStateError = 3;    // input after Result, or the object is corrupted

class HashBase {
  public:
    virtual ~HashBase() = default;
    virtual int GetDigestSize() = 0;
    virtual int GetBlockSize() = 0;
    // Starts a new message.
    virtual int Reset() = 0;
    // Absorbs `length` bytes of `data`.
    virtual int Input(const uint8_t* data, int32_t length) = 0;
    // Finishes the message and writes GetDigestSize() bytes to `digest`.
    virtual int Result(uint8_t* digest) = 0;
};

inline constexpr int kSha1DigestSize = 20;
inline constexpr int kSha1BlockSize = 64;

// SHA-1. Call Reset before the first Input of every message; a new object
// starts reset as well, so a forgotten Reset cannot read unset state.
//
// Input: length 0 returns 0 at once (a null `data` is then accepted); a null
// `data` returns 1; after Result it marks the object corrupted and returns 3;
// a corrupted object returns 3. A message longer than 2^64 - 1 bits marks the
// object corrupted (Input still returns 0; the next Result returns 3).
// Result: a null `digest` returns 1; a corrupted object returns 3; otherwise
// it pads and finishes the message (once) and writes H0..H4, each most
// significant byte first. Calling it again writes the same digest.
class SHA1Sum final : public HashBase {
  public:
    SHA1Sum() { Reset(); }
    int GetDigestSize() override { return kSha1DigestSize; }
    int GetBlockSize() override { return kSha1BlockSize; }
    int Reset() override;
    int Input(const uint8_t* data, int32_t length) override;
    int Result(uint8_t* digest) override;

    uint32_t m_intermediate[5];  // chaining values H0..H4
    uint32_t m_lengthLow;        // message length in bits, low word
    uint32_t m_lengthHigh;       // message length in bits, high word
    int32_t m_blockIndex;        // bytes waiting in m_block, 0..63
    uint8_t m_block[64];         // the block being filled
    uint8_t m_computed;          // set by Result: the digest is final
    uint8_t m_corrupted;         // set on misuse or length overflow

  private:
    void Pad();
};

// Runs the SHA-1 compression function over `blocks` consecutive 64-byte
// blocks. Uses the CPU's SHA instructions when it has them.
void Sha1ProcessBlocks(uint32_t state[5], const uint8_t* data, size_t blocks);
// The same in portable code (always available; used to check the fast path).
void Sha1ProcessBlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks);
