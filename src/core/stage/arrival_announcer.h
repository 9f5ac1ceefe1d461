// When the stage tells a screen reader that new statuses arrived. Statuses
// that reach the newest end of the stage in Real-Time mode are announced
// while the user is at the newest card or follow mode plays the stage: the
// first at once, then at most one announcement every two seconds, carrying
// the count of everything that arrived in between ("3 new statuses").
// Qt-free; the owner gives the arrivals and the ticks of its clock and shows
// the counts it gets back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

inline constexpr uint32_t kAnnouncementGapMs = 2000;

// Whether statuses arriving now are to be announced: only in Real-Time
// mode, and only while follow mode is on or the newest card held before
// them (`countBefore` records) is among the `wholeCards` whole cards from
// the top index down (an empty stage counts as being at the newest card).
bool ArrivalsWanted(bool realTime, bool followMode, int32_t topIndex, size_t countBefore,
                    int32_t wholeCards);

class ArrivalAnnouncer {
  public:
    // `count` statuses arrived at `now`; `wanted` as ArrivalsWanted says.
    // Returns the count to announce now, or nullopt when the last
    // announcement is too recent (the count waits) or nothing is wanted.
    std::optional<size_t> OnArrived(size_t count, bool wanted, uint32_t now);
    // The count that waited, once the gap since the last announcement has
    // passed at `now`; nullopt while it has not or nothing waits.
    std::optional<size_t> OnTick(uint32_t now);
    // How long after `now` the waiting count may be announced; nullopt when
    // nothing waits.
    std::optional<uint32_t> WaitMs(uint32_t now) const;
    size_t Waiting() const { return m_waiting; }
    // A new list: what waited belongs to the old one.
    void Clear() { m_waiting = 0; }

  private:
    std::optional<size_t> AnnounceIfDue(uint32_t now);

    size_t m_waiting = 0;
    bool m_announced = false;  // m_lastAnnouncement holds a time
    uint32_t m_lastAnnouncement = 0;
};
