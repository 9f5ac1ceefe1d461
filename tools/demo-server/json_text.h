// JSON text as the version-1 API wrote it: printable ASCII only, every other
// character as a \u escape (a surrogate pair above U+FFFF); or as Mastodon
// writes it: UTF-8 as it is, only quotes, backslashes and controls escaped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

// A JSON string literal, quotes included, from UTF-8 text. Bytes that are
// not well-formed UTF-8 become U+FFFD.
std::string JsonString(std::string_view utf8);
// The same with the text kept as UTF-8 (controls still escaped).
std::string JsonStringUtf8(std::string_view utf8);

enum class JsonStyle { kAscii, kUtf8 };

// A JSON array of strings.
std::string JsonStringArray(const std::vector<std::string>& items,
                            JsonStyle style = JsonStyle::kAscii);

// Builds one JSON object member by member.
class JsonObject {
  public:
    explicit JsonObject(JsonStyle style = JsonStyle::kAscii) : m_style(style) {}
    JsonObject& String(std::string_view key, std::string_view utf8);
    JsonObject& Number(std::string_view key, int64_t value);
    JsonObject& Unsigned(std::string_view key, uint64_t value);
    JsonObject& Bool(std::string_view key, bool value);
    JsonObject& Raw(std::string_view key, std::string_view json);  // an array or object
    JsonObject& Null(std::string_view key);
    // A string, or null when the text is empty.
    JsonObject& StringOrNull(std::string_view key, std::string_view utf8);
    std::string Text() const { return m_text + "}"; }

  private:
    void Key(std::string_view key);
    JsonStyle m_style;
    std::string m_text = "{";
};

}  // namespace demo
