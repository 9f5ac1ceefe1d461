// JSON text as the version-1 API wrote it: printable ASCII only, every other
// character as a \u escape (a surrogate pair above U+FFFF).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace demo {

// A JSON string literal, quotes included, from UTF-8 text. Bytes that are
// not well-formed UTF-8 become U+FFFD.
std::string JsonString(std::string_view utf8);

// Builds one JSON object member by member.
class JsonObject {
  public:
    JsonObject& String(std::string_view key, std::string_view utf8);
    JsonObject& Number(std::string_view key, int64_t value);
    JsonObject& Unsigned(std::string_view key, uint64_t value);
    JsonObject& Bool(std::string_view key, bool value);
    JsonObject& Raw(std::string_view key, std::string_view json);  // an array or object
    std::string Text() const { return m_text + "}"; }

  private:
    void Key(std::string_view key);
    std::string m_text = "{";
};

}  // namespace demo
