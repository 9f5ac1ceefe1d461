// The order in which the icon fetcher handles the members of a list: each
// member once, in table order; a member whose run failed is tried again
// after a pause (one minute, doubling up to an hour) while the fetcher goes
// on with the members after it. Not thread-safe: its owner guards it.
#pragma once

#include "core/stage/playback.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

inline constexpr uint32_t kFirstIconRetryMs = 60000;
inline constexpr uint32_t kLongestIconRetryMs = 3600000;

class IconSchedule {
  public:
    explicit IconSchedule(uint32_t memberCount = 0);

    // The member a run should handle at `now`: the lowest-indexed member that
    // was never tried or whose pause has ended. nullopt when none is due.
    std::optional<uint32_t> NextDue(uint32_t now) const;

    // The member's run succeeded (also: it has nothing to fetch).
    void MarkDone(uint32_t member);
    // The member's run failed at `now`; it is due again after its pause.
    void MarkFailed(uint32_t member, uint32_t now);

    // The lowest member not done yet; the member count when all are done.
    uint32_t FirstPending() const;
    bool AllDone() const { return FirstPending() == m_memberCount; }

    // True the first time it is asked for a member: the member's status
    // line is shown once per list start.
    bool TakeStatusLineNotice(uint32_t member);

  private:
    struct Retry {
        uint32_t due;
        uint32_t pause;  // the pause that led to `due`
    };
    uint32_t m_memberCount;
    uint32_t m_nextUntried = 0;          // members below it were tried at least once
    std::map<uint32_t, Retry> m_failed;  // failed and not done yet, by member
    std::vector<bool> m_noticeShown;
};
