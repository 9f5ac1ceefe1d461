// The ASCII helpers for protocol texts: only 'A'..'Z' fold (bytes from 0x80 never
// do), and only spaces and tabs are trimmed.
#include "core/text/ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiTest, OnlyLettersCompareWithoutRegardToCase) {
    const struct {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"Content-Length", "content-length", true},
        {"HTTPS://", "https://", true},
        {"", "", true},
        {"content-length", "content-lengt", false},
        // Pairs that differ in the 0x20 bit only, but are not letters.
        {"@", "`", false},
        {"[", "{", false},
        {"\x10", "\x30", false},
        // Latin-1 "Ä" and "ä": bytes from 0x80 only match themselves.
        {"\xC4", "\xE4", false},
        {"\xC4", "\xC4", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal);
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.b, c.a), c.equal);
    }
    EXPECT_EQ(AsciiLowerCase("Api.Example.COM:8443 \xC4@["), "api.example.com:8443 \xC4@[");
}

TEST(AsciiTest, OnlySpacesAndTabsAreTrimmedFromBothEnds) {
    EXPECT_EQ(TrimSpacesAndTabs(" \t 42\t "), "42");
    EXPECT_EQ(TrimSpacesAndTabs("a b"), "a b");
    EXPECT_EQ(TrimSpacesAndTabs(" \t "), "");
    EXPECT_EQ(TrimSpacesAndTabs(""), "");
    EXPECT_EQ(TrimSpacesAndTabs("\r\n42\v"), "\r\n42\v");
}

}  // namespace
