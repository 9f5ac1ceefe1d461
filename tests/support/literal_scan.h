// Finds user-visible texts that bypass the translation: string literals with
// non-ASCII characters outside UiText::tr(...) and
// QT_TRANSLATE_NOOP("Kalvex", ...).
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct BareText {
    int line = 0;         // 1-based line of the literal's opening quote
    std::string literal;  // as written, quotes and prefix included
};

// The non-ASCII literals of the C++ text `source` that are not the text
// argument of UiText::tr or of QT_TRANSLATE_NOOP("Kalvex", ...). Comments
// are skipped; adjacent literals count as one; a literal on a line whose
// comment says "not UI text" (a font name, say) is allowed.
std::vector<BareText> FindBareTexts(std::string_view source);
