// The keyboard-shortcuts sheet on the offscreen platform: opened by F1, the
// Help menu's item and "?" on the stage, not modal, one sheet kept; its
// table is read from the bindings (the stage's key table, which is the
// stage's key handling, and the menu bar's actions), and the README's
// "Keys" section is the same table in English.
#include "platform/ui_language.h"
#include "player/commands.h"
#include "player/player.h"
#include "shell/key_table.h"
#include "shell/keys_sheet.h"
#include "shell/main_frame.h"
#include "stage/child_view.h"
#include "stage/stage_keys.h"
#include "support/recording_ui_services.h"
#include "support/test_environment.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Shown(const std::vector<KeyTableRow>& rows) {
    std::string text;
    for (const KeyTableRow& row : rows) {
        text += (row.keys.isEmpty() ? "## " : row.keys.toStdString() + " | ") +
                row.does.toStdString() + "\n";
    }
    return text;
}

class KeysSheet : public testing::Test {
  protected:
    void SetUp() override {
        m_player = std::make_unique<Player>(TestSettings());
        m_frame = std::make_unique<CMainFrame>(*m_player, m_ui);
        m_frame->show();
        QApplication::processEvents();
    }

    RecordingUiServices m_ui;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<CMainFrame> m_frame;
};

// F1 opens the sheet beside the window, not modal; it lists every key of the
// stage and the menus with what it does. Asked for again it shows the same
// sheet, and Escape closes it.
TEST_F(KeysSheet, F1ShowsEveryKeyOfTheStageAndTheMenus) {
    EXPECT_EQ(m_frame->KeysSheet(), nullptr);
    QTest::keyClick(m_frame.get(), Qt::Key_F1);
    CKeysSheet* sheet = m_frame->KeysSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(m_ui.Texts().isEmpty());
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("キーボード ショートカット"));
    QApplication::processEvents();  // the sheet may take the activation
    EXPECT_EQ(Shown(sheet->Rows()),
              "## ステージ (フォーカスがあるとき)\n"
              "Down | 1 枚新しいカードへ\n"
              "Up | 1 枚古いカードへ\n"
              "PgDown | 見えている枚数だけ新しいカードへ\n"
              "PgUp | 見えている枚数だけ古いカードへ\n"
              "Home | いちばん古いカードへ\n"
              "End | いちばん新しいカードへ\n"
              "Return / Enter | 現在のカードの投稿をブラウザーで開く\n"
              "Ctrl+C | 現在のカードの本文をコピー\n"
              "Ctrl+Shift+C | 現在のカードのアドレスをコピー\n"
              "Menu / Shift+F10 | 現在のカードのメニューを開く\n"
              "Space | 現在のカードの注意書きの本文を表示・非表示\n"
              "? | この一覧を表示\n"
              "## ウィンドウのどこでも\n"
              "F5 | 読み込み > 今すぐ更新\n"
              "F1 | ヘルプ > キーボード ショートカット\n"
              "## メニュー (Alt と下線の文字)\n"
              "Alt+F, A | ファイル > OAuth 認証\n"
              "Alt+F, L | ファイル > リストを選択\n"
              "Alt+F, S | ファイル > サーバーとアカウント…\n"
              "Alt+F, G | ファイル > このリストを忘れる\n"
              "Alt+F, X | ファイル > 終了\n"
              "Alt+L, N | 読み込み > 今すぐ更新\n"
              "Alt+L, A, S | 読み込み > 自動更新 > 停止\n"
              "Alt+L, A, R | 読み込み > 自動更新 > 再開\n"
              "Alt+L, R | 読み込み > 読み直し\n"
              "Alt+L, F | 読み込み > 自動送り\n"
              "Alt+H, K | ヘルプ > キーボード ショートカット\n"
              "Alt+H, A | ヘルプ > About Kalvex\n");

    // The window's shortcuts are the actions' own: a shortcut given to a
    // command shows at the next opening.
    m_frame->Action(command::kReload)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_frame->Action(command::kKeys)->trigger();
    EXPECT_EQ(m_frame->KeysSheet(), sheet) << "one sheet, shown again";
    const std::string shown = Shown(sheet->Rows());
    EXPECT_NE(shown.find("Ctrl+R | 読み込み > 読み直し\n"), std::string::npos) << shown;

    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
}

// The Help menu's item is the same command, with F1 beside it; "?" on the
// stage (with or without Shift, as layouts give it) opens the sheet too.
// Closing the window closes the sheet.
TEST_F(KeysSheet, TheHelpItemAndQuestionMarkOnTheStageOpenIt) {
    QAction* item = m_frame->Action(command::kKeys);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("キーボード ショートカット (&K)"));
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F1));
    item->trigger();
    ASSERT_NE(m_frame->KeysSheet(), nullptr);
    EXPECT_TRUE(m_frame->KeysSheet()->isVisible());

    for (const Qt::KeyboardModifiers modifiers : {Qt::ShiftModifier, Qt::NoModifier}) {
        m_frame->KeysSheet()->hide();
        QKeyEvent question(QEvent::KeyPress, Qt::Key_Question, modifiers, QStringLiteral("?"));
        QApplication::sendEvent(&m_frame->View(), &question);
        EXPECT_TRUE(question.isAccepted());
        EXPECT_TRUE(m_frame->KeysSheet()->isVisible()) << int(modifiers);
    }

    // The sheet belongs to the window: it does not outstay it.
    m_frame->close();
    EXPECT_FALSE(m_frame->KeysSheet()->isVisible());
}

