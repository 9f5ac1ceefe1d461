// What the real stage view says besides its cards, on the offscreen
// platform against the bundled server (Mastodon API): the band of new
// statuses below the view, drawn at the bottom edge and read as the stage's
// accessible description, cleared by End and by a click on it (a slide to
// the newest); the notice card of an empty stage while the first page is
// held, for a list without statuses, and for a 503 at the first load with
// the message pane's words counting down to the retry, after which the
// stage fills (version 1: paused until F5); and the band when the server
// goes away in Real-Time mode.
#include "core/text/utf8.h"
#include "platform/ui_text.h"
#include "stage/stage_notice_painter.h"
#include "support/player_fixture.h"
#include "support/stage_input.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <string>

namespace {

using service::ServiceKind;

constexpr QRgb kBandBlue = 0x1F4E79;

QRgb Pixel(CChildView& view, QPoint at) {
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(at) & 0xFFFFFF;
}

QString Description(CChildView& view) {
    return QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Description);
}

QString BandText(size_t count) {
    return UiText::tr("↓ %n 件の新しいステータス", nullptr, static_cast<int>(count));
}

std::vector<std::string> Post(PlayerFixture& player, int count) {
    demo::MastodonPostSpec spec;
    spec.memberId = "m09";  // in "Strings"
    spec.text = "new {n}";
    return player.Server().PostMastodonStatuses(spec, count);
}

// The list "Strings" after its show: the initial load, then Real-Time mode
// with the list stream live.
class StageNoticeView : public ::testing::Test {
  protected:
    StageNoticeView() : m_player(-120, demo::DefaultScenario(), {}, ServiceKind::kMastodon) {}

    void ReachRealTime() {
        const std::string listId = m_player.Server().MastodonListId("Strings");
        ASSERT_TRUE(m_player.StartMastodonList(listId));
        for (int runs = 0; runs < 40 && P().Schedule().Mode() == UpdateMode::kInitialLoad;
             ++runs) {
            ASSERT_TRUE(m_player.RunDueFetch());
        }
        P().ResumeUpdates();
        m_player.WaitIdle();
        ASSERT_EQ(P().Schedule().Mode(), UpdateMode::kRealTime);
        ASSERT_TRUE(m_player.WaitUntil([&] {
            m_player.Tick();
            return P().Stream().State() == StreamState::kLive;
        }));
        ASSERT_FALSE(P().FollowMode());
    }

    // `count` statuses posted and streamed onto the stage.
    void PostAndWait(int count) {
        const size_t before = P().StatusList().size();
        ASSERT_EQ(Post(m_player, count).size(), static_cast<size_t>(count));
        ASSERT_TRUE(m_player.WaitUntil(
            [&] { return P().StatusList().size() == before + static_cast<size_t>(count); }));
    }

    // Right of the band's words.
    QPoint InBand() { return QPoint(kCardWidth - 5, View().height() - kBandLineHeight / 2); }
    size_t BelowView() {
        return RecordsBelowView({P().StatusList().size(), P().Scroll().topIndex,
                                 WholeCardsInView(View().height())});
    }

    Player& P() { return m_player.GetPlayer(); }
    CChildView& View() { return m_player.View(); }

    PlayerFixture m_player;
};

