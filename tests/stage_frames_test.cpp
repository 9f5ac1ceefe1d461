// What the timer does at rest and what it paints: a stage at rest is not
// painted again, whatever the ticks decide about fetches and icons, and the
// timer sleeps until the next fetch is due; a slide is painted once per
// frame; and on a scripted run through everything that changes the stage,
// the window shows after every frame exactly what a full repaint would show.
#include "core/stage/card_layout.h"
#include "core/stage/scroll.h"
#include "support/player_fixture.h"
#include "support/stage_fixture.h"
#include "support/stage_input.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScreen>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// A show that started 100 s ago, with eight statuses from before now: the
// first fetch goes to Real-Time mode, and every poll after it finds
// nothing new.
demo::Scenario RestingShow() {
    std::string text =
        "kalvex-scenario 1\n"
        "member | clock | kalvex_clock | Clock | Clock of the show\n"
        "member | a | ann | Ann | plays\n"
        "list | kalvex | show | show | a show | *\n"
        "status | -100 | clock | Start [{start}] soon\n";
    for (int i = 0; i < 8; ++i) {
        text += "status | " + std::to_string(-90 + i) + " | a | line " + std::to_string(i) + "\n";
    }
    return ScenarioOf(text);
}

// The frames a slide from `offset` takes to come to rest.
int FramesOfSlide(int32_t offset) {
    int frames = 0;
    while (offset != 0) {
        offset = NextScrollOffset(offset);
        ++frames;
    }
    return frames;
}

TEST(StageFrames, ARestingStageIsNotPaintedAndASlidePaintsEachFrameOnce) {
    PlayerFixture fixture(-100, RestingShow());
    Player& player = fixture.GetPlayer();
    CChildView& view = fixture.View();
    fixture.StartList("kalvex", "show");
    ASSERT_TRUE(fixture.RunDueFetch());
    ASSERT_EQ(player.Schedule().Mode(), UpdateMode::kRealTime);
    fixture.RunIconsUntilDone();
    ASSERT_GE(player.StatusList().size(), 8u);
    // Two frames, so that whatever the start asked for has been painted.
    fixture.Tick();
    fixture.Tick();

    const auto ticks = [&](int count) {
        const uint64_t paintsBefore = view.PaintCount();
        for (int i = 0; i < count; ++i) {
            fixture.Advance(20);
            fixture.Tick();
        }
        return view.PaintCount() - paintsBefore;
    };
    const uint64_t cardsBefore = view.Stage().CardsRendered();
    const size_t pollsBefore = fixture.StatusRequests().size();
    EXPECT_EQ(ticks(3000), 0u) << "a minute of Real-Time mode at rest";
    EXPECT_GT(fixture.StatusRequests().size(), pollsBefore) << "the ticks still poll";
    EXPECT_EQ(player.Schedule().Mode(), UpdateMode::kRealTime);

    player.StopUpdates();
    EXPECT_EQ(ticks(500), 0u) << "Stored mode at rest";
    EXPECT_EQ(view.Stage().CardsRendered(), cardsBefore);

    // Slides of one card and of three, each way, from a stage at rest.
    for (const ScrollState slide :
         {ScrollState{1, -100}, ScrollState{4, 300}, ScrollState{1, -300}, ScrollState{2, 100}}) {
        player.ScrollTo(slide);
        EXPECT_EQ(ticks(400), static_cast<uint64_t>(FramesOfSlide(slide.scrollOffset)))
            << "slide to " << slide.topIndex << " by " << slide.scrollOffset;
        EXPECT_EQ(player.Scroll().scrollOffset, 0);
    }

    // A jump that lands at rest at once is still one frame.
    player.ScrollTo({3, 0});
    EXPECT_EQ(ticks(10), 1u);
}

// The ticks (clock values) at which the fixture's player asked the server
// for statuses during `minutes` of a resting show, its timer woken either
// every 20 ms or only when it asks to be (NextTickDelayMs).
struct FetchTicks {
    std::vector<uint32_t> ticks;
    int wakeups = 0;
    uint64_t paints = 0;
};

FetchTicks RestingFetches(bool sleeping, int minutes) {
    PlayerFixture fixture(-100, RestingShow());
    Player& player = fixture.GetPlayer();
    fixture.StartList("kalvex", "show");
    EXPECT_TRUE(fixture.RunDueFetch());
    fixture.RunIconsUntilDone();
    FetchTicks result;
    const uint32_t end = fixture.Clock().Tick() + static_cast<uint32_t>(minutes) * 60000;
    const uint64_t paints = fixture.View().PaintCount();
    size_t requests = fixture.StatusRequests().size();
    while (static_cast<int32_t>(end - fixture.Clock().Tick()) > 0) {
        fixture.Advance(sleeping ? player.NextTickDelayMs() : 20);
        fixture.Tick();
        ++result.wakeups;
        if (fixture.StatusRequests().size() != requests) {
            requests = fixture.StatusRequests().size();
            result.ticks.push_back(fixture.Clock().Tick());
        }
    }
    result.paints = fixture.View().PaintCount() - paints;
    return result;
}

