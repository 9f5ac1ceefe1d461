// Signing in to a Mastodon instance through the real token dialog on the
// offscreen platform, against the bundled server on loopback: the user reads
// the code off the authorize page the browser was given, types it and
// presses Return. The credentials command of the frame keeps the client and
// the token (sealed files here; the keyring in keyring_test).
#include "core/service/make_list_service.h"
#include "core/net/http.h"
#include "core/oauth/credentials_file.h"
#include "demo_server.h"
#include "oauth/get_code_token_dlg.h"
#include "oauth/kept_secret.h"
#include "oauth/mastodon_credentials.h"
#include "platform/ui_text.h"
#include "player/player.h"
#include "shell/main_frame.h"
#include "support/browser_page.h"
#include "support/player_fixture.h"
#include "support/recording_ui_services.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 20000;  // a bound for the test's own waits

// What a user does with the address the browser got: open the page and read
// the code it shows.
std::string CodeFromPage(const QString& address) {
    const std::optional<std::string> opened = OpenPage(address);
    const std::string page = opened.value_or(std::string());
    const std::string mark = "class=\"oauth-code\"";
    const size_t input = page.find(mark);
    const size_t value = input == std::string::npos ? input : page.find("value=\"", input);
    const size_t end = value == std::string::npos ? value : page.find('"', value + 7);
    if (!opened || end == std::string::npos) {
        ADD_FAILURE() << "no code on the page: " << page;
        return {};
    }
    return page.substr(value + 7, end - value - 7);
}

// Types `text` into the code box and presses Return; waits for the answer.
void TypeCodeAndReturn(CGetCodeTokenDLG& dialog, const std::string& text) {
    dialog.CodeBox()->clear();
    QTest::keyClicks(dialog.CodeBox(), QString::fromStdString(text));
    QTest::keyClick(dialog.CodeBox(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.Exchanging(); }, kWaitMs));
}

// The token dialogs the frame runs, worked as a user would by `m_user`
// (called once the authorize page was opened); records what each showed.
class DialogUser {
  public:
    explicit DialogUser(RecordingUiServices& ui) : m_ui(ui) {
        m_ui.AnswerDialogs([this](QDialog& dialog) {
            auto* codeDialog = dynamic_cast<CGetCodeTokenDLG*>(&dialog);
            if (codeDialog == nullptr) {
                ADD_FAILURE() << "not the code token dialog";
                return int(QDialog::Rejected);
            }
            ++m_runs;
            const qsizetype opened = m_ui.BrowserAddresses().size();
            QTimer::singleShot(0, codeDialog, [this, codeDialog, opened] {
                const bool pageOpened = QTest::qWaitFor(
                    [&] { return m_ui.BrowserAddresses().size() > opened; }, kWaitMs);
                m_statusAtPage = codeDialog->StatusLine()->text();
                if (!pageOpened) {
                    ADD_FAILURE() << "no authorize page: " << m_statusAtPage.toStdString();
                    codeDialog->reject();
                    return;
                }
                m_user(*codeDialog, m_ui.BrowserAddresses().back());
                if (codeDialog->isVisible()) {
                    codeDialog->reject();  // the user's part is over: end the modal run
                }
            });
            return codeDialog->exec();
        });
    }

    // The user reads the code off the page and types it.
    static void TypeTheRightCode(CGetCodeTokenDLG& dialog, const QString& address) {
        TypeCodeAndReturn(dialog, CodeFromPage(address));
    }

    RecordingUiServices& m_ui;
    std::function<void(CGetCodeTokenDLG&, const QString&)> m_user = TypeTheRightCode;
    int m_runs = 0;
    QString m_statusAtPage;
};

