#include "core/timeline/stream_schedule.h"

#include <algorithm>

namespace {

constexpr uint32_t kFirstReconnectMs = 1000;
constexpr uint32_t kLongestReconnectMs = 60000;

}  // namespace

uint32_t ReconnectWaitMs(uint32_t attempt, double jitter) {
    uint32_t wait = kFirstReconnectMs;
    for (uint32_t i = 0; i < attempt && wait < kLongestReconnectMs; ++i) {
        wait *= 2;
    }
    wait = std::min(wait, kLongestReconnectMs);
    // Up to a fifth shorter: the spread never passes the longest wait.
    const double spread = std::clamp(jitter, 0.0, 1.0) * static_cast<double>(wait) / 5.0;
    return wait - static_cast<uint32_t>(spread);
}

void StreamSchedule::OnListStart(bool streams) {
    m_streams = streams;
    m_mode = UpdateMode::kInitialLoad;
    m_state = StreamState::kOff;
    m_catchUpStarted = false;
    m_attempts = 0;
}

void StreamSchedule::OnWorkStopped() {
    m_streams = false;
    m_state = StreamState::kOff;
    m_catchUpStarted = false;
}

StreamActions StreamSchedule::OnMode(UpdateMode mode) {
    StreamActions actions;
    m_mode = mode;
    if (!m_streams || m_state == StreamState::kRefused) {
        return actions;
    }
    if (mode == UpdateMode::kRealTime) {
        if (m_state == StreamState::kOff) {
            m_state = StreamState::kConnecting;
            m_attempts = 0;
            actions.openStream = true;
        }
        return actions;
    }
    if (m_state != StreamState::kOff) {
        Close(actions);
        m_state = StreamState::kOff;
    }
    return actions;
}

StreamActions StreamSchedule::OnOpened() {
    StreamActions actions;
    if (m_state != StreamState::kConnecting) {
        return actions;
    }
    m_state = StreamState::kCatchingUp;
    m_catchUpStarted = false;
    actions.catchUp = true;
    return actions;
}

void StreamSchedule::OnFetchStarted() {
    if (m_state == StreamState::kCatchingUp) {
        m_catchUpStarted = true;
    }
}

StreamActions StreamSchedule::OnFetchEnded(bool read, uint32_t now, double jitter) {
    StreamActions actions;
    if (m_state != StreamState::kCatchingUp || !m_catchUpStarted) {
        return actions;  // a run that started before the stream opened covers no gap
    }
    if (!read) {
        GoDown(now, jitter, actions);
        return actions;
    }
    m_state = StreamState::kLive;
    m_attempts = 0;
    actions.applyHeld = true;
    actions.holdPolls = true;
    return actions;
}

StreamActions StreamSchedule::OnEnded(stream::SessionEnd end, uint32_t now, double jitter) {
    StreamActions actions;
    if (end == stream::SessionEnd::kStopped ||
        (m_state != StreamState::kConnecting && m_state != StreamState::kCatchingUp &&
         m_state != StreamState::kLive)) {
        return actions;  // a stream closed on purpose
    }
    if (end == stream::SessionEnd::kRefusedForGood) {
        Close(actions);
        m_state = StreamState::kRefused;
        actions.showRefusedLine = true;
        return actions;
    }
    GoDown(now, jitter, actions);
    return actions;
}

StreamActions StreamSchedule::OnTick(uint32_t now) {
    StreamActions actions;
    if (m_state != StreamState::kWaiting || TickAfter(m_reconnectTick, now)) {
        return actions;
    }
    m_state = StreamState::kConnecting;
    actions.openStream = true;
    return actions;
}

std::optional<uint32_t> StreamSchedule::TickDelay(uint32_t now) const {
    if (m_state != StreamState::kWaiting) {
        return std::nullopt;
    }
    if (!TickAfter(m_reconnectTick, now)) {
        return 0;
    }
    return m_reconnectTick - now;
}

void StreamSchedule::GoDown(uint32_t now, double jitter, StreamActions& actions) {
    Close(actions);
    m_state = StreamState::kWaiting;
    m_reconnectTick = now + ReconnectWaitMs(m_attempts, jitter);
    ++m_attempts;
}

// The worker is stopped whatever state it was in; the held items go with
// it (a later catch-up brings the statuses again), and the polls run.
void StreamSchedule::Close(StreamActions& actions) {
    actions.closeStream = true;
    if (m_state == StreamState::kCatchingUp) {
        actions.dropHeld = true;
    }
    if (m_state == StreamState::kLive) {
        actions.holdPolls = false;
    }
    m_catchUpStarted = false;
}
