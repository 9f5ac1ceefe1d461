// The playback's schedule as a value: update mode, fetch state, the tick at
// which the next timeline fetch is due, the clock member's fields, a
// requested update, the playback timer (running or stopped) and the icon
// runs. Every input is an event with one function here; each returns what
// the owner is to do (start a fetch or an icon run, show a mode text, open a
// box, recompute the command states) and changes nothing outside the value.
//
// A run's result is applied as the events it carries (statuses with their
// clock events, the initial-load limit, an empty answer, a failure with its
// pause) on top of the fields as they are when it arrives: a command given
// while the run was out stands. Ticks are milliseconds of a monotonic clock
// as unsigned 32 bits, compared wrap-safely (see playback.h).
#pragma once

#include "core/stage/playback.h"
#include "core/timeline/fetch_rules.h"
#include "core/timeline/icon_schedule.h"

#include <cstdint>
#include <optional>
#include <vector>

// A message box that the schedule waits for: the owner opens it and reports
// its closing with the same token. Tokens of boxes of an earlier list, or of
// boxes nobody waits for, are ignored when they close.
using BoxToken = uint64_t;
inline constexpr BoxToken kNoBox = 0;

// The commands whose enable state depends on the schedule.
enum class ScheduleCommand { kUpdateNow, kStop, kResume };

// What the owner does after an event, in this order: open the box, show the
// mode text, start the runs, refresh the command states. The timer follows
// TickDelay, which the owner asks after every event.
struct ScheduleActions {
    BoxToken openBox = kNoBox;  // open the box the event asked for with this token
    ModeText modeText = ModeText::kNone;
    bool startFetch = false;
    std::vector<uint32_t> startIconRuns;  // the members whose icons to handle, each on a run
    bool commandsChanged = false;

    bool operator==(const ScheduleActions&) const = default;
};

// How a timeline run ended, as the schedule needs it.
struct FetchReport {
    std::optional<FetchFailure> failure;  // none: the answer was read
    BatchEvents events;                   // for a read answer
    // The failure is shown in a message box (a transfer error, a status
    // line): the pause runs from when the box is closed.
    bool wantsBox = false;
    // The server deferred the run (its rate limit): nothing changes but the
    // next run, due after this many ms.
    std::optional<uint32_t> deferMs;
    // The deferral gave no usable time (a reset already past, far off or
    // unreadable): the wait is the schedule's back-off instead of deferMs.
    bool deferBacksOff = false;
    // A next run decided by the rules comes no sooner than this (the
    // server's request budget); 0: no bound.
    uint32_t pacingFloorMs = 0;
};

// How an icon run ended.
struct IconReport {
    uint32_t member = 0;
    bool done = false;         // false: failed, tried again after a pause
    bool wantsNotice = false;  // a status line to show once for the member
};

class FetchSchedule {
  public:
    // --- events ---------------------------------------------------------------
    // A list was chosen (its members read): the update-now command is
    // offered from now on, even when the list then cannot start.
    void OnListChosen() { m_listChosen = true; }
    // A list with `memberCount` members starts: initial load, fetch due at
    // `now`, timer running, icons from the first member with at most
    // `iconRunsAtOnce` runs out at once (1 to kMaxIconRunsAtOnce); failures
    // follow the service's `policy`, the back-off from its start.
    ScheduleActions OnListStart(uint32_t now, uint32_t memberCount,
                                FailurePolicy policy = FailurePolicy::kPauseUntilUserActs,
                                uint32_t iconRunsAtOnce = 1);
    // The list's work ends (a new list is about to start, the window
    // closes): ticks do nothing until the next list start; the list stays
    // chosen.
    void OnWorkStopped();
    // The user left the list (signed out, another server): as OnWorkStopped,
    // and no list is chosen any more (update now is not offered).
    void OnListLeft() {
        OnWorkStopped();
        m_listChosen = false;
    }
    // One tick of the timer. With the playback timer stopped (ticks that
    // come for the stage's motion) it starts icon runs only. In the quiet
    // time it starts icon runs up to the number allowed at once.
    ScheduleActions OnTick(uint32_t now);
    // The update-now command: a fetch now, or, while one is out (or its box
    // open), as soon as it has ended.
    ScheduleActions OnUpdateNow();
    // The fetch asked for by OnUpdateNow while one was out is no longer
    // wanted (the list stream's catch-up, when the run out failed: the
    // next try waits for the back-off).
    void WithdrawRequest() { m_fetchRequested = false; }
    // The stop command: Stored mode; the due tick and the timer stay.
    ScheduleActions OnStop();
    // The resume command: Real-Time mode and a start time kept for a
    // scheduled start is forgotten (the user's command wins over it); a
    // stopped timer starts with the fetch due shortly.
    ScheduleActions OnResume(uint32_t now);
    // A timeline run ended at `now` (`unixNow` in seconds).
    ScheduleActions OnFetchResult(const FetchReport& report, uint32_t now, int64_t unixNow);
    // A stopped run came back without a result.
    ScheduleActions OnFetchDropped();
    // Statuses that the list stream put on the stage at `now` (`unixNow` in
    // seconds) carried clock events: they change the mode and the clock as
    // the same statuses read by a run would (an End gives Stored mode at
    // once, not at the next poll). Whatever fetch is out stays out; the
    // due tick moves only when the mode changes.
    ScheduleActions OnStreamedEvents(const BatchEvents& events, uint32_t now, int64_t unixNow);
    // A stopped icon run for `member` came back without a result: the
    // member is due again.
    void OnIconDropped(uint32_t member, uint32_t now) { m_iconSchedule.MarkDropped(member, now); }
    // An icon run ended at `now`. A result is taken while a notice's box is
    // open too (other runs were out when it opened); only new runs wait.
    ScheduleActions OnIconResult(const IconReport& report, uint32_t now);
    // The box with `token` was closed at `now`.
    ScheduleActions OnBoxClosed(BoxToken token, uint32_t now);
    // The list stream carries the Real-Time updates (true) or is down
    // (false): while it carries them no timeline poll starts in Real-Time
    // mode but the ones asked for (update now, the stream's catch-up). The
    // due tick stays, so a stream that goes down polls at today's pacing.
    void HoldPolls(bool held) { m_pollsHeld = held; }
    // Tests and benchmarks move the due tick by hand.
    void SetNextFetchTick(uint32_t tick) { m_nextFetchTick = tick; }

