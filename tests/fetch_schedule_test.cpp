// The playback's schedule, event by event: every user command given while a
// run is out, against every kind of run result. The result is applied on top
// of the command: the mode, the mode text, the offered commands, the timer
// and the next due tick afterwards follow the state table with the user's
// command standing.
#include "core/timeline/fetch_schedule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kStart = 0xFFFFF000u;  // a few seconds before the tick count wraps
constexpr int64_t kUnixNow = 1700000000;

enum class Mode { kInitialLoad, kWaiting, kRealTime, kStored };
enum class Command { kNone, kStop, kResume, kUpdateNow };
enum class Result {
    kBatch,       // two statuses, 40 UTF-16 units in all
    kEmpty,       // an empty answer
    kFutureStart, // the clock's Start with a start time 60 s ahead
    kPastStart,   // the clock's Start with a start time that has passed
    kEnd,         // the clock's End
    kLimit,       // the initial load reached its limit
    kConnect,
    kReceive,     // shown in a box
    kStatusLine,  // shown in a box
    kServerError,
};

UpdateMode ToUpdateMode(Mode mode) {
    switch (mode) {
        case Mode::kInitialLoad:
            return UpdateMode::kInitialLoad;
        case Mode::kWaiting:
            return UpdateMode::kWaiting;
        case Mode::kRealTime:
            return UpdateMode::kRealTime;
        case Mode::kStored:
            break;
    }
    return UpdateMode::kStored;
}

FetchReport ReportOf(Result result) {
    FetchReport report;
    report.events.characters = 40;
    auto clockEvent = [&](ClockEvent::Kind kind, std::u16string value) {
        report.events.clock.push_back({kind, std::move(value)});
    };
    switch (result) {
        case Result::kBatch:
            break;
        case Result::kEmpty:
            report.events = {};
            report.events.empty = true;
            break;
        case Result::kFutureStart:
            clockEvent(ClockEvent::Kind::kStart, u"1700000060");
            break;
        case Result::kPastStart:
            clockEvent(ClockEvent::Kind::kStart, u"1699999000");
            break;
        case Result::kEnd:
            clockEvent(ClockEvent::Kind::kEnd, u"900");
            break;
        case Result::kLimit:
            report.events.olderStatuses = true;
            report.events.limitReached = true;
            break;
        case Result::kConnect:
            report.failure = FetchFailure::kConnect;
            break;
        case Result::kReceive:
            report.failure = FetchFailure::kReceive;
            report.wantsBox = true;
            break;
        case Result::kStatusLine:
            report.failure = FetchFailure::kStatusLine;
            report.wantsBox = true;
            break;
        case Result::kServerError:
            report.failure = FetchFailure::kServerError;
            break;
    }
    return report;
}

// A schedule playing a list in `mode` with the timer running, at `now`.
struct Playing {
    FetchSchedule schedule;
    uint32_t now = kStart;
    ModeText shown = ModeText::kNone;  // what the mode pane shows

    explicit Playing(Mode mode) {
        schedule.OnListStart(now, 0);
        if (mode == Mode::kWaiting) {
            // A run met the clock's Start a minute ahead.
            Run(ReportOf(Result::kFutureStart));
        } else if (mode == Mode::kRealTime) {
            Take(schedule.OnResume(now));
        } else if (mode == Mode::kStored) {
            Take(schedule.OnResume(now));
            Take(schedule.OnStop());
        }
        EXPECT_EQ(schedule.Mode(), ToUpdateMode(mode));
    }
    void Take(const ScheduleActions& actions) {
        if (actions.modeText != ModeText::kNone) {
            shown = actions.modeText;
        }
    }
    // Makes the fetch due, ticks it out and applies `report`.
    ScheduleActions Run(const FetchReport& report) {
        StartFetch();
        return Finish(report);
    }
    void StartFetch() {
        schedule.SetNextFetchTick(now);
        const ScheduleActions started = schedule.OnTick(now);
        EXPECT_TRUE(started.startFetch);
        EXPECT_EQ(schedule.State(), FetchState::kFetching);
    }
    ScheduleActions Finish(const FetchReport& report) {
        now += 700;  // the answer takes its time
        ScheduleActions actions = schedule.OnFetchResult(report, now, kUnixNow);
        Take(actions);
        return actions;
    }
    void Give(Command command) {
        switch (command) {
            case Command::kNone:
                break;
            case Command::kStop:
                Take(schedule.OnStop());
                break;
            case Command::kResume:
                Take(schedule.OnResume(now));
                break;
            case Command::kUpdateNow:
                Take(schedule.OnUpdateNow());
                break;
        }
    }
    uint32_t DueIn() const { return schedule.NextFetchTick() - now; }
};

