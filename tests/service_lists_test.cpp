// Choosing a Mastodon list: the list dialog with the account's lists by
// title and the instance's last choice, and a list named on the command line
// by its id or title; against the bundled server's Mastodon API on loopback,
// with the real frame and player on the offscreen platform.
#include "lists/dlg_select_service_list.h"
#include "lists/last_list_store.h"
#include "support/modal_driver.h"
#include "support/player_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using service::ServiceKind;

QStringList Titles(const QComboBox* combo) {
    QStringList titles;
    for (int i = 0; i < combo->count(); ++i) {
        titles << combo->itemText(i);
    }
    return titles;
}

// What the combo box shows: QComboBox draws its placeholder while nothing
// is selected.
QString ShownText(const QComboBox* combo) {
    return combo->currentIndex() < 0 ? combo->placeholderText() : combo->currentText();
}

QPushButton* OkButton(const QDialog* dialog) {
    return dialog->findChild<QPushButton*>(QStringLiteral("okButton"));
}

class ServiceLists : public testing::Test {
  protected:
    explicit ServiceLists(demo::DemoServerOptions options = {})
        : m_player(-120, demo::DefaultScenario(), std::move(options), ServiceKind::kMastodon) {
        // The test gives every tick itself.
        m_player.GetPlayer().SetTimerInterval(24 * 3600 * 1000);
        m_token = m_player.Server().AddMastodonUserToken();
        m_player.GetPlayer().UseCredentials(m_token, std::nullopt);
        m_player.Ui().AnswerDialogs([](QDialog& dialog) { return dialog.exec(); });
    }

    // Runs the list command; `step` works the dialog once its lists arrived.
    void SelectList(const std::function<void(CDlgSelectServiceList*, QComboBox*)>& step) {
        WhenModal<CDlgSelectServiceList>([step](CDlgSelectServiceList* dialog) {
            EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->Fetching(); }, 20000));
            step(dialog, dialog->findChild<QComboBox*>(QStringLiteral("listCombo")));
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
        m_player.Frame().OnSelectList();
    }

    bool WaitForTitle(const QString& title) {
        return m_player.WaitUntil([&] { return m_player.Frame().m_title == title; });
    }

    PlayerFixture m_player;
    std::string m_token;
};

