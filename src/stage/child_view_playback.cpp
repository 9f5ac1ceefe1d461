// The view's playback: the 20 ms timer, the fetch and icon decisions it
// makes, and the commands that steer the update modes and the card font.
#include "core/stage/playback.h"
#include "core/timeline/clock.h"
#include "platform/modal_dialog.h"
#include "platform/post_to_ui.h"
#include "stage/child_view.h"

#include <QFontDialog>
#include <QThread>

void CChildView::InitPlayback() {
    m_timer.setInterval(static_cast<int>(kTimerPeriodMs));
    connect(&m_timer, &QTimer::timeout, this, &CChildView::TimerTick);
    m_slideTimer.setInterval(static_cast<int>(2 * kTimerPeriodMs));
    connect(&m_slideTimer, &QTimer::timeout, this, &CChildView::OnSlideTimer);
}

void CChildView::SetWorkers(std::unique_ptr<PlaybackWorkers> workers) {
    StopWorkers();
    m_workers = std::move(workers);
}

void CChildView::ResetPlayback() {
    m_updateMode = kInitialLoad;
    m_fetchState = kIdle;
    // Due at once. The current tick rather than 0: a wrap-safe comparison
    // would take 0 for a time far in the future once the tick count has
    // passed 2^31.
    m_nextFetchTick = m_clock->Tick();
    m_fetchRequested = false;
    m_topIndex = 0;
    m_anchorIndex = 0;
    m_scrollOffset = 0;
    SetTimerRunning(true);
    m_paintToggle = 0;
    m_nextIconMember = 0;
    emit CommandStatesChanged();
}

void CChildView::RequestTimer(bool run) {
    if (QThread::currentThread() == thread()) {
        SetTimerRunning(run);
        return;
    }
    platform::PostToUi(this, [this, run] { SetTimerRunning(run); });
}

void CChildView::SetTimerRunning(bool run) {
    if (run) {
        m_timer.start();  // a running timer starts its period again
        m_slideTimer.stop();
    } else {
        m_timer.stop();
        KeepSliding();
    }
    m_timerRunning = run;
}

void CChildView::TimerTick() {
    if (m_fetchState.load() == kNoList) {
        return;
    }
    m_paintToggle ^= 1;
    if (m_paintToggle == 1) {
        update();
    } else {
        DrawAhead();  // the tick between two paints draws the next cards
    }
    PlaybackFields fields;
    fields.fetchState = m_fetchState.load();
    fields.nextFetchTick = m_nextFetchTick.load();
    fields.nextIconMember = m_nextIconMember.load();
    fields.memberCount = m_memberCount;
    fields.iconRunning = m_iconThread.load();
    fields.fetchRequested = m_fetchRequested.load();
    const TickDecision decision = DecideTick(fields, m_clock->Tick());
    if (m_workers == nullptr) {
        return;
    }
    if (decision.startIconFetch) {
        m_iconThread = true;
        m_workers->StartIconFetch();
    }
    if (decision.startTimelineFetch) {
        m_fetchRequested = false;
        m_fetchState = kFetching;
        m_workers->StartTimelineFetch();
    }
}

std::unique_ptr<CChildView::Status> CChildView::MakeStatus(std::u16string text, std::u16string id,
                                                           std::optional<int32_t> memberIndex,
                                                           std::u16string authorName) const {
    auto status = std::make_unique<Status>();
    status->m_text = std::move(text);
    status->m_id = std::move(id);
    status->m_memberIndex = memberIndex;
    status->m_authorName = std::move(authorName);
    status->m_layout = LayoutCard(status->m_text);
    status->m_font = CurrentCardFont();
    return status;
}

CardFontHandle CChildView::CurrentCardFont() const {
    std::lock_guard lock(m_mutex);
    return m_font;
}

// Two fetches must never change the view at once: while a timer-started
// fetch runs, the command makes the next fetch due as soon as that one has
// ended (the timer starts it at its first tick after); otherwise the
// workers run one now.
void CChildView::OnUpdateNow() {
    if (m_ownerName.empty() || m_workers == nullptr) {
        return;
    }
    if (m_fetchState.load() == kFetching) {
        m_fetchRequested = true;
        return;
    }
    m_fetchState = kFetching;
    m_workers->FetchNow();
}

void CChildView::OnStop() {
    m_updateMode = kStored;
    ShowModeText(QStringLiteral("Stored mode"));
}

void CChildView::OnResume() {
    m_updateMode = kRealTime;
    ShowModeText(QStringLiteral("Real-Time mode"));
    if (!m_timer.isActive()) {
        SetTimerRunning(true);
        m_nextFetchTick = ResumeFetchTick(m_clock->Tick());
    }
}

void CChildView::OnChooseFont() {
    QFontDialog dialog;  // no owner, no initial font
    if (platform::RunModalDialog(dialog) != QDialog::Accepted) {
        return;
    }
    auto font = std::make_shared<const CardFont>(dialog.currentFont());
    std::lock_guard lock(m_mutex);
    m_font = std::move(font);
}
