/*
 * Describes the stage to assistive technology as a list whose children are the cards in view, and
 * the announcer widget as a notification. Qt asks the installed factory for a widget's interface;
 * the list then creates one item per card on request, registers it with QAccessible and keeps its
 * id under the card key. An item stores that key instead of a list position and looks its record
 * up again when it is asked something, so scrolling or a changed list cannot make it speak for
 * another card. Names, texts, rectangles and actions come from the view, and actions run through
 * it too.
 */
#include "stage/stage_accessible.h"

#include "platform/ui_text.h"
#include "stage/card_menu.h"
#include "stage/child_view.h"
#include "stage/stage_announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <algorithm>

#include <map>
#include <vector>

namespace {

// The accessible actions of a card, by name: the card's own actions but
// the links (the menu lists those), and the menu.
struct CardActionName {
    CardAction::Kind kind;
    const char* name;
};
// The order counts: actionNames() walks this table and adds the menu at the kOpenStatus row, so
// that row has to stay first for "open" and the menu to lead. The names are fixed identifiers; the
// translated words come from the card action's label.
constexpr CardActionName kCardActionNames[] = {
    {CardAction::Kind::kOpenStatus, "open"},
    {CardAction::Kind::kOpenProfile, "open profile"},
    {CardAction::Kind::kCopyText, "copy text"},
    {CardAction::Kind::kCopyAddress, "copy address"},
    {CardAction::Kind::kToggleBody, "toggle text"},
};

// The match is exact and case-sensitive. The menu action has no row here, so callers compare with
// showMenuAction() first; null means the name is unknown.
const CardActionName* CardActionNamed(const QString& name) {
    for (const CardActionName& entry : kCardActionNames) {
        if (name == QLatin1String(entry.name)) {
            return &entry;
        }
    }
    return nullptr;
}

// Empty sequences are left out, so an action without a key reports no binding instead of a blank
// one. Portable text keeps the result the same in every language, as in "Ctrl+C".
QStringList KeyNames(const QList<QKeySequence>& keys) {
    QStringList names;
    for (const QKeySequence& key : keys) {
        if (!key.isEmpty()) {
            names.push_back(key.toString(QKeySequence::PortableText));
        }
    }
    return names;
}

// One card of the list, known by its card key: the key stays with the
// record while it moves through the view, so a reader keeps the same object.
// Its actions are the card's (CChildView::CardActions) and its menu.
class StageItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    StageItemAccessible(CChildView* view, uint64_t cardKey) : m_view(view), m_cardKey(cardKey) {}

