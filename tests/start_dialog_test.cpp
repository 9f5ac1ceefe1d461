// The first start and the server commands, with the real dialogs on the
// offscreen platform against the bundled server on loopback: the start
// dialog's address check and what it writes, a first start from the start
// dialog through the sign-in to the list dialog, signing out, and switching
// between two servers that each keep their own token and last list (each
// takes the old list's cards off the stage).
#include "core/service/mastodon/instance_check.h"
#include "demo_server.h"
#include "lists/dlg_select_service_list.h"
#include "lists/last_list_store.h"
#include "oauth/dlg_account.h"
#include "oauth/dlg_choose_server.h"
#include "oauth/get_code_token_dlg.h"
#include "oauth/mastodon_credentials.h"
#include "platform/settings.h"
#include "platform/ui_text.h"
#include "player/commands.h"
#include "player/player.h"
#include "shell/main_frame.h"
#include "support/browser_page.h"
#include "support/closed_host.h"
#include "support/loopback_certificates.h"
#include "support/recording_ui_services.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 20000;  // a bound for the test's own waits


// The code the authorize page shows, read as a user reads it.
std::string CodeFromPage(const QString& address) {
    const std::string page = OpenPage(address).value_or(std::string());
    const size_t input = page.find("class=\"oauth-code\"");
    const size_t value = input == std::string::npos ? input : page.find("value=\"", input);
    const size_t end = value == std::string::npos ? value : page.find('"', value + 7);
    if (end == std::string::npos) {
        ADD_FAILURE() << "no code on the page: " << page;
        return {};
    }
    return page.substr(value + 7, end - value - 7);
}

// What the configuration file says of `key` (empty when it has no such key).
QString ConfigValue(const fs::path& file, const char* key) {
    QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
    return ini.value(key).toString();
}

// Types `typed` as the Mastodon address and presses OK; waits for the check.
void TypeAddressAndOk(CDlgChooseServer& dialog, const QString& typed) {
    dialog.MastodonChoice()->setChecked(true);
    dialog.AddressBox()->clear();
    QTest::keyClicks(dialog.AddressBox(), typed);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.Checking(); }, kWaitMs));
}

// The dialogs the frame runs, worked in a user's place: each class by its
// step (a dialog still open after its step is cancelled); the classes in
// the order they ran.
class DialogScript {
  public:
    explicit DialogScript(RecordingUiServices& ui) : m_ui(ui) {
        m_ui.AnswerDialogs([this](QDialog& dialog) {
            m_runs.push_back(dialog.metaObject()->className());
            QTimer::singleShot(0, &dialog, [this, &dialog] {
                Work(dialog);
                if (dialog.isVisible()) {
                    dialog.reject();
                }
            });
            return dialog.exec();
        });
    }

    const std::vector<std::string>& Runs() const { return m_runs; }
    std::vector<std::string> TakeRuns() { return std::exchange(m_runs, {}); }

    std::function<void(CDlgChooseServer&)> m_server = [](CDlgChooseServer&) {};
    std::function<void(CDlgAccount&)> m_account = [](CDlgAccount&) {};
    // Chooses the list with this title (none: cancels the dialog).
    QString m_listTitle;
    QString m_listPreselected;  // out: the title selected as the list dialog opened
    QString m_tokenNote;        // out: the token dialog's status line as it opened
    bool m_signIn = true;       // the token dialog: type the page's code, else cancel

