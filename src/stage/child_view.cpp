#include "stage/child_view.h"

#include "core/stage/draw_ahead.h"
#include "core/timeline/fetch_rules.h"
#include "platform/ui_text.h"
#include "stage/card_menu.h"
#include "stage/card_name_line.h"
#include "stage/card_renderer.h"
#include "stage/default_icon.h"
#include "stage/stage_accessible.h"
#include "stage/stage_announcer.h"
#include "stage/stage_keys.h"

#include <QAccessible>
#include <QEvent>

#include <QContextMenuEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <optional>

CChildView::CChildView(Player& player, UiServices& ui, QWidget* parent)
    : QWidget(parent),
      m_player(player),
      m_ui(ui),
      m_defaultIcon(MakeDefaultIcon()),
      m_announcer(new StageAnnouncer(this)) {
    InstallStageAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(UiText::tr("ステージ"));
    m_announceTimer.setSingleShot(true);
    connect(&m_announceTimer, &QTimer::timeout, this, &CChildView::AnnounceWaiting);
    connect(&m_player, &Player::RepaintRequested, this, &CChildView::ShowFrame);
    connect(&m_player, &Player::DrawAheadRequested, this, &CChildView::DrawAhead);
    connect(&m_player, &Player::IconsChanged, this, &CChildView::ShowFrame);
    connect(&m_player, &Player::StageNoticeChanged, this, [this] {
        ShowFrame();
        TellNotice();
    });
    connect(&m_player, &Player::StatusesChanged, this, [this] {
        DrawAhead();
        ShowFrame();
        NoteArrivals();
    });
}

// Only the columns that changed are painted again: during a slide that is
// the first column on most frames.
void CChildView::ShowFrame() {
    ConfigureStage();
    const ScrollState scroll = m_player.Scroll();
    PlanStage(scroll.topIndex, scroll.scrollOffset, m_player.StatusList().size(), height(), m_plan);
    m_entries.clear();
    for (const CardPlacement& placement : m_plan) {
        m_entries.push_back(EntryFor(placement));
    }
    const QRegion changed = m_stage.Show(size(), m_entries, OverlayOf(m_player.StageNotice()));
    m_entries.clear();  // lets go of the icons
    if (!changed.isEmpty()) {
        update(changed);
    }
    ShowCurrentItem();
}

// On an empty stage the state's words are a card in the first card's
// place; over cards they are the band's first line, the count its last.
StageOverlay CChildView::OverlayOf(const StageNoticeTexts& notice) const {
    StageOverlay overlay;
    if (m_player.StatusList().empty()) {
        overlay.card = notice.words;
        return overlay;
    }
    if (!notice.words.isEmpty()) {
        overlay.band.push_back(notice.words);
    }
    if (!notice.newStatuses.isEmpty()) {
        overlay.band.push_back(notice.newStatuses);
    }
    return overlay;
}

QString CChildView::NoticeShown() const {
    const StageOverlay& overlay = m_stage.Overlay();
    return overlay.card.isEmpty() ? overlay.band.join(QLatin1Char('\n')) : overlay.card;
}

