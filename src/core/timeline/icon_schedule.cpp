/*
 * Picks the next list member from a cursor over untried members, an ordered map of retries and a
 * set of runs that are out. NextDue changes nothing, so the caller must report MarkStarted before
 * asking again. MarkDone, MarkFailed or MarkDropped then takes the run back.
 */
#include "core/timeline/icon_schedule.h"

#include <algorithm>

IconSchedule::IconSchedule(uint32_t memberCount)
    : m_memberCount(memberCount), m_noticeShown(memberCount, false) {}

std::optional<uint32_t> IconSchedule::NextDue(uint32_t now) const {
    for (const auto& [member, retry] : m_failed) {
        if (!IsOut(member) && !TickAfter(retry.due, now)) {
            return member;  // lower than any untried member: failed ones were tried first
        }
    }
    if (m_nextUntried < m_memberCount) {
        return m_nextUntried;  // never out: started members are below it
    }
    return std::nullopt;
}

void IconSchedule::MarkStarted(uint32_t member) {
    if (member >= m_memberCount) {
        return;
    }
    // The m_failed entry stays while the run is out, so another failure can still double its
    // pause.
    m_out.insert(member);
    if (member == m_nextUntried) {
        ++m_nextUntried;
    }
}

void IconSchedule::MarkDone(uint32_t member) {
    m_out.erase(member);
    m_failed.erase(member);
    if (member == m_nextUntried) {
        ++m_nextUntried;
    }
}

void IconSchedule::MarkFailed(uint32_t member, uint32_t now) {
    if (member >= m_memberCount) {
        return;
    }
    m_out.erase(member);
    auto found = m_failed.find(member);
    // Successive failures wait 60000, 120000, up to 1920000 ms, then 3600000, since doubling again
    // would pass the cap.
    const uint32_t pause = found == m_failed.end() || found->second.pause == 0
                               ? kFirstIconRetryMs
                               : std::min(found->second.pause * 2, kLongestIconRetryMs);
    m_failed[member] = Retry{now + pause, pause};
    if (member == m_nextUntried) {
        ++m_nextUntried;
    }
}

void IconSchedule::MarkDropped(uint32_t member, uint32_t now) {
    if (member >= m_memberCount || !IsOut(member)) {
        return;
    }
    m_out.erase(member);
    auto found = m_failed.find(member);
    // Due at once; a kept pause of 0 makes the next failure start at kFirstIconRetryMs.
    m_failed[member] = Retry{now, found == m_failed.end() ? 0 : found->second.pause};
}

uint32_t IconSchedule::FirstPending() const {
    // With member 0 done, 1 failed, 2 out and the cursor at 3, this gives 1.
    uint32_t first = m_nextUntried;
    if (!m_failed.empty()) {
        first = std::min(first, m_failed.begin()->first);
    }
    if (!m_out.empty()) {
        first = std::min(first, *m_out.begin());
    }
    return first;
}

bool IconSchedule::TakeStatusLineNotice(uint32_t member) {
    if (member >= m_memberCount || m_noticeShown[member]) {
        return false;
    }
    m_noticeShown[member] = true;
    return true;
}