// The bundled server, fresh folders, and a frame's credentials command per
// start of the program.
class MastodonSignInTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(m_server.Start(0));
        m_settings.service = service::ServiceKind::kMastodon;
        m_settings.apiHost = "http://" + m_server.HostAndPort();
        m_settings.folders = {Root() / "data", Root() / "config"};
        m_settings.secretStore = platform::SecretStoreChoice::kFile;
    }
    void TearDown() override { m_server.Stop(); }

    fs::path Root() const { return m_root.path().toStdString(); }
    fs::path Folder() const { return MastodonCredentialsFolder(m_settings); }

    // One start of the program up to the credentials' answer: the token the
    // player got.
    std::optional<std::string> Start() {
        Player player(m_settings);
        CMainFrame frame(player, m_ui);
        frame.show();
        bool answered = false;
        frame.OnOAuth([&answered] { answered = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 3 * kWaitMs));
        return player.Token();
    }

    size_t RequestCount(std::string_view path) const {
        size_t count = 0;
        for (const demo::RecordedRequest& request : m_server.Requests()) {
            count += request.path == path ? 1 : 0;
        }
        return count;
    }

    // The kept pair of `fileName`, read back.
    KeptPair Kept(const char* fileName) const {
        const fs::path file = Folder() / fileName;
        return ReadSealedPair(m_settings.folders, file, ReadAll(file));
    }

    QTemporaryDir m_root;
    demo::DemoServer m_server;
    platform::Settings m_settings;
    RecordingUiServices m_ui;
    DialogUser m_user{m_ui};
};

// Register, authorize page, code, token; the files are private and hold
// neither secret in clear text; a second start reuses the client and the
// token without a dialog or a request.
TEST_F(MastodonSignInTest, SignsInThroughTheDialogAndASecondStartReusesClientAndToken) {
    const std::optional<std::string> token = Start();
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(m_user.m_runs, 1);
    ASSERT_EQ(m_ui.BrowserAddresses().size(), 1);
    EXPECT_TRUE(m_ui.BrowserAddresses()[0].startsWith(
        QString::fromStdString(m_settings.apiHost + "/oauth/authorize?")));
    EXPECT_EQ(RequestCount("/api/v1/apps"), 1u);
    EXPECT_EQ(RequestCount("/oauth/token"), 1u);
    EXPECT_TRUE(m_ui.Texts().isEmpty());

    const KeptPair client = Kept(kMastodonClientFileName);
    const KeptPair kept = Kept(kMastodonTokenFileName);
    ASSERT_EQ(client.result, KeptRead::kLoaded);
    ASSERT_EQ(kept.result, KeptRead::kLoaded);
    EXPECT_EQ(kept.secret, *token);
    EXPECT_EQ(kept.publicText, client.publicText);
    EXPECT_FALSE(client.secret.empty());
    EXPECT_TRUE(m_ui.BrowserAddresses()[0].contains(QString::fromStdString(client.publicText)));
    for (const char* name : {kMastodonClientFileName, kMastodonTokenFileName}) {
        EXPECT_EQ(Mode(Folder() / name), 0600u) << name;
    }
    EXPECT_EQ(Mode(Folder()), 0700u);
    for (const auto& entry : fs::recursive_directory_iterator(Root())) {
        if (entry.is_regular_file()) {
            const std::string bytes = ReadAll(entry.path());
            EXPECT_EQ(bytes.find(*token), std::string::npos) << entry.path();
            EXPECT_EQ(bytes.find(client.secret), std::string::npos) << entry.path();
        }
    }

    m_server.ClearRequests();
    EXPECT_EQ(Start(), token);
    EXPECT_EQ(m_user.m_runs, 1);
    EXPECT_TRUE(m_server.Requests().empty());
}

// A token longer than the sealed file can hold would be lost at the next
// start: the sign-in is refused with a box saying why, and no token is kept.
TEST_F(MastodonSignInTest, ATokenTooLongToKeepIsRefusedWithABox) {
    const std::string longToken(4000, 'T');
    const std::string body = "{\"access_token\":\"" + longToken +
                             "\",\"token_type\":\"Bearer\",\"scope\":\"read\",\"created_at\":1}";
    m_server.InjectFailure(
        "/oauth/token",
        demo::Failure::Json(body),
        1);
    EXPECT_EQ(Start(), std::nullopt);
    ASSERT_EQ(m_ui.Texts().size(), 1);
    EXPECT_EQ(m_ui.Texts()[0],
              UiText::tr("アクセストークンを保存できないため、サインインできませんでした "
                         "(トークンが長すぎるか、ファイルに書き込めません)。"));
    EXPECT_NE(Kept(kMastodonTokenFileName).result, KeptRead::kLoaded);
}