// The stage's key handling is its key table: every key the table binds is
// taken by the view, and no key the table lacks is.
TEST_F(KeysSheet, TheStageTakesExactlyTheKeysItsTableLists) {
    CChildView& view = m_frame->View();
    const auto takes = [this, &view](QKeyCombination key) {
        QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
        QApplication::sendEvent(&view, &press);
        const bool accepted = press.isAccepted();
        if (QWidget* sheet = m_frame->KeysSheet()) {
            sheet->hide();
        }
        return accepted;
    };
    for (const StageKey& row : StageKeys()) {
        for (const QKeyCombination key : row.keys) {
            if (key.key() == Qt::Key_unknown) {
                continue;
            }
            SCOPED_TRACE(QKeySequence(key).toString().toStdString());
            EXPECT_EQ(FindStageKey(key), &row);
            EXPECT_TRUE(takes(key));
        }
    }

    // Every key with no, Shift or Ctrl modifiers; Tab and Backtab move the
    // focus, which is the window's, not the stage's, and a menu command's
    // shortcut works anywhere in the window (its own section).
    std::vector<QKeySequence> windowShortcuts;
    for (const QAction* action : m_frame->findChildren<QAction*>()) {
        for (const QKeySequence& shortcut : action->shortcuts()) {
            windowShortcuts.push_back(shortcut);
        }
    }
    std::vector<int> keys;
    for (int key = Qt::Key_Space; key <= Qt::Key_AsciiTilde; ++key) {
        keys.push_back(key);
    }
    for (int key = Qt::Key_Escape; key <= Qt::Key_Direction_R; ++key) {
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab) {
            keys.push_back(key);
        }
    }
    for (int key : {Qt::Key_Menu, Qt::Key_Back, Qt::Key_Forward, Qt::Key_Select}) {
        keys.push_back(key);
    }
    int taken = 0;
    for (const int key : keys) {
        for (const Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
              Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            const QKeyCombination combination(modifiers, Qt::Key(key));
            if (std::find(windowShortcuts.begin(), windowShortcuts.end(),
                          QKeySequence(combination)) != windowShortcuts.end()) {
                continue;
            }
            if (!takes(combination)) {
                continue;
            }
            ++taken;
            const StageKey* row = FindStageKey(combination);
            EXPECT_TRUE(row != nullptr)
                << "taken but not in the table: "
                << QKeySequence(combination).toString().toStdString();
        }
    }
    EXPECT_GE(taken, 7 * 3) << "the table's keys are taken with any modifiers";
}

// The menus' letters and shortcuts follow the texts in either language.
TEST(KeyTableText, PlainMenuTextDropsTheMnemonic) {
    EXPECT_EQ(PlainMenuText(QStringLiteral("今すぐ更新 (&N)")), QStringLiteral("今すぐ更新"));
    EXPECT_EQ(PlainMenuText(QStringLiteral("Update &Now")), QStringLiteral("Update Now"));
    EXPECT_EQ(PlainMenuText(QStringLiteral("Q&&A (&Q)")), QStringLiteral("Q&A"));
    EXPECT_EQ(PlainMenuText(QStringLiteral("About")), QStringLiteral("About"));
}

// The README's "Keys" section: one "###" heading per section and its table
// rows, "| keys | what it does |".
std::vector<KeyTableRow> ReadmeKeys() {
    QFile file(QStringLiteral(KALVEX_SOURCE_DIR "/README.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    std::vector<KeyTableRow> rows;
    bool inKeys = false;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("## "))) {
            inKeys = line == QStringLiteral("## Keys");
            continue;
        }
        if (!inKeys) {
            continue;
        }
        if (line.startsWith(QStringLiteral("### "))) {
            rows.push_back({{}, line.mid(4)});
        } else if (line.startsWith(u'|') && !line.startsWith(QStringLiteral("|---")) &&
                   line != QStringLiteral("| key | what it does |")) {
            const QStringList cells = line.split(u'|');
            if (cells.size() == 4) {
                rows.push_back({cells[1].trimmed().remove(u'`'), cells[2].trimmed()});
            } else {
                ADD_FAILURE() << "not a two-column row: " << line.toStdString();
            }
        }
    }
    return rows;
}

TEST(KeysReadme, TheReadmesKeysAreTheSheetsTableInEnglish) {
    ASSERT_TRUE(platform::SetUiLanguage(platform::UiLanguage::kEnglish));
    std::vector<KeyTableRow> sheet;
    {
        RecordingUiServices ui;
        Player player(TestSettings());
        CMainFrame frame(player, ui);
        for (const KeyTableSection& section : KeyTable(*frame.menuBar())) {
            sheet.push_back({{}, section.title});
            sheet.insert(sheet.end(), section.rows.begin(), section.rows.end());
        }
    }
    ASSERT_TRUE(platform::SetUiLanguage(platform::UiLanguage::kJapanese));
    EXPECT_EQ(Shown(ReadmeKeys()), Shown(sheet));
}

}  // namespace
