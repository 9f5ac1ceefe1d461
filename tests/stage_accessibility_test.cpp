// What assistive technology reads of the real stage view on the offscreen
// platform, through Qt's accessibility interfaces: a list of the cards in
// view with the name line as name and the text as description, in reading
// order; the top card is the current item and follows the keys; the status
// bar's panes read as text; new statuses of Real-Time mode are announced
// through the announcer's name, at most once every two seconds.
#include "core/stage/card_layout.h"
#include "player/player.h"
#include "shell/main_frame.h"
#include "stage/card_actions.h"
#include "stage/child_view.h"
#include "stage/stage_announcer.h"
#include "support/player_fixture.h"
#include "support/stage_fixture.h"
#include "support/stage_input.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The offscreen platform has no accessibility bridge, so no event reaches a
// handler here (QAccessible::isActive() stays false); the events themselves
// are checked against a real AT-SPI registry by tests/atspi_stage.py. These
// tests read what the interfaces say.

struct Item {
    QString name;
    QString description;
    bool selected;
};

std::vector<Item> Items(CChildView& view) {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    std::vector<Item> items;
    for (int i = 0; list != nullptr && i < list->childCount(); ++i) {
        QAccessibleInterface* item = list->child(i);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->parent(), list);
        EXPECT_EQ(list->indexOfChild(item), i);
        items.push_back({item->text(QAccessible::Name), item->text(QAccessible::Description),
                         item->state().selected != 0});
    }
    return items;
}

TEST(Accessibility, TheStageIsAListOfTheCardsInViewInReadingOrder) {
    StageFixture fixture(1060, 350);  // three whole cards and half of a fourth
    fixture.AddStatus(u"first words", StageFixture::kRed);
    fixture.AddStatus(u"from outside", std::nullopt, u"Guest");
    fixture.AddStatus(u"third", StageFixture::kGreen);
    fixture.AddStatus(u"fourth, cut by the bottom", StageFixture::kPlain);
    fixture.AddStatus(u"fifth, below the view", StageFixture::kFramed);
    CChildView& view = fixture.View();

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("ステージ"));

    std::vector<Item> items = Items(view);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].name, QStringLiteral("Red"));
    EXPECT_EQ(items[0].description, QStringLiteral("first words"));
    EXPECT_EQ(items[1].name, QStringLiteral("Guest")) << "the name the status gave";
    EXPECT_EQ(items[3].description, QStringLiteral("fourth, cut by the bottom"));
    EXPECT_TRUE(items[0].selected) << "the top card is the current item";
    EXPECT_FALSE(items[1].selected);

    // The item under a point of a card is that card.
    QAccessibleInterface* third = list->child(2);
    const QPoint inThird = view.mapToGlobal(QPoint(50, 250));
    EXPECT_EQ(list->childAt(inThird.x(), inThird.y()), third);

    // A key moves the current item; the old top card leaves the list and
    // its object goes invalid rather than naming another card.
    const QAccessible::Id first = QAccessible::uniqueId(list->child(0));
    SendKey(view, Qt::Key_Down);
    items = Items(view);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].name, QStringLiteral("Guest"));
    EXPECT_TRUE(items[0].selected);
    EXPECT_EQ(items[3].description, QStringLiteral("fifth, below the view"));
    EXPECT_EQ(list->child(1), third) << "a card keeps its object while it stays in view";
    EXPECT_EQ(QAccessible::accessibleInterface(first), nullptr) << "the old top card went";

    SendKey(view, Qt::Key_End);
    items = Items(view);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, QStringLiteral("Framed"));
    SendKey(view, Qt::Key_Home);
    EXPECT_EQ(Items(view)[0].name, QStringLiteral("Red"));
    SendKey(view, Qt::Key_PageDown);  // three whole cards
    EXPECT_EQ(Items(view)[0].name, QStringLiteral("Plain"));
    SendKey(view, Qt::Key_PageUp);
    EXPECT_EQ(Items(view)[0].name, QStringLiteral("Red"));
}