TEST_F(StageNoticeView, TheBandCountsTheNewStatusesBelowTheViewUntilEndOrAClick) {
    ReachRealTime();
    SendKey(View(), Qt::Key_Home);
    ASSERT_GT(BelowView(), 0u) << "the stage holds more cards than it shows";
    EXPECT_NE(Pixel(View(), InBand()), kBandBlue) << "no band before anything new";
    EXPECT_TRUE(View().NoticeShown().isEmpty());

    PostAndWait(3);
    EXPECT_EQ(P().StageNotice().newStatuses, BandText(3));
    EXPECT_EQ(View().NoticeShown(), BandText(3));
    EXPECT_EQ(Description(View()), BandText(3));
    EXPECT_EQ(Pixel(View(), InBand()), kBandBlue);
    EXPECT_EQ(View().Stage().Band(), BandRect(1, View().height()));

    // A step down does not show them yet; End does, and the band goes.
    SendKey(View(), Qt::Key_Down);
    EXPECT_EQ(P().StageNotice().newStatuses, BandText(3));
    SendKey(View(), Qt::Key_End);
    EXPECT_TRUE(P().StageNotice().newStatuses.isEmpty());
    EXPECT_TRUE(View().NoticeShown().isEmpty());
    EXPECT_NE(Pixel(View(), InBand()), kBandBlue);

    // One more below the view: the singular; a click on the band slides
    // the stage until the newest is the last whole card.
    SendKey(View(), Qt::Key_Home);
    PostAndWait(1);
    EXPECT_EQ(View().NoticeShown(), BandText(1));
    EXPECT_EQ(Pixel(View(), InBand()), kBandBlue);
    const QPoint at = InBand();
    QMouseEvent press(QEvent::MouseButtonPress, at, View().mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, View().mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&View(), &press);
    QApplication::sendEvent(&View(), &release);
    EXPECT_EQ(BelowView(), 0u);
    EXPECT_GT(P().Scroll().scrollOffset, 0) << "an eased slide";
    EXPECT_EQ(static_cast<size_t>(P().Scroll().topIndex) + WholeCardsInView(View().height()),
              P().StatusList().size());
    EXPECT_TRUE(View().NoticeShown().isEmpty());
}

TEST_F(StageNoticeView, TheServerGoneInRealTimeModeIsSaidInTheBand) {
    ReachRealTime();
    m_player.Server().Stop();
    // The stream drops; its reconnect (or the poll that the stream's fall
    // leaves due) cannot connect.
    ASSERT_TRUE(m_player.WaitUntil([&] {
        m_player.Advance(1000);
        m_player.Tick();
        return P().StageNotice().state != playback::StageState::kNone;
    }, 60000));
    const QString words = P().StageNotice().words;
    EXPECT_TRUE(P().StageNotice().state == playback::StageState::kServerGone ||
                P().StageNotice().state == playback::StageState::kFailing);
    EXPECT_TRUE(words.contains(UiText::tr("サーバーとの接続が切れました。再接続しています…")) ||
                words.startsWith(UiText::tr("接続できません").left(4)))
        << words.toStdString();
    EXPECT_EQ(View().NoticeShown(), words);
    EXPECT_EQ(Description(View()), words);
    EXPECT_EQ(Pixel(View(), InBand()), kBandBlue);
}

TEST(StageNoticeStates, LoadingWhileTheFirstPageIsHeld) {
    PlayerFixture player(-120, demo::DefaultScenario(), {}, ServiceKind::kMastodon);
    player.Server().InjectFailure("/api/v1/timelines/", demo::Failure::NeverAnswer(), 1);
    ASSERT_TRUE(player.StartMastodonList(player.Server().MastodonListId("Strings")));
    player.GetPlayer().TimerTick();  // the first page is asked for, and held
    ASSERT_TRUE(player.WaitUntil([&] { return player.StatusRequests().size() == 1; }, 5000) ||
                player.GetPlayer().Busy());
    CChildView& view = player.View();
    EXPECT_EQ(view.NoticeShown(), UiText::tr("読み込み中…"));
    EXPECT_EQ(Description(view), UiText::tr("読み込み中…"));
    EXPECT_NE(Pixel(view, QPoint(300, 50)), 0u) << "the notice card in the first card's place";
    EXPECT_EQ(Pixel(view, QPoint(300, 250)), 0u) << "black below it";
    EXPECT_EQ(Pixel(view, QPoint(700, 50)), 0u) << "nothing in the preview column";
}