    // --- what the owner reads ------------------------------------------------
    // How long the playback timer may wait after a tick at `now`: nullopt
    // when the schedule needs no tick (no list, timer stopped, a box open);
    // the period while anything may start sooner; else the whole periods up
    // to the tick at which the next fetch is due.
    std::optional<uint32_t> TickDelay(uint32_t now) const;
    bool CommandEnabled(ScheduleCommand command) const;

    UpdateMode Mode() const { return m_updateMode; }
    FetchState State() const { return m_fetchState; }
    uint32_t NextFetchTick() const { return m_nextFetchTick; }
    const ClockFields& Clock() const { return m_clock; }
    bool FetchRequested() const { return m_fetchRequested; }
    bool TimerRunning() const { return m_timerRunning; }
    bool PollsHeld() const { return m_pollsHeld; }
    bool ListChosen() const { return m_listChosen; }
    bool IconRunning() const { return m_iconSchedule.RunsOut() > 0; }
    size_t IconRunsOut() const { return m_iconSchedule.RunsOut(); }
    uint32_t IconRunsAtOnce() const { return m_iconRunsAtOnce; }
    const IconSchedule& Icons() const { return m_iconSchedule; }
    uint32_t NextIconMember() const { return m_iconSchedule.FirstPending(); }
    uint32_t MemberCount() const { return m_memberCount; }
    FailurePolicy Policy() const { return m_policy; }
    // The wait the last failed or deferred run was given before the next
    // try (0 after a read answer): what the pane tells.
    uint32_t RetryWaitMs() const { return m_retryWaitMs; }

  private:
    PlaybackFields Fields() const;
    // The fields as the tick decisions at `now` see them: held polls are
    // due no sooner than the longest delay from now.
    PlaybackFields FieldsAt(uint32_t now) const;
    ScheduleActions StartFetch();
    // The pane shows a mode's text that another mode has replaced since.
    void KeepModeTextTrue(ScheduleActions& actions);
    void ShowMode(ModeText text, ScheduleActions& actions);
    void ApplyOutcome(const RunOutcome& outcome, uint32_t now, ScheduleActions& actions);
    // The fetch has ended: back to idle, and a requested update is due.
    void FinishFetch(uint32_t now, ScheduleActions& actions);
    // With the timer stopped nothing starts icon runs at ticks: the icons of
    // the list are still brought in, each run started as another ends.
    void ContinueIconsWithoutTimer(uint32_t now, ScheduleActions& actions);
    // Starts runs for the members due at `now` while fewer than allowed are out.
    void StartIconRuns(uint32_t now, ScheduleActions& actions);
    BoxToken NewBox();
    // The next back-off step, taken.
    uint32_t TakeBackOff();

    bool m_listChosen = false;
    UpdateMode m_updateMode = UpdateMode::kInitialLoad;
    FetchState m_fetchState = FetchState::kNoList;
    uint32_t m_nextFetchTick = 0;
    ClockFields m_clock;
    bool m_fetchRequested = false;
    bool m_timerRunning = false;
    bool m_pollsHeld = false;
    ModeText m_shownText = ModeText::kNone;  // what the mode pane shows of the schedule

    // A failure's box holds the fetch until it is closed; its pause follows.
    BoxToken m_fetchBox = kNoBox;
    uint32_t m_pauseAfterBox = 0;

    FailurePolicy m_policy = FailurePolicy::kPauseUntilUserActs;
    uint32_t m_backOffMs = 0;  // the last back-off given; 0: none since the last read answer
    uint32_t m_retryWaitMs = 0;

    uint32_t m_memberCount = 0;
    IconSchedule m_iconSchedule;
    uint32_t m_iconRunsAtOnce = 1;
    BoxToken m_iconBox = kNoBox;  // an icon run's notice holds new icon runs

    BoxToken m_lastBox = kNoBox;
};