// A wrong code keeps the dialog open with the reason; Escape then cancels,
// keeping the client registered (once per instance): the next start checks
// it instead of registering, and the right code signs in.
TEST_F(MastodonSignInTest, WrongCodeKeepsTheDialogOpenAndTheClientIsRegisteredOnce) {
    QString statusAfterWrongCode;
    bool openAfterWrongCode = false;
    m_user.m_user = [&](CGetCodeTokenDLG& dialog, const QString&) {
        TypeCodeAndReturn(dialog, "not-the-code");
        statusAfterWrongCode = dialog.StatusLine()->text();
        openAfterWrongCode = dialog.isVisible();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    EXPECT_EQ(Start(), std::nullopt);
    EXPECT_TRUE(openAfterWrongCode);
    EXPECT_TRUE(statusAfterWrongCode.startsWith(
        UiText::tr("コードが受け付けられませんでした: %1").section(u'%', 0, 0)))
        << statusAfterWrongCode.toStdString();
    EXPECT_TRUE(statusAfterWrongCode.contains(QStringLiteral("invalid"))) << "the server's reason";
    EXPECT_FALSE(fs::exists(Folder() / kMastodonTokenFileName));
    ASSERT_EQ(Kept(kMastodonClientFileName).result, KeptRead::kLoaded);

    m_user.m_user = DialogUser::TypeTheRightCode;
    EXPECT_TRUE(Start().has_value());
    EXPECT_EQ(m_user.m_runs, 2);
    EXPECT_EQ(RequestCount("/api/v1/apps"), 1u);
    // The wrong code, the kept client's check, the right code.
    EXPECT_EQ(RequestCount("/oauth/token"), 3u);
}

// The server forgot the kept client (invalid_client): it is registered again
// and replaces the kept one.
TEST_F(MastodonSignInTest, ForgottenClientIsRegisteredAgain) {
    ASSERT_TRUE(Start().has_value());
    const std::string firstClient = Kept(kMastodonClientFileName).publicText;
    m_server.ForgetMastodonClients();
    bool dropped = false;
    QObject context;
    DropMastodonToken(m_settings, &context, [&dropped] { dropped = true; });
    ASSERT_TRUE(dropped);

    const std::optional<std::string> token = Start();
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(RequestCount("/api/v1/apps"), 2u);
    const KeptPair client = Kept(kMastodonClientFileName);
    EXPECT_NE(client.publicText, firstClient);
    EXPECT_EQ(Kept(kMastodonTokenFileName).publicText, client.publicText);
    EXPECT_TRUE(m_ui.BrowserAddresses().last().contains(QString::fromStdString(client.publicText)));
}

// A step the server never answers holds OK and "Launch Browser" while the
// dialog goes on painting; Escape closes it and ends the step.
TEST_F(MastodonSignInTest, AStalledRegistrationHoldsTheButtonsAndEscapeEndsIt) {
    m_server.InjectFailure("/api/v1/apps", demo::Failure::NeverAnswer());
    CGetCodeTokenDLG dialog(service::MakeListService(m_settings.service, m_settings.apiHost,
                                                     service::CardTexts::Source()),
                            m_settings.apiHost, platform::ExchangeLimitsFor(m_settings), m_ui);
    dialog.show();
    QTest::qWait(50);
    EXPECT_TRUE(dialog.Exchanging());
    EXPECT_FALSE(dialog.Button(CGetCodeTokenDLG::kOk)->isEnabled());
    EXPECT_FALSE(dialog.Button(CGetCodeTokenDLG::kLaunchBrowserButton)->isEnabled());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.Exchanging());
    EXPECT_TRUE(m_ui.BrowserAddresses().isEmpty());
}