// The dialog lists the account's lists by title in the server's order, with
// none chosen at first: the box asks for one and OK waits for it. Return
// takes the chosen one, which starts with its title in the window title, and
// a new dialog (as after a restart: the choice lives in the data folder) has
// it selected.
TEST_F(ServiceLists, TheDialogShowsTitlesAndReturnStartsTheLastChosenAfterARestart) {
    demo::DemoServer& server = m_player.Server();
    const std::string backstage = server.MastodonListId("Backstage Crew");
    SelectList([](CDlgSelectServiceList* dialog, QComboBox* combo) {
        EXPECT_EQ(Titles(combo),
                  (QStringList{"demo-stage", "Backstage Crew", "日本の歌", "Strings", "Strings"}));
        EXPECT_EQ(combo->currentIndex(), -1);
        EXPECT_EQ(ShownText(combo), QStringLiteral("リストを選んでください"));
        EXPECT_FALSE(OkButton(dialog)->isEnabled());
        QTest::keyClick(dialog, Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible()) << "Return without a list does nothing";
        combo->setCurrentIndex(combo->findText(QStringLiteral("Backstage Crew")));
        EXPECT_TRUE(OkButton(dialog)->isEnabled());
        QTest::keyClick(dialog, Qt::Key_Return);
        EXPECT_FALSE(dialog->isVisible());
    });
    ASSERT_TRUE(WaitForTitle(QStringLiteral("Backstage Crew - Kalvex")));
    EXPECT_FALSE(m_player.GetPlayer().Members().empty());
    EXPECT_EQ(ReadLastList(m_player.Settings()), backstage);
    EXPECT_EQ(m_player.Requests("/api/v1/lists/" + backstage + "/accounts").size(), 1u);

    // Another instance's choice (the same host on another port) is its own.
    platform::Settings elsewhere = m_player.Settings();
    elsewhere.apiHost = "http://127.0.0.1:1";
    EXPECT_EQ(ReadLastList(elsewhere), std::nullopt);
    ASSERT_TRUE(RememberLastList(elsewhere, "84100001"));
    EXPECT_EQ(ReadLastList(m_player.Settings()), backstage);

    // After a restart of the dialog: the last choice is selected, and Return
    // alone starts it again.
    const size_t readsBefore = m_player.Requests("/api/v1/lists/" + backstage + "/accounts").size();
    SelectList([](CDlgSelectServiceList* dialog, QComboBox* combo) {
        EXPECT_EQ(combo->currentText(), QStringLiteral("Backstage Crew"));
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    ASSERT_TRUE(m_player.WaitUntil([&] {
        return m_player.Requests("/api/v1/lists/" + backstage + "/accounts").size() > readsBefore;
    }));
    EXPECT_TRUE(WaitForTitle(QStringLiteral("Backstage Crew - Kalvex")));
}

// Two lists with one title stay two entries: each starts by its own id.
TEST_F(ServiceLists, ListsSharingATitleAreChosenByPosition) {
    const std::string second = "84100001";
    SelectList([&](CDlgSelectServiceList* dialog, QComboBox* combo) {
        const int index = combo->findData(QString::fromStdString(second));
        ASSERT_GE(index, 0);
        EXPECT_EQ(combo->itemText(index), QStringLiteral("Strings"));
        combo->setCurrentIndex(index);
        dialog->OnOK();
    });
    ASSERT_TRUE(WaitForTitle(QStringLiteral("Strings - Kalvex")));
    EXPECT_EQ(m_player.Requests("/api/v1/lists/" + second + "/accounts").size(), 1u);
}

// A refused request shows the server's text with the HTTP status in a box;
// the dialog stays open with nothing to choose, saying the lists could not
// be loaded, and OK is disabled (and does nothing if asked).
TEST_F(ServiceLists, RefusedListRequestsShowTheServerTextAndStatus) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"unknown token", [this] { m_player.GetPlayer().UseCredentials("nope", std::nullopt); },
         QStringLiteral("The access token is invalid (HTTP 401)")},
        {"token without read",
         [this] {
             m_player.GetPlayer().UseCredentials(m_player.Server().AddMastodonUserToken("write"),
                                                 std::nullopt);
         },
         QStringLiteral("(HTTP 403)")},
        {"server down",
         [this] {
             m_player.Server().InjectFailure("/api/v1/lists", demo::Failure::MastodonError(503), 1);
         },
         QStringLiteral("(HTTP 503)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_player.Ui().Clear();
        c.arrange();
        SelectList([](CDlgSelectServiceList* dialog, QComboBox* combo) {
            EXPECT_EQ(combo->count(), 0);
            EXPECT_EQ(ShownText(combo), QStringLiteral("リストを読み込めませんでした"));
            EXPECT_FALSE(OkButton(dialog)->isEnabled());
            dialog->OnOK();
            EXPECT_TRUE(dialog->isVisible());
        });
        ASSERT_EQ(m_player.Ui().Texts().size(), 1);
        EXPECT_TRUE(m_player.Ui().Texts()[0].contains(c.expected))
            << m_player.Ui().Texts()[0].toStdString();
        EXPECT_TRUE(m_player.Frame().m_title.isEmpty());
    }
}

// While the lists are on their way the box says they are loading and
// nothing can be chosen; once they arrive (no list preselected: several and
// no last choice) the loading text is gone, and picking one enables OK.
TEST_F(ServiceLists, TheLoadingTextLastsUntilTheListsArriveAndOkWaitsForAChoice) {
    m_player.Server().InjectFailure("/api/v1/lists", demo::Failure::Delay(1500), 1);
    bool sawLoading = false;
    WhenModal<CDlgSelectServiceList>([&](CDlgSelectServiceList* dialog) {
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("listCombo"));
        ASSERT_TRUE(dialog->Fetching()) << "the server holds the answer for 1.5 s";
        sawLoading = true;
        EXPECT_EQ(ShownText(combo), QStringLiteral("リストを読み込み中…"));
        EXPECT_FALSE(combo->isEnabled());
        EXPECT_FALSE(OkButton(dialog)->isEnabled());
        QTest::keyClick(dialog, Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());

        EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->Fetching(); }, 20000));
        EXPECT_EQ(combo->count(), 5);
        EXPECT_TRUE(combo->isEnabled());
        EXPECT_NE(ShownText(combo), QStringLiteral("リストを読み込み中…"));
        EXPECT_FALSE(OkButton(dialog)->isEnabled());
        EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("noListsHint"))->isVisible());
        combo->setCurrentIndex(combo->findText(QStringLiteral("demo-stage")));
        EXPECT_TRUE(OkButton(dialog)->isEnabled());
        QTest::mouseClick(OkButton(dialog), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
    });
    m_player.Frame().OnSelectList();
    EXPECT_TRUE(sawLoading);
    EXPECT_TRUE(WaitForTitle(QStringLiteral("demo-stage - Kalvex")));
    EXPECT_TRUE(m_player.Ui().Texts().isEmpty());
}

