// The stage's keys in one table: the view's key handling looks a pressed key
// up here, and the keyboard-shortcuts sheet and the README list the same
// rows, so what the sheet says a key does is what the key does.
#pragma once

#include <QKeyCombination>
#include <QString>

#include <array>
#include <span>

enum class StageKeyAction {
    kStepNewer,   // one card toward the newer ones
    kStepOlder,   // one card toward the older ones
    kPageNewer,   // as many cards as the stage shows whole, toward the newer ones
    kPageOlder,   // the same toward the older ones
    kOldest,      // the oldest card at the top at once
    kNewest,      // the newest card at the top at once
    kOpenStatus,   // the current card's status in the browser
    kCopyText,     // the current card's whole text to the clipboard
    kCopyAddress,  // the current card's status address to the clipboard
    kCardMenu,     // the current card's menu
    kToggleBody,   // show or hide the body behind the current card's warning
    kShowKeys,    // the keyboard-shortcuts sheet
};

struct StageKey {
    StageKeyAction action;
    // The keys bound to the action; an unused place holds Qt::Key_unknown.
    // A key bound without modifiers takes the key with any modifiers (Shift
    // with an arrow steps as the arrow does, and "?" comes with Shift on
    // most layouts); one bound with modifiers needs exactly those.
    std::array<QKeyCombination, 2> keys;
    const char* does;  // a source text of the "Kalvex" context
};

// Every row, in the order the sheet lists them.
std::span<const StageKey> StageKeys();

// The row bound to the pressed key (its key and modifiers); nullptr when
// the stage has none. A row bound with the pressed modifiers wins over one
// bound without.
const StageKey* FindStageKey(QKeyCombination pressed);

// The row of `action` (every action has one).
const StageKey& StageKeyOf(StageKeyAction action);

// The row's keys as the user reads them ("Return / Enter", "Shift+F10").
QString StageKeyNames(const StageKey& key);
