// What a card of the stage offers: open the status's page in the browser,
// open each link of its text, open its author's profile, copy its text,
// copy its address. The card's menu and the card's accessible item offer
// the same actions, made here from the record's links. Only a web address
// (http or https) is ever handed to the browser. UI thread only.
#pragma once

#include "player/status_record.h"

#include <QString>

#include <vector>

class UiServices;

struct CardAction {
    enum class Kind {
        kOpenStatus,   // the status's page
        kOpenProfile,  // the card author's profile
        kOpenLink,     // one link of the text
        kCopyText,     // the whole text (not only the lines the card shows)
        kCopyAddress,  // the status page's address
        kToggleBody,   // show or hide the body behind the warning (the view does it)
    };
    Kind kind = Kind::kCopyText;
    // What the menu shows (translated; for a link the text it shows, with
    // line breaks as spaces and long texts cut with "…"), without mnemonics.
    QString label;
    QString value;  // the address to open or the text to copy
};

// The most links a card lists; a text with more lists the first ones.
inline constexpr int kMaxCardLinkActions = 20;

// The actions of `record`, in the menu's order: show or hide the body
// behind its warning (only for a card with a warning), open the status, open the
// profile, each link (in text order; a link with the same text and address
// as an earlier one is left out), copy the text, copy the address. An
// action that needs an address the record lacks is not offered: on the
// version-1 service, which has no status pages, only the links and the
// copying of the text remain.
std::vector<CardAction> CardActionsOf(const StatusRecord& record);

// The first action of `kind` among `actions`, or null.
const CardAction* FindCardAction(const std::vector<CardAction>& actions, CardAction::Kind kind);

// Opens the address through `ui.OpenBrowser` (refusing anything but a web
// address) or puts the text on the clipboard (and on the selection, where
// the desktop has one).
void PerformCardAction(const CardAction& action, UiServices& ui);