// The signed-in account owns no lists.
class ServiceListsOfAnAccountWithoutLists : public ServiceLists {
  protected:
    ServiceListsOfAnAccountWithoutLists() : ServiceLists(WithoutLists()) {}

    static demo::DemoServerOptions WithoutLists() {
        demo::DemoServerOptions options;
        options.mastodonOwner = "owns_no_lists";
        return options;
    }
};

// The dialog says so, where lists are made, and offers nothing to take; it
// is no failure, so no box opens.
TEST_F(ServiceListsOfAnAccountWithoutLists, TheDialogSaysThereAreNoneAndWhereListsAreMade) {
    SelectList([](CDlgSelectServiceList* dialog, QComboBox* combo) {
        EXPECT_EQ(combo->count(), 0);
        EXPECT_FALSE(combo->isEnabled());
        EXPECT_EQ(ShownText(combo), QStringLiteral("リストがありません"));
        const auto* hint = dialog->findChild<QLabel*>(QStringLiteral("noListsHint"));
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->isVisible());
        EXPECT_EQ(hint->text(), QStringLiteral("このアカウントにはリストがありません。"
                                               "リストはサーバーのウェブ画面で作れます。"));
        EXPECT_FALSE(OkButton(dialog)->isEnabled());
        QTest::keyClick(dialog, Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
    });
    EXPECT_TRUE(m_player.Ui().Texts().isEmpty());
    EXPECT_TRUE(m_player.Frame().m_title.isEmpty());
    EXPECT_EQ(m_player.Requests("/api/v1/lists").size(), 1u);
}

