// The UTF-8 converters used for request paths, titles and folder names.
#include "core/text/utf8.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Both buffer-form conversions, into destinations of exactly the documented
// size so that AddressSanitizer catches a write past it.
std::string ToUtf8(const std::u16string& text) {
    const size_t capacity = 3 * text.size() + 1;
    auto buffer = std::make_unique<char[]>(capacity);
    Utf16ToUtf8(buffer.get(), text.c_str());
    return std::string(buffer.get());
}

// `bytes` is copied into a buffer that ends right at its NUL.
std::u16string ToUtf16(const std::string& bytes) {
    auto source = std::make_unique<char[]>(bytes.size() + 1);
    std::copy(bytes.begin(), bytes.end(), source.get());
    source[bytes.size()] = 0;
    auto destination = std::make_unique<char16_t[]>(bytes.size() + 1);
    char16_t* result = Utf8ToUtf16(source.get(), destination.get());
    EXPECT_EQ(result, destination.get());
    return std::u16string(result);
}

TEST(Utf8, KnownTextsConvertBothWays) {
    struct Case {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"", ""},
        {u"plain ASCII ~!", "plain ASCII ~!"},
        {u"\u00e9", "\xC3\xA9"},
        {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
        {u"\u3042", "\xE3\x81\x82"},
        {u"\uFFFF", "\xEF\xBF\xBF"},
        // Each unit of a surrogate pair is converted on its own.
        {std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, "\xED\xA0\xBD\xED\xB8\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ToUtf8(c.text), c.bytes);
        EXPECT_EQ(ToUtf16(c.bytes), c.text);
        EXPECT_EQ(Utf16ToUtf8(std::u16string_view(c.text)), c.bytes);
        EXPECT_EQ(Utf8ToUtf16(std::string_view(c.bytes)), c.text);
    }
}

TEST(Utf8, BytesOutsideWhatTheEncoderWritesFollowTheDecodingTable) {
    struct Case {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"\xF0\x9F\x98\x80", u"\u07D8"},  // four-byte lead read as three; the 80 is dropped
        {"a\x80z", u"az"},                // continuation byte without a lead
        {"\xC3\x29", u"\u00E9"},          // trailing byte used for its low six bits unexamined
        {"\xFF\xBF\xBF", u"\uFFFF"},
        // Cut short by the end: the partial unit is dropped and nothing after is read.
        {"ab\xE3\x81", u"ab"},
        {"ab\xE3", u"ab"},
        {"ab\xC3", u"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ToUtf16(c.bytes), c.text);
        EXPECT_EQ(Utf8ToUtf16(std::string_view(c.bytes)), c.text);
    }
}

TEST(Utf8, ViewFormsTreatAnEmbeddedNulAsACharacter) {
    const std::u16string text(u"a\0b", 3);
    EXPECT_EQ(Utf16ToUtf8(std::u16string_view(text)), std::string("a\0b", 3));
    EXPECT_EQ(Utf8ToUtf16(std::string_view("a\0b", 3)), text);
}

TEST(Utf8, AnyUtf16TextSurvivesTheRoundTripAndBothFormsAgree) {
    std::mt19937 random(20240607);
    // Units from every encoding class, surrogates and the largest unit included.
    std::uniform_int_distribution<int> unit(1, 0xFFFF);
    std::uniform_int_distribution<int> pick(0, 3);
    for (int round = 0; round < 2000; ++round) {
        std::u16string text(static_cast<size_t>(round % 40), u'x');
        for (char16_t& c : text) {
            switch (pick(random)) {
                case 0:
                    c = static_cast<char16_t>(1 + unit(random) % 0x7F);
                    break;
                case 1:
                    c = static_cast<char16_t>(0x80 + unit(random) % 0x780);
                    break;
                case 2:
                    c = static_cast<char16_t>(0xD800 + unit(random) % 0x800);
                    break;
                default:
                    c = static_cast<char16_t>(unit(random));
                    break;
            }
        }
        const std::string bytes = ToUtf8(text);
        ASSERT_LE(bytes.size(), 3 * text.size());
        ASSERT_EQ(Utf16ToUtf8(std::u16string_view(text)), bytes);
        ASSERT_EQ(ToUtf16(bytes), text);
        ASSERT_EQ(Utf8ToUtf16(std::string_view(bytes)), text);
    }
}

}  // namespace
