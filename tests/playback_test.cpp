// ctest-labels: threads
// The playback timer: the fetch and icon decisions (across the 2^32 wrap of
// the tick count), the repaint pace, the stop, resume and update-now
// commands with their enable states and mode texts, slides while the timer
// is stopped, and timer requests from a worker thread.
#include "core/stage/playback.h"
#include "core/timeline/clock.h"
#include "shell/main_frame.h"
#include "player/commands.h"
#include "support/stage_fixture.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

// --- decisions ----------------------------------------------------------------

struct DecisionCase {
    const char* what;
    PlaybackFields fields;
    uint32_t now;
    TickDecision expected;
};

void PrintTo(const DecisionCase& c, std::ostream* os) {
    *os << c.what;
}

PlaybackFields Idle(uint32_t nextFetchTick) {
    PlaybackFields fields;
    fields.fetchState = 1;
    fields.nextFetchTick = nextFetchTick;
    fields.nextIconMember = 0;
    fields.memberCount = 3;
    return fields;
}

PlaybackFields With(PlaybackFields fields, void (*change)(PlaybackFields&)) {
    change(fields);
    return fields;
}

constexpr TickDecision kNothing{false, false};
constexpr TickDecision kFetch{false, true};
constexpr TickDecision kIcon{true, false};
constexpr uint32_t kHour = 3600000;

class TickDecisions : public testing::TestWithParam<DecisionCase> {};

TEST_P(TickDecisions, Hold) {
    EXPECT_EQ(DecideTick(GetParam().fields, GetParam().now), GetParam().expected)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TickDecisions,
    testing::Values(
        DecisionCase{"no list started", With(Idle(0), [](PlaybackFields& f) { f.fetchState = 0; }),
                     5000, kNothing},
        DecisionCase{"a fetch runs", With(Idle(0), [](PlaybackFields& f) { f.fetchState = 2; }),
                     5000, kNothing},
        DecisionCase{"due now", Idle(5000), 5000, kFetch},
        DecisionCase{"due within 16 ms", Idle(5016), 5000, kFetch},
        DecisionCase{"due in 17 ms", Idle(5017), 5000, kNothing},
        DecisionCase{"overdue", Idle(1000), 5000, kFetch},
        DecisionCase{"quiet for more than 3 s: one icon run", Idle(8001), 5000, kIcon},
        DecisionCase{"fetch exactly 3 s away: no icon run", Idle(8000), 5000, kNothing},
        DecisionCase{"an icon run is going",
                     With(Idle(9000), [](PlaybackFields& f) { f.iconRunning = true; }), 5000,
                     kNothing},
        DecisionCase{"every member done",
                     With(Idle(9000), [](PlaybackFields& f) { f.nextIconMember = 3; }), 5000,
                     kNothing},
        DecisionCase{"fetch asked for while one ran",
                     With(Idle(9000), [](PlaybackFields& f) { f.fetchRequested = true; }), 5000,
                     kFetch},
        // Across the wrap of the tick count.
        DecisionCase{"due 512 ms ahead, past the wrap", Idle(0x00000100u), 0xFFFFFF00u, kNothing},
        DecisionCase{"an hour ahead, past the wrap", Idle(0xFFFFF000u + kHour), 0xFFFFF000u, kIcon},
        DecisionCase{"overdue by 32 ms, from before the wrap", Idle(0xFFFFFFF0u), 0x00000010u,
                     kFetch},
        DecisionCase{"due within 16 ms, at the wrap", Idle(0x00000008u), 0xFFFFFFFCu, kFetch}));

// --- the view's timer ---------------------------------------------------------

class ManualClock : public Clock {
  public:
    uint32_t Tick() const override { return m_tick; }
    int64_t UnixSeconds() const override { return 0; }
    uint32_t m_tick = 0;
};

struct WorkerCalls {
    int timelineFetches = 0;
    int iconFetches = 0;
    int fetchesNow = 0;
    int stops = 0;
};

class RecordingWorkers : public PlaybackWorkers {
  public:
    explicit RecordingWorkers(WorkerCalls& calls) : m_calls(calls) {}
    void StartTimelineFetch() override { ++m_calls.timelineFetches; }
    void StartIconFetch() override { ++m_calls.iconFetches; }
    void FetchNow() override { ++m_calls.fetchesNow; }
    void Stop() override { ++m_calls.stops; }

  private:
    WorkerCalls& m_calls;
};

class PlaybackTest : public testing::Test {
  protected:
    void SetUp() override {
        m_frame = std::make_unique<CMainFrame>(platform::Settings{});
        View().SetClock(&m_clock);
        View().SetWorkers(std::make_unique<RecordingWorkers>(m_calls));
        View().m_memberCount = 3;
    }

