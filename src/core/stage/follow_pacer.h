// Follow mode: the stage plays a list by itself. While it is on and the stage
// is at rest, the top card stays for the time it takes to read it, and then
// the stage steps one card toward newer cards, as the down-arrow key does.
// It steps only while the newest card is not yet wholly visible in the first
// column, so the stage fills with the latest statuses instead of emptying.
//
// Ticks are milliseconds of a monotonic clock as unsigned 32 bits, compared
// wrap-safely (every dwell is far below 2^31 ms).
#pragma once

#include <cstddef>
#include <cstdint>

// Reading pace: 152.25 ms per UTF-16 unit of a card's text (the pace at
// which Real-Time playback spaces its fetches), between 2 s and 12 s.
inline constexpr uint32_t kFollowMinDwellMs = 2000;
inline constexpr uint32_t kFollowMaxDwellMs = 12000;

// How long a card whose text has `utf16Units` units stays at the top.
uint32_t FollowDwellMs(size_t utf16Units);

// What the pacer looks at on each tick.
struct FollowStage {
    bool atRest = false;              // no slide under way (scroll offset 0)
    int32_t topIndex = 0;             // index of the top card
    size_t statusCount = 0;           // records on the stage
    size_t topTextUnits = 0;          // UTF-16 units of the top card's text
    int32_t wholeRowsInFirstColumn = 0;  // cards the first column shows whole
    // The top card shows a warning whose body follow mode shows after the
    // warning's reading time (RevealWarnings=follow).
    bool topRevealsBody = false;
};

// What a tick of follow mode asks for.
enum class FollowStep : uint8_t {
    kNone,
    kStep,        // step one card toward newer cards
    kRevealBody,  // show the top card's body; its reading time starts again
};

// True when the newest record (the last) is shown whole in the first column
// at rest, or there is nothing to step to.
bool NewestWhollyVisible(const FollowStage& stage);

class FollowPacer {
  public:
    void SetEnabled(bool enabled);
    bool Enabled() const { return m_enabled; }

    // The user moved the stage (keys, wheel, double-click) or the list was
    // replaced: the top card's reading time starts again once the stage is
    // at rest.
    void Restart() { m_dwellIndex = kNoDwell; }

    // One tick at `now`: kStep when the stage should step one card toward
    // newer cards now. The dwell of a top card starts at the first tick that
    // finds it at rest at the top; a step ends it. A top card that reveals
    // its body dwells on the warning (`topTextUnits` its length), then asks
    // for kRevealBody, also when there is nothing newer to step to, and
    // dwells again from there on the whole text.
    FollowStep Tick(uint32_t now, const FollowStage& stage);

  private:
    static constexpr int32_t kNoDwell = -1;

    bool m_enabled = false;
    int32_t m_dwellIndex = kNoDwell;  // top index whose dwell runs
    uint32_t m_dwellStart = 0;
};
