// The main frame on the offscreen platform: menu, prompts, mnemonics,
// accelerator, enable states, mode pane, title and the About box.
#include "player/commands.h"
#include "player/player.h"
#include "shell/about_box.h"
#include "shell/kalvex_app.h"
#include "shell/main_frame.h"
#include "stage/child_view.h"
#include "support/recording_ui_services.h"
#include "support/test_environment.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One row per menu command, checked by two tests: one walks the rows against the fixture's window,
// the other builds a fresh window per service and compares the tips. The strings are UTF-8
// literals, so every comparison goes through QString::fromUtf8.
struct MenuItem {
    int commandId;
    const char* menuPath;  // menu titles from the bar down, joined by " / "
    const char* text;
    const char* prompt;          // on the version-1 service
    const char* mastodonPrompt;  // on Mastodon, in its own words
};

// Rows are looked up by command id, so their order here carries no meaning; menu order is checked
// separately. The loops walk this table and not the menus, so a new command is covered by them
// only once it has a row.
const MenuItem kMenuItems[] = {
    {command::kOAuth, "ファイル (&F)", "OAuth 認証 (&A)", "OAuth 認証のトークンを取得または読み込みます",
     "OAuth 認証のトークンを取得または読み込みます"},
    {command::kSelectList, "ファイル (&F)", "リストを選択 (&L)", "Twitter リストを選択します",
     "リストを選択します"},
    {command::kExit, "ファイル (&F)", "終了 (&X)", "Exit", "Exit"},
    {command::kUpdateNow, "読み込み (&L)", "今すぐ更新 (&N)", "最新の Tweet を取得します",
     "最新の投稿を取得します"},
    {command::kStop, "読み込み (&L) / 自動更新 (&A)", "停止 (&S)", "自動更新を停止します",
     "自動更新を停止します"},
    {command::kResume, "読み込み (&L) / 自動更新 (&A)", "再開 (&R)", "自動更新を再開します",
     "自動更新を再開します"},
    {command::kReload, "読み込み (&L)", "読み直し (&R)", "表示されている Tweet 以降を再ロードします",
     "表示されている投稿以降を再ロードします"},
    {command::kFollow, "読み込み (&L)", "自動送り (&F)", "新しいカードを読む速さで自動的に送ります",
     "新しいカードを読む速さで自動的に送ります"},
    {command::kKeys, "ヘルプ (&H)", "キーボード ショートカット (&K)",
     "キーボード ショートカットの一覧を表示します", "キーボード ショートカットの一覧を表示します"},
    {command::kAbout, "ヘルプ (&H)", "About Kalvex (&A)", "About", "About"},
};

// The menu path of `action`, walking up through the menus that hold it.
QString MenuPathOf(const QAction* action, const QMenuBar* bar) {
    // A std::function because the lambda calls itself by name. `path` holds the titles from the
    // bar down to the menu being searched.
    std::function<bool(const QMenu*, QStringList&)> search = [&](const QMenu* menu,
                                                                 QStringList& path) {
        path.append(menu->title());
        for (QAction* item : menu->actions()) {
            if (item == action) {
                return true;
            }
            // A hit returns at once and leaves the titles in place: for kStop the path gains "読み込み
            // (&L)", then "自動更新 (&A)", and is joined in that order.
            if (item->menu() != nullptr && search(item->menu(), path)) {
                return true;
            }
        }
        // A menu without the action takes its own title back, or it would stay in the path of a
        // sibling searched next.
        path.removeLast();
        return false;
    };
    for (QAction* top : bar->actions()) {
        QStringList path;
        if (top->menu() != nullptr && search(top->menu(), path)) {
            return path.join(QStringLiteral(" / "));
        }
    }
    // An action that no menu holds gives a null string, which matches no row's menuPath.
    return {};
}

