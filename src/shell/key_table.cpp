/*
 * Builds the rows of a key help table from the live menu bar and the stage's own key list, so the
 * menu rows follow the menus as they are. The menu bar is walked once into a flat list of entries,
 * each with its text path and its letter path. That list then fills two sections, one by shortcut
 * and one by underlined letters, after the stage's section.
 */
#include "shell/key_table.h"

#include "platform/ui_text.h"
#include "stage/stage_keys.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStringList>

#include <optional>
#include <vector>

namespace {

// One menu command as the walk over the menu bar finds it.
struct MenuEntry {
    // Not owned: it points into the menu bar, which must outlive the entry.
    const QAction* action;
    QStringList path;                  // plain menu texts from the bar down, the item's last
    std::vector<QKeyCombination> letters;  // Alt+the menu's letter, then each item's letter
};

// The letter `text` underlines, as a key; nullopt when it has none.
std::optional<QKeyCombination> Mnemonic(const QString& text) {
    // Qt gives the mnemonic with Alt, "&File" as Alt+F; only the bare F is returned, and the
    // caller adds Alt where it belongs.
    const QKeySequence alt = QKeySequence::mnemonic(text);
    if (alt.isEmpty()) {
        return std::nullopt;
    }
    return QKeyCombination(alt[0].key());
}

// Appends the items below `menu` in menu order. Each item extends its own copy of the path and
// letters, so siblings do not affect each other.
void Walk(const QMenu& menu, const QStringList& path, const std::vector<QKeyCombination>& letters,
          std::vector<MenuEntry>& found) {
    for (const QAction* item : menu.actions()) {
        if (item->isSeparator() || !item->isVisible()) {
            continue;
        }
        QStringList itemPath = path;
        itemPath.append(PlainMenuText(item->text()));
        std::vector<QKeyCombination> itemLetters = letters;
        const std::optional<QKeyCombination> letter = Mnemonic(item->text());
        // An empty letter path stays empty all the way down; otherwise an item below a menu
        // without a letter would show a path that starts halfway.
        if (letter && !itemLetters.empty()) {
            itemLetters.push_back(*letter);
        } else {
            itemLetters.clear();  // a step without a letter: the item has no letter path
        }
        // A submenu gives no entry of its own, only its items do.
        if (item->menu() != nullptr) {
            Walk(*item->menu(), itemPath, itemLetters, found);
        } else {
            found.push_back({item, itemPath, itemLetters});
        }
    }
}

std::vector<MenuEntry> MenuEntries(const QMenuBar& bar) {
    std::vector<MenuEntry> found;
    for (const QAction* top : bar.actions()) {
        if (top->menu() == nullptr || !top->isVisible()) {
            continue;
        }
        std::vector<QKeyCombination> letters;
        if (const std::optional<QKeyCombination> letter = Mnemonic(top->text())) {
            // Only the first step holds Alt; the letters after it are pressed alone in the open
            // menu.
            letters.push_back(QKeyCombination(Qt::AltModifier, letter->key()));
        }
        Walk(*top->menu(), {PlainMenuText(top->text())}, letters, found);
    }
    return found;
}

QString PathText(const QStringList& path) {
    return path.join(QStringLiteral(" > "));
}

// "Alt+L, A, S": a key sequence holds at most four steps, which the menus
// never need.
QString LettersText(const std::vector<QKeyCombination>& letters) {
    QStringList steps;
    for (const QKeyCombination letter : letters) {
        // Each step is turned into text as a sequence of its own, which avoids the limit of four.
        steps.append(QKeySequence(letter).toString(QKeySequence::NativeText));
    }
    return steps.join(QStringLiteral(", "));
}

}  // namespace

// First drops a bracketed letter whole, "開く(&O)" to "開く", then resolves the remaining marks:
// "&Open" becomes "Open" and "A && B" becomes "A & B".
QString PlainMenuText(const QString& text) {
    static const QRegularExpression kBracketed(QStringLiteral("\\s*\\(&[^&]\\)"));
    QString plain = text;
    plain.remove(kBracketed);
    QString out;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        // A lone "&" at the very end marks nothing and is kept.
        if (plain[i] == u'&' && i + 1 < plain.size()) {
            ++i;  // "&x" is x; "&&" is one "&"
        }
        out.append(plain[i]);
    }
    return out;
}

// Returns three sections in fixed order, even if one has no rows. A command with both a shortcut
// and a full letter path appears in two of them, one with neither in none.
std::vector<KeyTableSection> KeyTable(const QMenuBar& menus) {
    std::vector<KeyTableSection> sections;

    KeyTableSection stage{UiText::tr("ステージ (フォーカスがあるとき)"), {}};
    for (const StageKey& key : StageKeys()) {
        stage.rows.push_back({StageKeyNames(key), UiText::tr(key.does)});
    }
    sections.push_back(std::move(stage));

    const std::vector<MenuEntry> entries = MenuEntries(menus);
    KeyTableSection window{UiText::tr("ウィンドウのどこでも"), {}};
    for (const MenuEntry& entry : entries) {
        QStringList keys;
        // All shortcuts of a command share one row, joined by " / ".
        for (const QKeySequence& shortcut : entry.action->shortcuts()) {
            keys.append(shortcut.toString(QKeySequence::NativeText));
        }
        if (!keys.isEmpty()) {
            window.rows.push_back({keys.join(QStringLiteral(" / ")), PathText(entry.path)});
        }
    }
    sections.push_back(std::move(window));

    KeyTableSection letters{UiText::tr("メニュー (Alt と下線の文字)"), {}};
    for (const MenuEntry& entry : entries) {
        if (!entry.letters.empty()) {
            letters.rows.push_back({LettersText(entry.letters), PathText(entry.path)});
        }
    }
    sections.push_back(std::move(letters));
    return sections;
}