  private:
    void Work(QDialog& dialog) {
        if (auto* server = qobject_cast<CDlgChooseServer*>(&dialog)) {
            m_server(*server);
        } else if (auto* account = qobject_cast<CDlgAccount*>(&dialog)) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !account->Fetching(); }, kWaitMs));
            m_account(*account);
        } else if (auto* token = qobject_cast<CGetCodeTokenDLG*>(&dialog)) {
            SignIn(*token);
        } else if (auto* list = qobject_cast<CDlgSelectServiceList*>(&dialog)) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !list->Fetching(); }, kWaitMs));
            auto* combo = list->findChild<QComboBox*>(QStringLiteral("listCombo"));
            m_listPreselected = combo->currentText();
            if (!m_listTitle.isEmpty()) {
                combo->setCurrentIndex(combo->findText(m_listTitle));
                list->OnOK();
            }
        }
    }

    void SignIn(CGetCodeTokenDLG& dialog) {
        const qsizetype opened = m_ui.BrowserAddresses().size();
        const bool pageOpened =
            QTest::qWaitFor([&] { return m_ui.BrowserAddresses().size() > opened; }, kWaitMs);
        m_tokenNote = dialog.StatusLine()->text();
        if (!pageOpened || !m_signIn) {
            return;
        }
        QTest::keyClicks(dialog.CodeBox(),
                         QString::fromStdString(CodeFromPage(m_ui.BrowserAddresses().back())));
        QTest::keyClick(dialog.CodeBox(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, kWaitMs));
    }

    RecordingUiServices& m_ui;
    std::vector<std::string> m_runs;
};

class StartDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(m_server.Start(0));
        m_folders = {Root() / "data", Root() / "config"};
    }
    void TearDown() override { m_server.Stop(); }

    fs::path Root() const { return m_root.path().toStdString(); }
    fs::path ConfigFile() const { return platform::SettingsFile(m_folders); }
    std::string Address(const demo::DemoServer& server) const {
        return "http://" + server.HostAndPort();
    }
    // The settings a start reads from the test's folders.
    platform::Settings Loaded() const {
        platform::Settings settings = platform::LoadSettings(m_folders);
        settings.secretStore = platform::SecretStoreChoice::kFile;
        return settings;
    }
    // `settings` as they name the instance at `apiHost` (its token folder).
    static platform::Settings At(platform::Settings settings, const std::string& apiHost) {
        settings.service = service::ServiceKind::kMastodon;
        settings.apiHost = apiHost;
        return settings;
    }
    bool WaitForTitle(const CMainFrame& frame, const QString& title) {
        return QTest::qWaitFor([&] { return frame.m_title == title; }, kWaitMs);
    }

    QTemporaryDir m_root;
    demo::DemoServer m_server;
    platform::Folders m_folders;
    RecordingUiServices m_ui;
};

// What the user may type, and the address kept: https by default, the host
// in lower case, the port only when it is not the scheme's.
TEST(InstanceAddress, TypedAddressesBecomeTheKeptForm) {
    struct Case {
        const char* typed;
        std::optional<std::string> kept;
    };
    const Case cases[] = {
        {"mastodon.social", "https://mastodon.social"},
        {"  Mastodon.Social/ ", "https://mastodon.social"},
        {"https://gts.example", "https://gts.example"},
        {"HTTPS://gts.example:443", "https://gts.example"},
        {"gts.example:8443", "https://gts.example:8443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://localhost", "http://localhost"},
        {"[::1]:8080", "https://[::1]:8080"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"not a server!", std::nullopt},
        {"ftp://gts.example", std::nullopt},
        {"https://mastodon.social/@kalvex", std::nullopt},
        {"gts.example:0", std::nullopt},
        {"gts.example:99999", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mastodon::InstanceAddressOf(c.typed), c.kept) << c.typed;
    }
}

