/*
 * Turns a status record into the list of actions its card offers, and carries out the one chosen.
 * CardActionsOf copies the addresses and texts into the actions, so a chosen one is performed
 * without going back to the record. Addresses are checked twice: when the list is built, so that
 * unusable ones are not offered, and in PerformCardAction just before the browser gets one.
 * Showing or hiding the body is listed here but carried out by the view.
 */
#include "stage/card_actions.h"

#include "core/text/text_links.h"
#include "platform/ui_text.h"
#include "ui/ui_services.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

// A link's label is cut to this many characters (and "…").
constexpr qsizetype kMaxLinkLabel = 64;

QString FromText(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The text a link shows on the card, on one line and not too long.
QString LinkLabel(const std::u16string& text, const TextLink& link) {
    // The range is forced into the text: negative values become 0 and the end stops at the text's
    // size. With start < end required as well, substr cannot start past the end and throw; an
    // empty or reversed range falls back to the address.
    const auto start = static_cast<size_t>(std::max(link.start, 0));
    const auto end = std::min(static_cast<size_t>(std::max(link.end, 0)), text.size());
    QString label = start < end ? FromText(std::u16string_view(text).substr(start, end - start))
                                : FromText(link.href);
    label = label.simplified();  // line breaks and runs of white space: one space
    // 70 characters become the first 64 and the "…", 65 in all; where the 64th is the first half
    // of a surrogate pair, 63 are kept.
    if (label.size() > kMaxLinkLabel) {
        qsizetype cut = kMaxLinkLabel;
        if (label.at(cut - 1).isHighSurrogate()) {
            --cut;  // never half a character
        }
        label = label.left(cut) + QChar(0x2026);
    }
    return label;
}

// The address as the browser gets it: a web address, percent-encoded
// (an international host in its ASCII form), or none.
std::optional<QString> BrowserAddress(const QString& address) {
    if (!IsWebAddress(address.toStdU16String())) {
        return std::nullopt;
    }
    // Parsed as well, because the browser gets QUrl's form of the address; one without a host is
    // refused here. QUrl gives the scheme in lower case, so the plain comparisons suffice.
    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return std::nullopt;
    }
    return url.toString(QUrl::FullyEncoded);
}

}  // namespace

std::vector<CardAction> CardActionsOf(const StatusRecord& record) {
    using Kind = CardAction::Kind;
    const StatusLinks& links = record.m_links;
    std::vector<CardAction> actions;
    if (!record.m_content.warning.empty()) {
        actions.push_back({Kind::kToggleBody,
                           record.m_content.revealed ? UiText::tr("本文を隠す")
                                                     : UiText::tr("本文を表示"),
                           {}});
    }
    if (IsWebAddress(links.statusUrl)) {
        actions.push_back({Kind::kOpenStatus, UiText::tr("ブラウザで開く"), FromText(links.statusUrl)});
    }
    if (IsWebAddress(links.authorUrl)) {
        actions.push_back(
            {Kind::kOpenProfile, UiText::tr("プロフィールを開く"), FromText(links.authorUrl)});
    }
    int listed = 0;
    // The links start here, so the search for an earlier twin leaves the opening actions out.
    const size_t firstLink = actions.size();
    for (const TextLink& link : links.textLinks) {
        if (listed >= kMaxCardLinkActions) {
            break;
        }
        if (!IsWebAddress(link.href)) {
            continue;
        }
        CardAction action{Kind::kOpenLink, LinkLabel(record.m_text, link), FromText(link.href)};
        const bool seen = std::any_of(
            actions.begin() + static_cast<std::ptrdiff_t>(firstLink), actions.end(),
            [&](const CardAction& earlier) {
                // Both must match: two links reading "here" with different addresses are both
                // listed.
                return earlier.label == action.label && earlier.value == action.value;
            });
        // Only links added are counted, so duplicates and non-web addresses use up none of the
        // limit.
        if (!seen) {
            actions.push_back(std::move(action));
            ++listed;
        }
    }
    // Added without a condition, so the list is never empty.
    actions.push_back({Kind::kCopyText, UiText::tr("本文をコピー"), FromText(WholeText(record))});
    if (IsWebAddress(links.statusUrl)) {
        actions.push_back(
            {Kind::kCopyAddress, UiText::tr("アドレスをコピー"), FromText(links.statusUrl)});
    }
    return actions;
}

// The result points into `actions`, so it is valid only while that vector lives unchanged.
const CardAction* FindCardAction(const std::vector<CardAction>& actions, CardAction::Kind kind) {
    const auto found = std::find_if(actions.begin(), actions.end(),
                                    [kind](const CardAction& action) { return action.kind == kind; });
    return found == actions.end() ? nullptr : &*found;
}

void PerformCardAction(const CardAction& action, UiServices& ui) {
    switch (action.kind) {
        case CardAction::Kind::kOpenStatus:
        case CardAction::Kind::kOpenProfile:
        case CardAction::Kind::kOpenLink:
            if (const std::optional<QString> address = BrowserAddress(action.value)) {
                ui.OpenBrowser(*address);
            }
            return;
        case CardAction::Kind::kToggleBody:
            return;  // the record's state: the view asks the player
        case CardAction::Kind::kCopyText:
        case CardAction::Kind::kCopyAddress: {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->setText(action.value, QClipboard::Clipboard);
            if (clipboard->supportsSelection()) {
                clipboard->setText(action.value, QClipboard::Selection);
            }
            return;
        }
    }
}
