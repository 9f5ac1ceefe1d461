/*
 * Builds a card's context menu from a ready list of actions and gives the stage keys that go with
 * it. MakeCardMenu walks the list once in the order given, adds a separator where the group
 * changes, and asks CardActionKeys for each item's shortcut. The keys are read from the stage's
 * table, so a key changed there changes here too.
 */
#include "stage/card_menu.h"

#include "platform/ui_text.h"
#include "stage/stage_keys.h"

#include <QAction>
#include <QMenu>

namespace {

bool IsCopy(CardAction::Kind kind) {
    return kind == CardAction::Kind::kCopyText || kind == CardAction::Kind::kCopyAddress;
}

}  // namespace

// Only the first key of a table entry is used; an empty result leaves the item without a shortcut.
QKeySequence CardActionKeys(CardAction::Kind kind) {
    switch (kind) {
        case CardAction::Kind::kOpenStatus:
            return QKeySequence(StageKeyOf(StageKeyAction::kOpenStatus).keys[0]);
        case CardAction::Kind::kCopyText:
            return QKeySequence(StageKeyOf(StageKeyAction::kCopyText).keys[0]);
        case CardAction::Kind::kCopyAddress:
            return QKeySequence(StageKeyOf(StageKeyAction::kCopyAddress).keys[0]);
        case CardAction::Kind::kToggleBody:
            return QKeySequence(StageKeyOf(StageKeyAction::kToggleBody).keys[0]);
        case CardAction::Kind::kOpenProfile:
        case CardAction::Kind::kOpenLink:
            break;
    }
    return {};
}

QList<QKeySequence> CardMenuKeys() {
    QList<QKeySequence> keys;
    // Slots holding Key_unknown are skipped, so they yield no shortcut.
    for (const QKeyCombination bound : StageKeyOf(StageKeyAction::kCardMenu).keys) {
        if (bound.key() != Qt::Key_unknown) {
            keys.append(QKeySequence(bound));
        }
    }
    return keys;
}

// The items keep `ui` by reference, so it must outlive the menu.
QMenu* MakeCardMenu(std::vector<CardAction> actions, UiServices& ui, QWidget* parent,
                    std::function<void()> toggleBody) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(UiText::tr("カードのメニュー"));
    // -1 matches no group. Two opening actions, a link and a copy give groups 0, 0, 1, 2 and so
    // two separators; without the link there is one.
    int group = -1;
    for (CardAction& action : actions) {
        const bool link = action.kind == CardAction::Kind::kOpenLink;
        // Three groups, apart: opening the status and the profile, the
        // links, the copying.
        const int actionGroup = link ? 1 : IsCopy(action.kind) ? 2 : 0;
        if (actionGroup != group && !menu->isEmpty()) {
            menu->addSeparator();
        }
        group = actionGroup;
        QString text = action.label;
        text.replace(QLatin1Char('&'), QLatin1String("&&"));  // a label has no mnemonic
        QAction* item = menu->addAction(text);
        // Shown beside the item and told to assistive technology; while the
        // menu is open Return still chooses the highlighted item (a menu
        // keeps Return, Enter and the arrows from the shortcuts).
        item->setShortcut(CardActionKeys(action.kind));
        item->setShortcutVisibleInContextMenu(true);
        if (link) {
            item->setToolTip(action.value);
            item->setStatusTip(action.value);
        }
        if (action.kind == CardAction::Kind::kToggleBody) {
            // PerformCardAction does nothing for this kind, so the callback does the work; without
            // one the item has no effect.
            QObject::connect(item, &QAction::triggered, menu, [toggleBody] {
                if (toggleBody) {
                    toggleBody();
                }
            });
            continue;
        }
        // The action is moved from last, after its label, kind and address have been read above.
        QObject::connect(item, &QAction::triggered, menu,
                         [&ui, chosen = std::move(action)] { PerformCardAction(chosen, ui); });
    }
    return menu;
}