// The address checks of the start dialog, each against a real peer: what the
// status line says, and that only an instance's address is written (keeping
// the file's other keys, 0600), with the address as it is kept.
TEST_F(StartDialogTest, OkChecksTheAddressAndWritesOnlyAnInstance) {
    const LoopbackCertificates& certificates = LoopbackCertificates::Get();
    ASSERT_TRUE(certificates.ok) << "openssl could not make certificates";
    demo::DemoServerOptions tlsOptions;
    tlsOptions.tlsCertificateFile = certificates.certificate;
    tlsOptions.tlsKeyFile = certificates.key;
    demo::DemoServer tlsServer(tlsOptions);
    ASSERT_TRUE(tlsServer.Start(0));
    demo::DemoServer refusing;  // answers 404 to both instance paths
    ASSERT_TRUE(refusing.Start(0));
    refusing.InjectFailure("/api/v", demo::Failure::StatusLine("HTTP/1.1 404 Not Found"));
    const std::string tlsPort = tlsServer.HostAndPort().substr(tlsServer.HostAndPort().find(':'));

    struct Case {
        std::string name;
        std::string typed;
        bool trustsTheCertificate;
        std::optional<std::string> kept;  // the address written; none: nothing written
        QString statusHas;                // the status line's telling part
    };
    const std::vector<Case> cases = {
        {"bare host is https", "127.0.0.1" + tlsPort, true, "https://127.0.0.1" + tlsPort, {}},
        {"explicit http with a port",
         "HTTP://" + m_server.HostAndPort() + "/",
         false,
         Address(m_server),
         {}},
        {"garbage", "not a server!", false, std::nullopt,
         QStringLiteral("「not a server!」はサーバーのアドレスとして読めません")},
        {"a host that refuses", "http://" + ClosedHost(), false, std::nullopt,
         QStringLiteral("に接続できませんでした (connection refused)")},
        {"404 to both instance paths", Address(refusing), false, std::nullopt,
         QStringLiteral("は Mastodon API のサーバーではないようです")},
        {"TLS failure", "https://127.0.0.1" + tlsPort, false, std::nullopt,
         QStringLiteral("と安全に接続できませんでした: TLS: 証明書を検証できませんでした")},
    };
    const std::string before = "[General]\nFollow=true\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(ConfigFile().parent_path());
        { std::ofstream(ConfigFile(), std::ios::trunc) << before; }
        platform::Settings settings = Loaded();
        if (c.trustsTheCertificate) {
            settings.caFile = certificates.authority;
        }
        CDlgChooseServer dialog(settings);
        dialog.show();
        TypeAddressAndOk(dialog, QString::fromStdString(c.typed));
        if (c.kept) {
            ASSERT_TRUE(dialog.m_chosen.has_value()) << dialog.StatusLine()->text().toStdString();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.m_chosen->apiHost, *c.kept);
            EXPECT_EQ(ConfigValue(ConfigFile(), "Service"), QStringLiteral("mastodon"));
            EXPECT_EQ(ConfigValue(ConfigFile(), "ApiHost").toStdString(), *c.kept);
            EXPECT_EQ(ConfigValue(ConfigFile(), "Follow"), QStringLiteral("true"));
            EXPECT_EQ(Mode(ConfigFile()), 0600u);
            // As the next start reads it: the server is set up.
            EXPECT_TRUE(Loaded().serviceConfigured);
            EXPECT_EQ(Loaded().apiHost, *c.kept);
        } else {
            EXPECT_FALSE(dialog.m_chosen.has_value());
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(dialog.StatusLine()->text().contains(c.statusHas))
                << dialog.StatusLine()->text().toStdString();
            EXPECT_EQ(ReadAll(ConfigFile()), before);
        }
    }
    // The atomic writes left nothing beside the file.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(ConfigFile().parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
    tlsServer.Stop();
    refusing.Stop();
}

// The version-1 choice keeps the consumer key and secret with its host, once
// both are given; its host is read, never asked.
TEST_F(StartDialogTest, TheVersion1ChoiceWritesItsHostAndConsumerKey) {
    CDlgChooseServer dialog(Loaded());
    dialog.show();
    dialog.Version1Choice()->setChecked(true);
    EXPECT_FALSE(dialog.AddressBox()->isEnabled());
    dialog.ApiHostBox()->setText(QString::fromStdString(m_server.HostAndPort()));
    dialog.ConsumerKeyBox()->setText(QStringLiteral("KeyOfTheConsumer"));
    dialog.OnOK();
    EXPECT_TRUE(dialog.StatusLine()->text().contains(QStringLiteral("コンシューマーシークレット")));
    EXPECT_FALSE(fs::exists(ConfigFile()));
    dialog.ApiHostBox()->setText(QStringLiteral("host with blanks"));
    dialog.ConsumerSecretBox()->setText(QStringLiteral("SecretOfTheConsumer"));
    dialog.OnOK();
    EXPECT_TRUE(dialog.StatusLine()->text().contains(QStringLiteral("API ホストとして読めません")));
    EXPECT_FALSE(fs::exists(ConfigFile()));

    dialog.ApiHostBox()->setText(QString::fromStdString(m_server.HostAndPort()));
    dialog.OnOK();
    ASSERT_TRUE(dialog.m_chosen.has_value());
    EXPECT_EQ(Mode(ConfigFile()), 0600u);
    const platform::Settings next = Loaded();
    EXPECT_TRUE(next.serviceConfigured);
    EXPECT_EQ(next.service, service::ServiceKind::kVersion1);
    EXPECT_EQ(next.apiHost, m_server.HostAndPort());
    EXPECT_EQ(next.consumerKey, "KeyOfTheConsumer");
    EXPECT_EQ(next.consumerSecret, "SecretOfTheConsumer");
    EXPECT_TRUE(m_server.Requests().empty());
}

