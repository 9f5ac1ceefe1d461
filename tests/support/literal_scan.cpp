/*
 * Finds string literals with non-ASCII bytes that do not stand as the text of a translation call.
 * The scanner walks the source once and builds three things together: a skeleton of the code, the
 * literals with their positions in that skeleton, and the lines whose comment exempts them.
 * FindBareTexts then matches a pattern against the skeleton just before each literal. Run must
 * have finished before any result is read, since the exempting comment usually follows the literal
 * on its line.
 */
#include "support/literal_scan.h"

#include <cctype>
#include <regex>

namespace {

// The cast is needed because isalnum is undefined for negative values, and a UTF-8 byte is
// negative where char is signed.
bool IsIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool HasNonAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

// The identifier that ends `code`, if any.
std::string_view TrailingIdentifier(std::string_view code) {
    size_t start = code.size();
    while (start > 0 && IsIdentifierChar(code[start - 1])) {
        --start;
    }
    return code.substr(start);
}

struct Literal {
    int line;
    size_t skeletonAt;  // where the literal's placeholder starts in the skeleton
    std::string text;
};

// Walks the source once. The skeleton is the code with every comment
// dropped and every string literal replaced by "S" ("Kalvex" kept as it is),
// so that what stands before a literal can be matched as plain code.
class Scanner {
  public:
    explicit Scanner(std::string_view source) : m_source(source) {}

    void Run() {
        while (m_at < m_source.size()) {
            const char c = m_source[m_at];
            if (c == '\n') {
                ++m_line;
                m_skeleton += c;
                ++m_at;
            } else if (Starts("//")) {
                LineComment();
            } else if (Starts("/*")) {
                BlockComment();
            } else if (c == '"') {
                StringLiteral();
            } else if (c == '\'' && !IsDigitSeparator()) {
                CharLiteral();
            } else {
                m_skeleton += c;
                ++m_at;
            }
        }
    }

    const std::vector<Literal>& Literals() const { return m_literals; }
    const std::string& Skeleton() const { return m_skeleton; }
    bool LineAllowsBareText(int line) const {
        // The vector only reaches to the last exempted line, so a line beyond its end is simply
        // not exempted.
        return line < static_cast<int>(m_allowedLines.size()) && m_allowedLines[line];
    }

  private:
    bool Starts(std::string_view text) const { return m_source.substr(m_at, text.size()) == text; }

    // 1'000: a quote inside a number separates digits.
    bool IsDigitSeparator() const {
        const std::string_view before = TrailingIdentifier(m_skeleton);
        // At the quote in 1'000 the skeleton ends in 1, a digit, so the quote is a separator; at
        // u'x' it ends in u, and a character literal begins.
        return !before.empty() && std::isdigit(static_cast<unsigned char>(before.front())) != 0;
    }

    void LineComment() {
        const size_t end = m_source.find('\n', m_at);
        const std::string_view comment = m_source.substr(m_at, end - m_at);
        if (comment.find("not UI text") != std::string_view::npos) {
            if (m_allowedLines.size() <= static_cast<size_t>(m_line)) {
                m_allowedLines.resize(m_line + 1, false);
            }
            m_allowedLines[m_line] = true;
        }
        m_skeleton += ' ';
        // Stops on the newline, not after it, so that Run counts the line.
        m_at = end == std::string_view::npos ? m_source.size() : end;
    }

    void BlockComment() {
        // The search starts behind the two opening characters, so their star cannot also serve as
        // the closing one.
        const size_t end = m_source.find("*/", m_at + 2);
        const size_t stop = end == std::string_view::npos ? m_source.size() : end + 2;
        for (size_t i = m_at; i < stop; ++i) {
            m_line += m_source[i] == '\n' ? 1 : 0;
        }
        // The space keeps the words on both sides of the comment apart in the skeleton.
        m_skeleton += ' ';
        m_at = stop;
    }

