// The context menu of a card: its actions (card_actions.h) as menu items,
// the opening ones first, then the card's links, then the copying ones;
// the keys that do the same on the stage are the items' shortcuts (shown
// beside them, and named to assistive technology).
// UI thread only.
#pragma once

#include "stage/card_actions.h"

#include <QKeySequence>
#include <QList>

#include <functional>

#include <vector>

class QMenu;
class QWidget;
class UiServices;

// The key of the stage for a card's action (on its current card), from the
// stage's key table (stage_keys.h): Return opens the status (Enter of the
// keypad too), Ctrl+C copies the text, Ctrl+Shift+C the address; empty for
// the others.
QKeySequence CardActionKeys(CardAction::Kind kind);
// The keys that open the current card's menu: the Menu key and Shift+F10.
QList<QKeySequence> CardMenuKeys();

// A menu holding `actions`, each performed through PerformCardAction with
// `ui` when chosen (showing or hiding the body calls `toggleBody`). Made as a child of `parent`, deleted when it closes;
// the caller opens it with popup() (no nested event loop).
QMenu* MakeCardMenu(std::vector<CardAction> actions, UiServices& ui, QWidget* parent,
                    std::function<void()> toggleBody = {});
