// The token secret in a real keyring: run by tests/keyring/keyring-session on
// a private session bus, with a GNOME Keyring daemon (KeyringTest,
// LockedKeyringTest) or with no Secret Service at all (NoSecretServiceTest).
// The keyring is looked into with secret-tool and locked over D-Bus.
#include "core/oauth/credentials_file.h"
#include "oauth/credentials_store.h"
#include "oauth/get_code_token_dlg.h"
#include "oauth/get_token_dlg.h"
#include "oauth/mastodon_credentials.h"
#include "platform/secret_box.h"
#include "player/player.h"
#include "shell/main_frame.h"
#include "support/recording_ui_services.h"

#include <QDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// The secrets the tests use; the test script fails when its output holds one.
constexpr char kToken[] = "AccessTok-4711";
constexpr char kSecret[] = "KeyringSecretQ7x";
constexpr char kMarkedFile[] = "AccessTok-4711\n!kalvex-keyring-v1\n";
constexpr char kKey[] = "v1/127.0.0.1:9/AccessTok-4711";
// The Mastodon client and token (the test script refuses these too).
constexpr char kClientId[] = "ClientId-77";
constexpr char kClientSecret[] = "MastoClientSecretW3";
constexpr char kBearerToken[] = "MastoBearerZ9k";
constexpr char kMastodonMarkedFile[] = "ClientId-77\n!kalvex-keyring-v1\n";
constexpr char kMastodonTokenKey[] = "mastodon/127.0.0.1:9/token/ClientId-77";
constexpr char kMastodonClientKey[] = "mastodon/127.0.0.1:9/client/ClientId-77";
constexpr int kAnswerWaitMs = 60000;  // a bound for the test's own waits

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A program's standard output; the test fails when it does not end in time.
QString RunTool(const QString& program, const QStringList& arguments,
                QProcess::ProcessChannelMode channels = QProcess::SeparateChannels) {
    QProcess process;
    process.setProcessChannelMode(channels);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(kAnswerWaitMs)) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What secret-tool shows of Kalvex's items (label and secret on standard
// output, the attributes on standard error).
QString KeyringItems() {
    return RunTool(QStringLiteral("secret-tool"),
                   {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"),
                    QStringLiteral("Kalvex")},
                   QProcess::MergedChannels);
}

class KeyringTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_ui.AnswerDialogs([this](QDialog& dialog) {
            ++m_dialogRuns;
            if (auto* codeDialog = dynamic_cast<CGetCodeTokenDLG*>(&dialog)) {
                return AnswerCodeDialog(*codeDialog);
            }
            auto* tokenDialog = dynamic_cast<CGetTokenDLG*>(&dialog);
            if (tokenDialog == nullptr || !m_accept) {
                return int(QDialog::Rejected);
            }
            tokenDialog->m_accessToken = kToken;
            tokenDialog->m_accessTokenSecret = kSecret;
            return int(QDialog::Accepted);
        });
    }
    // What the Mastodon dialog does when the user signs in: registers the
    // client (when none was kept) and gets the token. Records the kept client
    // it was given.
    int AnswerCodeDialog(CGetCodeTokenDLG& dialog) {
        m_keptClient = dialog.m_storedClient;
        if (!m_accept) {
            return QDialog::Rejected;
        }
        service::Credentials client{kClientId, kClientSecret, {}, {}};
        if (dialog.m_storedClient.clientId.empty()) {
            dialog.m_clientRegistered(client);
        }
        client.token = kBearerToken;
        dialog.m_signedIn = client;
        return QDialog::Accepted;
    }

    fs::path Root() const { return m_root.path().toStdString(); }
    platform::Settings MastodonSettings() const {
        platform::Settings settings = Settings(platform::SecretStoreChoice::kKeyring);
        settings.service = service::ServiceKind::kMastodon;
        settings.apiHost = "http://127.0.0.1:9";
        return settings;
    }
    fs::path MastodonFile(const char* name) const {
        return MastodonCredentialsFolder(MastodonSettings()) / name;
    }
    platform::Settings Settings(platform::SecretStoreChoice store) const {
        platform::Settings settings;
        settings.folders = {Root() / "data", Root() / "config"};
        settings.apiHost = "127.0.0.1:9";
        settings.secretStore = store;
        return settings;
    }
    fs::path File() const { return Root() / "data" / "Ostrelle" / "Kalvex" / "OAuth.tt"; }

    // One start of the credentials step, with its own context as a new run
    // of the program would have; waits (bounded) for its answer.
    CredentialsOutcome Load(
        platform::SecretStoreChoice store = platform::SecretStoreChoice::kKeyring) {
        auto context = std::make_unique<QObject>();
        std::optional<CredentialsOutcome> answer;
        LoadCredentialsThen(Settings(store), QStringLiteral("Ostrelle"), QStringLiteral("Kalvex"),
                            m_ui, nullptr, context.get(),
                            [&answer](CredentialsOutcome outcome) { answer = std::move(outcome); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kAnswerWaitMs));
        m_contexts.push_back(std::move(context));  // later keyring work of this run goes on
        return answer.value_or(CredentialsOutcome{});
    }

    // One start of the Mastodon credentials step, as Load.
    CredentialsOutcome LoadMastodon() {
        auto context = std::make_unique<QObject>();
        std::optional<CredentialsOutcome> answer;
        LoadMastodonCredentialsThen(
            MastodonSettings(), m_ui, nullptr, context.get(), {},
            [&answer](CredentialsOutcome outcome) { answer = std::move(outcome); });
        EXPECT_TRUE(QTest::qWaitFor([&answer] { return answer.has_value(); }, kAnswerWaitMs));
        m_contexts.push_back(std::move(context));
        return answer.value_or(CredentialsOutcome{});
    }

    // Signs in to the Mastodon instance, and waits until both files carry the mark.
    void SignInToMastodon() {
        const CredentialsOutcome outcome = LoadMastodon();
        EXPECT_EQ(outcome.result, kCredentialsLoaded);
        EXPECT_EQ(outcome.token, kBearerToken);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return ReadAll(MastodonFile(kMastodonClientFileName)) == kMastodonMarkedFile; },
            kAnswerWaitMs));
        EXPECT_EQ(ReadAll(MastodonFile(kMastodonTokenFileName)), kMastodonMarkedFile);
    }

    void PlaceSealedFile() {
        fs::create_directories(File().parent_path());
        const std::optional<std::string> sealed =
            platform::ProtectSecret(Settings(platform::SecretStoreChoice::kFile).folders, kSecret);
        ASSERT_TRUE(sealed);
        WriteAll(File(), *oauth::ProtectedCredentialsText(kToken, *sealed));
    }

    QTemporaryDir m_root;
    RecordingUiServices m_ui;
    bool m_accept = true;
    int m_dialogRuns = 0;
    service::Credentials m_keptClient;  // what the last Mastodon dialog was given
    std::vector<std::unique_ptr<QObject>> m_contexts;
};

void ExpectLoaded(const CredentialsOutcome& outcome) {
    EXPECT_EQ(outcome.result, kCredentialsLoaded);
    EXPECT_EQ(outcome.token, kToken);
    EXPECT_EQ(outcome.tokenSecret, kSecret);
}