    void StringLiteral() {
        // A prefix (u8, u, U, L, R and their raw forms) belongs to the literal.
        const std::string_view prefix = TrailingIdentifier(m_skeleton);
        // The whole identifier has to fit, so the R that ends a name like MAKE_R is not taken for
        // a raw prefix. The pattern also fits empty text, hence the separate check for that.
        static const std::regex kPrefix("(u8|u|U|L)?R?");
        const bool hasPrefix =
            !prefix.empty() && std::regex_match(prefix.begin(), prefix.end(), kPrefix);
        const bool raw = hasPrefix && prefix.back() == 'R';
        if (hasPrefix) {
            // Run has already copied the prefix into the skeleton. Taking it back leaves a bare
            // "S" for u8"x", the only form the pattern in FindBareTexts accepts between the call
            // and the literal.
            m_skeleton.resize(m_skeleton.size() - prefix.size());
        }
        const size_t start = m_at - (hasPrefix ? prefix.size() : 0);
        // Taken before the newlines inside the literal are counted, so a raw literal of several
        // lines reports the line it opens on.
        const int line = m_line;
        size_t end;
        if (raw) {
            // The text between the quote and the parenthesis is part of the end mark: R"x(a"b)x"
            // ends at )x", and the quote after a does not close it.
            const size_t open = m_source.find('(', m_at);
            // Appended piece by piece: GCC 12 warns (-Wrestrict, a false
            // positive) about `")" + std::string` in optimised builds.
            std::string close = ")";
            close += m_source.substr(m_at + 1, open - m_at - 1);
            close += '"';
            const size_t found = m_source.find(close, open);
            end = found == std::string_view::npos ? m_source.size() : found + close.size();
        } else {
            end = m_at + 1;
            while (end < m_source.size() && m_source[end] != '"' && m_source[end] != '\n') {
                // A backslash takes the next character with it, so \" does not end the literal.
                // This can step past the end of the source, which the clamp below puts right.
                end += m_source[end] == '\\' ? 2 : 1;
            }
            end = std::min(end + 1, m_source.size());
        }
        const std::string_view text = m_source.substr(start, end - start);
        for (char c : text) {
            m_line += c == '\n' ? 1 : 0;
        }
        m_literals.push_back({line, m_skeleton.size(), std::string(text)});
        // The name stays readable because the pattern for QT_TRANSLATE_NOOP asks for it as first
        // argument. With a prefix it no longer equals this text and becomes "S".
        m_skeleton += text == "\"Kalvex\"" ? "\"Kalvex\"" : "\"S\"";
        m_at = end;
    }

    // Takes the character literal as a unit, so that '"' does not open a string.
    void CharLiteral() {
        size_t end = m_at + 1;
        while (end < m_source.size() && m_source[end] != '\'' && m_source[end] != '\n') {
            end += m_source[end] == '\\' ? 2 : 1;
        }
        m_skeleton += "'C'";
        m_at = std::min(end + 1, m_source.size());
    }

    // A view, so the source text must outlive the scanner.
    std::string_view m_source;
    size_t m_at = 0;
    int m_line = 1;
    std::string m_skeleton;
    std::vector<Literal> m_literals;
    std::vector<bool> m_allowedLines;
};

}  // namespace

std::vector<BareText> FindBareTexts(std::string_view source) {
    Scanner scanner(source);
    scanner.Run();
    // What may stand before a translated text: the call's opening, then
    // possibly earlier pieces of the same concatenated literal.
    static const std::regex kTranslated(
        R"((?:\bUiText\s*::\s*tr\s*\(|\bQT_TRANSLATE_NOOP\s*\(\s*"Kalvex"\s*,)(?:\s*"S")*\s*$)");
    std::vector<BareText> bare;
    for (const Literal& literal : scanner.Literals()) {
        if (!HasNonAscii(literal.text) || scanner.LineAllowsBareText(literal.line)) {
            continue;
        }
        // Only the last 400 skeleton characters are searched, so the call's opening must lie
        // within them. A placeholder takes three characters however long its literal is.
        const size_t from = literal.skeletonAt > 400 ? literal.skeletonAt - 400 : 0;
        const std::string before = scanner.Skeleton().substr(from, literal.skeletonAt - from);
        // The pattern is tied to the end of the text before the literal. In UiText::tr("a") + "é"
        // that text ends in ") + ", which does not fit, so "é" is reported; in UiText::tr("a" "é")
        // it ends in an earlier piece, which does.
        if (!std::regex_search(before, kTranslated)) {
            bare.push_back({literal.line, literal.text});
        }
    }
    return bare;
}
