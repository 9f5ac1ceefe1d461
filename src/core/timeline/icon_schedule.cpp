/*
 * Picks the member for the next icon run from two sources: a map of failed members with their due
 * ticks, and a cursor over the members not tried yet. The owner asks NextDue, runs that member and
 * reports MarkDone or MarkFailed; without a report NextDue keeps offering it.
 */
#include "core/timeline/icon_schedule.h"

#include <algorithm>

IconSchedule::IconSchedule(uint32_t memberCount)
    : m_memberCount(memberCount), m_noticeShown(memberCount, false) {}

std::optional<uint32_t> IconSchedule::NextDue(uint32_t now) const {
    for (const auto& [member, retry] : m_failed) {
        if (!TickAfter(retry.due, now)) {
            return member;  // lower than any untried member: failed ones were tried first
        }
    }
    if (m_nextUntried < m_memberCount) {
        return m_nextUntried;
    }
    return std::nullopt;
}

void IconSchedule::MarkDone(uint32_t member) {
    m_failed.erase(member);
    // A retried member lies below the cursor, so its success leaves the cursor alone.
    if (member == m_nextUntried) {
        ++m_nextUntried;
    }
}

void IconSchedule::MarkFailed(uint32_t member, uint32_t now) {
    if (member >= m_memberCount) {
        return;
    }
    auto found = m_failed.find(member);
    // Pauses run 60000, 120000, 240000 and so on to 1920000; the next doubling, 3840000, is cut to
    // 3600000.
    const uint32_t pause = found == m_failed.end()
                               ? kFirstIconRetryMs
                               : std::min(found->second.pause * 2, kLongestIconRetryMs);
    m_failed[member] = Retry{now + pause, pause};
    if (member == m_nextUntried) {
        ++m_nextUntried;
    }
}

uint32_t IconSchedule::FirstPending() const {
    if (!m_failed.empty()) {
        return std::min(m_failed.begin()->first, m_nextUntried);
    }
    return m_nextUntried;
}

bool IconSchedule::TakeStatusLineNotice(uint32_t member) {
    if (member >= m_memberCount || m_noticeShown[member]) {
        return false;
    }
    m_noticeShown[member] = true;
    return true;
}