    CChildView& View() { return m_frame->View(); }
    bool Enabled(int command) {
        QApplication::processEvents();
        return m_frame->Action(command)->isEnabled();
    }
    void StartList(uint32_t now) {
        m_clock.m_tick = now;
        View().m_ownerName = u"owner";
        View().ResetPlayback();
    }
    // A timeline fetch ends with the next one due `pause` ms from now.
    void EndFetch(uint32_t pause) {
        View().m_nextFetchTick = m_clock.m_tick + pause;
        View().m_fetchState = kIdle;
    }

    // The frame goes first: its view stops the recording workers.
    ManualClock m_clock;
    WorkerCalls m_calls;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(PlaybackTest, TicksDoNothingBeforeAListStartsEvenWithTheTimerResumed) {
    EXPECT_FALSE(Enabled(command::kUpdateNow));
    View().OnResume();
    QApplication::processEvents();
    EXPECT_TRUE(View().IsTimerRunning());
    EXPECT_EQ(m_frame->m_statusText, QStringLiteral("Real-Time mode"));
    for (int i = 0; i < 10; ++i) {
        m_clock.m_tick += 20;
        View().TimerTick();
    }
    EXPECT_EQ(View().m_fetchState.load(), kNoList);
    EXPECT_EQ(View().m_paintToggle, 0);
    EXPECT_EQ(m_calls.timelineFetches + m_calls.iconFetches + m_calls.fetchesNow, 0);
}

// A list started when the tick count is past 2^31 and about to wrap: the
// first fetch starts at the first tick, icon runs only in the quiet time.
TEST_F(PlaybackTest, FetchesFirstAndFetchesIconsOnlyInTheQuietTime) {
    StartList(0xFFFFFFF0u);
    EXPECT_TRUE(View().IsTimerRunning());
    EXPECT_TRUE(Enabled(command::kUpdateNow));
    m_clock.m_tick += 20;  // wraps to 4
    View().TimerTick();
    EXPECT_EQ(m_calls.timelineFetches, 1);
    EXPECT_EQ(View().m_fetchState.load(), kFetching);
    for (int i = 0; i < 50; ++i) {  // the fetch runs: nothing else starts
        m_clock.m_tick += 20;
        View().TimerTick();
    }
    EXPECT_EQ(m_calls.timelineFetches, 1);
    EXPECT_EQ(m_calls.iconFetches, 0);

    EndFetch(3020);  // 3 s and one tick of quiet
    View().TimerTick();
    EXPECT_EQ(m_calls.iconFetches, 1);
    EXPECT_TRUE(View().m_iconThread.load());
    m_clock.m_tick += 10;
    View().TimerTick();  // the icon run goes on: no second one
    EXPECT_EQ(m_calls.iconFetches, 1);
    View().m_iconThread = false;
    View().TimerTick();  // the fetch is 3010 ms away
    EXPECT_EQ(m_calls.iconFetches, 2);
    View().m_iconThread = false;
    m_clock.m_tick += 10;
    View().TimerTick();  // exactly 3 s away: too close
    EXPECT_EQ(m_calls.iconFetches, 2);

    m_clock.m_tick += 3000 - 16;
    View().TimerTick();
    EXPECT_EQ(m_calls.timelineFetches, 2);
    EXPECT_EQ(m_calls.iconFetches, 2);
}

TEST_F(PlaybackTest, RepaintsOnEverySecondTick) {
    StageFixture stage(1100, 300);  // a separate, shown view
    CChildView& view = stage.View();
    view.SetClock(&m_clock);
    stage.AddStatuses(3);
    view.show();
    view.ResetPlayback();
    view.RequestTimer(false);       // ticks come from the test only
    view.m_fetchState = kFetching;  // and start no fetch
    QApplication::processEvents();
    view.m_topIndex = 1;
    view.m_scrollOffset = 100;
    std::vector<int> offsets;
    for (int i = 0; i < 4; ++i) {
        view.TimerTick();
        QApplication::processEvents();
        offsets.push_back(view.m_scrollOffset);
    }
    EXPECT_EQ(offsets, (std::vector<int>{65, 65, 30, 30}));
}

TEST_F(PlaybackTest, StopKeepsTheScheduledFetchAndTheTimer) {
    StartList(1000);
    View().OnResume();  // Real-Time mode with the timer running
    View().m_nextFetchTick = 1000 + 40000;
    EXPECT_TRUE(Enabled(command::kStop));
    EXPECT_FALSE(Enabled(command::kResume));

    View().OnStop();
    EXPECT_EQ(View().m_updateMode.load(), kStored);
    EXPECT_EQ(m_frame->m_statusText, QStringLiteral("Stored mode"));
    EXPECT_EQ(View().m_nextFetchTick.load(), 1000u + 40000u);
    EXPECT_TRUE(View().IsTimerRunning());
    EXPECT_FALSE(Enabled(command::kStop));
    EXPECT_TRUE(Enabled(command::kResume));
}

TEST_F(PlaybackTest, ResumeKeepsTheScheduleWhileTheTimerRunsAndFetchesSoonWhenItWasStopped) {
    StartList(1000);
    View().OnStop();
    View().m_nextFetchTick = 1000 + kHour;
    View().OnResume();  // timer running: the hour stays
    EXPECT_EQ(View().m_updateMode.load(), kRealTime);
    EXPECT_EQ(m_frame->m_statusText, QStringLiteral("Real-Time mode"));
    EXPECT_EQ(View().m_nextFetchTick.load(), 1000u + kHour);

    View().OnStop();
    View().RequestTimer(false);  // as after a failed fetch
    m_clock.m_tick = 0xFFFFFFC0u;
    View().OnResume();
    EXPECT_TRUE(View().IsTimerRunning());
    EXPECT_EQ(View().m_nextFetchTick.load(), 0xFFFFFFC0u + 100u);
    m_clock.m_tick += 83;
    View().TimerTick();
    EXPECT_EQ(m_calls.timelineFetches, 0);
    m_clock.m_tick += 1;  // 84 ms on: due within 16 ms, across the wrap
    View().TimerTick();
    EXPECT_EQ(m_calls.timelineFetches, 1);
}

TEST_F(PlaybackTest, UpdateNowNeverRunsTwoFetchesAtOnce) {
    View().OnUpdateNow();  // no list: nothing to fetch
    EXPECT_EQ(m_calls.fetchesNow, 0);

    StartList(1000);
    EndFetch(kHour);
    View().OnUpdateNow();
    EXPECT_EQ(m_calls.fetchesNow, 1);
    EXPECT_EQ(View().m_fetchState.load(), kFetching);

    View().OnUpdateNow();  // a fetch runs: the next one becomes due once it ends
    EXPECT_EQ(m_calls.fetchesNow, 1);
    View().TimerTick();
    EXPECT_EQ(m_calls.timelineFetches, 0);
    EndFetch(kHour);
    View().TimerTick();
    EXPECT_EQ(m_calls.timelineFetches, 1);
    EndFetch(kHour);
    View().TimerTick();  // asked for once, fetched once
    EXPECT_EQ(m_calls.timelineFetches, 1);
}

void SendWheel(QWidget& widget, int delta) {
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
}

TEST_F(PlaybackTest, WithTheTimerStoppedSlidesStillComeToRest) {
    WorkerCalls calls;
    StageFixture stage(1100, 500);
    CChildView& view = stage.View();
    view.SetClock(&m_clock);
    view.SetWorkers(std::make_unique<RecordingWorkers>(calls));
    stage.AddStatuses(8);
    view.show();
    view.ResetPlayback();
    view.RequestTimer(false);  // a fetch failed
    const uint32_t due = view.m_nextFetchTick.load();

    SendWheel(view, -120);
    EXPECT_EQ(view.m_scrollOffset, 100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.m_scrollOffset == 0; }, 5000));
    EXPECT_EQ(view.m_topIndex, 1);

    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(100, 250), QPointF(100, 250),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &click);
    EXPECT_EQ(view.m_topIndex, 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.m_scrollOffset == 0; }, 5000));
    EXPECT_FALSE(view.IsTimerRunning());
    EXPECT_EQ(view.m_nextFetchTick.load(), due);
    EXPECT_EQ(calls.timelineFetches + calls.iconFetches + calls.fetchesNow, 0);
    EXPECT_EQ(
        StageFixture::Mismatches(stage.Paint(), {0, 0}, stage.ExpectedCard(3), QRect(2, 2, 73, 73)),
        0);
}

TEST_F(PlaybackTest, WorkersStartAndStopTheTimerThroughTheUiThread) {
    StartList(1000);
    std::thread worker([this] { View().RequestTimer(false); });
    worker.join();
    EXPECT_TRUE(View().IsTimerRunning());  // not before the UI thread runs it
    QApplication::processEvents();
    EXPECT_FALSE(View().IsTimerRunning());
    std::thread again([this] { View().RequestTimer(true); });
    again.join();
    QApplication::processEvents();
    EXPECT_TRUE(View().IsTimerRunning());
}

TEST_F(PlaybackTest, ReplacingOrDroppingTheWorkersStopsThemFirst) {
    View().SetWorkers(nullptr);
    EXPECT_EQ(m_calls.stops, 1);
}

}  // namespace