struct Row {
    const char* name;
    Mode before;
    Command during;
    Result result;
    Mode after;
    ModeText shown;  // the pane afterwards (kNone: nothing shown yet)
    uint32_t dueIn;  // after the result (after its box was closed)
    bool timer;
};

constexpr uint32_t kHour = 3600000;
constexpr uint32_t kPaced40 = 6090;  // 40 units at 152.25 ms
constexpr uint32_t kToStart = (60 + 3) * 1000;

const Row kRows[] = {
    // The faults this schedule mends: the run no longer undoes the command.
    {"stop during a Real-Time batch", Mode::kRealTime, Command::kStop, Result::kBatch,
     Mode::kStored, ModeText::kStored, kHour, true},
    {"resume during a Stored batch", Mode::kStored, Command::kResume, Result::kBatch,
     Mode::kRealTime, ModeText::kRealTime, kPaced40, true},
    {"resume during a Stored empty answer", Mode::kStored, Command::kResume, Result::kEmpty,
     Mode::kRealTime, ModeText::kRealTime, 20000, true},
    {"resume while waiting forgets the start time", Mode::kWaiting, Command::kResume,
     Result::kBatch, Mode::kRealTime, ModeText::kRealTime, kPaced40, true},
    {"stop during a Real-Time empty answer", Mode::kRealTime, Command::kStop, Result::kEmpty,
     Mode::kStored, ModeText::kStored, kHour, true},
    // The run's own events still apply on top of the command.
    {"stop, then the run meets a future Start", Mode::kRealTime, Command::kStop,
     Result::kFutureStart, Mode::kWaiting, ModeText::kWaiting, kToStart, true},
    {"stop, then the run meets a past Start", Mode::kRealTime, Command::kStop,
     Result::kPastStart, Mode::kRealTime, ModeText::kRealTime, kPaced40, true},
    {"stop, then the run meets the End", Mode::kRealTime, Command::kStop, Result::kEnd,
     Mode::kStored, ModeText::kStored, kHour, true},
    {"resume, then the run meets the End", Mode::kStored, Command::kResume, Result::kEnd,
     Mode::kStored, ModeText::kStored, kHour, true},
    {"resume during the initial load, then its limit", Mode::kInitialLoad, Command::kResume,
     Result::kLimit, Mode::kStored, ModeText::kStored, kHour, true},
    {"resume during the initial load's empty answer", Mode::kInitialLoad, Command::kResume,
     Result::kEmpty, Mode::kRealTime, ModeText::kRealTime, 20000, true},
    // Failures keep the mode the command set; only the pause and the timer.
    {"stop, then a refused connection", Mode::kRealTime, Command::kStop, Result::kConnect,
     Mode::kStored, ModeText::kStored, 100000, true},
    {"stop, then a broken transfer", Mode::kRealTime, Command::kStop, Result::kReceive,
     Mode::kStored, ModeText::kStored, 30000, false},
    {"resume, then a status line", Mode::kStored, Command::kResume, Result::kStatusLine,
     Mode::kRealTime, ModeText::kRealTime, 30000, false},
    {"resume, then an HTML answer", Mode::kStored, Command::kResume, Result::kServerError,
     Mode::kRealTime, ModeText::kRealTime, 30000, false},
    // Without a command, the table as it was.
    {"a Real-Time batch", Mode::kRealTime, Command::kNone, Result::kBatch, Mode::kRealTime,
     ModeText::kRealTime, kPaced40, true},
    {"the initial load's empty answer", Mode::kInitialLoad, Command::kNone, Result::kEmpty,
     Mode::kStored, ModeText::kStored, kHour, false},
    {"the initial load's limit shows no text", Mode::kInitialLoad, Command::kNone,
     Result::kLimit, Mode::kStored, ModeText::kNone, kHour, true},
    {"an initial-load page", Mode::kInitialLoad, Command::kNone, Result::kBatch,
     Mode::kInitialLoad, ModeText::kNone, 1000, true},
    {"a Stored batch", Mode::kStored, Command::kNone, Result::kBatch, Mode::kStored,
     ModeText::kStored, kHour, true},
    {"a waiting batch keeps the due tick", Mode::kWaiting, Command::kNone, Result::kBatch,
     Mode::kWaiting, ModeText::kWaiting, kToStart, true},
};