class FrameTest : public testing::Test {
protected:
    // The player comes first because the frame is built on a reference to it. Showing the frame
    // and running the event loop once lets pending layout and show events finish before a test
    // reads widths or sends keys.
    void SetUp() override {
        m_player = std::make_unique<Player>(TestSettings());
        m_frame = std::make_unique<CMainFrame>(*m_player, m_ui);
        m_frame->show();
        QApplication::processEvents();
    }
    // Declaration order matters: members are destroyed in reverse, so the frame goes before the
    // player and the services it was given.
    RecordingUiServices m_ui;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(FrameTest, StartsWithModePaneStartingAndEmptyTitle) {
    EXPECT_EQ(m_frame->m_statusText, QStringLiteral("Starting"));
    EXPECT_EQ(m_frame->ModePane()->text(), QStringLiteral("Starting"));
    EXPECT_TRUE(m_frame->windowTitle().isEmpty());
    // The mode pane is wide enough for the longest mode text.
    const QFontMetrics metrics(m_frame->ModePane()->font());
    // Measured in the pane's own font while it still reads "Starting", so the room has to be there
    // before the longer text arrives.
    EXPECT_GE(m_frame->ModePane()->width(),
              metrics.horizontalAdvance(QStringLiteral("Real-Time mode")));
}

TEST_F(FrameTest, MenuHoldsEveryCommandWithTextPromptAndPlace) {
    for (const MenuItem& item : kMenuItems) {
        SCOPED_TRACE(item.commandId);
        QAction* action = m_frame->Action(item.commandId);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(item.text));
        EXPECT_EQ(action->statusTip(), QString::fromUtf8(item.prompt));
        EXPECT_EQ(MenuPathOf(action, m_frame->menuBar()), QString::fromUtf8(item.menuPath));
    }
    QStringList tops;
    for (QAction* top : m_frame->menuBar()->actions()) {
        tops.append(top->text());
    }
    // Comparing whole lists pins the order and the number of menus; an extra or moved one fails.
    EXPECT_EQ(tops, (QStringList{"ファイル (&F)", "読み込み (&L)", "ヘルプ (&H)"}));
    // "自動更新 (&A)" stands between "今すぐ更新 (&N)" and "読み直し (&R)"; no separators.
    const QMenu* load = m_frame->menuBar()->actions()[1]->menu();
    QStringList loadItems;
    for (QAction* entry : load->actions()) {
        EXPECT_FALSE(entry->isSeparator());
        loadItems.append(entry->text());
    }
    EXPECT_EQ(loadItems,
              (QStringList{"今すぐ更新 (&N)", "自動更新 (&A)", "読み直し (&R)", "自動送り (&F)"}));
}

// Each command's prompt, as status tip and tool tip, per service: the
// version-1 service's as the menu gives them, Mastodon's in its own words.
TEST(FramePrompts, EveryCommandsTipsReadInTheServicesOwnWords) {
    for (const service::ServiceKind kind :
         {service::ServiceKind::kVersion1, service::ServiceKind::kMastodon}) {
        SCOPED_TRACE(kind == service::ServiceKind::kMastodon ? "mastodon" : "v1");
        platform::Settings settings = TestSettings();
        // The service has to be set before the player is constructed from these settings, hence a
        // new player and frame for each kind.
        settings.service = kind;
        if (kind == service::ServiceKind::kMastodon) {
            // A loopback address keeps the Mastodon player from being pointed at a remote host.
            settings.apiHost = "http://127.0.0.1:1";
        }
        RecordingUiServices ui;
        Player player(settings);
        CMainFrame frame(player, ui);
        for (const MenuItem& item : kMenuItems) {
            SCOPED_TRACE(item.text);
            const QAction* action = frame.Action(item.commandId);
            ASSERT_NE(action, nullptr);
            const QString expected = QString::fromUtf8(
                kind == service::ServiceKind::kMastodon ? item.mastodonPrompt : item.prompt);
            EXPECT_EQ(action->statusTip(), expected);
            // Qt derives a tool tip from the action's text when none is set, so this holds only if
            // the prompt was set as tool tip too.
            EXPECT_EQ(action->toolTip(), expected);
        }
    }
}

