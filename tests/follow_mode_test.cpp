// Follow mode in the player, the view and the frame: each top card stays for
// its reading time and the stage then steps as the down-arrow key does; it
// holds once the newest card is wholly visible and goes on when new records
// arrive; a step by the user starts the reading time again; with the
// playback timer stopped it still plays. The menu item, --follow and the
// setting each turn it on, and the menu remembers it.
#include "app/command_line.h"
#include "core/stage/card_layout.h"
#include "platform/settings.h"
#include "player/commands.h"
#include "player/player.h"
#include "shell/main_frame.h"
#include "stage/child_view.h"
#include "support/manual_clock.h"
#include "support/recording_ui_services.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The tick count wraps during every test.
constexpr uint32_t kFirstTick = 0xFFFFFFFFu - 3000;
constexpr uint32_t kNoFetchForAnHour = 3600000;

RunStatus MakeStatus(int serial, size_t units) {
    RunStatus status;
    status.text = std::u16string(units, u'読');
    status.id = u"10" + QString::number(serial).toStdU16String();
    status.authorName = u"Reader";
    status.layout = LayoutCard(status.text);
    return status;
}

// A step of the stage: when (ms after the start of Play) and to which top card.
struct Step {
    int atMs;
    int32_t top;
    bool operator==(const Step&) const = default;
};

void PrintTo(const Step& step, std::ostream* out) {
    *out << "{" << step.atMs << " ms, top " << step.top << "}";
}

// User data in a temporary folder, so that the settings file is the test's.
class FollowModeTest : public testing::Test {
  protected:
    FollowModeTest()
        : m_folders{m_home.filePath("data").toStdString(), m_home.filePath("config").toStdString()},
          m_clock(kFirstTick, 1760000000) {}

    ~FollowModeTest() override {
        m_frame.reset();
        m_view.reset();
        m_player.reset();
    }

    // A player with follow mode as `follow` playing a started list whose
    // fetches bring `m_fetchResult`, on the test's clock, shown by a view of
    // 1100 x `height`. The playback timer's ticks come from the test; no
    // fetch is due for an hour.
    void Start(bool follow, int height = 600) {
        m_view.reset();
        m_player.reset();
        platform::Settings settings;
        settings.follow = follow;
        settings.folders = m_folders;
        m_player = std::make_unique<Player>(settings);
        m_player->SetClock(&m_clock);
        PlayerRuns runs;
        runs.timeline = [result = &m_fetchResult](const service::TimelineQuery&, const Clock&,
                                                  const net::ExchangeLimits&) { return *result; };
        m_player->SetRuns(std::move(runs));
        m_player->SetTimerInterval(24 * 3600 * 1000);
        m_player->StartList("follow", "fixture", 0, {});
        m_player->SetNextFetchTick(m_clock.Tick() + kNoFetchForAnHour);
        m_view = std::make_unique<CChildView>(*m_player, m_ui);
        m_view->resize(1100, height);
        m_view->show();
    }

    // Adds `count` records whose texts are `units` UTF-16 units long to the
    // tail of the stage.
    void Add(int count, size_t units) {
        std::vector<RunStatus> statuses;
        for (int i = 0; i < count; ++i) {
            statuses.push_back(MakeStatus(m_serial++, units));
        }
        m_player->LinkStatuses(std::move(statuses), false);
    }

    // Ticks the playback timer every 10 ms for `ms` ms (the first tick at
    // once) and returns where the top index changed.
    std::vector<Step> Play(int ms) {
        std::vector<Step> steps;
        int32_t top = m_player->Scroll().topIndex;
        for (int at = 0; at <= ms; at += 10) {
            if (at > 0) {
                m_clock.Advance(10);
            }
            m_player->TimerTick();
            if (m_player->Scroll().topIndex != top) {
                top = m_player->Scroll().topIndex;
                steps.push_back({at, top});
            }
        }
        return steps;
    }

    // The offsets a slide passes through until it comes to rest (each value
    // once), ticking as Play does.
    std::vector<int32_t> SlideOffsets() {
        std::vector<int32_t> offsets{m_player->Scroll().scrollOffset};
        for (int tick = 0; tick < 200 && offsets.back() != 0; ++tick) {
            m_clock.Advance(10);
            m_player->TimerTick();
            if (m_player->Scroll().scrollOffset != offsets.back()) {
                offsets.push_back(m_player->Scroll().scrollOffset);
            }
        }
        return offsets;
    }

    // Runs one fetch now and applies its result (UI hand-off included).
    void Fetch() {
        m_player->UpdateNow();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !m_player->Busy() && m_player->Schedule().State() == FetchState::kIdle; },
            10000));
    }

    QTemporaryDir m_home;
    platform::Folders m_folders;
    RecordingUiServices m_ui;
    ManualClock m_clock;
    TimelineRunResult m_fetchResult;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<CChildView> m_view;
    std::unique_ptr<CMainFrame> m_frame;
    int m_serial = 0;
};