TEST(FetchSchedule, EveryCommandDuringEveryKindOfRunStands) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        Playing playing(row.before);
        playing.StartFetch();
        playing.Give(row.during);
        const ScheduleActions actions = playing.Finish(ReportOf(row.result));
        if (actions.openBox != kNoBox) {
            // The fetch waits for the box; the pause runs from its closing.
            EXPECT_EQ(playing.schedule.State(), FetchState::kBoxOpen);
            EXPECT_FALSE(playing.schedule.OnTick(playing.now).startFetch);
            playing.now += 5000;
            playing.Take(playing.schedule.OnBoxClosed(actions.openBox, playing.now));
        }
        EXPECT_EQ(playing.schedule.State(), FetchState::kIdle);
        EXPECT_EQ(playing.schedule.Mode(), ToUpdateMode(row.after));
        EXPECT_EQ(playing.shown, row.shown);
        EXPECT_EQ(playing.schedule.CommandEnabled(ScheduleCommand::kStop),
                  row.after == Mode::kRealTime);
        EXPECT_EQ(playing.schedule.CommandEnabled(ScheduleCommand::kResume),
                  row.after != Mode::kRealTime);
        EXPECT_TRUE(playing.schedule.CommandEnabled(ScheduleCommand::kUpdateNow));
        EXPECT_EQ(playing.DueIn(), row.dueIn);
        EXPECT_EQ(playing.schedule.TimerRunning(), row.timer);
    }
}

// Update now during a run: the next fetch starts at the first tick after the
// result, even when the result stopped the timer; with a box, after it.
TEST(FetchSchedule, UpdateNowDuringARunFetchesRightAfterIt) {
    for (Result result : {Result::kBatch, Result::kEmpty, Result::kReceive}) {
        Playing playing(Mode::kInitialLoad);
        playing.StartFetch();
        playing.Give(Command::kUpdateNow);
        EXPECT_TRUE(playing.schedule.FetchRequested());
        const ScheduleActions actions = playing.Finish(ReportOf(result));
        EXPECT_FALSE(actions.startFetch);
        if (actions.openBox != kNoBox) {
            EXPECT_FALSE(playing.schedule.OnTick(playing.now).startFetch);
            playing.schedule.OnBoxClosed(actions.openBox, playing.now);
        }
        EXPECT_TRUE(playing.schedule.TimerRunning());
        EXPECT_TRUE(playing.schedule.OnTick(playing.now + 20).startFetch);
    }
}

// Resume while waiting for a scheduled start: Real-Time mode, and no later
// run sends it back to Waiting because of the start time it had kept.
TEST(FetchSchedule, ResumeWhileWaitingIsNotUndoneByTheNextRun) {
    Playing playing(Mode::kWaiting);
    ASSERT_FALSE(playing.schedule.Clock().startTime.empty());
    playing.Give(Command::kResume);
    EXPECT_TRUE(playing.schedule.Clock().startTime.empty());
    playing.Run(ReportOf(Result::kEmpty));
    EXPECT_EQ(playing.schedule.Mode(), UpdateMode::kRealTime);
    playing.Run(ReportOf(Result::kBatch));
    EXPECT_EQ(playing.schedule.Mode(), UpdateMode::kRealTime);
    EXPECT_EQ(playing.DueIn(), kPaced40);
}

// Boxes: a box of an earlier list, or one closed twice, changes nothing; an
// icon run's notice holds the icon runs until it is closed.
TEST(FetchSchedule, OnlyTheAwaitedBoxMoves) {
    Playing playing(Mode::kRealTime);
    playing.StartFetch();
    const BoxToken box = playing.Finish(ReportOf(Result::kReceive)).openBox;
    ASSERT_NE(box, kNoBox);
    // A new list starts while the box is open.
    playing.schedule.OnWorkStopped();
    playing.schedule.OnListStart(playing.now, 2);
    const uint32_t due = playing.schedule.NextFetchTick();
    playing.schedule.OnBoxClosed(box, playing.now + 9000);
    EXPECT_EQ(playing.schedule.NextFetchTick(), due);
    EXPECT_EQ(playing.schedule.State(), FetchState::kIdle);
    EXPECT_EQ(playing.schedule.Mode(), UpdateMode::kInitialLoad);

    // The first fetch, then an icon run in the quiet time that fails with a
    // status line: its notice holds the next icon run.
    playing.Run(ReportOf(Result::kBatch));
    playing.schedule.SetNextFetchTick(playing.now + 60000);
    const ScheduleActions icon = playing.schedule.OnTick(playing.now);
    ASSERT_EQ(icon.startIconRuns, std::vector<uint32_t>{0});
    const ScheduleActions failed =
        playing.schedule.OnIconResult({0, false, true}, playing.now);
    ASSERT_NE(failed.openBox, kNoBox);
    EXPECT_TRUE(playing.schedule.OnTick(playing.now + 20).startIconRuns.empty());
    playing.schedule.OnBoxClosed(failed.openBox, playing.now + 40);
    EXPECT_EQ(playing.schedule.OnTick(playing.now + 60).startIconRuns, std::vector<uint32_t>{1});
    EXPECT_EQ(playing.schedule.OnBoxClosed(failed.openBox, playing.now + 80), ScheduleActions{});
}

