/*
 * Writes JSON strings, arrays and objects by appending to plain text. Both string writers read
 * their input through NextCodePoint, so they agree on what is malformed and differ only in what
 * they escape. JsonObject picks one of them by its style for string values and puts each key
 * before its value; its closing brace is added only to the copy that Text() returns, so members
 * can still follow.
 */
#include "json_text.h"

namespace demo {

namespace {

// "\uXXXX" for one UTF-16 unit.
void PutEscape(std::string& out, uint32_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(unit >> shift) & 0xF];
    }
}

// The next code point of well-formed UTF-8 at `i`, advancing `i`; U+FFFD
// (advancing one byte) for anything else.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    if (length == 1) {
        ++i;
        return lead;
    }
    // The smallest value that needs each length, indexed by length. It refuses overlong forms: C0
    // 80 decodes to 0, which is below 0x80.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (length != 0 && i + length <= text.size()) {
        // The mask keeps the value bits of the lead byte: for length 3 it is 0x0F, so E2 82 AC
        // gives 2, then 0x82, then 0x20AC.
        uint32_t value = lead & (0x7F >> length);
        size_t k = 1;
        for (; k < length && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80; ++k) {
            value = value << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (k == length && value >= kSmallest[length] && value <= 0x10FFFF &&
            (value < 0xD800 || value > 0xDFFF)) {
            i += length;
            return value;
        }
    }
    // Skipping just one byte lets the next call start afresh on the following one. A cut-off E2 82
    // therefore gives two replacement characters.
    ++i;
    return 0xFFFD;
}

}  // namespace

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t c = NextCodePoint(utf8, i);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give d83d and its lower ten bits
            // 0x200 give de00.
            PutEscape(out, 0xD800 + ((c - 0x10000) >> 10));
            PutEscape(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            PutEscape(out, c);
        }
    }
    return out + "\"";
}

std::string JsonStringUtf8(std::string_view utf8) {
    std::string out = "\"";
    for (size_t i = 0; i < utf8.size();) {
        const size_t begin = i;
        const uint32_t c = NextCodePoint(utf8, i);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            PutEscape(out, c);
        } else if (c == 0xFFFD && !(i - begin == 3 && utf8.substr(begin, 3) == "\xEF\xBF\xBD")) {
            // A real U+FFFD in the input spans three bytes and is copied below; a malformed byte
            // advances by one and ends up here.
            out += "\xEF\xBF\xBD";  // a malformed byte
        } else {
            out.append(utf8, begin, i - begin);
        }
    }
    return out + "\"";
}

std::string JsonStringArray(const std::vector<std::string>& items, JsonStyle style) {
    std::string out = "[";
    for (const std::string& item : items) {
        // Each item adds at least its two quotes, so a size above 1 means an item came before,
        // even an empty one.
        out += (out.size() > 1 ? "," : "") +
               (style == JsonStyle::kUtf8 ? JsonStringUtf8(item) : JsonString(item));
    }
    return out + "]";
}

// Must run before each value is appended, as it also writes the comma. Repeated keys are not
// detected.
void JsonObject::Key(std::string_view key) {
    if (m_text.size() > 1) {
        m_text += ',';
    }
    m_text += JsonString(key);  // keys are ASCII
    m_text += ':';
}

JsonObject& JsonObject::String(std::string_view key, std::string_view utf8) {
    Key(key);
    m_text += m_style == JsonStyle::kUtf8 ? JsonStringUtf8(utf8) : JsonString(utf8);
    return *this;
}

JsonObject& JsonObject::Null(std::string_view key) {
    Key(key);
    m_text += "null";
    return *this;
}

JsonObject& JsonObject::StringOrNull(std::string_view key, std::string_view utf8) {
    return utf8.empty() ? Null(key) : String(key, utf8);
}

JsonObject& JsonObject::Number(std::string_view key, int64_t value) {
    Key(key);
    m_text += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Unsigned(std::string_view key, uint64_t value) {
    Key(key);
    m_text += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Bool(std::string_view key, bool value) {
    Key(key);
    m_text += value ? "true" : "false";
    return *this;
}

// The text goes in unchecked and unescaped, so it must be one complete JSON value, such as the
// result of JsonStringArray or of another object's Text().
JsonObject& JsonObject::Raw(std::string_view key, std::string_view json) {
    Key(key);
    m_text += json;
    return *this;
}

}  // namespace demo
