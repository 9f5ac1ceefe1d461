#include "core/timeline/fetch_schedule.h"

#include <algorithm>

namespace {

ModeText TextOfMode(UpdateMode mode) {
    switch (mode) {
        case UpdateMode::kWaiting:
            return ModeText::kWaiting;
        case UpdateMode::kRealTime:
            return ModeText::kRealTime;
        case UpdateMode::kStored:
            return ModeText::kStored;
        case UpdateMode::kInitialLoad:
            break;
    }
    return ModeText::kNone;
}

}  // namespace

ScheduleActions FetchSchedule::OnListStart(uint32_t now, uint32_t memberCount,
                                           FailurePolicy policy, uint32_t iconRunsAtOnce) {
    m_listChosen = true;
    m_policy = policy;
    m_backOffMs = 0;
    m_retryWaitMs = 0;
    m_updateMode = UpdateMode::kInitialLoad;
    m_fetchState = FetchState::kIdle;
    // Due at once. The current tick rather than 0: a wrap-safe comparison
    // would take 0 for a time far in the future once the tick count has
    // passed 2^31.
    m_nextFetchTick = now;
    m_clock = {};
    m_fetchRequested = false;
    m_timerRunning = true;
    m_pollsHeld = false;
    m_shownText = ModeText::kNone;
    m_fetchBox = kNoBox;
    m_memberCount = memberCount;
    m_iconSchedule = IconSchedule(memberCount);
    m_iconRunsAtOnce = std::clamp(iconRunsAtOnce, 1u, kMaxIconRunsAtOnce);
    m_iconBox = kNoBox;
    ScheduleActions actions;
    actions.commandsChanged = true;
    return actions;
}

void FetchSchedule::OnWorkStopped() {
    m_fetchState = FetchState::kNoList;
    m_timerRunning = false;
    m_pollsHeld = false;
    m_fetchBox = kNoBox;
    m_iconSchedule.DropRunsOut();  // they were stopped with the list's work
    m_iconBox = kNoBox;
}

ScheduleActions FetchSchedule::OnTick(uint32_t now) {
    ScheduleActions actions;
    if (m_fetchState == FetchState::kNoList) {
        return actions;
    }
    if (!m_timerRunning) {
        // Ticks that come for the stage alone start no fetch; a member's
        // icon whose pause has ended is still brought in.
        ContinueIconsWithoutTimer(now, actions);
        return actions;
    }
    const TickDecision decision = DecideTick(FieldsAt(now), now);
    if (decision.startIconFetch) {
        StartIconRuns(now, actions);
    }
    if (decision.startTimelineFetch) {
        actions = StartFetch();
    }
    return actions;
}

// Two fetches must never change the stage at once: while one is out, the
// command makes the next fetch due as soon as that one has ended (the timer
// starts it at its first tick after); otherwise a fetch starts now.
ScheduleActions FetchSchedule::OnUpdateNow() {
    if (!m_listChosen || m_fetchState == FetchState::kNoList) {
        return {};
    }
    if (m_fetchState != FetchState::kIdle) {
        m_fetchRequested = true;
        return {};
    }
    return StartFetch();
}

ScheduleActions FetchSchedule::OnStop() {
    ScheduleActions actions;
    m_updateMode = UpdateMode::kStored;
    ShowMode(ModeText::kStored, actions);
    return actions;
}

ScheduleActions FetchSchedule::OnResume(uint32_t now) {
    ScheduleActions actions;
    m_updateMode = UpdateMode::kRealTime;
    // A start time kept for a scheduled start would send the next run back
    // to Waiting: the user asked for Real-Time mode now.
    m_clock.startTime.clear();
    ShowMode(ModeText::kRealTime, actions);
    if (!m_timerRunning) {
        m_timerRunning = true;
        m_nextFetchTick = ResumeFetchTick(now);
    }
    return actions;
}