void CChildView::TellNotice() {
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

void CChildView::ShowCurrentItem() {
    QRect focusRect;
    for (const CardPlacement& placement : m_plan) {
        if (!placement.preview && placement.index == m_player.Scroll().topIndex) {
            // A bar in the gap between the columns, beside the top card: it
            // covers no card, so what the cards show stays as drawn.
            focusRect = QRect(kCardWidth + 1, placement.y, kPreviewX - kCardWidth - 2, kCardHeight);
        }
    }
    if (focusRect != m_focusRect) {
        if (hasFocus()) {
            update(QRegion(m_focusRect) | focusRect);
        }
        m_focusRect = focusRect;
    }
    TellCurrentItem();
}

void CChildView::TellCurrentItem() {
    const int32_t current = CurrentIndex();
    const uint64_t key = current < 0 ? 0 : Record(current).m_cardKey;
    if (key == m_currentKey) {
        return;
    }
    m_currentKey = key;
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleInterface* item = CurrentStageItem(this);
    if (item == nullptr) {
        return;
    }
    QAccessibleEvent selection(item, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
    if (hasFocus()) {
        QAccessibleEvent focus(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void CChildView::NoteArrivals() {
    const Player::Statuses& statuses = m_player.StatusList();
    if (statuses.empty()) {
        m_arrivals.Clear();  // a new list: what waited was the old one's
        m_newestKey = 0;
        return;
    }
    // The records after the one that was newest before are new; when that
    // one is gone (a reload, a new list) nothing counts as new.
    size_t fresh = 0;
    for (auto it = statuses.rbegin(); it != statuses.rend() && (*it)->m_cardKey != m_newestKey;
         ++it) {
        ++fresh;
    }
    if (fresh == statuses.size() && m_newestKey != 0) {
        fresh = 0;
    }
    m_newestKey = statuses.back()->m_cardKey;
    // Whether the statuses came live, as the model judged when they were
    // linked: in Real-Time mode, or by the Waiting run that found the start
    // passed (it brings the show's first statuses).
    const bool wanted = ArrivalsWanted(m_player.ArrivalsLive(),
                                       m_player.FollowMode(), m_player.Scroll().topIndex,
                                       statuses.size() - fresh, WholeCardsInView(height()));
    const std::optional<size_t> now =
        m_arrivals.OnArrived(fresh, wanted, m_player.TickSource().Tick());
    if (now.has_value()) {
        Announce(*now);
    }
    AnnounceWaiting();
}

void CChildView::AnnounceWaiting() {
    const uint32_t now = m_player.TickSource().Tick();
    const std::optional<size_t> waited = m_arrivals.OnTick(now);
    if (waited.has_value()) {
        Announce(*waited);
    }
    const std::optional<uint32_t> wait = m_arrivals.WaitMs(now);
    if (wait.has_value()) {
        m_announceTimer.start(static_cast<int>(std::max<uint32_t>(*wait, 1)));
    } else {
        m_announceTimer.stop();
    }
}

void CChildView::Announce(size_t count) {
    m_announcer->Announce(UiText::tr("新しいステータス %n 件", nullptr, static_cast<int>(count)));
}

CardsInView CChildView::CardsShown() const {
    return CardsInFirstColumn(m_player.Scroll().topIndex, m_player.StatusList().size(), height());
}

int32_t CChildView::CurrentIndex() const {
    const CardsInView cards = CardsShown();
    return cards.Count() > 0 ? cards.first : -1;
}

const StatusRecord& CChildView::Record(int32_t index) const {
    return *m_player.StatusList()[static_cast<size_t>(index)];
}

QString CChildView::CardName(int32_t index) const {
    return NameLineOf(Record(index));
}

// A record whose author is no member shows the name the status gave.
QString CChildView::NameLineOf(const StatusRecord& status) const {
    const ExListMember* member = m_player.MemberOf(status);
    return CardNameLine(
        QString::fromStdU16String(member != nullptr ? member->m_name : status.m_authorName),
        status.m_content, QDateTime::currentSecsSinceEpoch());
}

QString CChildView::CardText(int32_t index) const {
    return QString::fromStdU16String(WholeText(Record(index)));
}

void CChildView::ToggleBody(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= m_player.StatusList().size() ||
        Record(index).m_content.warning.empty()) {
        return;
    }
    m_player.ToggleBody(Record(index).m_id);
    TellCurrentItem();
}

QRect CChildView::CardRect(int32_t index) const {
    return QRect(0, (index - m_player.Scroll().topIndex) * kCardHeight, kCardWidth, kCardHeight);
}

// Copies the prepared frame: the slide advances on the player's timer and
// cards are drawn when a frame is prepared, never here.
void CChildView::paintEvent(QPaintEvent* event) {
    ++m_paintCount;
    QPainter painter(this);
    m_stage.Paint(painter, event->region());
    if (hasFocus() && !m_focusRect.isEmpty()) {
        // The focus mark lies over the prepared frame; it moves when a
        // frame is prepared (ShowCurrentItem), never here.
        painter.fillRect(m_focusRect, palette().color(QPalette::Highlight));
    }
}

void CChildView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update(m_focusRect);
    if (QAccessible::isActive()) {
        if (QAccessibleInterface* item = CurrentStageItem(this)) {
            QAccessibleEvent focus(item, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

void CChildView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update(m_focusRect);
}

void CChildView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_player.SetStageHeight(height());  // follow mode counts the whole cards it shows
    ConfigureStage();
    DrawAhead();
    ShowFrame();
}

void CChildView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The cards follow the palette: light or dark, drawn again.
        DrawAhead();
        ShowFrame();
    }
}

void CChildView::ConfigureStage() {
    m_stage.Configure(height(), devicePixelRatioF(), CardColoursFor(palette()));
}

StageEntry CChildView::EntryFor(const CardPlacement& placement) const {
    const StatusRecord& status = *m_player.StatusList()[static_cast<size_t>(placement.index)];
    const ExListMember* member = m_player.MemberOf(status);
    StageEntry entry;
    entry.placement = placement;
    entry.status = &status;
    entry.font = &m_player.FontOf(status);
    entry.name = NameLineOf(status).toStdU16String();
    entry.icon = member != nullptr ? m_player.IconOf(status.m_memberIndex) : QImage();
    if (entry.icon.isNull()) {
        entry.icon = m_defaultIcon;
    }
    return entry;
}

void CChildView::DrawAhead() {
    ConfigureStage();
    const ScrollState scroll = m_player.Scroll();
    const DrawAheadPlan plan =
        PlanDrawAhead(scroll.topIndex, scroll.scrollOffset, m_player.StatusList().size(), height());
    const RecordRange records = plan.Records();
    std::vector<StageEntry> wanted;
    for (int32_t index = records.first; index <= records.last; ++index) {
        wanted.push_back(EntryFor({index, 0, plan.previews.Contains(index)}));
    }
    m_stage.DrawAhead(wanted);
}

void CChildView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (delta.y() == 0 && delta.x() != 0) {
        event->ignore();  // a sideways wheel does not move the stage
        return;
    }
    const ScrollState state = m_player.Scroll();
    // Turned toward the user: newer cards; away (or no delta): older ones.
    m_player.ScrollTo(delta.y() < 0 ? StepTowardNewer(state, m_player.StatusList().size())
                                    : StepTowardOlder(state));
    TellCurrentItem();
    event->accept();
}

void CChildView::keyPressEvent(QKeyEvent* event) {
    const StageKey* bound = FindStageKey(event->keyCombination());
    if (bound == nullptr) {
        QWidget::keyPressEvent(event);
        return;
    }
    const ScrollState state = m_player.Scroll();
    const size_t count = m_player.StatusList().size();
    const int32_t page = WholeCardsInView(height());
    ScrollState next = state;
    switch (bound->action) {
        case StageKeyAction::kStepNewer:
            next = StepTowardNewer(state, count);
            break;
        case StageKeyAction::kStepOlder:
            next = StepTowardOlder(state);
            break;
        case StageKeyAction::kPageNewer:
            next = PageTowardNewer(state, count, page);
            break;
        case StageKeyAction::kPageOlder:
            next = PageTowardOlder(state, page);
            break;
        case StageKeyAction::kOldest:
            next = JumpToOldest(state);
            break;
        case StageKeyAction::kNewest:
            next = JumpToNewest(state, count);
            break;
        case StageKeyAction::kShowKeys:
            emit KeysRequested();
            event->accept();
            return;
        case StageKeyAction::kOpenStatus:
            RunCardAction(CurrentIndex(), CardAction::Kind::kOpenStatus);
            event->accept();
            return;
        case StageKeyAction::kCopyText:
            RunCardAction(CurrentIndex(), CardAction::Kind::kCopyText);
            event->accept();
            return;
        case StageKeyAction::kCopyAddress:
            RunCardAction(CurrentIndex(), CardAction::Kind::kCopyAddress);
            event->accept();
            return;
        case StageKeyAction::kCardMenu:
            ShowCardMenuByKeyboard(CurrentIndex());
            event->accept();
            return;
        case StageKeyAction::kToggleBody:
            ToggleBody(CurrentIndex());
            event->accept();
            return;
    }
    m_player.ScrollTo(next);  // even unchanged: follow mode's reading time starts again
    TellCurrentItem();
    event->accept();
}

// A click on the band of new statuses slides the stage to the newest.
void CChildView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !m_stage.Band().contains(at) ||
        m_player.StageNotice().newStatuses.isEmpty()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_player.ScrollTo(
        SlideToNewest(m_player.Scroll(), m_player.StatusList().size(), WholeCardsInView(height())));
    TellCurrentItem();
    event->accept();
}

void CChildView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const auto jump =
        DoubleClickJump(m_player.Scroll(), at.x(), at.y(), m_player.StatusList().size());
    if (jump.has_value()) {
        m_player.ScrollTo(*jump);
        ShowFrame();
    }
    event->accept();
}

