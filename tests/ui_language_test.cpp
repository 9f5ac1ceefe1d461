// The interface language: chosen from the desktop's UI languages or --lang,
// and, with English chosen, the menu, the dialogs and the message boxes
// speak English; back on Japanese they show the program's own texts again.
#include "platform/ui_language.h"
#include "app/command_line.h"
#include "core/net/tls_failure_texts.h"
#include "demo_server.h"
#include "lists/dlg_find_list.h"
#include "lists/dlg_select_list.h"
#include "oauth/get_token_dlg.h"
#include "platform/ui_text.h"
#include "player/player.h"
#include "shell/about_box.h"
#include "shell/main_frame.h"
#include "support/recording_ui_services.h"
#include "support/test_environment.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using platform::UiLanguage;

// Checks ChooseUiLanguage row by row. An explicit choice wins over the desktop list. Without one,
// only the first entry is judged: it counts as English when its language part is "en" in any
// letter case, alone or followed by a region after "-" or "_". So "EN-au" and "en_GB" give
// English, while "ena", "eo" and an empty list give Japanese.
TEST(UiLanguageChoice, FirstDesktopLanguageDecidesUnlessChosen) {
    const struct {
        QStringList desktop;
        std::optional<UiLanguage> chosen;
        UiLanguage expected;
    } cases[] = {
        {{"C"}, std::nullopt, UiLanguage::kJapanese},
        {{"POSIX"}, std::nullopt, UiLanguage::kJapanese},
        {{}, std::nullopt, UiLanguage::kJapanese},
        {{"ja-JP", "ja-Jpan-JP", "ja"}, std::nullopt, UiLanguage::kJapanese},
        {{"en-US", "en-Latn-US", "en"}, std::nullopt, UiLanguage::kEnglish},
        {{"en"}, std::nullopt, UiLanguage::kEnglish},
        {{"en_GB"}, std::nullopt, UiLanguage::kEnglish},
        {{"EN-au"}, std::nullopt, UiLanguage::kEnglish},
        {{"de-DE", "en"}, std::nullopt, UiLanguage::kJapanese},  // only the first counts
        {{"ja", "en"}, std::nullopt, UiLanguage::kJapanese},
        {{"eo"}, std::nullopt, UiLanguage::kJapanese},
        {{"ena"}, std::nullopt, UiLanguage::kJapanese},
        {{"en-US"}, UiLanguage::kJapanese, UiLanguage::kJapanese},
        {{"C"}, UiLanguage::kEnglish, UiLanguage::kEnglish},
    };
    for (const auto& item : cases) {
        // The message prints only the desktop list, so the two "en-US" rows, like the two "C"
        // rows, read alike in a failure; the expected value tells them apart.
        EXPECT_EQ(platform::ChooseUiLanguage(item.desktop, item.chosen), item.expected)
            << item.desktop.join(',').toStdString();
    }
}

TEST(UiLanguageChoice, LangOptionTakesJaOrEnOnly) {
    auto parse = [](const char* value) {
        return ParseCommandLine(
            {QStringLiteral("kalvex"), QStringLiteral("--lang"), QString::fromLatin1(value)});
    };
    EXPECT_EQ(parse("en").options.language, UiLanguage::kEnglish);
    EXPECT_EQ(parse("ja").options.language, UiLanguage::kJapanese);
    // The option is matched more strictly than a desktop language: "EN" and "en-US" are refused
    // here although such forms select English when they come from the desktop.
    for (const char* bad : {"EN", "fr", "", "en-US"}) {
        const CommandLineResult result = parse(bad);
        EXPECT_EQ(result.exitCode, 2) << bad;
        EXPECT_TRUE(result.text.contains(QStringLiteral("--lang"))) << bad;
    }
    // Without the option the language stays an empty optional, the same form the choice table uses
    // for "nothing chosen".
    EXPECT_FALSE(ParseCommandLine({QStringLiteral("kalvex")}).options.language.has_value());
    const CommandLineResult help =
        ParseCommandLine({QStringLiteral("kalvex"), QStringLiteral("--help")});
    EXPECT_TRUE(help.text.contains(QStringLiteral("--lang"))) << help.text.toStdString();
}

// The titles of the menu bar's menus, in order.
QStringList TopTitles(const QMenuBar* bar) {
    QStringList titles;
    for (QAction* top : bar->actions()) {
        // The text keeps its "&" mnemonic marker, so comparing titles also compares the shortcut
        // letters.
        titles << top->text();
    }
    return titles;
}

