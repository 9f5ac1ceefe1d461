// The order in which the icon fetcher handles the members of a list: each
// member once, in table order; a member whose run failed is tried again
// after a pause (one minute, doubling up to an hour) while the fetcher goes
// on with the members after it. Several runs may be out at once (the
// service says how many): a member that is out is not handed out again
// until its run has come back. Not thread-safe: its owner guards it.
#pragma once

#include "core/stage/playback.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

inline constexpr uint32_t kFirstIconRetryMs = 60000;
inline constexpr uint32_t kLongestIconRetryMs = 3600000;
// At most this many icon runs are out at once on any service.
inline constexpr uint32_t kMaxIconRunsAtOnce = 4;

class IconSchedule {
  public:
    explicit IconSchedule(uint32_t memberCount = 0);

    // The member a run should handle at `now`: the lowest-indexed member
    // that is not out and was never tried or whose pause has ended. nullopt
    // when none is due.
    std::optional<uint32_t> NextDue(uint32_t now) const;

    // A run for the member went out.
    void MarkStarted(uint32_t member);
    // The member's run succeeded (also: it has nothing to fetch).
    void MarkDone(uint32_t member);
    // The member's run failed at `now`; it is due again after its pause.
    void MarkFailed(uint32_t member, uint32_t now);
    // The member's run was stopped before it ended: due again at `now`,
    // its pause as it was.
    void MarkDropped(uint32_t member, uint32_t now);
    // Every run out was stopped with the list's work (a list start, which
    // begins the members anew, or the end follows): none is out any more.
    void DropRunsOut() { m_out.clear(); }

    bool IsOut(uint32_t member) const { return m_out.count(member) != 0; }
    // The member's last run succeeded.
    bool IsDone(uint32_t member) const {
        return member < m_nextUntried && !IsOut(member) && m_failed.count(member) == 0;
    }
    size_t RunsOut() const { return m_out.size(); }

    // The lowest member not done yet (a member that is out counts as not
    // done); the member count when all are done.
    uint32_t FirstPending() const;
    bool AllDone() const { return FirstPending() == m_memberCount; }

    // True the first time it is asked for a member: the member's status
    // line is shown once per list start.
    bool TakeStatusLineNotice(uint32_t member);

  private:
    struct Retry {
        uint32_t due;
        uint32_t pause;  // the pause that led to `due`; 0: none yet (a dropped run)
    };
    uint32_t m_memberCount;
    uint32_t m_nextUntried = 0;          // members below it were started at least once
    std::map<uint32_t, Retry> m_failed;  // failed (or dropped) and not done yet, by member
    std::set<uint32_t> m_out;            // members whose run is out
    std::vector<bool> m_noticeShown;
};
