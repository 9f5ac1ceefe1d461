// The credentials store: the file's line rules and size limit, the
// protected second line, the results of LoadCredentials, the credentials
// command of the view, and what ends up on disk.
#include "core/oauth/credentials_file.h"
#include "oauth/credentials_store.h"
#include "oauth/get_token_dlg.h"
#include "platform/private_file.h"
#include "platform/secret_box.h"
#include "player/player.h"
#include "shell/main_frame.h"
#include "support/recording_ui_services.h"

#include <QDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

const QString kFirst = QStringLiteral("Ostrelle");
const QString kSecond = QStringLiteral("Kalvex");
const char kBrokenFile[] = "認証情報のファイルが壊れています。";

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

unsigned Mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Every file below `root` whose bytes hold `needle`.
std::vector<fs::path> FilesHolding(const fs::path& root, std::string_view needle) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && ReadAll(entry.path()).find(needle) != std::string::npos) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Fresh per-user folders for each test, and a token dialog answered by the
// test instead of a user.
class CredentialsTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_ui.AnswerDialogs([this](QDialog& dialog) {
            ++m_dialogRuns;
            auto* tokenDialog = dynamic_cast<CGetTokenDLG*>(&dialog);
            EXPECT_NE(tokenDialog, nullptr);
            if (tokenDialog == nullptr || !m_acceptWith) {
                return int(QDialog::Rejected);
            }
            m_dialogKey = tokenDialog->m_consumerKey;
            m_dialogAutoStart = tokenDialog->m_autoStart;
            tokenDialog->m_accessToken = m_acceptWith->first;
            tokenDialog->m_accessTokenSecret = m_acceptWith->second;
            return int(QDialog::Accepted);
        });
    }
    fs::path Root() const { return m_root.path().toStdString(); }
    platform::Folders Folders() const { return {Root() / "data", Root() / "config"}; }
    platform::Settings Settings() const {
        platform::Settings settings;
        settings.folders = Folders();
        settings.secretStore = platform::SecretStoreChoice::kFile;
        return settings;
    }
    fs::path Folder() const { return Root() / "data" / "Ostrelle" / "Kalvex"; }
    fs::path File() const { return Folder() / "OAuth.tt"; }

    void PlaceFile(std::string_view bytes) {
        fs::create_directories(Folder());
        WriteAll(File(), bytes);
    }

    int Load() {
        platform::Settings settings = Settings();
        settings.consumerKey = "ConsumerKey0123456789";
        settings.consumerSecret = "ConsumerSecret0123456789012345678901234567";
        settings.apiHost = "127.0.0.1:9";
        return LoadCredentials(m_secret, settings, kFirst, kSecond, m_token, m_ui);
    }

    QTemporaryDir m_root;
    RecordingUiServices m_ui;
    std::optional<std::pair<std::string, std::string>> m_acceptWith;
    int m_dialogRuns = 0;
    std::string m_dialogKey;
    bool m_dialogAutoStart = false;
    std::optional<std::string> m_token{"stale"};
    std::optional<std::string> m_secret{"stale"};
};

struct FileCase {
    const char* name;
    std::string bytes;
    int result;
    std::string token;   // when result is 0
    std::string secret;  // when result is 0
    friend void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }
};

class CredentialsFileTest : public CredentialsTest, public testing::WithParamInterface<FileCase> {};

// Every file, present, is read without the dialog; a broken one gives
// result 1 with both outputs null.
TEST_P(CredentialsFileTest, LoadsOrRefuses) {
    const FileCase& c = GetParam();
    PlaceFile(c.bytes);
    EXPECT_EQ(Load(), c.result);
    EXPECT_EQ(m_dialogRuns, 0);
    if (c.result == kCredentialsLoaded) {
        EXPECT_EQ(m_token, c.token);
        EXPECT_EQ(m_secret, c.secret);
    } else {
        EXPECT_EQ(m_token, std::nullopt);
        EXPECT_EQ(m_secret, std::nullopt);
    }
}

