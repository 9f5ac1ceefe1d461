/*
 * Holds the stage's key bindings as one constant table and answers questions about it by scanning
 * the rows in order. FindStageKey goes from a pressed key to a row, StageKeyOf from an action to a
 * row, and StageKeyNames turns a row's keys into text. The table never changes, so the calls need
 * no order and the rows they hand out stay valid for the whole run.
 */
#include "stage/stage_keys.h"

#include <QKeySequence>
#include <QStringList>
#include <QtGlobal>

namespace {

// Fills the second place of a row with one key. The scans must skip it, or a pressed key that Qt
// reports as Key_unknown would match the first row.
constexpr QKeyCombination kNone{Qt::Key_unknown};

constexpr StageKey kStageKeys[] = {
    {StageKeyAction::kStepNewer, {QKeyCombination(Qt::Key_Down), kNone},
     QT_TRANSLATE_NOOP("Kalvex", "1 枚新しいカードへ")},
    {StageKeyAction::kStepOlder, {QKeyCombination(Qt::Key_Up), kNone},
     QT_TRANSLATE_NOOP("Kalvex", "1 枚古いカードへ")},
    {StageKeyAction::kPageNewer, {QKeyCombination(Qt::Key_PageDown), kNone},
     QT_TRANSLATE_NOOP("Kalvex", "見えている枚数だけ新しいカードへ")},
    {StageKeyAction::kPageOlder, {QKeyCombination(Qt::Key_PageUp), kNone},
     QT_TRANSLATE_NOOP("Kalvex", "見えている枚数だけ古いカードへ")},
    {StageKeyAction::kOldest, {QKeyCombination(Qt::Key_Home), kNone},
     QT_TRANSLATE_NOOP("Kalvex", "いちばん古いカードへ")},
    // End also takes the reader to the statuses the band below counts.
    {StageKeyAction::kNewest, {QKeyCombination(Qt::Key_End), kNone},
     QT_TRANSLATE_NOOP("Kalvex", "いちばん新しいカードへ")},
    // The current card's keys: its menu shows the same keys beside its items.
    {StageKeyAction::kOpenStatus, {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::Key_Enter)},
     QT_TRANSLATE_NOOP("Kalvex", "現在のカードの投稿をブラウザーで開く")},
    {StageKeyAction::kCopyText, {QKeyCombination(Qt::ControlModifier, Qt::Key_C), kNone},
     QT_TRANSLATE_NOOP("Kalvex", "現在のカードの本文をコピー")},
    {StageKeyAction::kCopyAddress,
     {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C), kNone},
     QT_TRANSLATE_NOOP("Kalvex", "現在のカードのアドレスをコピー")},
    {StageKeyAction::kCardMenu,
     {QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)},
     QT_TRANSLATE_NOOP("Kalvex", "現在のカードのメニューを開く")},
    {StageKeyAction::kToggleBody, {QKeyCombination(Qt::Key_Space), kNone},
     QT_TRANSLATE_NOOP("Kalvex", "現在のカードの注意書きの本文を表示・非表示")},
    {StageKeyAction::kShowKeys, {QKeyCombination(Qt::Key_Question), kNone},
     QT_TRANSLATE_NOOP("Kalvex", "この一覧を表示")},
};

// The modifiers a binding can ask for; the keypad's is where the key sits.
constexpr Qt::KeyboardModifiers kBindingModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

}  // namespace

std::span<const StageKey> StageKeys() {
    return kStageKeys;
}

const StageKey* FindStageKey(QKeyCombination pressed) {
    // The mask drops the keypad flag, so Enter on the keypad counts as pressed without modifiers.
    const Qt::KeyboardModifiers modifiers = pressed.keyboardModifiers() & kBindingModifiers;
    const StageKey* plain = nullptr;
    for (const StageKey& row : kStageKeys) {
        for (const QKeyCombination bound : row.keys) {
            if (bound.key() == Qt::Key_unknown || bound.key() != pressed.key()) {
                continue;
            }
            // An exact match ends the search: Ctrl+Shift+C passes over the Ctrl+C row and returns
            // kCopyAddress, while C alone finds no row.
            if (bound.keyboardModifiers() == modifiers && modifiers != Qt::NoModifier) {
                return &row;
            }
            // Only remembered, since a later row may still match the modifiers exactly. Shift+Down
            // finds none and gets the kStepNewer row.
            if (bound.keyboardModifiers() == Qt::NoModifier && plain == nullptr) {
                plain = &row;
            }
        }
    }
    return plain;
}

const StageKey& StageKeyOf(StageKeyAction action) {
    for (const StageKey& row : kStageKeys) {
        if (row.action == action) {
            return row;
        }
    }
    // Reaching this is undefined behaviour, so a new StageKeyAction value needs its row in the
    // table.
    Q_UNREACHABLE();
    return kStageKeys[0];
}

QString StageKeyNames(const StageKey& key) {
    QStringList names;
    for (const QKeyCombination bound : key.keys) {
        if (bound.key() != Qt::Key_unknown) {
            names.append(QKeySequence(bound).toString(QKeySequence::NativeText));
        }
    }
    return names.join(QStringLiteral(" / "));
}