// New credentials go into the keyring, the file keeps the token and the
// mark; a second start reads them back without the dialog. The item's label
// and attributes name the key, never the secret.
TEST_F(KeyringTest, StoredInTheKeyringAndReadBackAfterARestart) {
    ExpectLoaded(Load());
    EXPECT_EQ(m_dialogRuns, 1);
    EXPECT_EQ(ReadAll(File()), kMarkedFile);
    EXPECT_EQ(ReadAll(File()).find(kSecret), std::string::npos);

    m_accept = false;
    ExpectLoaded(Load());
    EXPECT_EQ(m_dialogRuns, 1);

    const QStringList lines = KeyringItems().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("secret = ") + QLatin1String(kSecret)));
    EXPECT_TRUE(lines.contains(QStringLiteral("attribute.user = ") + QLatin1String(kKey)));
    EXPECT_TRUE(lines.contains(QStringLiteral("label = Kalvex")));
    EXPECT_TRUE(lines.contains(QStringLiteral("attribute.server = Kalvex")));
    for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("secret = "))) {
            EXPECT_FALSE(line.contains(QLatin1String(kSecret))) << "a label or attribute";
        }
    }
}

// Mastodon: the client secret and the token go into the keyring, the files
// keep the client id and the mark. A restart reads the token back without the
// dialog; with the token dropped (the server refused it) the dialog gets the
// kept client with its secret from the keyring. No label or attribute holds
// either secret.
TEST_F(KeyringTest, MastodonSecretsStoredInTheKeyringAndReadBackAfterARestart) {
    SignInToMastodon();
    EXPECT_EQ(m_dialogRuns, 1);

    m_accept = false;
    const CredentialsOutcome again = LoadMastodon();
    EXPECT_EQ(again.result, kCredentialsLoaded);
    EXPECT_EQ(again.token, kBearerToken);
    EXPECT_EQ(m_dialogRuns, 1);

    const QStringList lines = KeyringItems().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("secret = ") + QLatin1String(kBearerToken)));
    EXPECT_TRUE(lines.contains(QStringLiteral("secret = ") + QLatin1String(kClientSecret)));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("attribute.user = ") + QLatin1String(kMastodonTokenKey)));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("attribute.user = ") + QLatin1String(kMastodonClientKey)));
    for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("secret = "))) {
            EXPECT_FALSE(line.contains(QLatin1String(kBearerToken))) << "a label or attribute";
            EXPECT_FALSE(line.contains(QLatin1String(kClientSecret))) << "a label or attribute";
        }
    }

    bool dropped = false;
    QObject context;
    DropMastodonToken(MastodonSettings(), &context, [&dropped] { dropped = true; });
    ASSERT_TRUE(QTest::qWaitFor([&dropped] { return dropped; }, kAnswerWaitMs));
    EXPECT_FALSE(fs::exists(MastodonFile(kMastodonTokenFileName)));
    EXPECT_FALSE(KeyringItems().contains(QLatin1String(kBearerToken)));
    EXPECT_EQ(LoadMastodon().result, kCredentialsCancelled);
    EXPECT_EQ(m_dialogRuns, 2);
    EXPECT_EQ(m_keptClient.clientId, kClientId);
    EXPECT_EQ(m_keptClient.clientSecret, kClientSecret);
    EXPECT_EQ(ReadAll(MastodonFile(kMastodonClientFileName)), kMastodonMarkedFile);
}

// A secret sealed in the file serves at once, moves into the keyring, and
// leaves the file (which then holds the mark) once the keyring gave it back.
TEST_F(KeyringTest, SealedFileMovesIntoTheKeyring) {
    PlaceSealedFile();
    ExpectLoaded(Load());
    EXPECT_EQ(m_dialogRuns, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadAll(File()) == kMarkedFile; }, kAnswerWaitMs));
    EXPECT_EQ(ReadAll(File()), kMarkedFile);
    EXPECT_EQ(RunTool(QStringLiteral("secret-tool"),
                      {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Kalvex"),
                       QStringLiteral("user"), QLatin1String(kKey)}),
              QLatin1String(kSecret));

    ExpectLoaded(Load());
    EXPECT_EQ(m_dialogRuns, 0);
}

