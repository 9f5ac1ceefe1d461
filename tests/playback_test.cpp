// The playback timer: the fetch and icon decisions (across the 2^32 wrap of
// the tick count), the repaint pace and the easing that only the timer
// advances, the stop, resume and update-now commands with their enable
// states and mode texts, and slides while the timer is stopped.
#include "core/stage/playback.h"
#include "core/timeline/clock.h"
#include "player/commands.h"
#include "player/player.h"
#include "shell/main_frame.h"
#include "support/recording_ui_services.h"
#include "support/stage_fixture.h"
#include "support/stage_input.h"
#include "support/test_environment.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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
    fields.fetchState = FetchState::kIdle;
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
        DecisionCase{"no list started",
                     With(Idle(0), [](PlaybackFields& f) { f.fetchState = FetchState::kNoList; }),
                     5000, kNothing},
        DecisionCase{"a fetch runs",
                     With(Idle(0), [](PlaybackFields& f) { f.fetchState = FetchState::kFetching; }),
                     5000, kNothing},
        DecisionCase{"due now", Idle(5000), 5000, kFetch},
        DecisionCase{"due within 16 ms", Idle(5016), 5000, kFetch},
        DecisionCase{"due in 17 ms", Idle(5017), 5000, kNothing},
        DecisionCase{"overdue", Idle(1000), 5000, kFetch},
        DecisionCase{"quiet for more than 3 s: one icon run", Idle(8001), 5000, kIcon},
        DecisionCase{"fetch exactly 3 s away: no icon run", Idle(8000), 5000, kNothing},
        DecisionCase{"an icon run is going",
                     With(Idle(9000), [](PlaybackFields& f) { f.iconRunsFull = true; }), 5000,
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

// A timer that sleeps for NextTickDelay after every tick starts each fetch
// at the same tick as a timer that ticks every 20 ms, across the wrap of the
// tick count, and wakes only a few times on the way.
TEST(TickDelay, SleepingStartsTheFetchAtTheSameTickAsTickingEveryPeriod) {
    constexpr uint32_t kPeriod = 20;
    for (const uint32_t start : {5000u, 0xFFFFF000u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        for (const uint32_t ahead : {0u, 5u, 16u, 17u, 20u, 36u, 37u, 41u, 1000u, 1013u, 60000u,
                                     kHour - 1, kHour, kHour + 7}) {
            // Every icon handled: only the fetch is left to wait for.
            const PlaybackFields fields =
                With(Idle(start + ahead), [](PlaybackFields& f) { f.nextIconMember = 3; });
            uint32_t everyPeriod = start;
            while (!DecideTick(fields, everyPeriod).startTimelineFetch) {
                everyPeriod += kPeriod;
            }
            uint32_t sleeping = start;
            int wakeups = 0;
            while (!DecideTick(fields, sleeping).startTimelineFetch && wakeups < 100000) {
                sleeping += NextTickDelay(fields, sleeping, kPeriod);
                ++wakeups;
            }
            EXPECT_EQ(sleeping, everyPeriod) << "start " << start << ", due in " << ahead;
            EXPECT_LE(wakeups, 2) << "start " << start << ", due in " << ahead;
        }
    }
}

TEST(TickDelay, AnythingThatCanStartSoonerKeepsThePeriod) {
    const uint32_t now = 5000;
    const PlaybackFields done =
        With(Idle(now + kHour), [](PlaybackFields& f) { f.nextIconMember = 3; });
    EXPECT_EQ(NextTickDelay(done, now, 20), kHour - 20);  // the tick before the due one
    const std::pair<const char*, PlaybackFields> cases[] = {
        {"icons pending", Idle(now + kHour)},
        {"an icon run going",
         With(done, [](PlaybackFields& f) { f.iconRunsFull = true; })},
        {"a fetch running", With(done, [](PlaybackFields& f) { f.fetchState = FetchState::kFetching; })},
        {"a fetch requested", With(done, [](PlaybackFields& f) { f.fetchRequested = true; })},
        {"no list", With(done, [](PlaybackFields& f) { f.fetchState = FetchState::kNoList; })},
        {"due at once", With(done, [](PlaybackFields& f) { f.nextFetchTick = 5010; })},
        {"overdue", With(done, [](PlaybackFields& f) { f.nextFetchTick = 1000; })},
    };
    for (const auto& [what, fields] : cases) {
        EXPECT_EQ(NextTickDelay(fields, now, 20), 20u) << what;
    }
}

// --- the player's timer ------------------------------------------------------

class ManualClock : public Clock {
  public:
    uint32_t Tick() const override { return m_tick; }
    int64_t UnixSeconds() const override { return 0; }
    uint32_t m_tick = 0;
};

// Stand-ins for the workers' runs: each counts its calls and waits until
// the test opens the gate (or the run is stopped), then hands back a result
// that changes nothing.
class GatedRuns {
  public:
    PlayerRuns Runs() {
        PlayerRuns runs;
        runs.timeline = [this](const service::TimelineQuery&, const Clock&,
                               const net::ExchangeLimits& limits) {
            Enter(m_timelineRuns, limits);
            TimelineRunResult result;
            result.stopped = true;  // applied as "ended, nothing brought"
            return result;
        };
        runs.icon = [this](const IconRunInput&, const net::ExchangeLimits& limits) {
            Enter(m_iconRuns, limits);
            IconRunResult result;
            result.kind = IconRunResult::Kind::kStopped;
            return result;
        };
        return runs;
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    void Close() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    int TimelineRuns() {
        std::lock_guard lock(m_mutex);
        return m_timelineRuns;
    }
    int IconRuns() {
        std::lock_guard lock(m_mutex);
        return m_iconRuns;
    }

  private:
    void Enter(int& counter, const net::ExchangeLimits& limits) {
        std::unique_lock lock(m_mutex);
        ++counter;
        for (int i = 0; i < 200 && !m_open && !limits.stop->load(); ++i) {
            m_opened.wait_for(lock, std::chrono::milliseconds(50));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    int m_timelineRuns = 0;
    int m_iconRuns = 0;
};

MemberTable ThreeMembers() {
    MemberTable table(3);
    for (size_t i = 0; i < table.size(); ++i) {
        table[i].m_name = u"member";
        table[i].m_profileImageUrl =
            u"http://icons.invalid/x/m" + std::u16string(1, u'0' + i) + u"_normal.png";
    }
    return table;
}

class PlaybackTest : public testing::Test {
  protected:
    void SetUp() override {
        m_player = std::make_unique<Player>(TestSettings());
        m_player->SetClock(&m_clock);
        m_player->SetRuns(m_runs.Runs());
        m_player->SetTimerInterval(24 * 3600 * 1000);  // ticks come from the test
        m_frame = std::make_unique<CMainFrame>(*m_player, m_ui);
    }
    void TearDown() override {
        m_runs.Open();
        m_frame.reset();
        m_player.reset();
    }

    Player& P() { return *m_player; }
    bool Enabled(int command) {
        QApplication::processEvents();
        return m_frame->Action(command)->isEnabled();
    }
    void StartList(uint32_t now) {
        m_clock.m_tick = now;
        P().StartList("owner", "list", 3, ThreeMembers());
    }
    // Lets every run started so far end and its result be applied.
    void Finish() {
        m_runs.Open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !P().Busy(); }, 10000));
        m_runs.Close();
    }
    // A timeline fetch ends with the next one due `pause` ms from now.
    void EndFetch(uint32_t pause) {
        Finish();
        P().SetNextFetchTick(m_clock.m_tick + pause);
    }

    ManualClock m_clock;
    GatedRuns m_runs;
    RecordingUiServices m_ui;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(PlaybackTest, TicksDoNothingBeforeAListStartsEvenWithTheTimerResumed) {
    EXPECT_FALSE(Enabled(command::kUpdateNow));
    P().ResumeUpdates();
    EXPECT_TRUE(P().Schedule().TimerRunning());
    EXPECT_EQ(m_frame->m_statusText, QStringLiteral("Real-Time mode"));
    int repaints = 0;
    QObject::connect(&P(), &Player::RepaintRequested, [&] { ++repaints; });
    for (int i = 0; i < 10; ++i) {
        m_clock.m_tick += 20;
        P().TimerTick();
    }
    EXPECT_EQ(P().Schedule().State(), FetchState::kNoList);
    EXPECT_EQ(repaints, 0);
    Finish();
    EXPECT_EQ(m_runs.TimelineRuns() + m_runs.IconRuns(), 0);
}

// A list started when the tick count is past 2^31 and about to wrap: the
// first fetch starts at the first tick, icon runs only in the quiet time.
TEST_F(PlaybackTest, FetchesFirstAndFetchesIconsOnlyInTheQuietTime) {
    StartList(0xFFFFFFF0u);
    EXPECT_TRUE(P().Schedule().TimerRunning());
    EXPECT_TRUE(Enabled(command::kUpdateNow));
    m_clock.m_tick += 20;  // wraps to 4
    P().TimerTick();
    EXPECT_EQ(P().Schedule().State(), FetchState::kFetching);
    for (int i = 0; i < 50; ++i) {  // the fetch runs: nothing else starts
        m_clock.m_tick += 20;
        P().TimerTick();
    }
    EXPECT_FALSE(P().Schedule().IconRunning());

    EndFetch(3020);  // 3 s and one tick of quiet
    EXPECT_EQ(m_runs.TimelineRuns(), 1);
    EXPECT_EQ(m_runs.IconRuns(), 0);
    P().TimerTick();
    EXPECT_TRUE(P().Schedule().IconRunning());
    m_clock.m_tick += 10;
    P().TimerTick();  // the icon run goes on: no second one
    Finish();
    EXPECT_EQ(m_runs.IconRuns(), 1);
    P().TimerTick();  // the fetch is 3010 ms away
    EXPECT_TRUE(P().Schedule().IconRunning());
    Finish();
    EXPECT_EQ(m_runs.IconRuns(), 2);
    m_clock.m_tick += 10;
    P().TimerTick();  // exactly 3 s away: too close
    EXPECT_FALSE(P().Schedule().IconRunning());

    m_clock.m_tick += 3000 - 16;
    P().TimerTick();
    EXPECT_EQ(P().Schedule().State(), FetchState::kFetching);
    Finish();
    EXPECT_EQ(m_runs.TimelineRuns(), 2);
    EXPECT_EQ(m_runs.IconRuns(), 2);
}

TEST_F(PlaybackTest, RepaintsOnEverySecondTickWithOneEasedStepEach) {
    StageFixture stage(1100, 300);  // a separate, shown view
    Player& player = stage.GetPlayer();
    stage.AddStatuses(3);
    stage.View().show();
    QApplication::processEvents();
    int repaints = 0;
    QObject::connect(&player, &Player::RepaintRequested, [&] { ++repaints; });
    player.ScrollTo({1, 100});
    std::vector<int> offsets;
    for (int i = 0; i < 4; ++i) {
        player.TimerTick();
        QApplication::processEvents();
        offsets.push_back(player.Scroll().scrollOffset);
    }
    EXPECT_EQ(offsets, (std::vector<int>{65, 65, 30, 30}));
    EXPECT_EQ(repaints, 2);
}

// Paints the timer did not ask for (an expose, an icon that arrived) show
// the stage as it is: the slide does not move faster for them.
TEST_F(PlaybackTest, OnlyTheTimersPaintsAdvanceTheSlide) {
    StageFixture stage(1100, 300);
    Player& player = stage.GetPlayer();
    stage.AddStatuses(3);
    stage.View().show();
    QApplication::processEvents();
    player.ScrollTo({1, 100});
    const uint64_t paintsBefore = stage.View().PaintCount();
    for (int i = 0; i < 5; ++i) {
        stage.View().repaint();                                         // an expose
        player.SetMemberIcon(0, QImage(48, 48, QImage::Format_RGB32));  // an icon change
        QApplication::processEvents();
    }
    EXPECT_GE(stage.View().PaintCount(), paintsBefore + 5);
    EXPECT_EQ(player.Scroll().scrollOffset, 100);
    player.TimerTick();
    EXPECT_EQ(player.Scroll().scrollOffset, 65);
}

TEST_F(PlaybackTest, StopKeepsTheScheduledFetchAndTheTimer) {
    StartList(1000);
    P().ResumeUpdates();  // Real-Time mode with the timer running
    P().SetNextFetchTick(1000 + 40000);
    EXPECT_TRUE(Enabled(command::kStop));
    EXPECT_FALSE(Enabled(command::kResume));

    P().StopUpdates();
    EXPECT_EQ(P().Schedule().Mode(), UpdateMode::kStored);
    EXPECT_EQ(m_frame->m_statusText, QStringLiteral("Stored mode"));
    EXPECT_EQ(P().Schedule().NextFetchTick(), 1000u + 40000u);
    EXPECT_TRUE(P().Schedule().TimerRunning());
    EXPECT_FALSE(Enabled(command::kStop));
    EXPECT_TRUE(Enabled(command::kResume));
}

TEST_F(PlaybackTest, ResumeKeepsTheScheduleWhileTheTimerRunsAndFetchesSoonWhenItWasStopped) {
    // The first fetch fails in a way that stops the timer; later ones bring nothing.
    auto fetches = std::make_shared<std::atomic<int>>(0);
    P().SetRuns(
        {[fetches](const service::TimelineQuery&, const Clock&, const net::ExchangeLimits&) {
             TimelineRunResult result;
             if ((*fetches)++ == 0) {
                 result.failure = FetchFailure::kServerError;
             } else {
                 result.stopped = true;
             }
             return result;
         },
         m_runs.Runs().icon});
    StartList(1000);
    P().StopUpdates();
    P().SetNextFetchTick(1000 + kHour);
    P().ResumeUpdates();  // timer running: the hour stays
    EXPECT_EQ(P().Schedule().Mode(), UpdateMode::kRealTime);
    EXPECT_EQ(m_frame->m_statusText, QStringLiteral("Real-Time mode"));
    EXPECT_EQ(P().Schedule().NextFetchTick(), 1000u + kHour);

    P().StopUpdates();
    P().SetNextFetchTick(1000);
    P().TimerTick();
    Finish();  // the fetch, then an icon run (icons go on while the timer stands)
    ASSERT_FALSE(P().Schedule().TimerRunning());  // the failed fetch stopped it

    m_clock.m_tick = 0xFFFFFFC0u;
    P().ResumeUpdates();
    EXPECT_TRUE(P().Schedule().TimerRunning());
    EXPECT_EQ(P().Schedule().NextFetchTick(), 0xFFFFFFC0u + 100u);
    m_clock.m_tick += 83;
    P().TimerTick();
    EXPECT_EQ(P().Schedule().State(), FetchState::kIdle);
    m_clock.m_tick += 1;  // 84 ms on: due within 16 ms, across the wrap
    P().TimerTick();
    EXPECT_EQ(P().Schedule().State(), FetchState::kFetching);
}

TEST_F(PlaybackTest, UpdateNowNeverRunsTwoFetchesAtOnce) {
    P().UpdateNow();  // no list: nothing to fetch
    EXPECT_EQ(P().Schedule().State(), FetchState::kNoList);

    StartList(1000);
    EndFetch(kHour);
    P().UpdateNow();
    EXPECT_EQ(P().Schedule().State(), FetchState::kFetching);

    P().UpdateNow();  // a fetch runs: the next one becomes due once it ends
    EXPECT_TRUE(P().Schedule().FetchRequested());
    P().TimerTick();
    EndFetch(kHour);
    EXPECT_EQ(m_runs.TimelineRuns(), 1);
    P().TimerTick();
    EXPECT_EQ(P().Schedule().State(), FetchState::kFetching);
    EndFetch(kHour);
    EXPECT_EQ(m_runs.TimelineRuns(), 2);
    P().TimerTick();  // asked for once, fetched once
    EXPECT_EQ(P().Schedule().State(), FetchState::kIdle);
    EXPECT_EQ(m_runs.TimelineRuns(), 2);
}

TEST_F(PlaybackTest, WithTheTimerStoppedSlidesStillComeToRest) {
    StageFixture stage(1100, 500);
    CChildView& view = stage.View();
    Player& player = stage.GetPlayer();
    stage.AddStatuses(8);
    view.show();
    player.StopWorkers();  // the playback stands still, as after a failed fetch
    ASSERT_FALSE(player.Schedule().TimerRunning());
    player.SetTimerInterval(0);  // the timer's own ticks from here on

    SendWheel(view, -120);
    EXPECT_EQ(player.Scroll().scrollOffset, 100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.Scroll().scrollOffset == 0; }, 5000));
    EXPECT_EQ(player.Scroll().topIndex, 1);

    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(100, 250), QPointF(100, 250),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &click);
    EXPECT_EQ(player.Scroll().topIndex, 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.Scroll().scrollOffset == 0; }, 5000));
    EXPECT_FALSE(player.Schedule().TimerRunning());
    EXPECT_FALSE(player.Busy());
    EXPECT_EQ(
        StageFixture::Mismatches(stage.Paint(), {0, 0}, stage.ExpectedCard(3), QRect(2, 2, 73, 73)),
        0);
}

}  // namespace
