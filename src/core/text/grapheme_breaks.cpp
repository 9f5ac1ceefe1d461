#include "core/text/grapheme_breaks.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <climits>

namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

void GraphemeBreaks::Closer::operator()(UBreakIterator* iterator) const {
    ubrk_close(iterator);
}

GraphemeBreaks::GraphemeBreaks(std::u16string_view text) : m_text(text) {}

UBreakIterator* GraphemeBreaks::Iterator() const {
    if (m_opened) {
        return m_iterator.get();
    }
    m_opened = true;
    if (m_text.size() > static_cast<size_t>(INT32_MAX)) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", m_text.data(),
                                         static_cast<int32_t>(m_text.size()), &status);
    if (U_SUCCESS(status)) {
        m_iterator.reset(iterator);
    } else if (iterator != nullptr) {
        ubrk_close(iterator);
    }
    return m_iterator.get();
}

GraphemeBreaks::~GraphemeBreaks() = default;

size_t GraphemeBreaks::FollowingBoundary(size_t offset) const {
    const size_t next = offset + 1;
    if (next >= m_text.size()) {
        return m_text.size();
    }
    if (UBreakIterator* iterator = Iterator()) {
        const int32_t following = ubrk_following(iterator, static_cast<int32_t>(offset));
        return following == UBRK_DONE ? m_text.size() : static_cast<size_t>(following);
    }
    return IsHighSurrogate(m_text[offset]) && IsLowSurrogate(m_text[next]) ? next + 1 : next;
}

size_t GraphemeBreaks::ClusterStart(size_t offset) const {
    if (offset == 0 || offset >= m_text.size()) {
        return std::min(offset, m_text.size());
    }
    if (StandsAlone(m_text[offset - 1]) && StandsAlone(m_text[offset])) {
        return offset;
    }
    if (UBreakIterator* iterator = Iterator()) {
        const auto at = static_cast<int32_t>(offset);
        if (ubrk_isBoundary(iterator, at) != 0) {
            return offset;
        }
        // The iterator now stands on the boundary after `offset`; the one
        // before it starts the cluster. (ubrk_preceding would first move an
        // offset inside a surrogate pair to the pair's start and give the
        // boundary before that.)
        const int32_t start = ubrk_previous(iterator);
        return start == UBRK_DONE ? 0 : static_cast<size_t>(start);
    }
    // ICU failed to open an iterator: at least a surrogate pair stays whole.
    return IsHighSurrogate(m_text[offset - 1]) && IsLowSurrogate(m_text[offset]) ? offset - 1
                                                                                  : offset;
}
