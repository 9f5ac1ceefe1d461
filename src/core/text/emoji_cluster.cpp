/*
 * Decides from a cluster's code points whether it shows as an emoji, asking ICU's property tables
 * only after the quick range test has let the cluster through.
 */
#include "core/text/emoji_cluster.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

bool IsEmojiCluster(std::u16string_view cluster) {
    if (cluster.empty()) {
        return false;
    }
    if (!MayBeEmojiCluster(cluster)) {
        return false;  // the common case asks ICU nothing
    }
    if (cluster.size() == 1) {
        return u_hasBinaryProperty(cluster[0], UCHAR_EMOJI_PRESENTATION);
    }
    const auto length = static_cast<int32_t>(cluster.size());
    int32_t at = 0;
    UChar32 first = 0;
    U16_NEXT(cluster.data(), at, length, first);
    if (at < length && cluster[static_cast<size_t>(at)] == u'\uFE0E') {
        return false;  // asked for as text
    }
    bool joined = false;
    for (int32_t i = at; i < length;) {
        UChar32 c = 0;
        U16_NEXT(cluster.data(), i, length, c);
        if (c == 0xFE0F || c == 0x20E3) {
            return true;
        }
        // Only remembered, not returned: a joiner or skin tone counts only behind a pictographic
        // first code point, and a later U+FE0F or U+20E3 still settles the answer at once.
        joined = joined || c == 0x200D || u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER);
    }
    if (first < 0x2000) {
        return false;  // © ® # * 0-9 are emoji only with a selector or keycap
    }
    return u_hasBinaryProperty(first, UCHAR_EMOJI_PRESENTATION) ||
           u_hasBinaryProperty(first, UCHAR_REGIONAL_INDICATOR) ||
           (joined && u_hasBinaryProperty(first, UCHAR_EXTENDED_PICTOGRAPHIC));
}
