#include "core/stage/new_status_count.h"

#include <algorithm>

size_t RecordsBelowView(const StageView& view) {
    if (view.topIndex < 0) {
        return view.count;
    }
    const int64_t shownEnd =
        int64_t{view.topIndex} + std::max<int64_t>(int64_t{view.wholeCards}, 1);
    return shownEnd >= static_cast<int64_t>(view.count)
               ? 0
               : view.count - static_cast<size_t>(shownEnd);
}

void NewStatusCount::OnFollow(bool on) {
    if (on) {
        m_count = 0;
    }
}

void NewStatusCount::OnLinkedNewer(size_t added, bool follow, const StageView& after) {
    if (!follow) {
        m_count += added;
    }
    OnView(after);
}

void NewStatusCount::OnLinkedAt(size_t index, bool follow, const StageView& after) {
    if (!follow && index + 1 + m_count >= after.count) {
        ++m_count;
    }
    OnView(after);
}

void NewStatusCount::OnRemoved(size_t index, const StageView& after) {
    // The counted records are the newest: one of them went when the index
    // lies among the last m_count of the stage as it was.
    if (m_count > 0 && index + m_count > after.count) {
        --m_count;
    }
    OnView(after);
}

void NewStatusCount::OnView(const StageView& view) {
    m_count = std::min(m_count, RecordsBelowView(view));
}