TEST_F(FollowModeTest, TopCardStepsAfterItsReadingTimeWithTheDownArrowsSlide) {
    struct Case {
        size_t units;
        int dwellMs;
    } cases[] = {{40, 6090}, {3, 2000}, {500, 12000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        Start(true);
        Add(1, c.units);
        Add(19, 40);
        // Not one tick early: the step comes exactly when the reading time
        // is over.
        EXPECT_EQ(Play(c.dwellMs), (std::vector<Step>{{c.dwellMs, 1}}));
        // The step is the down arrow's: the same move and the same slide.
        ASSERT_EQ(m_player->Scroll(), (ScrollState{1, 100}));
        const std::vector<int32_t> followed = SlideOffsets();
        m_player->SetFollowMode(false);
        QTest::keyClick(m_view.get(), Qt::Key_Down);
        ASSERT_EQ(m_player->Scroll(), (ScrollState{2, 100}));
        EXPECT_EQ(followed, SlideOffsets());
        EXPECT_EQ(followed, (std::vector<int32_t>{100, 65, 30, 18, 6, 3, 0}));
    }
}

TEST_F(FollowModeTest, HoldsOnceTheNewestIsWhollyVisibleAndStepsToNewRecordsInOrder) {
    Start(true, 600);  // six whole cards in the first column
    Add(7, 3);
    // One step brings the seventh record into the first column; then the
    // stage holds, however long it waits.
    EXPECT_EQ(Play(2500), (std::vector<Step>{{2000, 1}}));
    EXPECT_EQ(Play(1000), std::vector<Step>{});  // card 1 has been at rest ~1.3 s
    // Two new records come from a fetch during card 1's reading time: the
    // stage goes on with card 1's time, then card 2's, and holds again.
    m_player->ResumeUpdates();
    m_fetchResult.statuses = {MakeStatus(100, 3), MakeStatus(101, 3)};
    Fetch();
    m_player->SetNextFetchTick(m_clock.Tick() + kNoFetchForAnHour);
    ASSERT_EQ(m_player->StatusList().size(), 9u);
    const std::vector<Step> steps = Play(30000);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].top, 2);
    EXPECT_EQ(steps[1].top, 3);
    EXPECT_GT(steps[0].atMs, 400);  // card 1's time ran on, it did not start again
    EXPECT_LT(steps[0].atMs, 1000);
    EXPECT_GE(steps[1].atMs - steps[0].atMs, 2000 + 100);  // the slide, then card 2's time
    EXPECT_LT(steps[1].atMs - steps[0].atMs, 2000 + 400);
}

TEST_F(FollowModeTest, WithAFiveCardStageItStepsFurther) {
    Start(true, 599);  // five whole cards: the sixth row is cut off
    Add(7, 3);
    const std::vector<Step> steps = Play(10000);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps.back().top, 2);
}

// A step by the user (and back again before the stage moved) restarts the
// top card's reading time: the next step comes a whole reading time later.
TEST_F(FollowModeTest, AUserStepRestartsTheReadingTime) {
    struct Input {
        const char* name;
        std::function<void(QWidget*)> stepAndBack;
    } inputs[] = {
        {"arrow keys",
         [](QWidget* view) {
             QTest::keyClick(view, Qt::Key_Down);
             QTest::keyClick(view, Qt::Key_Up);
         }},
        {"wheel",
         [](QWidget* view) {
             for (int delta : {-120, 120}) {
                 QWheelEvent wheel(QPointF(300, 300), view->mapToGlobal(QPointF(300, 300)),
                                   QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                                   Qt::NoScrollPhase, false);
                 QApplication::sendEvent(view, &wheel);
             }
         }},
        {"double-click and up arrow",
         [](QWidget* view) {
             QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 150));
             QTest::keyClick(view, Qt::Key_Up);
         }},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        Start(true);
        Add(20, 40);
        ASSERT_EQ(Play(5000), std::vector<Step>{});
        input.stepAndBack(m_view.get());
        ASSERT_EQ(m_player->Scroll(), (ScrollState{0, 0}));
        EXPECT_EQ(Play(6100), (std::vector<Step>{{6090, 1}}));
    }
}

TEST_F(FollowModeTest, OffNeverSteps) {
    Start(false);
    Add(20, 3);
    EXPECT_EQ(Play(60000), std::vector<Step>{});
    m_player->SetFollowMode(true);
    EXPECT_EQ(Play(2000), (std::vector<Step>{{2000, 1}}));
}

// The reload command and a list start leave follow mode on; the top card
// they leave gets its whole reading time.
TEST_F(FollowModeTest, ReloadAndAListStartKeepItOn) {
    Start(true);
    Add(20, 3);
    ASSERT_EQ(Play(2000), (std::vector<Step>{{2000, 1}}));
    m_player->Reload();  // drops cards 1 on; they come back with the next fetch
    EXPECT_TRUE(m_player->FollowMode());
    EXPECT_EQ(Play(3000), std::vector<Step>{});
    Add(19, 3);
    EXPECT_EQ(Play(2000), (std::vector<Step>{{2000, 2}}));

    m_player->StartList("follow", "other", 0, {});
    m_player->SetNextFetchTick(m_clock.Tick() + kNoFetchForAnHour);
    EXPECT_TRUE(m_player->FollowMode());
    Add(20, 3);
    EXPECT_EQ(Play(2000), (std::vector<Step>{{2000, 1}}));
}