    uint64_t CardKey() const { return m_cardKey; }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) {
            // The cast matters: with two base classes the action part lies at another address than
            // the object, and the void pointer must carry the address of that part.
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }

    // --- actions: "open" first where the card has a page, then the menu
    QStringList actionNames() const override {
        const int32_t index = Index();
        if (index < 0) {
            return {};
        }
        const std::vector<CardAction> actions = m_view->CardActions(index);
        QStringList names;
        for (const CardActionName& entry : kCardActionNames) {
            if (FindCardAction(actions, entry.kind) != nullptr) {
                names.push_back(QLatin1String(entry.name));
            }
            // Added at this row whether or not the card offers "open": a card with a page lists
            // "open" and then the menu, a card without one starts with the menu.
            if (entry.kind == CardAction::Kind::kOpenStatus) {
                names.push_back(showMenuAction());
            }
        }
        return names;
    }
    QString localizedActionName(const QString& name) const override {
        // Answered before the record is looked up, so the menu keeps its label even when the card
        // has left the view.
        if (name == showMenuAction()) {
            return UiText::tr("メニューを表示");
        }
        const CardActionName* entry = CardActionNamed(name);
        const int32_t index = Index();
        if (entry == nullptr || index < 0) {
            return {};
        }
        const std::vector<CardAction> actions = m_view->CardActions(index);
        const CardAction* action = FindCardAction(actions, entry->kind);
        return action != nullptr ? action->label : QString();
    }
    QString localizedActionDescription(const QString& name) const override {
        return localizedActionName(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == showMenuAction()) {
            return KeyNames(CardMenuKeys());
        }
        const CardActionName* entry = CardActionNamed(name);
        return entry != nullptr ? KeyNames({CardActionKeys(entry->kind)}) : QStringList();
    }
    // The record is looked up at the moment of the call, so a request for a card that has
    // meanwhile scrolled away does nothing. An unknown name is ignored as well.
    void doAction(const QString& name) override {
        const int32_t index = Index();
        if (index < 0) {
            return;
        }
        if (name == showMenuAction()) {
            m_view->ShowCardMenuByKeyboard(index);
        } else if (const CardActionName* entry = CardActionNamed(name)) {
            m_view->RunCardAction(index, entry->kind);
        }
    }

    // An item can turn invalid and later valid again, if its card returns to view before the list
    // has dropped the item.
    bool isValid() const override { return Index() >= 0; }
    // Items have no QObject behind them, which is why the list must register them by hand and find
    // them again by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_view != nullptr ? m_view->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    // The short name line serves as the name and the whole text as the description; other kinds of
    // text are empty.
    QString text(QAccessible::Text t) const override {
        const int32_t index = Index();
        if (index < 0) {
            return {};
        }
        if (t == QAccessible::Name) {
            return m_view->CardName(index);
        }
        if (t == QAccessible::Description) {
            return m_view->CardText(index);
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    // Readers expect screen coordinates. Only the corner is mapped, as the size is the same in
    // both systems.
    QRect rect() const override {
        const int32_t index = Index();
        if (index < 0) {
            return {};
        }
        const QRect local = m_view->CardRect(index);
        return QRect(m_view->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const int32_t index = Index();
        // A card out of view reports nothing but invalid; the flags below need an index that
        // exists.
        if (index < 0) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        state.readOnly = true;
        // Selection follows the view's current card even without keyboard focus, whereas focus
        // also needs the view to have it.
        const bool current = index == m_view->CurrentIndex();
        state.selected = current;
        state.focused = current && m_view->hasFocus();
        state.invisible = !m_view->isVisible();
        return state;
    }

  private:
    // The record's place in the status list while its card is in view; -1
    // when it is not (scrolled away, or dropped by a reload or a new list).
    int32_t Index() const {
        // A reader may hold the item longer than the view lives; the QPointer is null by then, and
        // the -1 keeps callers from using the view.
        if (m_view == nullptr) {
            return -1;
        }
        const CardsInView cards = m_view->CardsShown();
        // The range includes its last record. Searching just the cards in view keeps the cost
        // small and is what makes a card scrolled away count as gone.
        for (int32_t index = cards.first; index <= cards.last; ++index) {
            if (m_view->Record(index).m_cardKey == m_cardKey) {
                return index;
            }
        }
        return -1;
    }

    QPointer<CChildView> m_view;
    uint64_t m_cardKey;
};

class StageAccessible : public QAccessibleWidget {
  public:
    explicit StageAccessible(CChildView* view) : QAccessibleWidget(view, QAccessible::List) {}

    // Registered items belong to QAccessible's registry, not to this map, so each must be released
    // through its id. The view is not consulted here.
    ~StageAccessible() override {
        for (const auto& [key, id] : m_items) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return View().CardsShown().Count(); }

    // Positions count from the first card in view: with records 7 to 10 shown, child 2 is record 9
    // and child 4 is null. Asking twice for the same card gives the same object, even if its
    // position changed in between.
    QAccessibleInterface* child(int index) const override {
        const CardsInView cards = View().CardsShown();
        if (index < 0 || index >= cards.Count()) {
            return nullptr;
        }
        // Clearing out happens here, before the lookup, so the map holds no more than the cards in
        // view after each successful call. Until the next call an outdated item may remain, but it
        // reports itself invalid.
        ForgetItemsOutOfView(cards);
        const uint64_t key = View().Record(cards.first + index).m_cardKey;
        auto found = m_items.find(key);
        if (found != m_items.end()) {
            return QAccessible::accessibleInterface(found->second);
        }
        auto* item = new StageItemAccessible(&View(), key);
        // Registration hands the item over to QAccessible; the id kept here is the way to find and
        // delete it later.
        m_items[key] = QAccessible::registerAccessibleInterface(item);
        return item;
    }

    // The reverse of child(): with records 7 to 10 shown, the item of record 9 gives 2. Keys are
    // compared, so an item whose card has left the view gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const StageItemAccessible*>(child);
        if (item == nullptr) {
            return -1;
        }
        const CardsInView cards = View().CardsShown();
        for (int32_t index = cards.first; index <= cards.last; ++index) {
            if (View().Record(index).m_cardKey == item->CardKey()) {
                return index - cards.first;
            }
        }
        return -1;
    }

    // The point arrives in screen coordinates and is mapped into the view before it is compared
    // with the card rectangles; a point on no card gives null.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = View().mapFromGlobal(QPoint(x, y));
        const CardsInView cards = View().CardsShown();
        for (int32_t index = cards.first; index <= cards.last; ++index) {
            if (View().CardRect(index).contains(local)) {
                return child(index - cards.first);
            }
        }
        return nullptr;
    }

    // The current record's index is turned into a child position, so record 7 with 7 as the first
    // shown is child 0. Without focus or on an empty stage there is no focused child.
    QAccessibleInterface* focusChild() const override {
        if (!View().hasFocus()) {
            return nullptr;
        }
        const int32_t current = View().CurrentIndex();
        return current < 0 ? nullptr : child(current - View().CardsShown().first);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }

    // The list's description is what the stage says besides its cards
    // (the band of new statuses, a failure, the list loading or empty).
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) {
            const QString notice = View().NoticeShown();
            // With no notice the text falls through to the widget's own description.
            if (!notice.isEmpty()) {
                return notice;
            }
        }
        return QAccessibleWidget::text(t);
    }

  private:
    // The cast holds because the constructor accepts nothing but a CChildView.
    CChildView& View() const { return *static_cast<CChildView*>(widget()); }

    // Items whose card left the view go: a reader that still holds one
    // finds it gone rather than naming another card.
    void ForgetItemsOutOfView(const CardsInView& cards) const {
        std::vector<uint64_t> shown;
        for (int32_t index = cards.first; index <= cards.last; ++index) {
            shown.push_back(View().Record(index).m_cardKey);
        }
        // With items for keys 11, 12 and 13 and cards 12, 13 and 14 in view, 11 is deleted and 14
        // stays without an item until child() is asked for it. erase() returns the next iterator,
        // so the loop advances by itself only when an item is kept.
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (std::find(shown.begin(), shown.end(), it->first) == shown.end()) {
                QAccessible::deleteAccessibleInterface(it->second);
                it = m_items.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Mutable because child() is const in Qt's interface yet creates and drops items.
    mutable std::map<uint64_t, QAccessible::Id> m_items;  // card key -> registered item
};

class AnnouncerAccessible : public QAccessibleWidget {
  public:
    explicit AnnouncerAccessible(StageAnnouncer* announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            // The announcement is passed on as the name, read from the widget at each request, so
            // no copy here can go stale.
            return static_cast<StageAnnouncer*>(widget())->Text();
        }
        return QAccessibleWidget::text(t);
    }
};

