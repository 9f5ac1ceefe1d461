// SHA-1 of a signature-sized message and of 1 MiB, and HMAC-SHA1 of a
// 300-byte signature base string, against OpenSSL.
#include "core/oauth/hmac.h"
#include "core/oauth/sha1.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <vector>

namespace {

// Fills the message with a fixed pattern, so every run hashes the same bytes. The cast keeps the
// low 8 bits: the first values are 7, 138 and 13 (269 - 256). As 131 is odd, the pattern repeats
// only after 256 bytes.
std::vector<uint8_t> Message(size_t length) {
    std::vector<uint8_t> message(length);
    for (size_t i = 0; i < length; ++i) {
        message[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    return message;
}

// A key as signing builds it: consumer secret, "&", token secret.
const std::string kKey =
    "Wm3Qd8Yt2LxP0sV5nB7cR1fK9hJ4gT6aE3uI8oZq2&Tk7Yp3Lm9Qx2Wr5Nz8Vb1Cs4Df6Gh0Jk3Mn7P";

void KalvexSha1(benchmark::State& state) {
    const std::vector<uint8_t> message = Message(static_cast<size_t>(state.range(0)));
    uint8_t digest[20];
    for (auto _ : state) {
        SHA1Sum sha;
        sha.Reset();
        // Input is given a 32-bit length; the largest message registered below, 1 << 20 bytes,
        // fits easily.
        sha.Input(message.data(), static_cast<int32_t>(message.size()));
        sha.Result(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}

// The compression function without the CPU's SHA instructions, for machines
// that lack them.
void KalvexSha1Portable(benchmark::State& state) {
    const std::vector<uint8_t> message = Message(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // SHA-1's standard initial state. The call updates it in place, so it is set again for
        // each iteration to start from the same point.
        uint32_t chaining[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
        // Only whole 64-byte blocks are hashed, with no padding or final block. 1 << 20 bytes make
        // exactly 16384 blocks, while 300 would make 4 and leave 44 bytes unhashed yet counted in
        // the rate. Use multiples of 64 here.
        Sha1ProcessBlocksPortable(chaining, message.data(), message.size() / 64);
        benchmark::DoNotOptimize(chaining);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}

void OpenSslSha1(benchmark::State& state) {
    const std::vector<uint8_t> message = Message(static_cast<size_t>(state.range(0)));
    uint8_t digest[20];
    unsigned length = 0;
    for (auto _ : state) {
        // The one-shot call sets up, feeds and finishes a digest each time, matching the fresh
        // SHA1Sum per iteration in KalvexSha1.
        EVP_Digest(message.data(), message.size(), digest, &length, EVP_sha1(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}

void KalvexHmac(benchmark::State& state) {
    const std::vector<uint8_t> message = Message(300);
    uint8_t digest[20];
    for (auto _ : state) {
        // One signing: a fresh context, its key, one message.
        HmacContext hmac(std::make_unique<SHA1Sum>(), 64, 20);
        // The key goes in as a C string without a length, so it must not contain a zero byte.
        hmac.SetKey(kKey.c_str());
        hmac.Compute(message.data(), message.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}

void OpenSslHmac(benchmark::State& state) {
    const std::vector<uint8_t> message = Message(300);
    uint8_t digest[20];
    unsigned length = 0;
    for (auto _ : state) {
        // The key's 79 characters exceed SHA-1's 64-byte block, so HMAC first hashes the key down
        // to 20 bytes, and that extra work is part of each signing.
        HMAC(EVP_sha1(), kKey.data(), static_cast<int>(kKey.size()), message.data(), message.size(),
             digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    // Only message bytes count here, not the key or HMAC's padding blocks, so the rate comes out
    // lower than for plain SHA-1 of the same length.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}

}  // namespace

BENCHMARK(KalvexSha1)->Name("sha1/kalvex")->Arg(300)->Arg(1 << 20);
// Registered with the large size alone, which is a whole number of blocks.
BENCHMARK(KalvexSha1Portable)->Name("sha1/kalvex_portable_blocks")->Arg(1 << 20);
BENCHMARK(OpenSslSha1)->Name("sha1/openssl")->Arg(300)->Arg(1 << 20);
BENCHMARK(KalvexHmac)->Name("hmac/kalvex");
BENCHMARK(OpenSslHmac)->Name("hmac/openssl");
