/*
 * Converts the server's 64-bit ordinals to the id text of each dialect and back. IdText picks the
 * writer; the two fixed-width forms join the digits of a time from TimeOf and of the ordinal.
 * OrdinalOf reads them through Split, which recomputes that time to check the text, so writing and
 * reading must share widths, alphabets and time formula.
 */
#include "dialect.h"

#include <charconv>

namespace demo {

namespace {

// Both alphabets ascend in byte order, which with fixed widths makes text order equal ordinal
// order.
constexpr std::string_view kCrockford = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::string_view kBase62 =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr size_t kUlidTimeDigits = 10;
constexpr size_t kUlidOrdinalDigits = 16;
// Seven base62 digits reach about 3.5e12, and the largest time, kTimeBaseMs + 2^40 - 1, is about
// 2.8e12, so no leading digit is lost.
constexpr size_t kFlakeTimeDigits = 7;
constexpr size_t kFlakeOrdinalDigits = 11;
// The time part: 2023-07-01T00:00:00Z in milliseconds, plus the ordinal
// over 2^24 (so ids close in order are close in time).
constexpr uint64_t kTimeBaseMs = 1688169600000;
constexpr int kTimeShift = 24;

uint64_t TimeOf(uint64_t ordinal) {
    return kTimeBaseMs + (ordinal >> kTimeShift);
}

// `value` in `digits` places of the alphabet's base, most significant first.
std::string Digits(uint64_t value, size_t digits, std::string_view alphabet) {
    std::string text(digits, alphabet[0]);
    // Fills from the right and stops once the value is used up, leaving zero digits in front: 33
    // in base 32 ends in "11".
    for (size_t place = digits; place-- > 0 && value != 0;) {
        text[place] = alphabet[value % alphabet.size()];
        value /= alphabet.size();
    }
    return text;
}

// The value of fixed-width digits; nullopt for a character outside the
// alphabet or a value past 64 bits.
std::optional<uint64_t> ValueOf(std::string_view text, std::string_view alphabet) {
    uint64_t value = 0;
    for (const char c : text) {
        const size_t digit = alphabet.find(c);
        // Tested before multiplying, since sixteen base32 digits can carry 80 bits and the product
        // would wrap unnoticed.
        if (digit == std::string_view::npos || value > (UINT64_MAX - digit) / alphabet.size()) {
            return std::nullopt;
        }
        value = value * alphabet.size() + digit;
    }
    return value;
}

// The ordinal of a time part and an ordinal part, when the time part is the
// one this ordinal is written with.
std::optional<uint64_t> Split(std::string_view text, size_t timeDigits, size_t ordinalDigits,
                              std::string_view alphabet) {
    if (text.size() != timeDigits + ordinalDigits) {
        return std::nullopt;
    }
    const std::optional<uint64_t> time = ValueOf(text.substr(0, timeDigits), alphabet);
    const std::optional<uint64_t> ordinal = ValueOf(text.substr(timeDigits), alphabet);
    // Ordinal 2^24 must come with time kTimeBaseMs + 1; with another time the text is refused.
    if (!time || !ordinal || *time != TimeOf(*ordinal)) {
        return std::nullopt;
    }
    return ordinal;
}

}  // namespace

std::string_view DialectName(Dialect dialect) {
    switch (dialect) {
        case Dialect::kGoToSocial:
            return "gotosocial";
        case Dialect::kAkkoma:
            return "akkoma";
        case Dialect::kMastodon:
            break;
    }
    return "mastodon";
}

std::optional<Dialect> ParseDialect(std::string_view name) {
    // A dialect missing from this list cannot be parsed, even if DialectName knows it.
    for (const Dialect dialect : {Dialect::kMastodon, Dialect::kGoToSocial, Dialect::kAkkoma}) {
        if (name == DialectName(dialect)) {
            return dialect;
        }
    }
    return std::nullopt;
}

std::string MastodonIdText(uint64_t ordinal) {
    return std::to_string(ordinal);
}

std::string UlidIdText(uint64_t ordinal) {
    return Digits(TimeOf(ordinal), kUlidTimeDigits, kCrockford) +
           Digits(ordinal, kUlidOrdinalDigits, kCrockford);
}

std::string FlakeIdText(uint64_t ordinal) {
    return Digits(TimeOf(ordinal), kFlakeTimeDigits, kBase62) +
           Digits(ordinal, kFlakeOrdinalDigits, kBase62);
}

std::string IdText(Dialect dialect, uint64_t ordinal) {
    switch (dialect) {
        case Dialect::kGoToSocial:
            return UlidIdText(ordinal);
        case Dialect::kAkkoma:
            return FlakeIdText(ordinal);
        case Dialect::kMastodon:
            break;
    }
    return MastodonIdText(ordinal);
}

std::optional<uint64_t> OrdinalOf(Dialect dialect, std::string_view text) {
    switch (dialect) {
        case Dialect::kGoToSocial:
            return Split(text, kUlidTimeDigits, kUlidOrdinalDigits, kCrockford);
        case Dialect::kAkkoma:
            return Split(text, kFlakeTimeDigits, kFlakeOrdinalDigits, kBase62);
        case Dialect::kMastodon:
            break;
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit without an error, so "12a" is caught only by
    // comparing end; a value past 64 bits sets error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace demo