std::string FileOfSize(size_t size) {
    const std::string tail = "\nSecret0123\n";
    return std::string(size - tail.size(), 'T') + tail;
}

INSTANTIATE_TEST_SUITE_P(
    Files, CredentialsFileTest,
    testing::Values(
        FileCase{"lf", "tok\nsec\n", 0, "tok", "sec"},
        FileCase{"crlf", "tok\r\nsec\r\n", 0, "tok", "sec"},
        FileCase{"no_end_after_secret", "tok\nsec", 0, "tok", "sec"},
        FileCase{"lone_cr", "tok\rsec\r", 0, "tok", "sec"},
        FileCase{"further_lines_ignored", "tok\r\nsec\r\nthird\n\n", 0, "tok", "sec"},
        FileCase{"empty_first_line", "\nsec\n", 0, "", "sec"},
        FileCase{"exactly_2047_bytes", FileOfSize(2047), 0, std::string(2047 - 12, 'T'),
                 "Secret0123"},
        FileCase{"2048_bytes", FileOfSize(2048), 1, "", ""},
        FileCase{"far_too_large", FileOfSize(100000), 1, "", ""}, FileCase{"empty", "", 1, "", ""},
        FileCase{"one_line", "tok", 1, "", ""}, FileCase{"one_line_lf", "tok\n", 1, "", ""},
        FileCase{"one_line_crlf", "tok\r\n", 1, "", ""},
        FileCase{"empty_second_line", "tok\n\nsec\n", 1, "", ""},
        FileCase{"empty_second_line_crlf", "tok\r\n\r\n", 1, "", ""},
        FileCase{"marker_with_bad_base64", "tok\n!kalvex-secretbox-v1:@@@@\n", 1, "", ""},
        FileCase{"marker_alone", "tok\n!kalvex-secretbox-v1:\n", 1, "", ""},
        FileCase{"marker_with_short_box", "tok\n!kalvex-secretbox-v1:QUJD\n", 1, "", ""}));

// OK in the dialog writes the file with a protected second line, which the
// next load reads back to the same secret without the dialog; no byte of
// the secret in clear text is anywhere on disk.
TEST_F(CredentialsTest, AcquiredCredentialsRoundTripThroughProtectedFile) {
    m_acceptWith = {{"AccessTok-1", "AccessSecretClear42"}};
    ASSERT_EQ(Load(), kCredentialsLoaded);
    EXPECT_EQ(m_dialogRuns, 1);
    EXPECT_EQ(m_dialogKey, "ConsumerKey0123456789");
    EXPECT_TRUE(m_dialogAutoStart);
    EXPECT_EQ(m_token, "AccessTok-1");
    EXPECT_EQ(m_secret, "AccessSecretClear42");

    const std::string bytes = ReadAll(File());
    const std::string head = "AccessTok-1\n" + std::string(oauth::kProtectedSecretMarker);
    EXPECT_TRUE(bytes.starts_with(head)) << bytes;
    EXPECT_TRUE(bytes.ends_with("\n"));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2);
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    EXPECT_TRUE(FilesHolding(Root(), "AccessSecretClear42").empty());

    EXPECT_EQ(Mode(File()), 0600u);
    EXPECT_EQ(Mode(Folder()), 0700u);
    EXPECT_EQ(Mode(Folder().parent_path()), 0700u);
    EXPECT_EQ(Mode(platform::SecretKeyFile(Folders())), 0600u);
    EXPECT_EQ(Mode(platform::SecretKeyFile(Folders()).parent_path()), 0700u);
    EXPECT_EQ(Mode(platform::SecretKeyFile(Folders()).parent_path().parent_path()), 0700u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);

    m_acceptWith.reset();
    ASSERT_EQ(Load(), kCredentialsLoaded);
    EXPECT_EQ(m_dialogRuns, 1);
    EXPECT_EQ(m_token, "AccessTok-1");
    EXPECT_EQ(m_secret, "AccessSecretClear42");
}