// Runs each test body with English set and puts Japanese back afterwards, since the language
// outlives a single test. When the switch fails, the ASSERT in SetUp makes gtest skip the body,
// yet TearDown still runs. Windows under test are built in the body, after the switch, so that
// they take up the English texts.
class EnglishInterface : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(platform::SetUiLanguage(UiLanguage::kEnglish)); }
    void TearDown() override { platform::SetUiLanguage(UiLanguage::kJapanese); }

    // Built before SetUp and destroyed after the body's locals, so it outlives the windows that
    // are handed it.
    RecordingUiServices m_ui;
};

TEST_F(EnglishInterface, MenuItemsAndPromptsAreEnglishWithTheirMnemonics) {
    Player player{TestSettings()};
    CMainFrame frame(player, m_ui);
    EXPECT_EQ(TopTitles(frame.menuBar()), (QStringList{"&File", "&Load", "&Help"}));
    const QMenu* file = frame.menuBar()->actions()[0]->menu();
    // QAction::menu() gives null for an action without a submenu; stopping here keeps the loop
    // below from dereferencing it.
    ASSERT_NE(file, nullptr);
    QStringList items;
    for (QAction* item : file->actions()) {
        // Label and status tip are joined so that one comparison covers both, along with the
        // order. A separator would show up as a bare " | " and fail the comparison.
        items << item->text() + " | " + item->statusTip();
    }
    EXPECT_EQ(items, (QStringList{"OAuth &Authorization | Acquires or loads the OAuth access token",
                                  "Select &List | Selects a Twitter list",
                                  "&Server and account… | Shows or changes the server Kalvex "
                                  "connects to and the signed-in account",
                                  "&Forget This List | Removes the statuses and the reading "
                                  "position kept for this list",
                                  "E&xit | Exit"}));
    const QMenu* load = frame.menuBar()->actions()[1]->menu();
    ASSERT_NE(load, nullptr);
    QStringList loadItems;
    for (QAction* item : load->actions()) {
        loadItems << item->text();
    }
    EXPECT_EQ(loadItems, (QStringList{"Update &Now", "&Auto Update", "&Reload", "&Follow"}));
    // The status texts that are English already stay as they are.
    EXPECT_EQ(frame.m_statusText, QStringLiteral("Starting"));
}

TEST_F(EnglishInterface, ListSelectionDialogIsEnglish) {
    CDlgSelectList dialog{TestSettings(), m_ui};
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select List"));
    QStringList buttons;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        buttons << button->text();
    }
    // findChildren follows the object tree, not the layout, so the texts are sorted to keep the
    // check independent of the order in which the buttons were created.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Add", "Cancel", "OK"}));
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        labels << label->text();
    }
    EXPECT_EQ(labels, QStringList{"List"});
}

TEST_F(EnglishInterface, MessageBoxesAreEnglishAndServerTextsUnchanged) {
    demo::DemoServer server;
    ASSERT_TRUE(server.Start(0));
    platform::Settings settings;
    settings.apiHost = server.HostAndPort();
    CDlgFindList finder(settings, m_ui);
    EXPECT_EQ(finder.windowTitle(), QStringLiteral("Add List"));
    // This user name becomes part of the request path, so it must match the path given to
    // InjectFailure below.
    finder.findChild<QLineEdit*>(QStringLiteral("userBox"))->setText(QStringLiteral("mika_k"));
    auto* getLists = finder.findChild<QPushButton*>(QStringLiteral("getListsButton"));
    ASSERT_NE(getLists, nullptr);
    EXPECT_EQ(getLists->text(), QStringLiteral("Get Lists"));
    // The request runs off the window thread: each click waits for its answer.
    auto fetch = [&] {
        getLists->click();
        // qWaitFor keeps the event loop running, which lets the answer reach the window thread. A
        // timeout returns from this lambda only, and the test itself goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !finder.Fetching(); }, 20000));
    };
    server.InjectFailure("/1/mika_k/lists.json", demo::Failure::CloseBeforeAnswer(), 1);
    fetch();
    server.InjectFailure("/1/mika_k/lists.json",
                         demo::Failure::StatusLine("HTTP/1.1 404 Not Found"), 1);
    fetch();
    // The first text is the program's own and gets translated; the second is the server's status
    // line, shown word for word.
    EXPECT_EQ(m_ui.Texts(), (QStringList{"Communication error", "HTTP/1.1 404 Not Found"}));
    server.Stop();
}

