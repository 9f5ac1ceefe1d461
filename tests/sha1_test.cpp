// SHA-1 and HMAC-SHA1: published vectors, OpenSSL as a reference over many
// lengths and input splits, and the status codes of misuse.
#include "core/oauth/sha1.h"
#include "core/oauth/hmac.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

using Digest = std::array<uint8_t, 20>;

// Writes the high four bits of each byte first, in lower case, because the expected digests are
// compared as text: 0xda picks index 13, then 10, and gives "da".
std::string Hex(const uint8_t* bytes, size_t length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    return text;
}
std::string Hex(const Digest& digest) {
    return Hex(digest.data(), digest.size());
}

// The pointer refers to the string's own storage, so it is good only while `text` lives and is not
// changed.
const uint8_t* Bytes(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

// Hashes `message`, handing it to Input in pieces of at most `piece` bytes.
Digest Sha1(const std::vector<uint8_t>& message, size_t piece) {
    SHA1Sum sha;
    EXPECT_EQ(sha.Reset(), kHashSuccess);
    // `piece` must be above zero or the loop would not advance. An empty message makes no Input
    // call at all, so Result then follows Reset directly.
    for (size_t at = 0; at < message.size(); at += piece) {
        // The last piece is cut to what is left: 300 bytes in pieces of 64 go in as four pieces of
        // 64 and one of 44.
        const size_t length = std::min(piece, message.size() - at);
        EXPECT_EQ(sha.Input(message.data() + at, static_cast<int32_t>(length)), kHashSuccess);
    }
    Digest digest{};
    EXPECT_EQ(sha.Result(digest.data()), kHashSuccess);
    return digest;
}

Digest OpenSslSha1(const std::vector<uint8_t>& message) {
    Digest digest{};
    unsigned length = 0;
    EVP_Digest(message.data(), message.size(), digest.data(), &length, EVP_sha1(), nullptr);
    return digest;
}

std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t length) {
    std::vector<uint8_t> bytes(length);
    // Each byte takes the low eight bits of one draw. The mt19937 sequence is fixed by the C++
    // standard, so a fixed seed gives the same messages on every run.
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

TEST(Sha1, PublishedVectors) {
    const std::string million(1000000, 'a');
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        // The trace is cut to 20 characters so that a failure of the million-letter case does not
        // print the whole message.
        SCOPED_TRACE(c.message.substr(0, 20));
        const std::vector<uint8_t> message(c.message.begin(), c.message.end());
        // A piece longer than the message passes all of it in a single Input call.
        EXPECT_EQ(Hex(Sha1(message, message.size() + 1)), c.digest);
        EXPECT_EQ(Hex(Sha1(message, 1)), c.digest);  // byte by byte
    }
}

TEST(Sha1, EqualsOpenSslForEveryShortLengthAndAnySplit) {
    std::mt19937 random(1234);
    // Every length up to 300 covers both padding cases (55 bytes fit in the
    // last block, 56 need another) and several whole blocks.
    for (size_t length = 0; length <= 300; ++length) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> message = RandomBytes(random, length);
        const Digest expected = OpenSslSha1(message);
        // ASSERT ends the test at the first wrong length instead of repeating the failure for
        // hundreds of others.
        ASSERT_EQ(Sha1(message, 1), expected);
        // Pieces of 64 match the SHA-1 block size, so each full piece starts and ends on a block
        // boundary.
        ASSERT_EQ(Sha1(message, 64), expected);
        // The piece is 1 to 130 bytes long, so a single call may stay inside a block, cross one
        // boundary or span more than two whole blocks.
        ASSERT_EQ(Sha1(message, 1 + random() % 130), expected);
        ASSERT_EQ(Sha1(message, 1000), expected);
    }
}

TEST(Sha1, EqualsOpenSslForLongMessages) {
    std::mt19937 random(99);
    // The sizes fall on and just past block boundaries: 4096 and 2^20 are whole numbers of 64-byte
    // blocks, while 65537 and 3000001 are each one byte more.
    for (size_t length : {size_t{4096}, size_t{65537}, size_t{1} << 20, size_t{3000001}}) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> message = RandomBytes(random, length);
        const Digest expected = OpenSslSha1(message);
        EXPECT_EQ(Sha1(message, length), expected);
        // 100003 is 1562 blocks and 35 bytes, so for the longer messages each following call
        // begins in the middle of a block.
        EXPECT_EQ(Sha1(message, 100003), expected);
    }
}