// A run killed while it rewrote the credentials file or made the key file
// leaves a temporary file; the next start removes it, and nothing else.
TEST_F(CredentialsTest, TemporariesOfAKilledRunAreRemovedAtTheNextStart) {
    PlaceFile("tok\nsecret\n");
    const fs::path keyFolder = platform::SecretKeyFile(Folders()).parent_path();
    fs::create_directories(keyFolder);
    // Made the way the writers make them, as a killed run leaves them.
    std::vector<fs::path> strays;
    for (const fs::path& target : {File(), platform::SecretKeyFile(Folders())}) {
        std::string name = platform::TemporaryPathTemplate(target);
        const int fd = ::mkstemp(name.data());
        ASSERT_GE(fd, 0);
        ::close(fd);
        strays.emplace_back(name);
    }
    // What is not Kalvex's own temporary file stays.
    const fs::path outside = Root() / "elsewhere.txt";
    WriteAll(outside, "keep");
    const std::vector<fs::path> kept = {
        File(),
        Folder() / ".OAuth.tt.kalvex-tmp-ab1",       // too short to be one
        Folder() / ".OAuth.tt.kalvex-tmp-ab!d12",    // not mkstemp's letters
        Folder() / "OAuth.tt.kalvex-tmp-abcd12",     // no leading dot
        Folder() / ".OAuth.tt.A1b2C3",               // someone else's pattern
        Folder() / "owner" / ".x.kalvex-tmp-abcd12"  // below the folder
    };
    fs::create_directories(Folder() / "owner");
    for (const fs::path& file : kept) {
        if (!fs::exists(file)) {
            WriteAll(file, "keep");
        }
    }
    const fs::path link = Folder() / ".link.kalvex-tmp-abcd12";
    fs::create_symlink(outside, link);
    fs::create_directory(Folder() / ".dir.kalvex-tmp-abcd12");

    platform::RemoveStrayTemporaryFilesAtStart(Folders());

    for (const fs::path& stray : strays) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(stray))) << stray;
    }
    for (const fs::path& file : kept) {
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(outside), "keep");
    EXPECT_TRUE(fs::is_directory(Folder() / ".dir.kalvex-tmp-abcd12"));
    EXPECT_EQ(Load(), kCredentialsLoaded);
}

// A clear-text second line is read, then the file is written again at once
// with the secret protected; the next load reads the protected form.
TEST_F(CredentialsTest, ClearSecretIsReadAndRewrittenProtected) {
    PlaceFile("tok\r\nClearSecret99\r\nthird\n");
    ::chmod(File().c_str(), 0644);
    ASSERT_EQ(Load(), kCredentialsLoaded);
    EXPECT_EQ(m_secret, "ClearSecret99");
    EXPECT_TRUE(FilesHolding(Root(), "ClearSecret99").empty());
    EXPECT_TRUE(ReadAll(File()).starts_with("tok\n!kalvex-secretbox-v1:"));
    EXPECT_EQ(Mode(File()), 0600u);

    ASSERT_EQ(Load(), kCredentialsLoaded);
    EXPECT_EQ(m_token, "tok");
    EXPECT_EQ(m_secret, "ClearSecret99");
    EXPECT_EQ(m_dialogRuns, 0);
}

// A protected line that cannot be turned back: sealed under another key (a
// file copied from another user), changed, or with the key gone.
TEST_F(CredentialsTest, ProtectedLineUnderAnotherKeyOrTamperedIsBroken) {
    m_acceptWith = {{"tok", "TheSecret"}};
    ASSERT_EQ(Load(), kCredentialsLoaded);
    const std::string good = ReadAll(File());
    const fs::path key = platform::SecretKeyFile(Folders());
    const std::string goodKey = ReadAll(key);

    std::string tampered = good;
    tampered[tampered.size() - 6] = tampered[tampered.size() - 6] == 'A' ? 'B' : 'A';
    std::string otherKey = goodKey;
    otherKey[0] = static_cast<char>(otherKey[0] ^ 1);

    struct Variant {
        const char* name;
        std::string file;
        std::optional<std::string> key;  // nullopt: no key file
    };
    for (const Variant& v : {Variant{"tampered", tampered, goodKey},
                             Variant{"other_key", good, otherKey}, Variant{"no_key", good, {}}}) {
        SCOPED_TRACE(v.name);
        WriteAll(File(), v.file);
        fs::remove(key);
        if (v.key) {
            WriteAll(key, *v.key);
            fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
        }
        EXPECT_EQ(Load(), kCredentialsBroken);
        EXPECT_EQ(m_token, std::nullopt);
        EXPECT_EQ(m_secret, std::nullopt);
        EXPECT_EQ(fs::exists(key), v.key.has_value());  // reading never makes a key
    }
    EXPECT_EQ(m_dialogRuns, 1);
}