// A list call refused with invalid_token mid-run, after the list has
// loaded: the kept token goes (the client stays), the pane says the user is
// signed out, and the dialog asks again, saying why; the new token is kept
// and used at once, and the list goes on by itself.
TEST(MastodonTokenRefused, TheDialogAsksAgainWithTheMessage) {
    PlayerFixture fixture(-120, demo::DefaultScenario(), {}, service::ServiceKind::kMastodon);
    DialogUser user(fixture.Ui());
    Player& player = fixture.GetPlayer();
    const platform::Settings& settings = fixture.Settings();
    bool answered = false;
    fixture.Frame().OnOAuth([&answered] { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 3 * kWaitMs));
    ASSERT_TRUE(player.Token().has_value());
    const std::string firstToken = *player.Token();
    const fs::path folder = MastodonCredentialsFolder(settings);
    const std::string clientBytes = ReadAll(folder / kMastodonClientFileName);

    player.SetTimerInterval(24 * 3600 * 1000);
    player.ReadMembersAndStart("kalvex", fixture.Server().MastodonListId("Strings"));
    fixture.WaitIdle();
    ASSERT_NE(player.Schedule().State(), FetchState::kNoList);
    for (int runs = 0; runs < 30 && player.Schedule().Mode() == UpdateMode::kInitialLoad; ++runs) {
        ASSERT_TRUE(fixture.RunDueFetch());
    }
    ASSERT_FALSE(player.StatusList().empty());
    QStringList panes;
    QObject::connect(&player, &Player::MessagePaneChanged,
                     [&panes](const QString& text) { panes.append(text); });
    demo::MastodonPostSpec spec;
    spec.memberId = "m09";
    spec.text = "after signing in again";
    const std::vector<std::string> posted = fixture.Server().PostMastodonStatuses(spec, 1);
    ASSERT_EQ(posted.size(), 1u);

    // The load ended in Stored mode (the list has no clock): update now.
    fixture.Server().RevokeMastodonTokens();
    player.UpdateNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return user.m_runs == 2 && player.Token().has_value(); },
                                3 * kWaitMs));
    EXPECT_TRUE(user.m_statusAtPage.startsWith(
        UiText::tr("サーバーがアクセストークンを拒否しました。もう一度サインインしてください。")))
        << user.m_statusAtPage.toStdString();
    ASSERT_FALSE(fixture.Ui().Texts().isEmpty());
    EXPECT_TRUE(fixture.Ui().Texts().back().startsWith(
        UiText::tr("サーバーがアクセストークンを拒否しました。")));
    EXPECT_NE(*player.Token(), firstToken);
    EXPECT_EQ(ReadAll(folder / kMastodonClientFileName), clientBytes);
    const fs::path tokenFile = folder / kMastodonTokenFileName;
    EXPECT_EQ(ReadSealedPair(settings.folders, tokenFile, ReadAll(tokenFile)).secret,
              *player.Token());
    size_t registrations = 0;
    for (const demo::RecordedRequest& request : fixture.Server().Requests()) {
        registrations += request.path == "/api/v1/apps" ? 1 : 0;
    }
    EXPECT_EQ(registrations, 1u);
    EXPECT_TRUE(panes.contains(
        UiText::tr("サーバーがアクセストークンを拒否しました。もう一度サインインしてください。")));

    // The new token is tried at once, with no command: the fetch carries it,
    // is served, and brings what was posted meanwhile.
    const std::u16string postedId(posted.front().begin(), posted.front().end());
    const auto onStage = [&] {
        return std::any_of(player.StatusList().begin(), player.StatusList().end(),
                           [&](const auto& status) { return status->m_id == postedId; });
    };
    ASSERT_TRUE(fixture.WaitUntil(onStage));
    EXPECT_TRUE(panes.last().isEmpty()) << panes.last().toStdString();
    const std::vector<demo::RecordedRequest> fetches = fixture.StatusRequests();
    ASSERT_FALSE(fetches.empty());
    const std::string* authorization = fetches.back().Header("Authorization");
    ASSERT_NE(authorization, nullptr);
    EXPECT_EQ(*authorization, "Bearer " + *player.Token());
    EXPECT_EQ(fetches.back().statusLine, "HTTP/1.1 200 OK");
}

}  // namespace
