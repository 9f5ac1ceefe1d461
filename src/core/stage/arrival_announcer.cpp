/*
 * Limits how often arrivals are announced by gathering them in m_waiting. OnArrived and OnTick
 * both end in AnnounceIfDue, which hands out the whole count and restarts the gap. Without later
 * ticks or arrivals, a waiting count is never released.
 */
#include "core/stage/arrival_announcer.h"

#include <algorithm>

bool ArrivalsWanted(bool realTime, bool followMode, int32_t topIndex, size_t countBefore,
                    int32_t wholeCards) {
    if (!realTime) {
        return false;
    }
    if (followMode || countBefore == 0) {
        return true;
    }
    // Top index 4 with 3 whole cards shows up to index 6, so 7 earlier records pass and 8 do not.
    const int64_t lastShown =
        static_cast<int64_t>(std::max(topIndex, int32_t{0})) + std::max(wholeCards, int32_t{1}) - 1;
    return lastShown >= static_cast<int64_t>(countBefore) - 1;
}

std::optional<size_t> ArrivalAnnouncer::OnArrived(size_t count, bool wanted, uint32_t now) {
    // Unwanted arrivals are not counted, but a count already waiting stays.
    if (!wanted || count == 0) {
        return std::nullopt;
    }
    m_waiting += count;
    return AnnounceIfDue(now);
}

std::optional<size_t> ArrivalAnnouncer::OnTick(uint32_t now) {
    if (m_waiting == 0) {
        return std::nullopt;
    }
    return AnnounceIfDue(now);
}

std::optional<uint32_t> ArrivalAnnouncer::WaitMs(uint32_t now) const {
    if (m_waiting == 0) {
        return std::nullopt;
    }
    if (!m_announced) {
        return 0;
    }
    const uint32_t since = now - m_lastAnnouncement;  // wraps with the tick count
    return since >= kAnnouncementGapMs ? 0 : kAnnouncementGapMs - since;
}

std::optional<size_t> ArrivalAnnouncer::AnnounceIfDue(uint32_t now) {
    // Nothing waiting becomes 1 here, so only a wait of exactly 0 announces.
    if (WaitMs(now).value_or(1) != 0) {
        return std::nullopt;
    }
    const size_t count = m_waiting;
    m_waiting = 0;
    m_announced = true;
    m_lastAnnouncement = now;
    return count;
}