// With nothing set up, the start dialog is the first dialog; the server
// it names is written, signed in to through the browser and the code, and
// its lists are offered: the chosen list starts.
TEST_F(StartDialogTest, AFirstStartGoesFromTheStartDialogToSignInAndTheListDialog) {
    ASSERT_FALSE(Loaded().serviceConfigured);
    DialogScript script(m_ui);
    script.m_server = [this](CDlgChooseServer& dialog) {
        EXPECT_TRUE(dialog.AddressBox()->text().isEmpty());
        TypeAddressAndOk(dialog, QString::fromStdString(m_server.HostAndPort()).prepend("http://"));
    };
    script.m_listTitle = QStringLiteral("Backstage Crew");
    Player player(Loaded());
    CMainFrame frame(player, m_ui);
    frame.show();
    frame.RunStartupCommands({});
    ASSERT_TRUE(WaitForTitle(frame, QStringLiteral("Backstage Crew - Kalvex")));
    EXPECT_EQ(script.TakeRuns(), (std::vector<std::string>{"CDlgChooseServer", "CGetCodeTokenDLG",
                                                           "CDlgSelectServiceList"}));
    EXPECT_TRUE(m_ui.Texts().isEmpty()) << m_ui.Texts().join("\n").toStdString();
    EXPECT_EQ(player.Settings().apiHost, Address(m_server));
    EXPECT_EQ(ConfigValue(ConfigFile(), "ApiHost").toStdString(), Address(m_server));
    const platform::Settings signedIn = At(Loaded(), Address(m_server));
    EXPECT_TRUE(fs::exists(MastodonCredentialsFolder(signedIn) / kMastodonTokenFileName));
    EXPECT_EQ(ReadLastList(signedIn), m_server.MastodonListId("Backstage Crew"));
    EXPECT_FALSE(player.Members().empty());
}

// Choosing the version-1 API at a first start goes on as a configured
// version-1 start does: its PIN dialog, then its list dialog.
TEST_F(StartDialogTest, AFirstStartOnTheVersion1ApiGoesOnToItsPinAndListDialogs) {
    DialogScript script(m_ui);
    script.m_server = [this](CDlgChooseServer& dialog) {
        dialog.Version1Choice()->setChecked(true);
        dialog.ApiHostBox()->setText(QString::fromStdString(m_server.HostAndPort()));
        dialog.ConsumerKeyBox()->setText(QStringLiteral("KeyOfTheConsumer"));
        dialog.ConsumerSecretBox()->setText(QStringLiteral("SecretOfTheConsumer"));
        dialog.OnOK();
    };
    Player player(Loaded());
    CMainFrame frame(player, m_ui);
    frame.show();
    frame.RunStartupCommands({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Runs().size() == 3; }, kWaitMs));
    EXPECT_EQ(script.TakeRuns(),
              (std::vector<std::string>{"CDlgChooseServer", "CGetTokenDLG", "CDlgSelectList"}));
    EXPECT_EQ(player.Settings().service, service::ServiceKind::kVersion1);
    EXPECT_EQ(player.Settings().consumerKey, "KeyOfTheConsumer");
    EXPECT_EQ(ConfigValue(ConfigFile(), "Service"), QStringLiteral("v1"));
}

