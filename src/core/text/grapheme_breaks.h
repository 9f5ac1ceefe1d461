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
    bool StartsCluster(size_t offset) const;
    // The start of the cluster after the one that holds `offset` (the
    // text's end for the last one); `offset` must be below the text's size.
    size_t NextClusterStart(size_t offset) const;

  private:
    struct Closer {
        void operator()(UBreakIterator* iterator) const;
    };
    // The iterator over the text, opened on first use; nullptr when ICU
    // could not open one.
    UBreakIterator* Iterator() const;

    std::u16string_view m_text;
    mutable bool m_opened = false;
    mutable std::unique_ptr<UBreakIterator, Closer> m_iterator;
};