// A card with a content warning reads the warning alone; Space on the
// current card shows the body (and the media descriptions) below it, with
// a new card key so the card is drawn anew, and hides it again; the card's
// menu offers the same. The name line tells a boost, a reply and an edit.
TEST(Accessibility, SpaceShowsAndHidesTheTextBehindAWarning) {
    StageFixture fixture(1060, 350);
    CardContent content;
    content.warning = u"[注意] spoilers";
    content.body = u"the butler did it\n[画像] a knife";
    content.details = u"[画像] a knife on a table";
    content.boostedAuthor = u"Original";
    content.replyTo = u"bob@far.example";
    content.edited = true;
    fixture.AddStatus(u"", StageFixture::kRed, u"", {}, content);
    fixture.AddStatus(u"plain", StageFixture::kGreen);
    CChildView& view = fixture.View();
    const auto cardKey = [&] { return fixture.GetPlayer().StatusList()[0]->m_cardKey; };
    const auto menuLabels = [&] {
        QStringList labels;
        for (const CardAction& action : view.CardActions(0)) {
            labels.push_back(action.label);
        }
        return labels;
    };

    std::vector<Item> items = Items(view);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].description, QStringLiteral("[注意] spoilers"));
    EXPECT_EQ(items[0].name, QString::fromUtf16(u"Original  \U0001F501 Red  \u21A9 @bob@far.example "
                                                u"(編集済み)"));
    EXPECT_TRUE(menuLabels().contains(QStringLiteral("本文を表示")));
    const uint64_t hiddenKey = cardKey();
    view.show();
    const QImage hiddenPixels = fixture.Paint();

    SendKey(view, Qt::Key_Space);
    EXPECT_NE(fixture.Paint(), hiddenPixels) << "the card shows the body";
    items = Items(view);
    EXPECT_EQ(items[0].description,
              QStringLiteral("[注意] spoilers\nthe butler did it\n[画像] a knife\n"
                             "[画像] a knife on a table"));
    EXPECT_NE(cardKey(), hiddenKey) << "the card is drawn anew";
    EXPECT_TRUE(menuLabels().contains(QStringLiteral("本文を隠す")));
    EXPECT_EQ(FindCardAction(view.CardActions(0), CardAction::Kind::kCopyText)->value,
              items[0].description) << "copy text copies what is read";

    SendKey(view, Qt::Key_Space);
    EXPECT_EQ(Items(view)[0].description, QStringLiteral("[注意] spoilers"));

    // A long body behind a warning is read and copied whole, past the
    // lines the card shows.
    std::u16string longBody;
    for (int i = 0; i < 40; ++i) {
        longBody += u"a long sentence that goes on ";
    }
    longBody += u"and ends here.";
    CardContent longContent;
    longContent.warning = u"[注意] long";
    longContent.body = longBody;
    const int longIndex = fixture.AddStatus(u"", StageFixture::kPlain, u"", {}, longContent);
    view.ToggleBody(longIndex);
    EXPECT_EQ(view.CardText(longIndex), QString::fromStdU16String(u"[注意] long\n" + longBody));
    EXPECT_EQ(FindCardAction(view.CardActions(longIndex), CardAction::Kind::kCopyText)->value,
              view.CardText(longIndex));

    // Space on a card without a warning changes nothing.
    SendKey(view, Qt::Key_Down);
    const uint64_t plainKey = fixture.GetPlayer().StatusList()[1]->m_cardKey;
    SendKey(view, Qt::Key_Space);
    EXPECT_EQ(fixture.GetPlayer().StatusList()[1]->m_cardKey, plainKey);
    EXPECT_EQ(Items(view)[0].description, QStringLiteral("plain"));
}

TEST(Accessibility, TheFocusedStageMarksTheCurrentCard) {
    StageFixture fixture(1060, 350);
    fixture.AddStatuses(5);
    CChildView& view = fixture.View();
    view.show();
    view.activateWindow();
    view.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasFocus(); }, 5000));
    const QImage focused = fixture.Paint();
    EXPECT_NE(QAccessible::queryAccessibleInterface(&view)->child(0)->state().focused, 0u);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&view)->focusChild(),
              QAccessible::queryAccessibleInterface(&view)->child(0));
    view.clearFocus();
    const QImage unfocused = fixture.Paint();
    // The mark lies in the gap between the columns beside the top card, and
    // covers no card.
    int differing = 0;
    int elsewhere = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            if (focused.pixel(x, y) != unfocused.pixel(x, y)) {
                ++differing;
                elsewhere += (x < kCardWidth || x >= kPreviewX || y >= kCardHeight) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(differing, 200);
    EXPECT_EQ(elsewhere, 0);
}

TEST(Accessibility, TheStatusBarPanesReadAsText) {
    PlayerFixture fixture(-100);
    CMainFrame& frame = fixture.Frame();
    frame.SetModeText(QStringLiteral("Real-Time mode"));
    QAccessibleInterface* mode = QAccessible::queryAccessibleInterface(frame.ModePane());
    EXPECT_EQ(mode->text(QAccessible::Name), QStringLiteral("Real-Time mode"));
    EXPECT_EQ(mode->text(QAccessible::Description), QStringLiteral("更新モード"));

    frame.SetMessagePaneText(QStringLiteral("Server error"));
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(frame.statusBar());
    EXPECT_EQ(bar->role(), QAccessible::StatusBar);
    EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("Server error"));
    frame.SetMessagePaneText(QString());
    EXPECT_EQ(bar->text(QAccessible::Name), QString());
}

// A show that started 100 s ago with eight statuses, and one more that
// comes 5 s after the clock starts.
demo::Scenario ShowWithANewcomer() {
    std::string text =
        "kalvex-scenario 1\n"
        "member | clock | kalvex_clock | Clock | Clock of the show\n"
        "member | a | ann | Ann | plays\n"
        "member | b | bo | Bo | plays too\n"
        "list | kalvex | show | show | a show | *\n"
        "status | -100 | clock | Start [{start}] soon\n";
    for (int i = 0; i < 8; ++i) {
        text += "status | " + std::to_string(-90 + i) + " | a | line " + std::to_string(i) + "\n";
    }
    text += "status | 105 | b | a newcomer\n";
    return ScenarioOf(text);
}

