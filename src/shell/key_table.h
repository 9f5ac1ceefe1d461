// The keyboard-shortcuts sheet's content, read from the bindings themselves:
// the stage's keys from its key table (stage/stage_keys.h), the window's
// shortcuts and the menus' underlined letters from the menu bar's actions.
// The README's "Keys" section is this table in English.
#pragma once

#include <QString>

#include <vector>

class QMenuBar;

struct KeyTableRow {
    QString keys;  // as the user reads them: "PgDown", "F5", "Alt+L, A, S"
    QString does;
};

struct KeyTableSection {
    QString title;
    std::vector<KeyTableRow> rows;
};

// The sections in order: the stage's keys (while the stage has the focus),
// the shortcuts that work anywhere in the window (each menu action's, with
// its menu path), and every menu command's underlined letters (Alt and the
// menu's letter, then the item's). `menus` is the window's menu bar as it
// stands; its texts are shown as they are (already translated).
std::vector<KeyTableSection> KeyTable(const QMenuBar& menus);

// A menu text without its mnemonic: "今すぐ更新 (&N)" and "Update &Now"
// become "今すぐ更新" and "Update Now"; "&&" stays one "&".
QString PlainMenuText(const QString& text);