// The initial load ends with its empty answer and stops the playback timer;
// follow mode keeps the timer ticking for the stage.
TEST_F(FollowModeTest, PlaysOnWhileThePlaybackTimerIsStopped) {
    Start(true);
    for (int i = 0; i < 10; ++i) {
        m_fetchResult.statuses.push_back(MakeStatus(200 + i, 3));
    }
    m_fetchResult.atHead = true;
    m_fetchResult.events.olderStatuses = true;
    Fetch();
    // The initial load's empty answer: Stored mode, the timer stopped.
    m_fetchResult = {};
    m_fetchResult.events.empty = true;
    Fetch();
    ASSERT_EQ(m_player->StatusList().size(), 10u);
    ASSERT_FALSE(m_player->Schedule().TimerRunning());
    m_player->SetTimerInterval(0);  // the timer's own ticks from here on
    // The timer's first tick starts the top card's reading time.
    QTest::qWait(200);
    ASSERT_EQ(m_player->Scroll(), (ScrollState{0, 0}));
    m_clock.Advance(2000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_player->Scroll().topIndex == 1; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_player->Scroll().scrollOffset == 0; }, 2000));
}

// --- the frame: turning it on and remembering it ---------------------------------

// The menu item's check mark and the "自動送り" pane show the mode.
void ExpectShown(CMainFrame& frame, bool on) {
    EXPECT_EQ(frame.Action(command::kFollow)->isChecked(), on);
    EXPECT_EQ(frame.FollowPane()->isVisible(), on);
    EXPECT_EQ(frame.FollowPane()->text(), QStringLiteral("自動送り"));
}

TEST_F(FollowModeTest, TheSettingAndTheCommandLineEachTurnItOn) {
    struct Case {
        const char* name;
        std::function<platform::Settings()> settings;
        bool on;
    } cases[] = {
        {"nothing", [this] { return platform::LoadSettings(m_folders); }, false},
        {"--follow",
         [this] {
             const CommandLineResult parsed =
                 ParseCommandLine({QStringLiteral("kalvex"), QStringLiteral("--follow")});
             return platform::LoadSettings(m_folders, parsed.options.overrides);
         },
         true},
        {"Follow=true",
         [this] {
             std::filesystem::create_directories(platform::SettingsFile(m_folders).parent_path());
             QFile file(QString::fromStdString(platform::SettingsFile(m_folders).string()));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[General]\nFollow=true\n");
             file.close();
             return platform::LoadSettings(m_folders);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_frame.reset();
        m_player = std::make_unique<Player>(c.settings());
        m_frame = std::make_unique<CMainFrame>(*m_player, m_ui);
        m_frame->show();
        QApplication::processEvents();
        EXPECT_EQ(m_player->FollowMode(), c.on);
        ExpectShown(*m_frame, c.on);
        // The mode pane keeps its own text.
        EXPECT_EQ(m_frame->ModePane()->text(), QStringLiteral("Starting"));
    }
}

TEST_F(FollowModeTest, TheMenuItemTurnsItOnAndOffAndRemembersIt) {
    m_player = std::make_unique<Player>(platform::LoadSettings(m_folders));
    m_frame = std::make_unique<CMainFrame>(*m_player, m_ui);
    m_frame->show();
    QApplication::processEvents();
    QAction* follow = m_frame->Action(command::kFollow);
    ASSERT_TRUE(follow->isCheckable());
    ExpectShown(*m_frame, false);

    follow->trigger();
    EXPECT_TRUE(m_player->FollowMode());
    ExpectShown(*m_frame, true);
    EXPECT_TRUE(platform::LoadSettings(m_folders).follow);

    follow->trigger();
    EXPECT_FALSE(m_player->FollowMode());
    ExpectShown(*m_frame, false);
    EXPECT_FALSE(platform::LoadSettings(m_folders).follow);
}

TEST_F(FollowModeTest, ASettingThatCannotBeWrittenIsReportedAndTheModeStays) {
    // A file where the settings folder should be: nothing can be written.
    const std::filesystem::path folder = platform::SettingsFile(m_folders).parent_path();
    std::filesystem::create_directories(folder.parent_path());
    QFile blocker(QString::fromStdString(folder.string()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    m_player = std::make_unique<Player>(platform::LoadSettings(m_folders));
    m_frame = std::make_unique<CMainFrame>(*m_player, m_ui);
    m_frame->show();
    m_frame->Action(command::kFollow)->trigger();
    EXPECT_TRUE(m_player->FollowMode());
    ExpectShown(*m_frame, true);
    EXPECT_TRUE(m_frame->statusBar()->currentMessage().startsWith(
        QStringLiteral("自動送りの設定を保存できませんでした")))
        << m_frame->statusBar()->currentMessage().toStdString();
}

}  // namespace