// --- what a card offers ----------------------------------------------------------

std::vector<CardAction> CChildView::CardActions(int32_t index) const {
    return CardActionsOf(Record(index));
}

void CChildView::RunCardAction(int32_t index, CardAction::Kind kind) {
    if (index < 0 || static_cast<size_t>(index) >= m_player.StatusList().size()) {
        return;
    }
    if (kind == CardAction::Kind::kToggleBody) {
        ToggleBody(index);
        return;
    }
    const std::vector<CardAction> actions = CardActions(index);
    if (const CardAction* action = FindCardAction(actions, kind)) {
        PerformCardAction(*action, m_ui);
    }
}

void CChildView::ShowCardMenu(int32_t index, QPoint globalPos) {
    if (index < 0 || static_cast<size_t>(index) >= m_player.StatusList().size()) {
        return;
    }
    if (m_cardMenu != nullptr) {
        m_cardMenu->close();  // deletes itself
    }
    m_cardMenu = MakeCardMenu(CardActions(index), m_ui, this,
                              [this, id = Record(index).m_id] {
                                  // The record by its key: the stage may have
                                  // moved while the menu was open.
                                  m_player.ToggleBody(id);
                                  TellCurrentItem();
                              });
    m_cardMenu->popup(globalPos);
}

void CChildView::ShowCardMenuByKeyboard(int32_t index) {
    if (index < 0) {
        return;
    }
    const QRect card = CardRect(index);
    ShowCardMenu(index, mapToGlobal(QPoint(kCardTextX, card.top() + kCardLinePitch)));
}

int32_t CChildView::RecordAt(QPoint at) const {
    for (const CardPlacement& placement : m_plan) {
        const QRect card = placement.preview
                               ? QRect(kPreviewX, placement.y, kPreviewWidth, kPreviewHeight)
                               : QRect(0, placement.y, kCardWidth, kCardHeight);
        if (card.contains(at)) {
            return placement.index;
        }
    }
    return -1;
}

// A right-click opens the menu of the card under the pointer; the menu
// key where the platform turns it into a context-menu event, that of the
// current card.
void CChildView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse) {
        const int32_t index = RecordAt(event->pos());
        if (index >= 0) {
            ShowCardMenu(index, event->globalPos());
        }
    } else {
        ShowCardMenuByKeyboard(CurrentIndex());
    }
    event->accept();
}