TEST(Sha1, FastAndPortableBlockFunctionsAgree) {
    std::mt19937 random(7);
    for (size_t blocks : {size_t{1}, size_t{2}, size_t{17}}) {
        const std::vector<uint8_t> data = RandomBytes(random, 64 * blocks);
        // Both functions update the state in place, so they must start from equal values. These
        // are arbitrary, which shows that the result builds on the state passed in and not on
        // SHA-1's usual starting state.
        uint32_t fast[5] = {1, 2, 3, 4, 5};
        uint32_t portable[5] = {1, 2, 3, 4, 5};
        // The last argument counts 64-byte blocks, not bytes, and the data is processed without
        // any padding.
        Sha1ProcessBlocks(fast, data.data(), blocks);
        Sha1ProcessBlocksPortable(portable, data.data(), blocks);
        EXPECT_EQ(std::vector<uint32_t>(fast, fast + 5),
                  std::vector<uint32_t>(portable, portable + 5));
    }
}

TEST(Sha1, StatusCodesOfMisuse) {
    SHA1Sum sha;
    Digest fresh{};
    EXPECT_EQ(sha.Result(fresh.data()), kHashSuccess);  // a new object is already reset
    EXPECT_EQ(Hex(fresh), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // Result has finished the object, so it needs a Reset before it can take input again.
    sha.Reset();
    const uint8_t byte = 'a';
    // A null pointer is accepted when the length is zero. The three refused calls that follow must
    // leave the object usable, which the correct digest of "abc" further down confirms.
    EXPECT_EQ(sha.Input(nullptr, 0), kHashSuccess);
    EXPECT_EQ(sha.Input(nullptr, 1), kHashNullArgument);
    EXPECT_EQ(sha.Input(&byte, -1), kHashNullArgument);
    EXPECT_EQ(sha.Result(nullptr), kHashNullArgument);
    EXPECT_EQ(sha.Input(reinterpret_cast<const uint8_t*>("abc"), 3), kHashSuccess);

    Digest first{}, second{};
    EXPECT_EQ(sha.Result(first.data()), kHashSuccess);
    EXPECT_EQ(Hex(first), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Result can be asked again: the second call must return the same digest and not pad and hash
    // the finished state once more.
    EXPECT_EQ(sha.Result(second.data()), kHashSuccess);
    EXPECT_EQ(first, second);

    // Input after Result corrupts the object until the next Reset.
    EXPECT_EQ(sha.Input(&byte, 1), kHashStateError);
    Digest untouched{};
    EXPECT_EQ(sha.Result(untouched.data()), kHashStateError);
    // A refused Result leaves the caller's buffer as it was, here still all zeros.
    EXPECT_EQ(untouched, Digest{});
    // The error persists: a failed call does not clear it, only Reset does.
    EXPECT_EQ(sha.Input(&byte, 1), kHashStateError);

    EXPECT_EQ(sha.Reset(), kHashSuccess);
    EXPECT_EQ(sha.Input(reinterpret_cast<const uint8_t*>("abc"), 3), kHashSuccess);
    EXPECT_EQ(sha.Result(first.data()), kHashSuccess);
    EXPECT_EQ(Hex(first), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha.m_lengthLow, 0u);  // the finished state keeps no length
}

TEST(Sha1, LengthOverflowCorruptsTheObject) {
    const std::vector<uint8_t> data(200, 'x');
    // Length 1 reaches the limit in two calls, while length 100 passes it in the middle of one.
    for (int32_t length : {1, 100}) {
        SCOPED_TRACE(length);
        SHA1Sum sha;
        sha.Reset();
        // Pretend 2^64 - 16 bits have gone through: one more byte fits and
        // the byte after it wraps the length.
        sha.m_lengthHigh = 0xFFFFFFFFu;
        // The two words form one 64-bit count of bits. One byte brings it to 2^64 - 8, which still
        // fits; the second brings it to 2^64, which wraps to zero.
        sha.m_lengthLow = 0xFFFFFFF0u;
        // Input reports success even in the call that overflows. The flag is set there, but a
        // caller sees the error status only from the next Input or Result.
        EXPECT_EQ(sha.Input(data.data(), length), kHashSuccess);
        if (length == 1) {
            EXPECT_EQ(sha.m_corrupted, 0);
            EXPECT_EQ(sha.Input(data.data(), 1), kHashSuccess);
        }
        EXPECT_EQ(sha.m_corrupted, 1);
        Digest digest{};
        EXPECT_EQ(sha.Result(digest.data()), kHashStateError);
        EXPECT_EQ(sha.Input(data.data(), 1), kHashStateError);
    }
}

std::string Hmac(const std::string& key, const std::string& message) {
    // 64 is the block size and 20 the digest size of SHA-1, both in bytes. The hash object is
    // handed over through the unique_ptr, so the context owns it.
    HmacContext hmac(std::make_unique<SHA1Sum>(), 64, 20);
    // The key must be set before Compute. Passing its length keeps the key bytes independent of
    // any terminator.
    hmac.SetKey(Bytes(key), key.size());
    Digest out{};
    hmac.Compute(Bytes(message), message.size(), out.data());
    return Hex(out);
}

TEST(HmacSha1, Rfc2202TestCases) {
    struct Case {
        std::string key;
        std::string message;
        const char* digest;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12"
                     "\x13\x14\x15\x16\x17\x18\x19"),
         std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation",
         "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'),
         "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Hmac(c.key, c.message), c.digest);
    }
    // The NUL-terminated key form gives the same as the length form.
    HmacContext hmac(std::make_unique<SHA1Sum>(), 64, 20);
    hmac.SetKey("Jefe");
    Digest out{};
    const std::string message = "what do ya want for nothing?";
    hmac.Compute(Bytes(message), message.size(), out.data());
    EXPECT_EQ(Hex(out), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST(HmacSha1, KeyBlockPreparation) {
    HmacContext hmac(std::make_unique<SHA1Sum>(), 64, 20);
    // An empty key is padded to a full block of zeros, and m_keyLength reports that padded block,
    // not the length of the text.
    hmac.SetKey("");
    EXPECT_EQ(hmac.m_keyLength, 64u);
    EXPECT_EQ(std::vector<uint8_t>(hmac.m_key.get(), hmac.m_key.get() + 64),
              std::vector<uint8_t>(64, 0));

    std::string exact(64, 'k');
    // A key of exactly 64 bytes is used as it is. The different last byte would reveal a copy that
    // stops one short or puts a terminator there.
    exact[63] = 'z';
    hmac.SetKey(exact.c_str());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(hmac.m_key.get()), 64), exact);

    // One byte over the block size makes the key be replaced by its 20-byte SHA-1 digest. The
    // other 44 bytes must be zero, with nothing left of the 64-byte key set before.
    const std::string longKey(65, 'k');
    hmac.SetKey(longKey.c_str());
    const Digest keyDigest = OpenSslSha1(std::vector<uint8_t>(longKey.begin(), longKey.end()));
    EXPECT_EQ(Hex(hmac.m_key.get(), 20), Hex(keyDigest));
    EXPECT_EQ(std::vector<uint8_t>(hmac.m_key.get() + 20, hmac.m_key.get() + 64),
              std::vector<uint8_t>(44, 0));
}

TEST(HmacSha1, EqualsOpenSslForAnyKeyAndMessage) {
    std::mt19937 random(42);
    // One context serves all keys and messages, so anything left over from an earlier key or
    // Compute would show as a wrong digest. The lengths 63, 64 and 65 surround the point where
    // keys start to be hashed.
    HmacContext hmac(std::make_unique<SHA1Sum>(), 64, 20);
    for (size_t keyLength :
         {size_t{0}, size_t{1}, size_t{20}, size_t{63}, size_t{64}, size_t{65}, size_t{200}}) {
        const std::vector<uint8_t> key = RandomBytes(random, keyLength);
        // For an empty vector data() may be null, so SetKey and Compute have to accept a null
        // pointer with length zero.
        hmac.SetKey(key.data(), key.size());
        // Several messages with one key.
        for (size_t length :
             {size_t{0}, size_t{1}, size_t{55}, size_t{64}, size_t{300}, size_t{5000}}) {
            SCOPED_TRACE(testing::Message() << keyLength << " " << length);
            const std::vector<uint8_t> message = RandomBytes(random, length);
            Digest ours{}, theirs{};
            hmac.Compute(message.data(), message.size(), ours.data());
            unsigned theirLength = 0;
            // OpenSSL refuses a null key pointer, even for an empty key.
            const uint8_t none = 0;
            // HMAC returns null on failure, in which case `theirs` would hold no reference digest
            // to compare with.
            ASSERT_NE(
                HMAC(EVP_sha1(), key.empty() ? &none : key.data(), static_cast<int>(key.size()),
                     message.data(), message.size(), theirs.data(), &theirLength),
                nullptr);
            EXPECT_EQ(ours, theirs);
        }
    }
}

}  // namespace