ScheduleActions FetchSchedule::OnFetchResult(const FetchReport& report, uint32_t now,
                                             int64_t unixNow) {
    ScheduleActions actions;
    if (m_fetchState != FetchState::kFetching) {
        return actions;  // the list's work was stopped since
    }
    if (report.failure.has_value() && m_policy == FailurePolicy::kRetryWithBackOff &&
        *report.failure != FetchFailure::kNoList) {
        // Tried again after the back-off; the timer runs, so nothing but
        // the user's stop command (which leaves the timer) can hold it. A
        // failure shown in a box (a refused token) holds the fetch until
        // the box is closed, and the back-off runs from then.
        m_retryWaitMs = TakeBackOff();
        m_timerRunning = true;
        if (report.wantsBox) {
            m_fetchBox = NewBox();
            m_pauseAfterBox = m_retryWaitMs;
            m_fetchState = FetchState::kBoxOpen;
            actions.openBox = m_fetchBox;
            return actions;
        }
        m_nextFetchTick = now + m_retryWaitMs;
        FinishFetch(now, actions);
        return actions;
    }
    if (report.failure.has_value()) {
        const RunOutcome outcome = FailureOutcome(*report.failure, m_updateMode, m_clock);
        if (outcome.timer == TimerChange::kStop) {
            m_timerRunning = false;
        }
        const uint32_t pause = outcome.delayMs.value_or(0);
        if (report.wantsBox) {
            // The fetch holds until the box is closed; the pause runs from then.
            m_fetchBox = NewBox();
            m_pauseAfterBox = pause;
            m_fetchState = FetchState::kBoxOpen;
            actions.openBox = m_fetchBox;
            return actions;
        }
        m_nextFetchTick = now + pause;
        FinishFetch(now, actions);
        return actions;
    }
    if (report.deferMs.has_value()) {
        m_retryWaitMs =
            report.deferBacksOff ? TakeBackOff() : std::min(*report.deferMs, kLongestDelayMs);
        m_nextFetchTick = now + m_retryWaitMs;
        FinishFetch(now, actions);
        return actions;
    }
    m_backOffMs = 0;  // a read answer: the next failure waits the first step again
    m_retryWaitMs = 0;
    RunOutcome outcome = DecideOutcome(report.events, m_updateMode, m_clock, unixNow);
    if (outcome.delayMs.has_value()) {
        outcome.delayMs =
            std::min(std::max(*outcome.delayMs, report.pacingFloorMs), kLongestDelayMs);
    }
    ApplyOutcome(outcome, now, actions);
    actions.commandsChanged = true;
    FinishFetch(now, actions);
    return actions;
}

ScheduleActions FetchSchedule::OnStreamedEvents(const BatchEvents& events, uint32_t now,
                                                int64_t unixNow) {
    ScheduleActions actions;
    if (m_fetchState == FetchState::kNoList || events.clock.empty()) {
        return actions;
    }
    RunOutcome outcome = DecideOutcome(events, m_updateMode, m_clock, unixNow);
    if (outcome.updateMode == m_updateMode) {
        outcome.delayMs.reset();  // the stream paces nothing: the polls' due tick stays
    }
    ApplyOutcome(outcome, now, actions);
    actions.commandsChanged = true;
    return actions;
}

ScheduleActions FetchSchedule::OnFetchDropped() {
    ScheduleActions actions;
    if (m_fetchState == FetchState::kFetching) {
        m_fetchState = FetchState::kIdle;
    }
    return actions;
}

ScheduleActions FetchSchedule::OnIconResult(const IconReport& report, uint32_t now) {
    ScheduleActions actions;
    if (report.member >= m_memberCount || !m_iconSchedule.IsOut(report.member)) {
        return actions;  // a run of an earlier list, or one taken already
    }
    if (report.done) {
        m_iconSchedule.MarkDone(report.member);
    } else {
        m_iconSchedule.MarkFailed(report.member, now);
    }
    // One notice at a time: a member whose notice cannot open now keeps it
    // for a later failure.
    if (report.wantsNotice && m_iconBox == kNoBox &&
        m_iconSchedule.TakeStatusLineNotice(report.member)) {
        // New icon runs wait for the notice to be closed.
        m_iconBox = NewBox();
        actions.openBox = m_iconBox;
        return actions;
    }
    ContinueIconsWithoutTimer(now, actions);
    return actions;
}

ScheduleActions FetchSchedule::OnBoxClosed(BoxToken token, uint32_t now) {
    ScheduleActions actions;
    if (token == kNoBox) {
        return actions;
    }
    if (token == m_fetchBox && m_fetchState == FetchState::kBoxOpen) {
        m_fetchBox = kNoBox;
        m_nextFetchTick = now + m_pauseAfterBox;
        FinishFetch(now, actions);
    } else if (token == m_iconBox) {
        m_iconBox = kNoBox;
        ContinueIconsWithoutTimer(now, actions);
    }
    return actions;
}

