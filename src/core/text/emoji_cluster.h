// Whether a grapheme cluster shows as an emoji picture (colour, one
// full-width cell) rather than as text: by the Unicode emoji properties of
// the library's version (ICU) and the presentation selectors.
#pragma once

#include <string_view>

// `cluster` is one grapheme cluster (GraphemeBreaks). An emoji when:
// - it holds U+FE0F (emoji presentation) or U+20E3 (keycap), or
// - its first code point has the Emoji_Presentation property, or is a
//   regional indicator (a flag), or is pictographic and the cluster goes on
//   with a zero-width joiner or a skin-tone modifier;
// and it holds no U+FE0E (text presentation) right after its first code
// point.
bool IsEmojiCluster(std::u16string_view cluster);

// False for a cluster that cannot be an emoji on sight: one unit outside
// U+2300..U+2BFF, where all the basic plane's default emoji lie. A quick
// test before IsEmojiCluster for the common characters.
inline bool MayBeEmojiCluster(std::u16string_view cluster) {
    return cluster.size() > 1 || (!cluster.empty() && cluster[0] >= 0x2300 && cluster[0] <= 0x2BFF);
}