// Qt passes a class name as the key and may try several for one object, base classes included.
// Null for the others leaves them to Qt's own interfaces; a returned interface belongs to Qt.
QAccessibleInterface* MakeStageInterface(const QString& key, QObject* object) {
    if (key == QLatin1String("CChildView")) {
        if (auto* view = qobject_cast<CChildView*>(object)) {
            return new StageAccessible(view);
        }
    }
    if (key == QLatin1String("StageAnnouncer")) {
        if (auto* announcer = qobject_cast<StageAnnouncer*>(object)) {
            return new AnnouncerAccessible(announcer);
        }
    }
    return nullptr;
}

}  // namespace

// Call it before anything asks for the stage's interface: Qt keeps the interface it first made for
// an object, so a later factory would not replace it.
void InstallStageAccessibility() {
    QAccessible::installFactory(MakeStageInterface);
}

// Null for an object that is no stage, when no interface is available, or on an empty stage. The
// item returned is the one the list registered, so the caller must not delete it.
QAccessibleInterface* CurrentStageItem(QObject* view) {
    auto* stage = qobject_cast<CChildView*>(view);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    if (stage == nullptr || list == nullptr || stage->CurrentIndex() < 0) {
        return nullptr;
    }
    return list->child(stage->CurrentIndex() - stage->CardsShown().first);
}