TEST_F(CredentialsTest, CancelledDialogGivesTwoAndWritesNothing) {
    EXPECT_EQ(Load(), kCredentialsCancelled);
    EXPECT_EQ(m_dialogRuns, 1);
    EXPECT_EQ(m_token, std::nullopt);
    EXPECT_EQ(m_secret, std::nullopt);
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_TRUE(m_ui.Texts().isEmpty());
}

// The credentials serve this run even when the file cannot be written.
TEST_F(CredentialsTest, UnwritableFileStillGivesCredentials) {
    fs::create_directories(File());  // a folder where the file belongs
    m_acceptWith = {{"tok", "sec"}};
    EXPECT_EQ(Load(), kCredentialsLoaded);
    EXPECT_EQ(m_token, "tok");
    EXPECT_EQ(m_secret, "sec");
    EXPECT_TRUE(fs::is_directory(File()));
    EXPECT_TRUE(m_ui.Texts().isEmpty());
}

// A key file others may read is never used (and never replaced).
TEST_F(CredentialsTest, KeyFileOthersMayReadIsRefused) {
    ASSERT_TRUE(platform::ProtectSecret(Folders(), "x").has_value());
    const std::string key = ReadAll(platform::SecretKeyFile(Folders()));
    ::chmod(platform::SecretKeyFile(Folders()).c_str(), 0644);
    EXPECT_EQ(platform::ProtectSecret(Folders(), "x"), std::nullopt);
    EXPECT_EQ(ReadAll(platform::SecretKeyFile(Folders())), key);
}

// The credentials command: a folder that cannot be made shows the folder
// message with its path, then the broken-file message; a valid file is
// loaded without the dialog, again on every run of the command.
TEST_F(CredentialsTest, CredentialsCommandOfTheFrame) {
    fs::create_directories(Folder().parent_path());
    WriteAll(Folder(), "a file where the folder belongs");
    Player player(Settings());
    CMainFrame frame(player, m_ui);
    frame.OnOAuth();
    const QString folderText = QStringLiteral("ディレクトリーを作れませんでした。\n") +
                               QString::fromStdString(Folder().string());
    EXPECT_EQ(m_ui.Texts(), QStringList({folderText, QString::fromUtf8(kBrokenFile)}));
    EXPECT_EQ(player.Token(), std::nullopt);
    EXPECT_EQ(player.TokenSecret(), std::nullopt);

    m_ui.Clear();
    fs::remove(Folder());
    PlaceFile("tok\nsec\n");
    frame.OnOAuth();
    EXPECT_EQ(player.Token(), "tok");
    EXPECT_EQ(player.TokenSecret(), "sec");
    PlaceFile("tok\n");
    frame.OnOAuth();
    EXPECT_EQ(player.Token(), std::nullopt);
    EXPECT_EQ(player.TokenSecret(), std::nullopt);
    EXPECT_EQ(m_ui.Texts(), QStringList({QString::fromUtf8(kBrokenFile)}));
    EXPECT_EQ(m_dialogRuns, 0);

    fs::remove(File());
    frame.OnOAuth();  // no file: the dialog, here cancelled, and no message
    EXPECT_EQ(m_dialogRuns, 1);
    EXPECT_EQ(m_ui.Texts().size(), 1);
}

