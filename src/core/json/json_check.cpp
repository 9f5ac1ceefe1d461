/*
 * Walks a text once from left to right with a single cursor, building nothing and answering only
 * yes or no. Whole runs Value between two skips of white space and then demands that the cursor
 * stands at the end. Value alternates between Scalar, which reads up to a finished value, and its
 * own loop, which takes closing brackets and commas. The methods share the cursor and report
 * failure by returning false; the cursor is not put back, so the first failure ends the whole
 * check.
 */
#include "core/json/json_check.h"

#include "core/json/json.h"

#include <cstdint>
#include <vector>

namespace {

// Narrower than the C library's isspace, which would also let vertical tab and form feed through.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The length of the well-formed UTF-8 sequence at `at` (no overlong forms,
// no surrogates, nothing past U+10FFFF), or 0.
size_t Utf8Length(std::string_view text, size_t at) {
    // `at` must be inside the text, since the lead byte is read without a test.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    // Bounds for the second byte only. Narrowing them for four lead bytes is enough to exclude the
    // forbidden ranges: E0 80 80 fails because 0x80 is below 0xA0, and ED A0 80 fails because 0xA0
    // is above 0x9F.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test must come first: it keeps byte(at + 1) from reading past a sequence cut off
    // by the end of the text.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (size_t i = at + 2; i < at + length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

class Checker {
  public:
    explicit Checker(std::string_view text) : m_text(text) {}

    bool Whole() {
        SkipSpace();
        if (!Value()) {
            return false;
        }
        SkipSpace();
        return m_at == m_text.size();
    }

  private:
    // One value; containers are walked with an explicit stack, so depth costs
    // no recursion.
    bool Value() {
        // For {"a":[1,2]} Scalar pushes '{', reads the key, pushes '[' and reads 1. The inner loop
        // takes the comma, Scalar reads 2, then ']' and '}' empty the stack and the value is
        // complete.
        std::vector<char> open;  // '[' or '{' for each container entered
        for (;;) {
            if (!Scalar(open)) {
                return false;
            }
            // Close containers and take separators until a value is due.
            for (;;) {
                if (open.empty()) {
                    return true;
                }
                SkipSpace();
                if (m_at == m_text.size()) {
                    return false;
                }
                const char c = m_text[m_at];
                // Only the innermost container can be closed, so in [1} the brace is taken for
                // neither an end nor a comma and the check fails.
                if (c == (open.back() == '[' ? ']' : '}')) {
                    ++m_at;
                    open.pop_back();
                    continue;
                }
                if (c != ',') {
                    return false;
                }
                ++m_at;
                SkipSpace();
                if (open.back() == '{' && !Key()) {
                    return false;
                }
                break;
            }
        }
    }

    // A value that is not a container's end: a scalar, or an opening bracket
    // (pushed) and, where the container is empty, its end. Leaves the checker
    // after a whole value or inside a container with a value due.
    bool Scalar(std::vector<char>& open) {
        for (;;) {
            SkipSpace();
            if (m_at == m_text.size()) {
                return false;
            }
            const char c = m_text[m_at];
            if (c != '[' && c != '{') {
                // A closing bracket after a comma, as in [1,], lands in Literal and fails there.
                return c == '"' ? String() : c == '-' || IsDigit(c) ? Number() : Literal();
            }
            // Tested before the look for an empty container, so [] counts towards the depth like a
            // filled one.
            if (open.size() >= static_cast<size_t>(kJSONMaxDepth)) {
                return false;
            }
            ++m_at;
            SkipSpace();
            const char close = c == '[' ? ']' : '}';
            if (m_at < m_text.size() && m_text[m_at] == close) {
                ++m_at;  // an empty container is a whole value
                return true;
            }
            open.push_back(c);
            if (c == '{' && !Key()) {
                return false;
            }
        }
    }

    // A member's key and its colon.
    bool Key() {
        SkipSpace();
        if (m_at == m_text.size() || m_text[m_at] != '"' || !String()) {
            return false;
        }
        SkipSpace();
        if (m_at == m_text.size() || m_text[m_at] != ':') {
            return false;
        }
        ++m_at;
        return true;
    }

    // The caller must have seen the opening quote, because it is stepped over untested.
    bool String() {
        ++m_at;  // the opening quote
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (static_cast<uint8_t>(c) < 0x20) {
                return false;
            }
            if (c == '\\') {
                if (m_at + 1 == m_text.size()) {
                    return false;
                }
                const char e = m_text[m_at + 1];
                if (e == 'u') {
                    // Six bytes are the backslash, the u and four hex digits.
                    if (m_at + 6 > m_text.size()) {
                        return false;
                    }
                    for (size_t i = m_at + 2; i < m_at + 6; ++i) {
                        if (!IsHex(m_text[i])) {
                            return false;
                        }
                    }
                    m_at += 6;
                    continue;
                }
                if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' &&
                    e != 'r' && e != 't') {
                    return false;
                }
                m_at += 2;
                continue;
            }
            const size_t length = Utf8Length(m_text, m_at);
            if (length == 0) {
                return false;
            }
            m_at += length;
        }
        return false;
    }

    bool Digits() {
        const size_t from = m_at;
        while (m_at < m_text.size() && IsDigit(m_text[m_at])) {
            ++m_at;
        }
        return m_at > from;
    }

    // Stops where the grammar does and leaves the rest to the caller: in 01 only the 0 is taken,
    // and the 1 is then refused as neither separator nor end.
    bool Number() {
        if (m_text[m_at] == '-') {
            ++m_at;
        }
        if (m_at < m_text.size() && m_text[m_at] == '0') {
            ++m_at;
        } else if (!Digits()) {
            return false;
        }
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (!Digits()) {
                return false;
            }
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) {
                ++m_at;
            }
            if (!Digits()) {
                return false;
            }
        }
        return true;
    }

    bool Literal() {
        for (const std::string_view word : {"true", "false", "null"}) {
            // substr shortens itself at the end of the text, so a cut "tru" compares unequal
            // instead of reading too far.
            if (m_text.substr(m_at, word.size()) == word) {
                m_at += word.size();
                return true;
            }
        }
        return false;
    }

    void SkipSpace() {
        while (m_at < m_text.size() && IsSpace(m_text[m_at])) {
            ++m_at;
        }
    }

    std::string_view m_text;
    // Never exceeds m_text.size(): each step forward follows a test that the bytes exist.
    size_t m_at = 0;
};

}  // namespace

bool IsWholeJsonText(std::string_view text) {
    return Checker(text).Whole();
}