TEST(StageNoticeStates, AListWithoutStatusesSaysSo) {
    PlayerFixture player(-120, demo::DefaultScenario(), {}, ServiceKind::kMastodon);
    const std::string listId = player.Server().AddMastodonList("quiet", {});
    ASSERT_TRUE(player.StartMastodonList(listId));
    ASSERT_TRUE(player.RunDueFetch());
    EXPECT_TRUE(player.GetPlayer().StatusList().empty());
    EXPECT_EQ(player.View().NoticeShown(), UiText::tr("このリストにはまだステータスがありません"));
    EXPECT_NE(Pixel(player.View(), QPoint(300, 50)), 0u);
}

// A 503 at the first load: the card says what the message pane says, its
// seconds count down on the ticks, the retry comes at 30 s, and the stage
// fills; the card goes.
TEST(StageNoticeStates, AFailedFirstLoadCountsDownToTheRetryAndThenTheStageFills) {
    PlayerFixture player(-120, demo::DefaultScenario(), {}, ServiceKind::kMastodon);
    ASSERT_TRUE(player.StartMastodonList(player.Server().MastodonListId("Strings"),
                                         [](PlayerRuns& runs) { runs.stream = nullptr; }));
    Player& p = player.GetPlayer();
    QStringList panes;
    QObject::connect(&p, &Player::MessagePaneChanged,
                     [&panes](const QString& text) { panes.append(text); });
    player.Server().InjectFailure("/api/v1/timelines/", demo::Failure::MastodonError(503), 1);
    ASSERT_TRUE(player.RunDueFetch());
    ASSERT_FALSE(panes.isEmpty());
    const QString words = UiText::tr("サーバーエラー。%1 秒後に再試行します");
    EXPECT_EQ(panes.last(), words.arg(30));
    EXPECT_EQ(player.View().NoticeShown(), words.arg(30)) << "the pane's words";
    EXPECT_EQ(Description(player.View()), words.arg(30));
    const QImage at30 = player.View().grab().toImage();

    player.Advance(10000);
    player.Tick();
    EXPECT_EQ(player.View().NoticeShown(), words.arg(20));
    EXPECT_NE(player.View().grab().toImage(), at30) << "the card is drawn anew";
    EXPECT_TRUE(p.StatusList().empty());

    EXPECT_EQ(p.Schedule().NextFetchTick() - player.Clock().Tick(), 20000u);
    ASSERT_TRUE(player.RunDueFetch()) << "the retry at 30 s";
    EXPECT_FALSE(p.StatusList().empty());
    EXPECT_TRUE(player.View().NoticeShown().isEmpty());
    EXPECT_EQ(p.StageNotice().state, playback::StageState::kNone);
    EXPECT_TRUE(player.Ui().Texts().isEmpty()) << "no box";
}

// Version 1 pauses until the user acts: the card says how to go on, in the
// pane's words, and stays however long the time runs; F5 fills the stage.
TEST(StageNoticeStates, AFailedFirstLoadOnVersion1WaitsForTheUser) {
    PlayerFixture player(-120);
    player.StartList("kalvex", "Backstage Crew");
    player.Server().InjectFailure("/1/kalvex/lists/",
                                  demo::Failure::StatusLine("HTTP/1.1 503 Service Unavailable"), 1);
    ASSERT_TRUE(player.RunDueFetch());
    const QString paused = UiText::tr("更新を止めました。F5 キーか「再開」で続けます");
    EXPECT_EQ(player.View().NoticeShown(), paused);
    EXPECT_EQ(player.Ui().Texts().size(), 1) << "the server's words in a box";
    player.Advance(600000);
    player.Tick();
    EXPECT_EQ(player.View().NoticeShown(), paused);
    EXPECT_TRUE(player.GetPlayer().StatusList().empty());

    player.GetPlayer().UpdateNow();
    player.WaitIdle();
    EXPECT_FALSE(player.GetPlayer().StatusList().empty());
    EXPECT_TRUE(player.View().NoticeShown().isEmpty());
}

}  // namespace
