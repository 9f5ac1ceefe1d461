// The player against the bundled server, event by event: a command given
// while a fetch is out stands, a box a result opens holds only the fetch
// that asked for it while everything else goes on, a list whose pages bring
// fewer members than its count plays, and a paint only copies.
#include "core/timeline/fetch_schedule.h"
#include "player/commands.h"
#include "support/player_fixture.h"
#include "support/stage_fixture.h"

#include <QAction>
#include <QApplication>
#include <QStatusBar>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kHour = 3600000;

// A show with a clock member that started a second ago and a player who
// writes after it.
demo::Scenario LiveShow() {
    return ScenarioOf(
        "kalvex-scenario 1\n"
        "member | clock | kalvex_clock | Clock | Clock of the show\n"
        "member | a | ann | Ann | plays\n"
        "member | b | ben | Ben | plays too\n"
        "list | kalvex | show | show | a show | *\n"
        "list | kalvex | crew | crew | the crew | *\n"
        "status | -100 | clock | Start [{start}] soon\n"
        "status | 5 | a | 0123456789\n"
        "status | 6 | b | 012345678901234567890123456789\n");
}

std::string JsonAnswer(std::string_view body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" +
           std::string(body);
}

uint32_t DueIn(PlayerFixture& player) {
    return player.GetPlayer().Schedule().NextFetchTick() - player.Clock().Tick();
}

// Stop pressed while a Real-Time fetch waits for its answer: the answer
// does not bring Real-Time mode back, and the next request is an hour away.
TEST(PlayerEvents, StopDuringASlowRealTimeFetchStands) {
    PlayerFixture player(-1, LiveShow());
    player.StartList("kalvex", "show");
    ASSERT_TRUE(player.RunDueFetch());
    ASSERT_EQ(player.GetPlayer().Schedule().Mode(), UpdateMode::kRealTime);
    player.Advance(8000);
    player.Server().InjectFailure("/1/kalvex/lists/show/statuses.json",
                                  demo::Failure::Delay(600), 1);
    const size_t before = player.StatusRequests().size();
    player.Advance(DueIn(player));
    player.GetPlayer().TimerTick();
    ASSERT_EQ(player.GetPlayer().Schedule().State(), FetchState::kFetching);
    player.Frame().Action(command::kStop)->trigger();
    player.WaitIdle();
    ASSERT_TRUE(player.WaitUntil([&] { return player.StatusRequests().size() > before; }));

    EXPECT_EQ(player.GetPlayer().Schedule().Mode(), UpdateMode::kStored);
    EXPECT_EQ(player.Frame().m_statusText, QStringLiteral("Stored mode"));
    EXPECT_FALSE(player.Frame().Action(command::kStop)->isEnabled());
    EXPECT_TRUE(player.Frame().Action(command::kResume)->isEnabled());
    EXPECT_GE(DueIn(player), kHour - 1000);
    // Ticks through the next 59 minutes send no request.
    const size_t after = player.StatusRequests().size();
    for (int minute = 0; minute < 59; ++minute) {
        player.Advance(60000);
        player.Tick();
    }
    EXPECT_EQ(player.StatusRequests().size(), after);
}

// The list's count claims more members than its pages bring (members left
// in between): the list starts with the members that came, and plays.
TEST(PlayerEvents, AShortMemberReadStartsTheList) {
    PlayerFixture player(-1, LiveShow());
    player.Server().InjectFailure("/1/kalvex/lists/show.json",
                                  demo::Failure::Raw(JsonAnswer(R"({"member_count":5})")));
    player.GetPlayer().ReadMembersAndStart("kalvex", "show");
    ASSERT_TRUE(player.WaitUntil([&] { return !player.GetPlayer().Busy(); }));
    EXPECT_TRUE(player.Ui().Texts().isEmpty());
    EXPECT_EQ(player.Frame().windowTitle(), QStringLiteral("@kalvex/show - Kalvex"));
    EXPECT_EQ(player.GetPlayer().Members().size(), 3u);
    ASSERT_TRUE(player.RunDueFetch());
    EXPECT_EQ(player.StageIds().size(), 1u);  // the clock's Start; the others come later
    EXPECT_EQ(player.GetPlayer().Schedule().Mode(), UpdateMode::kRealTime);
}