std::optional<uint32_t> FetchSchedule::TickDelay(uint32_t now) const {
    if (m_fetchState == FetchState::kNoList || m_fetchState == FetchState::kBoxOpen ||
        !m_timerRunning) {
        return std::nullopt;
    }
    return NextTickDelay(FieldsAt(now), now, kTimerPeriodMs);
}

bool FetchSchedule::CommandEnabled(ScheduleCommand command) const {
    switch (command) {
        case ScheduleCommand::kUpdateNow:
            return m_listChosen;
        case ScheduleCommand::kStop:
            return m_updateMode == UpdateMode::kRealTime;
        case ScheduleCommand::kResume:
            return m_updateMode != UpdateMode::kRealTime;
    }
    return true;
}

PlaybackFields FetchSchedule::Fields() const {
    PlaybackFields fields;
    fields.fetchState = m_fetchState;
    fields.nextFetchTick = m_nextFetchTick;
    fields.nextIconMember = m_iconSchedule.FirstPending();
    fields.memberCount = m_memberCount;
    fields.iconRunsOut = static_cast<uint32_t>(m_iconSchedule.RunsOut());
    // A notice's box holds new runs as a full set of runs does.
    fields.iconRunsFull = m_iconBox != kNoBox || fields.iconRunsOut >= m_iconRunsAtOnce;
    fields.fetchRequested = m_fetchRequested;
    return fields;
}

PlaybackFields FetchSchedule::FieldsAt(uint32_t now) const {
    PlaybackFields fields = Fields();
    if (m_pollsHeld && m_updateMode == UpdateMode::kRealTime) {
        fields.nextFetchTick = now + kLongestDelayMs;
    }
    return fields;
}

ScheduleActions FetchSchedule::StartFetch() {
    m_fetchRequested = false;
    m_fetchState = FetchState::kFetching;
    ScheduleActions actions;
    actions.startFetch = true;
    return actions;
}

void FetchSchedule::ShowMode(ModeText text, ScheduleActions& actions) {
    m_shownText = text;
    actions.modeText = text;
    actions.commandsChanged = true;
}

// A run's event can change the mode while the pane shows the text a command
// showed (the initial load's limit after a resume, say): the pane follows.
void FetchSchedule::KeepModeTextTrue(ScheduleActions& actions) {
    const ModeText modeText = TextOfMode(m_updateMode);
    if (m_shownText != ModeText::kNone && modeText != ModeText::kNone && modeText != m_shownText) {
        ShowMode(modeText, actions);
    }
}

void FetchSchedule::ApplyOutcome(const RunOutcome& outcome, uint32_t now,
                                 ScheduleActions& actions) {
    switch (outcome.timer) {
        case TimerChange::kStop:
            m_timerRunning = false;
            break;
        case TimerChange::kStartIfStopped:
            m_timerRunning = true;
            break;
        case TimerChange::kKeep:
            break;
    }
    m_clock = outcome.clock;
    m_updateMode = outcome.updateMode;
    if (outcome.modeText != ModeText::kNone) {
        ShowMode(outcome.modeText, actions);
    }
    KeepModeTextTrue(actions);
    if (outcome.delayMs.has_value()) {
        m_nextFetchTick = now + *outcome.delayMs;
    }
}

void FetchSchedule::FinishFetch(uint32_t now, ScheduleActions& actions) {
    // The user asked for a fetch while this one was out: it is due at the
    // next tick, so the timer must run even when this run's outcome stopped it.
    if (m_fetchRequested) {
        m_timerRunning = true;
    }
    m_fetchState = FetchState::kIdle;
    ContinueIconsWithoutTimer(now, actions);
}

void FetchSchedule::ContinueIconsWithoutTimer(uint32_t now, ScheduleActions& actions) {
    if (m_timerRunning || m_fetchState != FetchState::kIdle) {
        return;
    }
    StartIconRuns(now, actions);
}

void FetchSchedule::StartIconRuns(uint32_t now, ScheduleActions& actions) {
    while (m_iconBox == kNoBox && m_iconSchedule.RunsOut() < m_iconRunsAtOnce) {
        const std::optional<uint32_t> member = m_iconSchedule.NextDue(now);
        if (!member.has_value() || *member >= m_memberCount) {
            return;  // nothing (more) is due now
        }
        m_iconSchedule.MarkStarted(*member);
        actions.startIconRuns.push_back(*member);
    }
}

uint32_t FetchSchedule::TakeBackOff() {
    m_backOffMs = NextBackOffMs(m_backOffMs);
    return m_backOffMs;
}

BoxToken FetchSchedule::NewBox() {
    return ++m_lastBox;
}