// --list on Mastodon: an id or an exact title starts the list (its title in
// the window title); a title that several lists have is refused naming their
// ids, and a name that matches nothing is refused.
TEST_F(ServiceLists, AListNamedAtStartUpByIdOrTitle) {
    demo::DemoServer& server = m_player.Server();
    const std::string demoStage = server.MastodonListId("demo-stage");
    const std::string strings1 = server.MastodonListId("Strings");
    const std::string twin = server.AddMastodonList("日本の歌", {"m01", "m02", "m03"});
    struct Case {
        QString named;
        QString title;     // the window title once started; empty: refused
        QStringList said;  // what the refusal's box holds
    };
    const std::vector<Case> cases = {
        {QString::fromStdString(demoStage), QStringLiteral("demo-stage - Kalvex"), {}},
        {QStringLiteral("Backstage Crew"), QStringLiteral("Backstage Crew - Kalvex"), {}},
        {QStringLiteral("84100001"), QStringLiteral("Strings - Kalvex"), {}},
        {QStringLiteral("Strings"),
         {},
         {QStringLiteral("Strings"), QString::fromStdString(strings1), QStringLiteral("84100001")}},
        {QStringLiteral("日本の歌"), {}, {QString::fromStdString(twin)}},
        {QStringLiteral("strings"), {}, {QStringLiteral("strings")}},
        {QStringLiteral("Nowhere"), {}, {QStringLiteral("Nowhere")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.toStdString());
        m_player.Ui().Clear();
        m_player.Frame().SetTitle({});
        StartupPlan plan;
        plan.credentials = StartupPlan::Credentials{m_token, {}};
        plan.list = ListChoice{{}, {}, c.named};
        m_player.Frame().RunStartupCommands(plan);
        if (!c.title.isEmpty()) {
            EXPECT_TRUE(WaitForTitle(c.title)) << m_player.Frame().m_title.toStdString();
            EXPECT_TRUE(m_player.Ui().Texts().isEmpty());
            continue;
        }
        ASSERT_TRUE(m_player.WaitUntil([&] { return !m_player.Ui().Texts().isEmpty(); }));
        for (const QString& part : c.said) {
            EXPECT_TRUE(m_player.Ui().Texts()[0].contains(part))
                << m_player.Ui().Texts()[0].toStdString();
        }
        EXPECT_TRUE(m_player.Frame().m_title.isEmpty());
    }
}

// A start-up that names no list plays the one chosen last on the instance
// with no dialog at all; with none chosen yet, or when that list is gone,
// the list dialog opens.
TEST_F(ServiceLists, AStartUpPlaysTheListChosenLastWithNoDialog) {
    const std::string strings2 = "84100001";
    int dialogs = 0;
    m_player.Ui().AnswerDialogs([&dialogs](QDialog& dialog) {
        ++dialogs;
        return dialog.exec();
    });
    StartupPlan plan;
    plan.credentials = StartupPlan::Credentials{m_token, {}};
    const auto startUp = [&] {
        m_player.Frame().SetTitle({});
        m_player.Frame().RunStartupCommands(plan);
    };

    // Nothing chosen yet on this instance: the dialog asks.
    WhenModal<CDlgSelectServiceList>([](CDlgSelectServiceList* dialog) { dialog->reject(); });
    startUp();
    EXPECT_EQ(dialogs, 1);

    ASSERT_TRUE(RememberLastList(m_player.Settings(), strings2));
    startUp();
    EXPECT_TRUE(WaitForTitle(QStringLiteral("Strings - Kalvex")));
    EXPECT_EQ(dialogs, 1) << "no dialog for the list chosen last";
    EXPECT_TRUE(m_player.Ui().Texts().isEmpty());

    // The list chosen last was deleted on the server: the dialog, no box.
    ASSERT_TRUE(RememberLastList(m_player.Settings(), "99999999"));
    bool asked = false;
    WhenModal<CDlgSelectServiceList>([&asked](CDlgSelectServiceList* dialog) {
        asked = true;
        dialog->reject();
    });
    startUp();
    EXPECT_TRUE(m_player.WaitUntil([&] { return asked; }));
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(m_player.Ui().Texts().isEmpty());

    // The lists cannot be read for want of a connection: the list chosen
    // last starts by what was kept of it (its title too), by id or title,
    // with no box and no dialog; another list named is refused in a box.
    ASSERT_TRUE(RememberLastList(m_player.Settings(), strings2, "Strings"));
    for (const char* named : {"", "84100001", "Strings"}) {
        SCOPED_TRACE(named);
        m_player.Ui().Clear();
        m_player.Server().InjectFailure("/api/v1/lists", demo::Failure::CloseBeforeAnswer(), 1);
        plan.list = *named == '\0' ? std::nullopt
                                   : std::optional<ListChoice>(ListChoice{{}, {}, named});
        startUp();
        EXPECT_TRUE(WaitForTitle(QStringLiteral("Strings - Kalvex")));
        EXPECT_EQ(dialogs, 2);
        EXPECT_TRUE(m_player.Ui().Texts().isEmpty());
    }
    m_player.Server().InjectFailure("/api/v1/lists", demo::Failure::CloseBeforeAnswer(), 1);
    plan.list = ListChoice{{}, {}, QStringLiteral("Backstage Crew")};
    startUp();
    EXPECT_TRUE(m_player.WaitUntil([&] { return !m_player.Ui().Texts().isEmpty(); }));
    EXPECT_TRUE(m_player.Frame().m_title.isEmpty());
}

// A service whose lists are public signs in to nothing: a start-up naming
// a list plays it with no dialog, no box and no sign-in request.
TEST(PublicListStartUp, PlaysTheNamedListWithNoSignIn) {
    PlayerFixture fixture(-120, demo::DefaultScenario(), {}, ServiceKind::kBluesky);
    fixture.GetPlayer().SetTimerInterval(24 * 3600 * 1000);
    int dialogs = 0;
    fixture.Ui().AnswerDialogs([&dialogs](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    StartupPlan plan;
    plan.list = ListChoice{QString::fromUtf8(demo::DemoServer::kBlueskyOwnerHandle),
                           QString::fromStdString(fixture.Server().BlueskyListKey("demo-stage")),
                           {}};
    fixture.Frame().RunStartupCommands(plan);
    ASSERT_TRUE(fixture.WaitUntil([&] { return !fixture.GetPlayer().Members().empty(); }));
    EXPECT_FALSE(fixture.Frame().m_title.isEmpty());
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(fixture.Ui().Texts().isEmpty());
    EXPECT_TRUE(fixture.Requests("/oauth").empty());
    EXPECT_TRUE(fixture.Requests("/api/v1/apps").empty());
}

}  // namespace