RunStatus HandMade(const std::u16string& text, const std::u16string& id) {
    RunStatus status;
    status.text = text;
    status.id = id;
    status.authorName = u"Someone";
    status.layout = LayoutCard(text);
    return status;
}

TEST(Accessibility, NewStatusesOfRealTimeModeAreAnnouncedAtMostEveryTwoSeconds) {
    PlayerFixture fixture(-100, ShowWithANewcomer());
    Player& player = fixture.GetPlayer();
    CChildView& view = fixture.View();
    StageAnnouncer& announcer = view.Announcer();
    fixture.StartList("kalvex", "show");
    ASSERT_TRUE(fixture.RunDueFetch());
    ASSERT_EQ(player.Schedule().Mode(), UpdateMode::kRealTime);
    EXPECT_EQ(announcer.Count(), 0) << "the initial load is not announced";
    const size_t loaded = player.StatusList().size();
    ASSERT_LT(view.CardsShown().last + 1, static_cast<int32_t>(loaded))
        << "the newest card lies below the view";

    // At the newest card the fetched newcomer is announced at once.
    SendKey(view, Qt::Key_End);
    for (int i = 0; i < 20 && player.StatusList().size() == loaded; ++i) {
        ASSERT_TRUE(fixture.RunDueFetch());
    }
    ASSERT_EQ(player.StatusList().size(), loaded + 1);
    EXPECT_EQ(player.StatusList().back()->m_text, u"a newcomer");
    ASSERT_EQ(announcer.Count(), 1);
    QAccessibleInterface* voice = QAccessible::queryAccessibleInterface(&announcer);
    EXPECT_EQ(voice->role(), QAccessible::Notification);
    EXPECT_EQ(voice->text(QAccessible::Name), QStringLiteral("新しいステータス 1 件"));

    // Three more within the two seconds: one announcement with their count,
    // once the player's clock has passed the gap.
    for (const char16_t* id :
         {u"9000000000000000001", u"9000000000000000002", u"9000000000000000003"}) {
        std::vector<RunStatus> one;
        one.push_back(HandMade(u"soon after", id));
        player.LinkStatuses(std::move(one), false);
    }
    EXPECT_EQ(announcer.Count(), 1);
    fixture.Advance(kAnnouncementGapMs);
    ASSERT_TRUE(fixture.WaitUntil([&] { return announcer.Count() == 2; }, 10000));
    EXPECT_EQ(voice->text(QAccessible::Name), QStringLiteral("新しいステータス 3 件"));

    // Away from the newest card nothing is announced, then or later.
    SendKey(view, Qt::Key_Home);
    fixture.Advance(kAnnouncementGapMs);
    std::vector<RunStatus> away;
    away.push_back(HandMade(u"while away", u"9000000000000000004"));
    player.LinkStatuses(std::move(away), false);
    fixture.Advance(kAnnouncementGapMs);
    QApplication::processEvents();
    EXPECT_EQ(announcer.Count(), 2);

    // In Stored mode nothing is announced.
    player.StopUpdates();
    SendKey(view, Qt::Key_End);
    std::vector<RunStatus> stored;
    stored.push_back(HandMade(u"stored", u"9000000000000000005"));
    player.LinkStatuses(std::move(stored), false);
    EXPECT_EQ(announcer.Count(), 2);
}

// A show that starts 10 s from now, and its first status 1 s after the start.
demo::Scenario ShowAboutToStart() {
    std::string text =
        "kalvex-scenario 1\n"
        "member | clock | kalvex_clock | Clock | Clock of the show\n"
        "member | a | ann | Ann | plays\n"
        "list | kalvex | show | show | a show | *\n"
        "status | -100 | clock | Start [{start}] soon\n"
        "status | -90 | a | before the show\n"
        "status | 1 | a | the first line of the show\n";
    return ScenarioOf(text);
}

// The run that ends the wait brings the show's first status; it is the
// first Real-Time arrival and is announced with that run, not with the next.
TEST(Accessibility, TheFirstStatusAfterTheStartIsAnnouncedAtOnce) {
    PlayerFixture fixture(10, ShowAboutToStart());
    Player& player = fixture.GetPlayer();
    StageAnnouncer& announcer = fixture.View().Announcer();
    fixture.StartList("kalvex", "show");
    ASSERT_TRUE(fixture.RunDueFetch());
    ASSERT_EQ(player.Schedule().Mode(), UpdateMode::kWaiting);
    const size_t loaded = player.StatusList().size();
    SendKey(fixture.View(), Qt::Key_End);
    ASSERT_TRUE(fixture.RunDueFetch());  // due 3 s after the start
    ASSERT_EQ(player.StatusList().size(), loaded + 1);
    EXPECT_EQ(player.StatusList().back()->m_text, u"the first line of the show");
    EXPECT_EQ(player.Schedule().Mode(), UpdateMode::kRealTime);
    ASSERT_EQ(announcer.Count(), 1);
    EXPECT_EQ(announcer.Text(), QStringLiteral("新しいステータス 1 件"));
}

}  // namespace
