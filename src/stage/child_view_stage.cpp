// The view's stage: painting through the back buffer, the eased slide, the
// wheel, arrow keys and double-click, and the reload command.
#include "core/stage/draw_ahead.h"
#include "core/stage/scroll.h"
#include "stage/child_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

void CChildView::paintEvent(QPaintEvent* event) {
    ConfigureStage();
    m_entries.clear();
    {
        std::lock_guard lock(m_mutex);
        EaseScroll();
        PlanStage(m_topIndex, m_scrollOffset, m_statuses.size(), height(), m_plan);
        for (const CardPlacement& placement : m_plan) {
            m_entries.push_back(EntryFor(placement));
        }
    }
    const QImage& back = m_stage.Compose(size(), m_entries);
    m_entries.clear();  // lets go of the icons

    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect area = event->rect();
    const qreal dpr = back.devicePixelRatio();
    painter.drawImage(
        area.topLeft(), back,
        QRectF(area.x() * dpr, area.y() * dpr, area.width() * dpr, area.height() * dpr));
}

void CChildView::EaseScroll() {
    if (m_scrollOffset == 0) {
        m_anchorIndex = m_topIndex;
    } else {
        m_scrollOffset = NextScrollOffset(m_scrollOffset);
    }
}

void CChildView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ConfigureStage();
    DrawAhead();
}

void CChildView::ConfigureStage() {
    m_stage.Configure(height(), devicePixelRatioF());
}

const ExListMember* CChildView::MemberOf(const Status& status) const {
    if (!status.m_memberIndex.has_value() || *status.m_memberIndex < 0 ||
        static_cast<size_t>(*status.m_memberIndex) >= m_members.size()) {
        return nullptr;
    }
    return &m_members[static_cast<size_t>(*status.m_memberIndex)];
}

QImage CChildView::IconOf(const ExListMember* member) const {
    if (member != nullptr) {
        const auto* attr = dynamic_cast<const MemberAttr*>(member->m_attr.get());
        if (attr != nullptr && !attr->m_icon.isNull()) {
            return attr->m_icon;
        }
    }
    return m_defaultIcon;
}

StageEntry CChildView::EntryFor(const CardPlacement& placement) {
    Status& status = *m_statuses[static_cast<size_t>(placement.index)];
    if (status.m_cardKey == 0) {
        status.m_cardKey = ++m_lastCardKey;
    }
    if (status.m_font == nullptr) {
        status.m_font = m_font;
    }
    const ExListMember* member = MemberOf(status);
    StageEntry entry;
    entry.placement = placement;
    entry.status = &status;
    // A record whose author is no member shows the name the status gave.
    entry.name = member != nullptr ? &member->m_name : &status.m_authorName;
    entry.icon = IconOf(member);
    return entry;
}

// Draws the cards of the current frame and of the resting stage a step of
// one card leads to, with a few more on either side of each column, before
// a paint needs them.
void CChildView::DrawAhead() {
    std::vector<StageEntry> wanted;
    {
        std::lock_guard lock(m_mutex);
        const DrawAheadPlan plan =
            PlanDrawAhead(m_topIndex, m_scrollOffset, m_statuses.size(), height());
        const RecordRange records = plan.Records();
        for (int32_t index = records.first; index <= records.last; ++index) {
            wanted.push_back(EntryFor({index, 0, plan.previews.Contains(index)}));
        }
    }
    m_stage.DrawAhead(wanted);
}

size_t CChildView::StatusCount() const {
    std::lock_guard lock(m_mutex);
    return m_statuses.size();
}

void CChildView::ScrollTo(int32_t topIndex, int32_t scrollOffset) {
    m_topIndex = topIndex;
    m_scrollOffset = scrollOffset;
    DrawAhead();
    KeepSliding();
}

// The playback timer paints the slide; while it is stopped the slide timer
// does, so that a slide never sticks half way.
void CChildView::KeepSliding() {
    if (!TimerPaints() && m_scrollOffset != 0 && !m_slideTimer.isActive()) {
        m_slideTimer.start();
    }
}

bool CChildView::TimerPaints() const {
    return m_timer.isActive() && m_fetchState.load() != kNoList;
}

void CChildView::OnSlideTimer() {
    if (TimerPaints() || m_scrollOffset == 0) {
        m_slideTimer.stop();
        return;
    }
    update();
}

void CChildView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (delta.y() == 0 && delta.x() != 0) {
        event->ignore();  // a sideways wheel does not move the stage
        return;
    }
    const ScrollState state{m_topIndex, m_scrollOffset};
    // Turned toward the user: newer cards; away (or no delta): older ones.
    const ScrollState next =
        delta.y() < 0 ? StepTowardNewer(state, StatusCount()) : StepTowardOlder(state);
    ScrollTo(next.topIndex, next.scrollOffset);
    event->accept();
}

void CChildView::keyPressEvent(QKeyEvent* event) {
    const ScrollState state{m_topIndex, m_scrollOffset};
    ScrollState next;
    if (event->key() == Qt::Key_Down) {
        next = StepTowardNewer(state, StatusCount());
    } else if (event->key() == Qt::Key_Up) {
        next = StepTowardOlder(state);
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    ScrollTo(next.topIndex, next.scrollOffset);
    event->accept();
}

void CChildView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const auto jump = DoubleClickJump({m_topIndex, m_scrollOffset}, at.x(), at.y(), StatusCount());
    if (jump.has_value()) {
        ScrollTo(jump->topIndex, jump->scrollOffset);
        update();
    }
    event->accept();
}

void CChildView::OnReload() {
    std::vector<std::unique_ptr<Status>> removed;
    {
        std::lock_guard lock(m_mutex);
        const auto keep = ReloadKeepCount(m_topIndex, m_statuses.size());
        if (!keep.has_value()) {
            return;
        }
        const auto first = m_statuses.begin() + static_cast<std::ptrdiff_t>(*keep);
        removed.assign(std::make_move_iterator(first), std::make_move_iterator(m_statuses.end()));
        m_statuses.erase(first, m_statuses.end());
    }
    update();
}
