// Where a UTF-16 text may be cut without cutting a character in two: the
// boundaries of its grapheme clusters (a base with its combining marks,
// variation selectors, emoji modifiers, ZWJ sequences, regional-indicator
// pairs, keycaps, CR LF), as ICU's character break iterator finds them by the
// Unicode rules of the library's version. A surrogate pair is never cut, with
// or without ICU.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

struct UBreakIterator;

class GraphemeBreaks {
  public:
    // `text` must outlive this object. The iterator is opened on the first
    // question the common characters (ASCII, Latin-1, kana, ideographs, CJK
    // punctuation) cannot answer alone; texts of only those open none.
    explicit GraphemeBreaks(std::u16string_view text);
    ~GraphemeBreaks();
    GraphemeBreaks(const GraphemeBreaks&) = delete;
    GraphemeBreaks& operator=(const GraphemeBreaks&) = delete;

    // `offset` when a cluster starts there (0 and the text's end included),
    // else the start of the cluster that holds it.
    size_t ClusterStart(size_t offset) const;
    // Whether a cluster starts at `offset` (0 and the text's end do).
    bool StartsCluster(size_t offset) const {
        if (offset == 0 || offset >= m_text.size()) {
            return true;
        }
        if (StandsAlone(m_text[offset - 1]) && StandsAlone(m_text[offset])) {
            return true;
        }
        return ClusterStart(offset) == offset;
    }
    // The start of the cluster after the one that holds `offset` (the
    // text's end for the last one); `offset` must be below the text's size.
    size_t NextClusterStart(size_t offset) const {
        if (offset + 1 < m_text.size() && StandsAlone(m_text[offset]) &&
            StandsAlone(m_text[offset + 1])) {
            return offset + 1;
        }
        return FollowingBoundary(offset);
    }

    // Units that always stand alone on both sides: no Unicode rule joins
    // them to the unit before or after (they are neither marks, joiners,
    // prepended characters, Hangul jamo, regional indicators nor CR). ASCII
    // and Latin-1, the common ideographs, kana and CJK punctuation: the bulk
    // of the texts, which then need no question to the iterator.
    static bool StandsAlone(char16_t c) {
        if (c < 0x300) {
            return c != u'\r';
        }
        return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3041 && c <= 0x3096) ||
               (c >= 0x309B && c <= 0x30FF) || (c >= 0x3000 && c <= 0x3029) ||
               (c >= 0x3030 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF9D);
    }

  private:
    struct Closer {
        void operator()(UBreakIterator* iterator) const;
    };
    // NextClusterStart for the units the common characters cannot answer.
    size_t FollowingBoundary(size_t offset) const;
    // The iterator over the text, opened on first use; nullptr when ICU
    // could not open one.
    UBreakIterator* Iterator() const;

    std::u16string_view m_text;
    mutable bool m_opened = false;
    mutable std::unique_ptr<UBreakIterator, Closer> m_iterator;
};