// At rest the timer sleeps until the next fetch is due: the same fetches
// happen at the same ticks as with a tick every 20 ms.
TEST(StageFrames, ASleepingTimerFetchesAtTheSameTicksAsATwentyMillisecondOne) {
    const FetchTicks everyPeriod = RestingFetches(false, 5);
    const FetchTicks sleeping = RestingFetches(true, 5);
    ASSERT_GE(everyPeriod.ticks.size(), 2u);
    EXPECT_EQ(sleeping.ticks, everyPeriod.ticks);
    EXPECT_EQ(everyPeriod.wakeups, 5 * 60 * 50);
    EXPECT_LT(sleeping.wakeups, everyPeriod.wakeups / 20) << "polls " << sleeping.ticks.size();
    EXPECT_EQ(sleeping.paints, 0u);
}

// Whatever can matter before the next fetch wakes a sleeping timer.
TEST(StageFrames, AScrollAFetchRequestAndFollowModeWakeTheTimer) {
    PlayerFixture fixture(-100, RestingShow());
    Player& player = fixture.GetPlayer();
    fixture.StartList("kalvex", "show");
    ASSERT_TRUE(fixture.RunDueFetch());
    fixture.RunIconsUntilDone();
    const auto asleep = [&] {
        fixture.Advance(20);
        fixture.Tick();
        fixture.Tick();
        return player.NextTickDelayMs() > 20;
    };
    ASSERT_TRUE(asleep());
    player.ScrollTo({1, -100});
    EXPECT_EQ(player.NextTickDelayMs(), 20u) << "a scroll";
    for (int i = 0; i < 20; ++i) {
        fixture.Advance(20);
        fixture.Tick();
    }
    ASSERT_TRUE(asleep()) << "the slide has ended";
    player.SetFollowMode(true);
    EXPECT_EQ(player.NextTickDelayMs(), 20u) << "follow mode";
    EXPECT_FALSE(asleep()) << "follow mode looks at the stage every tick";
    player.SetFollowMode(false);
    ASSERT_TRUE(asleep());
    player.UpdateNow();
    EXPECT_EQ(player.NextTickDelayMs(), 20u) << "update now";
}

// The window's own pixels, as last painted: the offscreen platform's
// backing store, read without painting again.
QImage Shown(QWidget& view) {
    return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// A run through everything that changes the stage, two ticks (one frame) at
// a time: after every frame the window shows what a full repaint of the
// stage shows.
TEST(StageFrames, EveryFrameShowsWhatAFullRepaintShows) {
    StageFixture stage(1100, 520);
    CChildView& view = stage.View();
    Player& player = stage.GetPlayer();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    int frame = 0;
    std::string step;
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            player.TimerTick();
            player.TimerTick();
            QApplication::processEvents();
            ++frame;
            const QImage shown = Shown(view);
            const QImage full = stage.Paint();
            ASSERT_EQ(shown.size(), full.size());
            ASSERT_TRUE(shown == full) << step << ", frame " << frame << ", top "
                                       << player.Scroll().topIndex << " offset "
                                       << player.Scroll().scrollOffset;
        }
    };

    std::vector<std::u16string> names;
    MemberTable members;
    for (const ExListMember& member : player.Members()) {
        names.push_back(member.m_name);
        ExListMember copy;
        copy.m_name = member.m_name;
        copy.m_profileImageUrl = member.m_profileImageUrl;
        members.push_back(std::move(copy));
    }
    step = "list start";
    player.StartList("stage", "fixture", static_cast<uint32_t>(members.size()), std::move(members));
    frames(3);
    step = "pages arriving";
    stage.AddStatuses(12);
    frames(2);
    stage.AddStatuses(3);
    frames(2);
    step = "older records at the head";
    {
        std::vector<RunStatus> older;
        for (int i = 0; i < 4; ++i) {
            RunStatus status;
            status.text = u"古いカード " + QString::number(i).toStdU16String();
            status.id = u"5" + QString::number(i).toStdU16String();
            status.memberIndex = i % 4;
            status.authorName = names[static_cast<size_t>(i % 4)];
            status.layout = LayoutCard(status.text);
            older.push_back(std::move(status));
        }
        player.LinkStatuses(std::move(older), true);
    }
    frames(2);
    step = "slide toward older cards";
    player.ScrollTo({8, 0});
    frames(2);
    for (int i = 0; i < 3; ++i) {
        SendKey(view, Qt::Key_Up);
    }
    frames(3);
    step = "reversed mid-slide toward newer cards";
    for (int i = 0; i < 5; ++i) {
        SendKey(view, Qt::Key_Down);
    }
    frames(12);
    step = "wheel";
    SendWheel(view, 120);
    SendWheel(view, -120);
    SendWheel(view, -120);
    frames(10);
    step = "icon change";
    QImage blue(73, 73, QImage::Format_RGB32);
    blue.fill(QColor(0x1E3CC8));
    player.SetMemberIcon(StageFixture::kRed, blue);
    frames(2);
    step = "font change";
    player.SetCardFont(QFont(QStringLiteral("IPAPGothic"), 14));
    stage.AddStatuses(6);
    SendKey(view, Qt::Key_Down);
    SendKey(view, Qt::Key_Down);
    frames(12);
    step = "reload";
    player.Reload();
    frames(3);
    step = "resize";
    view.resize(1000, 430);
    QApplication::processEvents();
    frames(2);
}

}  // namespace