// At start-up the frame is built without running a command and shown
// first; then the credentials command runs: without a file the token
// dialog is the first dialog, over the shown frame, with the mode pane at
// "Starting" and no title; cancelling it shows nothing.
TEST_F(CredentialsTest, StartUpShowsTheFrameThenRunsTheTokenDialogFirst) {
    std::vector<std::string> dialogs;
    std::vector<bool> overShownFrame;
    Player player(Settings());
    CMainFrame frame(player, m_ui);
    m_ui.AnswerDialogs([&](QDialog& dialog) {
        dialogs.push_back(dialog.metaObject()->className());
        overShownFrame.push_back(dialog.parentWidget() == &frame && frame.isVisible() &&
                                 frame.m_statusText == QStringLiteral("Starting") &&
                                 frame.windowTitle().isEmpty());
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(dialogs.empty());  // building the frame runs nothing
    frame.show();
    frame.RunStartupCommands({});
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0], "CGetTokenDLG");
    EXPECT_EQ(dialogs[1], "CDlgSelectList");
    EXPECT_EQ(overShownFrame, (std::vector<bool>{true, true}));
    EXPECT_TRUE(m_ui.Texts().isEmpty());
    EXPECT_EQ(player.Token(), std::nullopt);
}

// Start-up's boxes are answered one at a time, each before the next step:
// with a data folder that cannot be made, the folder message, then the
// broken-file message, then the list command (whose own folder fails too);
// with a broken file, its message and then the list dialog.
TEST_F(CredentialsTest, StartUpBoxesOpenOneAtATimeBeforeTheListCommand) {
    std::vector<std::string> dialogs;
    m_ui.AnswerDialogs([&](QDialog& dialog) {
        dialogs.push_back(dialog.metaObject()->className());
        return int(QDialog::Rejected);
    });
    m_ui.HoldBoxes(true);
    const QString brokenText = QString::fromUtf8(kBrokenFile);
    {
        fs::create_directories(Folder().parent_path());
        WriteAll(Folder(), "a file where the folder belongs");
        Player player(Settings());
        CMainFrame frame(player, m_ui);
        frame.show();
        frame.RunStartupCommands({});
        const QString folderText = QStringLiteral("ディレクトリーを作れませんでした。\n") +
                                   QString::fromStdString(Folder().string());
        EXPECT_EQ(m_ui.OpenBoxCount(), 1);
        EXPECT_EQ(m_ui.Texts(), QStringList({folderText}));
        ASSERT_TRUE(m_ui.CloseOldestBox());
        EXPECT_EQ(m_ui.OpenBoxCount(), 1);
        EXPECT_EQ(m_ui.Texts(), QStringList({folderText, brokenText}));
        EXPECT_TRUE(dialogs.empty()) << "the list command waits for the boxes";
        ASSERT_TRUE(m_ui.CloseOldestBox());
        // The list command's own folder cannot be made either: its box.
        EXPECT_EQ(m_ui.OpenBoxCount(), 1);
        ASSERT_EQ(m_ui.Texts().size(), 3);
        EXPECT_TRUE(m_ui.Texts()[2].startsWith(QStringLiteral("ディレクトリーを作れませんでした。")));
        EXPECT_TRUE(dialogs.empty());
        ASSERT_TRUE(m_ui.CloseOldestBox());
        EXPECT_EQ(m_ui.OpenBoxCount(), 0);
        EXPECT_TRUE(dialogs.empty());
    }
    m_ui.Clear();
    fs::remove(Folder());
    PlaceFile("tok\n");
    Player player(Settings());
    CMainFrame frame(player, m_ui);
    frame.show();
    frame.RunStartupCommands({});
    EXPECT_EQ(m_ui.Texts(), QStringList({brokenText}));
    EXPECT_TRUE(dialogs.empty()) << "the list dialog opened under the box";
    ASSERT_TRUE(m_ui.CloseOldestBox());
    EXPECT_EQ(dialogs, (std::vector<std::string>{"CDlgSelectList"}));
    EXPECT_EQ(m_ui.OpenBoxCount(), 0);
}

}  // namespace