TEST_F(EnglishInterface, EveryCoreTextHasItsEnglishForm) {
    for (const char* text : UiText::CoreTexts()) {
        const QString shown = UiText::FromCore(text);
        // A text counts as Japanese as soon as it holds one character above 0x7F.
        const bool japanese =
            QString::fromUtf8(text).contains(QRegularExpression("[^\\x00-\\x7f]"));
        // Checks both directions at once: a Japanese text must change and a pure ASCII one must
        // not. A Japanese text returned untouched gives true on the left and false on the right,
        // and fails.
        EXPECT_EQ(shown == QString::fromUtf8(text), !japanese) << text;
        // An empty result would pass the check above for a Japanese text, because it differs from
        // the source, so it is ruled out separately.
        EXPECT_FALSE(shown.isEmpty()) << text;
    }
    EXPECT_EQ(UiText::FromCore("HTTP/1.1 503 Service Unavailable"),
              QStringLiteral("HTTP/1.1 503 Service Unavailable"));
    EXPECT_EQ(UiText::FromCore("HTTP/1.1 503 Service Unavailable (maintenance)"),
              QStringLiteral("HTTP/1.1 503 Service Unavailable (maintenance)"));
}

// Every reason a TLS failure can show is in the catalogue; OpenSSL's words
// after it stay as they are, the program's own details are translated.
TEST_F(EnglishInterface, TlsFailureReasonsAreEnglishWithTheirDetails) {
    for (const char* text : net::tls_text::kAll) {
        EXPECT_NE(UiText::FromCore(text), QString::fromUtf8(text)) << text;
    }
    const std::string verify = net::tls_text::kCertificateVerifyFailed;
    // The reason is translated apart from the detail in parentheses; here the detail is OpenSSL's
    // and passes through.
    EXPECT_EQ(UiText::FromCore(verify + " (hostname mismatch)"),
              QStringLiteral("TLS: certificate verify failed (hostname mismatch)"));
    EXPECT_EQ(UiText::FromCore(std::string(net::tls_text::kHandshakeFailed) + " (" +
                               net::tls_text::kConnectionClosed + ")"),
              QStringLiteral("TLS: handshake failed (connection closed)"));
    EXPECT_EQ(UiText::FromCore(net::tls_text::kCaFileUnreadable),
              QStringLiteral("TLS: CA file unreadable"));
}

TEST_F(EnglishInterface, TokenNoteAndAboutLineAreEnglish) {
    EXPECT_EQ(UiText::tr(CGetTokenDLG::kMalformedNote),
              QStringLiteral("malformed answer, step abandoned"));
    CAboutDlg about;
    auto* line = about.findChild<QLabel*>(QStringLiteral("aboutLine"));
    ASSERT_NE(line, nullptr);
    // Only the two ends are compared, leaving the version number between them free to change.
    EXPECT_TRUE(line->text().endsWith(QStringLiteral(" — plays a list's statuses on a stage")))
        << line->text().toStdString();
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Version "))) << line->text().toStdString();
    // Each arg() fills the lowest-numbered placeholder left: 20 replaces %1, then 45 replaces %2.
    // A translation that lost a placeholder would fail here.
    EXPECT_EQ(UiText::tr("メンバーを読み込み中… %1 / %2").arg(20).arg(45),
              QStringLiteral("Reading members… 20 of 45"));
    EXPECT_EQ(UiText::tr("ステータスを読み込み中… %1 / %2").arg(20).arg(555),
              QStringLiteral("Loading statuses… 20 of 555"));
}

// Switches to English twice and back once. Had the second call stacked another catalogue, the
// single switch back would leave one installed and the menu titles would still be English.
TEST(JapaneseInterface, SwitchingBackShowsTheProgramsOwnTexts) {
    ASSERT_TRUE(platform::SetUiLanguage(UiLanguage::kEnglish));
    ASSERT_TRUE(platform::SetUiLanguage(UiLanguage::kEnglish));  // twice: still one catalogue
    ASSERT_TRUE(platform::SetUiLanguage(UiLanguage::kJapanese));
    RecordingUiServices ui;
    Player player{TestSettings()};
    CMainFrame frame(player, ui);
    EXPECT_EQ(TopTitles(frame.menuBar()),
              (QStringList{"ファイル (&F)", "読み込み (&L)", "ヘルプ (&H)"}));
    EXPECT_EQ(UiText::FromCore("通信エラー"), QStringLiteral("通信エラー"));
}

}  // namespace