// Cancelling the start dialog leaves the window as a cancelled start does:
// no other dialog, no title, "Starting", and nothing written.
TEST_F(StartDialogTest, CancellingTheStartDialogLeavesTheWindowEmpty) {
    DialogScript script(m_ui);
    Player player(Loaded());
    CMainFrame frame(player, m_ui);
    frame.show();
    frame.RunStartupCommands({});
    QTest::qWait(50);  // anything queued would run now
    EXPECT_EQ(script.TakeRuns(), (std::vector<std::string>{"CDlgChooseServer"}));
    EXPECT_TRUE(frame.m_title.isEmpty());
    EXPECT_EQ(frame.m_statusText, QStringLiteral("Starting"));
    EXPECT_FALSE(fs::exists(ConfigFile()));
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_FALSE(frame.Action(command::kUpdateNow)->isEnabled());
}

// "Server and account…" shows the signed-in account; signing out forgets
// this server's token (the client stays), stops the list and offers the
// sign-in with a note.
TEST_F(StartDialogTest, SigningOutRemovesTheTokenKeepsTheClientAndOffersTheSignIn) {
    ASSERT_TRUE(platform::SaveServerChoice(
        m_folders, {service::ServiceKind::kMastodon, Address(m_server), {}, {}}));
    DialogScript script(m_ui);
    script.m_listTitle = QStringLiteral("Backstage Crew");
    Player player(Loaded());
    CMainFrame frame(player, m_ui);
    frame.show();
    frame.RunStartupCommands({});
    ASSERT_TRUE(WaitForTitle(frame, QStringLiteral("Backstage Crew - Kalvex")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.StatusList().empty(); }, kWaitMs));
    const fs::path folder = MastodonCredentialsFolder(player.Settings());
    ASSERT_TRUE(fs::exists(folder / kMastodonTokenFileName));
    const std::string client = ReadAll(folder / kMastodonClientFileName);
    ASSERT_FALSE(client.empty());
    script.TakeRuns();
    script.m_tokenNote.clear();

    QString server;
    QString account;
    script.m_account = [&](CDlgAccount& dialog) {
        server = dialog.ServerLine()->text();
        account = dialog.AccountLine()->text();
        QTest::mouseClick(dialog.SignOutButton(), Qt::LeftButton);
    };
    script.m_signIn = false;  // the sign-in is offered, and the user leaves it
    frame.OnServerAndAccount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !script.m_tokenNote.isEmpty(); }, kWaitMs));
    EXPECT_EQ(script.TakeRuns(), (std::vector<std::string>{"CDlgAccount", "CGetCodeTokenDLG"}));
    EXPECT_EQ(server, QString::fromStdString(Address(m_server)));
    EXPECT_EQ(account, QStringLiteral("Kalvex (@kalvex)"));
    EXPECT_TRUE(script.m_tokenNote.startsWith(QStringLiteral("サインアウトしました。")))
        << script.m_tokenNote.toStdString();
    EXPECT_FALSE(fs::exists(folder / kMastodonTokenFileName));
    EXPECT_EQ(ReadAll(folder / kMastodonClientFileName), client);
    EXPECT_EQ(player.Token(), std::nullopt);
    EXPECT_FALSE(player.Model().ListPlaying());
    // The list's cards went with the sign-in; the stage says why it is empty.
    EXPECT_TRUE(player.StatusList().empty());
    EXPECT_EQ(player.StageNotice().state, playback::StageState::kLeft);
    EXPECT_EQ(player.StageNotice().words,
              UiText::tr("サインアウトしました。サインインしてリストを選ぶと再生します"));
    EXPECT_TRUE(frame.m_title.isEmpty());
    EXPECT_FALSE(frame.Action(command::kUpdateNow)->isEnabled());
}

