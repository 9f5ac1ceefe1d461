// OAuth timestamps and nonces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The time as a signed 32-bit decimal: the low 32 bits of `unixSeconds`, no
// leading zeros, a minus sign only for negative values.
std::string TimestampText(int64_t unixSeconds);

// A 16-character nonce made from the timestamp text and one number of the
// calling thread's generator. Characters 1-4 come from the last two digits,
// 5-14 are the ten timestamp characters shifted by 22 ("0".."9" become
// "F".."O"), 15-16 come from the random number. Two nonces of one timestamp
// share their first 14 characters.
// A timestamp shorter than ten characters (a clock before 2001-09-09) is first
// padded on the left with "0" to ten characters; of a longer one only the
// first ten are used.
std::string MakeNonce(std::string_view timestamp);
// The same with the random number `random` (0..32767) given.
std::string MakeNonce(std::string_view timestamp, int random);

// The calling thread's generator: rand()-like, 0..32767. A thread that was
// never seeded starts from seed 1.
int NextNonceRandom();
// Seeds the calling thread's generator (the token dialog seeds with the time).
void SeedNonceGenerator(uint32_t seed);
// Seeds the calling thread's generator from the kernel's random source, so
// that worker threads started in the same second draw different numbers.
void SeedNonceGeneratorFromRandomSource();