// SecretStore=file: the sealed file, and nothing in the keyring.
TEST_F(KeyringTest, FileChoiceNeverAsksTheKeyring) {
    const QString itemsBefore = KeyringItems();
    ExpectLoaded(Load(platform::SecretStoreChoice::kFile));
    EXPECT_TRUE(ReadAll(File()).starts_with(std::string(kToken) + "\n" +
                                            std::string(oauth::kProtectedSecretMarker)));
    ExpectLoaded(Load(platform::SecretStoreChoice::kFile));
    EXPECT_EQ(m_dialogRuns, 1);
    EXPECT_EQ(KeyringItems(), itemsBefore);
}

// A locked keyring (its unlock prompt fails on this bus) reads like a
// missing item: the frame stays signed out and says why, the file stays as
// it is, and no dialog opens.
using LockedKeyringTest = KeyringTest;
TEST_F(LockedKeyringTest, LockedKeyringLeavesTheRunSignedOut) {
    SignInToMastodon();
    ExpectLoaded(Load());
    ASSERT_EQ(ReadAll(File()), kMarkedFile);
    RunTool(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.secrets"),
             QStringLiteral("/org/freedesktop/secrets"),
             QStringLiteral("org.freedesktop.Secret.Service.Lock"),
             QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
    m_accept = false;

    const CredentialsOutcome outcome = Load();
    EXPECT_EQ(outcome.result, kCredentialsKeyringUnread);
    EXPECT_EQ(outcome.token, std::nullopt);
    EXPECT_EQ(outcome.tokenSecret, std::nullopt);

    Player player(Settings(platform::SecretStoreChoice::kKeyring));
    CMainFrame frame(player, m_ui);
    bool listStep = false;
    frame.OnOAuth([&listStep] { listStep = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return listStep; }, kAnswerWaitMs));
    EXPECT_EQ(player.Token(), std::nullopt);
    ASSERT_EQ(m_ui.Texts().size(), 1);
    EXPECT_TRUE(m_ui.Texts()[0].contains(QStringLiteral("キーリング")));
    EXPECT_EQ(m_dialogRuns, 2);
    EXPECT_EQ(ReadAll(File()), kMarkedFile);

    // The same on the Mastodon service: signed out with the message, the
    // files as they were, no dialog.
    EXPECT_EQ(LoadMastodon().result, kCredentialsKeyringUnread);
    Player mastodonPlayer(MastodonSettings());
    CMainFrame mastodonFrame(mastodonPlayer, m_ui);
    bool mastodonListStep = false;
    mastodonFrame.OnOAuth([&mastodonListStep] { mastodonListStep = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return mastodonListStep; }, kAnswerWaitMs));
    EXPECT_EQ(mastodonPlayer.Token(), std::nullopt);
    ASSERT_EQ(m_ui.Texts().size(), 2);
    EXPECT_TRUE(m_ui.Texts()[1].contains(QStringLiteral("キーリング")));
    EXPECT_EQ(m_dialogRuns, 2);
    EXPECT_EQ(ReadAll(MastodonFile(kMastodonTokenFileName)), kMastodonMarkedFile);
    EXPECT_EQ(ReadAll(MastodonFile(kMastodonClientFileName)), kMastodonMarkedFile);
}

// No Secret Service on the bus: the secret is sealed into the file, which
// later starts read; a sealed file stays sealed.
using NoSecretServiceTest = KeyringTest;
TEST_F(NoSecretServiceTest, FallsBackToTheSealedFile) {
    ExpectLoaded(Load());
    const std::string sealed = ReadAll(File());
    EXPECT_TRUE(sealed.starts_with(std::string(kToken) + "\n" +
                                   std::string(oauth::kProtectedSecretMarker)));
    m_accept = false;
    ExpectLoaded(Load());
    // Let the attempted move into the (absent) keyring finish.
    QTest::qWait(200);
    EXPECT_EQ(ReadAll(File()), sealed);
    EXPECT_EQ(m_dialogRuns, 1);
}

}  // namespace
