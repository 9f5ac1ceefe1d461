#include "stage/child_view.h"

#include "core/stage/draw_ahead.h"
#include "stage/default_icon.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

CChildView::CChildView(Player& player, QWidget* parent)
    : QWidget(parent), m_player(player), m_defaultIcon(MakeDefaultIcon()) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&m_player, &Player::RepaintRequested, this, &CChildView::ShowFrame);
    connect(&m_player, &Player::DrawAheadRequested, this, &CChildView::DrawAhead);
    connect(&m_player, &Player::IconsChanged, this, &CChildView::ShowFrame);
    connect(&m_player, &Player::StatusesChanged, this, [this] {
        DrawAhead();
        ShowFrame();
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
    const QRegion changed = m_stage.Show(size(), m_entries);
    m_entries.clear();  // lets go of the icons
    if (!changed.isEmpty()) {
        update(changed);
    }
}

// Copies the prepared frame: the slide advances on the player's timer and
// cards are drawn when a frame is prepared, never here.
void CChildView::paintEvent(QPaintEvent* event) {
    ++m_paintCount;
    QPainter painter(this);
    m_stage.Paint(painter, event->region());
}

void CChildView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_player.SetStageHeight(height());  // follow mode counts the whole cards it shows
    ConfigureStage();
    DrawAhead();
    ShowFrame();
}

void CChildView::ConfigureStage() {
    m_stage.Configure(height(), devicePixelRatioF());
}

StageEntry CChildView::EntryFor(const CardPlacement& placement) const {
    const StatusRecord& status = *m_player.StatusList()[static_cast<size_t>(placement.index)];
    const ExListMember* member = m_player.MemberOf(status);
    StageEntry entry;
    entry.placement = placement;
    entry.status = &status;
    // A record whose author is no member shows the name the status gave.
    entry.name = member != nullptr ? &member->m_name : &status.m_authorName;
    entry.icon = member != nullptr ? m_player.IconOf(status.m_memberIndex) : QImage();
    if (entry.icon.isNull()) {
        entry.icon = m_defaultIcon;
    }
    return entry;
}

void CChildView::DrawAhead() {
    const ScrollState scroll = m_player.Scroll();
    const DrawAheadPlan plan = PlanDrawAhead(scroll.topIndex, scroll.scrollOffset,
                                             m_player.StatusList().size(), height());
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
    event->accept();
}

void CChildView::keyPressEvent(QKeyEvent* event) {
    const ScrollState state = m_player.Scroll();
    if (event->key() == Qt::Key_Down) {
        m_player.ScrollTo(StepTowardNewer(state, m_player.StatusList().size()));
    } else if (event->key() == Qt::Key_Up) {
        m_player.ScrollTo(StepTowardOlder(state));
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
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
