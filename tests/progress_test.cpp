// Long work tells how far it has come in the status bar's message pane:
// the members read page by page (while the window keeps repainting), and
// the initial load's statuses, until the load ends.
#include "support/player_fixture.h"

#include <QStatusBar>

#include <gtest/gtest.h>

namespace {

TEST(Progress, MembersAreReadOffTheWindowThreadWithTheirCountShown) {
    PlayerFixture player(3600);
    QStringList shown;
    QObject::connect(player.Frame().statusBar(), &QStatusBar::messageChanged,
                     [&](const QString& text) { shown.append(text); });
    player.GetPlayer().ReadMembersAndStart("kalvex", "demo-stage");
    EXPECT_TRUE(player.GetPlayer().Busy());  // returned at once: the window goes on
    ASSERT_TRUE(player.WaitUntil([&] { return !player.GetPlayer().Busy(); }));
    // 45 members, 20 a page: the count, then each page, then the pane clears.
    EXPECT_TRUE(shown.contains(QStringLiteral("メンバーを読み込み中… 0 / 45")));
    EXPECT_TRUE(shown.contains(QStringLiteral("メンバーを読み込み中… 20 / 45")));
    EXPECT_TRUE(shown.contains(QStringLiteral("メンバーを読み込み中… 45 / 45")));
    EXPECT_TRUE(player.Frame().statusBar()->currentMessage().isEmpty());
    EXPECT_EQ(player.GetPlayer().Schedule().MemberCount(), 45u);
    EXPECT_EQ(player.Frame().windowTitle(), QStringLiteral("@kalvex/demo-stage - Kalvex"));
}

TEST(Progress, TheInitialLoadCountsItsStatusesUntilItEnds) {
    PlayerFixture player(3600);
    player.StartList("kalvex", "Backstage Crew");
    Player& view = player.GetPlayer();
    ASSERT_TRUE(player.RunDueFetch());
    player.WaitIdle();
    EXPECT_EQ(player.Frame().statusBar()->currentMessage(),
              QStringLiteral("ステータスを読み込み中… 20 / 555"));
    for (int runs = 0; view.Schedule().Mode() == UpdateMode::kInitialLoad && runs < 40; ++runs) {
        ASSERT_TRUE(player.RunDueFetch());
    }
    player.WaitIdle();
    EXPECT_NE(view.Schedule().Mode(), UpdateMode::kInitialLoad);
    EXPECT_TRUE(player.Frame().statusBar()->currentMessage().isEmpty());
}

}  // namespace