TEST_F(FrameTest, HighlightingAnItemShowsItsPromptInTheMessagePane) {
    QAction* action = m_frame->Action(command::kSelectList);
    // Relies on the action being a child of the menu that shows it; with another parent the cast
    // gives null and the test stops here.
    auto* menu = qobject_cast<QMenu*>(action->parent());
    ASSERT_NE(menu, nullptr);
    m_frame->menuBar()->setActiveAction(menu->menuAction());  // opens it as the user does
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The item's geometry is dependable only once the popup is laid out, hence the wait above.
    // Hovering makes Qt send the status tip to the main window.
    QTest::mouseMove(menu, menu->actionGeometry(action).center());
    QApplication::processEvents();
    EXPECT_EQ(m_frame->statusBar()->currentMessage(), QStringLiteral("Twitter リストを選択します"));
    menu->hide();
}

TEST_F(FrameTest, WithoutAListUpdateNowAndStopAreDisabledAndResumeEnabled) {
    QAction* updateNow = m_frame->Action(command::kUpdateNow);
    EXPECT_FALSE(updateNow->isEnabled());
    EXPECT_EQ(updateNow->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_FALSE(m_frame->Action(command::kStop)->isEnabled());
    EXPECT_TRUE(m_frame->Action(command::kResume)->isEnabled());

    // F5 reaches the command only through the action, so a disabled action
    // swallows the key as well.
    int triggered = 0;
    // Counts the action's signal itself, so the result doesn't depend on what the command does.
    QObject::connect(updateNow, &QAction::triggered, [&] { ++triggered; });
    QTest::keyClick(m_frame.get(), Qt::Key_F5);
    EXPECT_EQ(triggered, 0);
    // Enabled by hand, still without a list, so that the enable state is the only difference
    // between the two key presses: the count stays 0, then becomes 1.
    updateNow->setEnabled(true);
    QTest::keyClick(m_frame.get(), Qt::Key_F5);
    EXPECT_EQ(triggered, 1);
}

TEST_F(FrameTest, EnableStatesFollowOwnerNameAndMode) {
    m_player->StartList("alice", "list", 0, {});
    m_player->StopWorkers();  // no fetch: the list's names are what counts here
    m_player->ResumeUpdates();
    // No events are processed after the calls above, so the states must already be current when
    // they return. Stop and Resume are the reverse of the state without a list.
    EXPECT_TRUE(m_frame->Action(command::kUpdateNow)->isEnabled());
    EXPECT_TRUE(m_frame->Action(command::kStop)->isEnabled());
    EXPECT_FALSE(m_frame->Action(command::kResume)->isEnabled());
}

TEST_F(FrameTest, ModeTextOfThePlayerReachesThePane) {
    m_player->StopUpdates();
    EXPECT_EQ(m_frame->ModePane()->text(), QStringLiteral("Stored mode"));
    EXPECT_EQ(m_frame->m_statusText, QStringLiteral("Stored mode"));
}

TEST(AboutBox, OpensWithNameAndClosesWithOk) {
    CAboutDlg about;
    bool sawName = false;
    // Queued before exec(), which blocks in its own event loop; the lambda runs inside that loop,
    // while the dialog is open.
    QTimer::singleShot(0, [&] {
        for (QLabel* label : about.findChildren<QLabel*>()) {
            sawName = sawName || label->text() == QStringLiteral("Kalvex");
        }
        auto* ok = about.findChild<QPushButton*>();
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QStringLiteral("OK"));
        // The click ends exec() with Accepted, so the checks on its result and on sawName run
        // after the lambda has finished.
        ok->click();
    });
    EXPECT_EQ(about.exec(), QDialog::Accepted);
    EXPECT_TRUE(sawName);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("アプリケーションの情報 Kalvex"));
    auto* line = about.findChild<QLabel*>(QStringLiteral("aboutLine"));
    ASSERT_NE(line, nullptr);
    // Only the prefix is compared, so the test survives a change of version number.
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("バージョン "))) << line->text().toStdString();
}

}  // namespace