// Switching to another server and back: each server signs in once and keeps
// its own token and last list; the configuration file names the server in
// use, and coming back needs no sign-in and offers that server's last list.
TEST_F(StartDialogTest, SwitchingServersKeepsEachServersTokenAndLastList) {
    demo::DemoServer other;
    ASSERT_TRUE(other.Start(0));
    ASSERT_TRUE(platform::SaveServerChoice(
        m_folders, {service::ServiceKind::kMastodon, Address(m_server), {}, {}}));
    DialogScript script(m_ui);
    script.m_listTitle = QStringLiteral("Backstage Crew");
    Player player(Loaded());
    CMainFrame frame(player, m_ui);
    frame.show();
    frame.RunStartupCommands({});
    ASSERT_TRUE(WaitForTitle(frame, QStringLiteral("Backstage Crew - Kalvex")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.StatusList().empty(); }, kWaitMs));
    script.TakeRuns();
    // Whenever the stage says the list was left, it shows none of its cards.
    std::vector<size_t> cardsWhenLeft;
    QObject::connect(&player, &Player::StageNoticeChanged, [&] {
        if (player.StageNotice().state == playback::StageState::kLeft) {
            cardsWhenLeft.push_back(player.StatusList().size());
            EXPECT_EQ(player.StageNotice().words, UiText::tr("再生中のリストはありません"));
        }
    });

    const auto switchTo = [&](const demo::DemoServer& server, const QString& listTitle) {
        script.m_account = [](CDlgAccount& dialog) {
            QTest::mouseClick(dialog.SwitchButton(), Qt::LeftButton);
        };
        script.m_server = [&server, this](CDlgChooseServer& dialog) {
            TypeAddressAndOk(dialog, QString::fromStdString(Address(server)));
        };
        script.m_listTitle = listTitle;
        frame.OnServerAndAccount();
        return WaitForTitle(frame, listTitle + QStringLiteral(" - Kalvex"));
    };
    ASSERT_TRUE(switchTo(other, QStringLiteral("demo-stage")));
    EXPECT_EQ(cardsWhenLeft, std::vector<size_t>{0}) << "the old server's cards stayed";
    EXPECT_EQ(script.TakeRuns(),
              (std::vector<std::string>{"CDlgAccount", "CDlgChooseServer", "CGetCodeTokenDLG",
                                        "CDlgSelectServiceList"}));
    EXPECT_EQ(player.Settings().apiHost, Address(other));
    EXPECT_EQ(ConfigValue(ConfigFile(), "ApiHost").toStdString(), Address(other));
    const std::string otherToken = *player.Token();
    // The account is asked of the server in use.
    const auto accountAsked = [](const demo::DemoServer& server) {
        size_t count = 0;
        for (const demo::RecordedRequest& request : server.Requests()) {
            count += request.path == "/api/v1/accounts/verify_credentials" ? 1 : 0;
        }
        return count;
    };
    const size_t askedOfFirst = accountAsked(m_server);
    QString account;
    script.m_account = [&account](CDlgAccount& dialog) { account = dialog.AccountLine()->text(); };
    frame.OnServerAndAccount();
    EXPECT_EQ(account, QStringLiteral("Kalvex (@kalvex)"));
    EXPECT_EQ(accountAsked(m_server), askedOfFirst);
    EXPECT_EQ(accountAsked(other), 1u);
    script.TakeRuns();

    ASSERT_TRUE(switchTo(m_server, QStringLiteral("Backstage Crew")));
    EXPECT_EQ(script.TakeRuns(), (std::vector<std::string>{"CDlgAccount", "CDlgChooseServer",
                                                           "CDlgSelectServiceList"}))
        << "the first server's token was kept";
    EXPECT_EQ(script.m_listPreselected, QStringLiteral("Backstage Crew"));
    EXPECT_EQ(ConfigValue(ConfigFile(), "ApiHost").toStdString(), Address(m_server));
    EXPECT_NE(player.Token(), otherToken);

    const platform::Settings first = At(Loaded(), Address(m_server));
    const platform::Settings second = At(Loaded(), Address(other));
    EXPECT_NE(MastodonCredentialsFolder(first), MastodonCredentialsFolder(second));
    EXPECT_TRUE(fs::exists(MastodonCredentialsFolder(second) / kMastodonTokenFileName));
    EXPECT_EQ(ReadLastList(first), m_server.MastodonListId("Backstage Crew"));
    EXPECT_EQ(ReadLastList(second), other.MastodonListId("demo-stage"));
    // The list plays from the first server again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.Members().empty(); }, kWaitMs));
    other.Stop();
}

}  // namespace