// Icon runs go out side by side, as many as the service allows: a tick in
// the quiet time starts them together, a run that comes back frees its
// place for the next member, a member out is never handed out twice, and a
// failed member comes again after its pause while the others go on.
TEST(FetchSchedule, IconRunsGoOutSideBySideUpToTheServicesNumber) {
    FetchSchedule schedule;
    const uint32_t now = kStart;
    schedule.OnListStart(now, 6, FailurePolicy::kRetryWithBackOff, 4);
    ASSERT_TRUE(schedule.OnTick(now).startFetch);
    schedule.OnFetchResult(ReportOf(Result::kBatch), now, kUnixNow);
    schedule.SetNextFetchTick(now + kLongestDelayMs);
    EXPECT_EQ(schedule.OnTick(now).startIconRuns, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(schedule.OnTick(now + 20).startIconRuns.empty());  // four are out
    // Member 0's host is silent; 2 fails, 1 and 3 are done: 4 and 5 take their places.
    schedule.OnIconResult({2, false, false}, now + 40);
    schedule.OnIconResult({1, true, false}, now + 40);
    schedule.OnIconResult({3, true, false}, now + 40);
    EXPECT_EQ(schedule.OnTick(now + 60).startIconRuns, (std::vector<uint32_t>{4, 5}));
    EXPECT_EQ(schedule.IconRunsOut(), 3u);
    EXPECT_EQ(schedule.OnIconResult({3, true, false}, now + 80), ScheduleActions{});
    schedule.OnIconResult({4, true, false}, now + 80);
    schedule.OnIconResult({5, true, false}, now + 80);
    // 0 is still out and 2 waits for its pause: nothing starts.
    EXPECT_TRUE(schedule.OnTick(now + 100).startIconRuns.empty());
    EXPECT_EQ(schedule.NextIconMember(), 0u);
    EXPECT_EQ(schedule.OnTick(now + 40 + kFirstIconRetryMs).startIconRuns,
              std::vector<uint32_t>{2});
    // The silent host's bound ends its run: 0 is due after its own pause.
    schedule.OnIconResult({0, false, false}, now + 10000);
    schedule.OnIconResult({2, true, false}, now + 40 + kFirstIconRetryMs);
    EXPECT_TRUE(schedule.OnTick(now + 10000 + kFirstIconRetryMs - 20).startIconRuns.empty());
    EXPECT_EQ(schedule.OnTick(now + 10000 + kFirstIconRetryMs).startIconRuns,
              std::vector<uint32_t>{0});
    schedule.OnIconResult({0, true, false}, now + 10000 + kFirstIconRetryMs);
    EXPECT_EQ(schedule.NextIconMember(), 6u);
    EXPECT_FALSE(schedule.IconRunning());
}

// The timer's needs: none before a list, none while a box holds the fetch,
// the whole periods up to the due fetch at rest.
TEST(FetchSchedule, TickDelayFollowsTheState) {
    FetchSchedule schedule;
    EXPECT_EQ(schedule.TickDelay(0), std::nullopt);
    schedule.OnListStart(1000, 0);
    EXPECT_EQ(schedule.TickDelay(1000), kTimerPeriodMs);  // due at once
    schedule.SetNextFetchTick(1000 + 10000);
    EXPECT_EQ(schedule.TickDelay(1000), 9980u);  // on the period's grid, before the margin
    schedule.SetNextFetchTick(1000);
    ASSERT_TRUE(schedule.OnTick(1000).startFetch);
    const BoxToken box = schedule.OnFetchResult(ReportOf(Result::kReceive), 1500, kUnixNow).openBox;
    EXPECT_EQ(schedule.TickDelay(1500), std::nullopt);
    schedule.OnBoxClosed(box, 2000);
    EXPECT_EQ(schedule.TickDelay(2000), std::nullopt);  // the failure stopped the timer
    schedule.OnResume(2000);  // due 100 ms later: the timer wakes on the grid before it
    EXPECT_EQ(schedule.TickDelay(2000), 80u);
}

}  // namespace