// A fetch's box is open; meanwhile a members read ends and starts another
// list. The new list plays at once, and closing the old box changes nothing
// of it.
TEST(PlayerEvents, AMembersReadEndingWhileABoxIsOpenStartsTheNewList) {
    PlayerFixture player(-1, LiveShow());
    player.Ui().HoldBoxes(true);
    player.StartList("kalvex", "show");
    player.Server().InjectFailure("/1/kalvex/lists/show/statuses.json",
                                  demo::Failure::StatusLine("HTTP/1.1 503 Busy"), 1);
    player.Tick();
    ASSERT_EQ(player.Ui().OpenBoxCount(), 1);
    EXPECT_EQ(player.Ui().Texts(), QStringList{QStringLiteral("HTTP/1.1 503 Busy")});
    ASSERT_EQ(player.GetPlayer().Schedule().State(), FetchState::kBoxOpen);
    for (int i = 0; i < 10; ++i) {  // ticks while the box is open start no fetch
        player.Advance(20);
        player.Tick();
    }
    EXPECT_EQ(player.StatusRequests().size(), 1u);

    player.GetPlayer().ReadMembersAndStart("kalvex", "crew");
    ASSERT_TRUE(player.WaitUntil([&] { return !player.GetPlayer().Busy(); }));
    EXPECT_EQ(player.Frame().windowTitle(), QStringLiteral("@kalvex/crew - Kalvex"));
    EXPECT_EQ(player.GetPlayer().Schedule().State(), FetchState::kIdle);
    const uint32_t due = player.GetPlayer().Schedule().NextFetchTick();

    player.Advance(5000);
    ASSERT_TRUE(player.Ui().CloseOldestBox());
    EXPECT_EQ(player.GetPlayer().Schedule().NextFetchTick(), due);
    EXPECT_EQ(player.GetPlayer().Schedule().State(), FetchState::kIdle);
    EXPECT_EQ(player.GetPlayer().Schedule().Mode(), UpdateMode::kInitialLoad);
    ASSERT_TRUE(player.RunDueFetch());
    EXPECT_NE(player.StatusRequests().back().path.find("/crew/"), std::string::npos);
}

// The same list started again, and the window closed, while a box is open.
TEST(PlayerEvents, ARestartAndACloseWhileABoxIsOpen) {
    PlayerFixture player(-1, LiveShow());
    player.Ui().HoldBoxes(true);
    player.StartList("kalvex", "show");
    player.Server().InjectFailure("/1/kalvex/lists/show/statuses.json",
                                  demo::Failure::Truncated(20), 2);
    player.Tick();
    ASSERT_EQ(player.Ui().OpenBoxCount(), 1);
    EXPECT_EQ(player.Ui().Texts(), QStringList{QStringLiteral("通信エラー")});

    player.StartList("kalvex", "show");  // the restart
    ASSERT_TRUE(player.GetPlayer().Schedule().TimerRunning());
    ASSERT_TRUE(player.Ui().CloseOldestBox());
    EXPECT_EQ(DueIn(player), 0u);  // the new list's first fetch is due at once
    player.Tick();  // it fails as well: a second box
    ASSERT_EQ(player.Ui().OpenBoxCount(), 1);
    EXPECT_EQ(player.GetPlayer().Schedule().State(), FetchState::kBoxOpen);

    player.Frame().close();
    EXPECT_EQ(player.GetPlayer().Schedule().State(), FetchState::kNoList);
    ASSERT_TRUE(player.Ui().CloseOldestBox());
    const size_t requests = player.StatusRequests().size();
    player.Advance(kHour);
    player.Tick();
    EXPECT_EQ(player.GetPlayer().Schedule().State(), FetchState::kNoList);
    EXPECT_EQ(player.StatusRequests().size(), requests);
}

// Two paints with no event between them: the same pixels, and nothing of
// the player or the caches changed; at rest and in the middle of a slide.
TEST(PlayerEvents, APaintOnlyCopies) {
    StageFixture stage(1100, 500);
    stage.AddStatuses(12);
    stage.View().show();
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step == 0 ? "at rest" : "mid-slide");
        if (step == 1) {
            stage.GetPlayer().ScrollTo(StepTowardNewer(stage.GetPlayer().Scroll(), 12));
            stage.GetPlayer().TimerTick();
            stage.GetPlayer().TimerTick();
            stage.GetPlayer().TimerTick();
            ASSERT_NE(stage.GetPlayer().Scroll().scrollOffset, 0);
        }
        QApplication::processEvents();
        const StagePainter& painter = stage.View().Stage();
        const ScrollState scroll = stage.GetPlayer().Scroll();
        const uint64_t rendered = painter.CardsRendered();
        const uint64_t scaled = painter.PreviewsScaled();
        const size_t cached = painter.CachedCards();
        const size_t bytes = painter.CachedBytes();
        std::vector<uint64_t> keys;
        for (const auto& status : stage.GetPlayer().StatusList()) {
            keys.push_back(status->m_cardKey);
        }
        const QImage first = stage.Paint();
        const QImage second = stage.Paint();
        EXPECT_EQ(first, second);
        EXPECT_EQ(painter.CardsRendered(), rendered);
        EXPECT_EQ(painter.PreviewsScaled(), scaled);
        EXPECT_EQ(painter.CachedCards(), cached);
        EXPECT_EQ(painter.CachedBytes(), bytes);
        EXPECT_EQ(stage.GetPlayer().Scroll(), scroll);
        std::vector<uint64_t> keysAfter;
        for (const auto& status : stage.GetPlayer().StatusList()) {
            keysAfter.push_back(status->m_cardKey);
        }
        EXPECT_EQ(keysAfter, keys);
    }
}

}  // namespace
