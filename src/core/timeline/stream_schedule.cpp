#include "core/timeline/stream_schedule.h"

void StreamSchedule::OnListStart(bool streams) {
    m_streams = streams;
    m_mode = UpdateMode::kInitialLoad;
    m_state = StreamState::kOff;
    m_catchUpStarted = false;
    m_timelineFailing = false;
    m_reconnectAtOnce = false;
    m_lastFailure.clear();
    m_sameFailures = 0;
    m_policy = stream::ReconnectPolicy(m_random);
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
            if (m_timelineFailing) {
                // The timeline's back-off says when the next request goes
                // out: the stream follows the first run that reads.
                m_state = StreamState::kWaiting;
                m_reconnectAtOnce = true;
                return actions;
            }
            m_state = StreamState::kConnecting;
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
    if (m_timelineFailing) {
        // A run failed while the stream connected: its catch-up would be a
        // request before the back-off's. The stream follows the first run
        // that reads.
        Close(actions);
        m_state = StreamState::kWaiting;
        m_reconnectAtOnce = true;
        return actions;
    }
    m_state = StreamState::kCatchingUp;
    m_catchUpStarted = false;
    actions.catchUp = true;
    return actions;
}

void StreamSchedule::OnFetchStarted() {
    if (m_state == StreamState::kCatchingUp || m_state == StreamState::kCheckingToken) {
        m_catchUpStarted = true;
    }
}

StreamActions StreamSchedule::OnFetchEnded(bool read, uint32_t now) {
    StreamActions actions;
    m_timelineFailing = !read;
    if (m_state != StreamState::kCatchingUp && m_state != StreamState::kCheckingToken) {
        return actions;
    }
    if (!read) {
        // The run asked for waits for the back-off like any other: one
        // asked for and not yet started (a run was out) is withdrawn.
        actions.withdrawCatchUp = !m_catchUpStarted;
        if (m_state == StreamState::kCatchingUp) {
            GoDown(std::chrono::milliseconds(0), now, actions);
        } else {
            m_state = StreamState::kWaiting;
            m_catchUpStarted = false;
            m_reconnectAtOnce = false;
            m_reconnectTick = now + static_cast<uint32_t>(
                                        m_policy.NextWait(std::chrono::milliseconds(0)).count());
        }
        return actions;
    }
    if (!m_catchUpStarted) {
        return actions;  // a run that started before the stream opened covers no gap
    }
    m_catchUpStarted = false;
    if (m_state == StreamState::kCheckingToken) {
        // The server read the token: it refuses only the stream.
        GiveUp(StreamGivenUp::kRefused, actions);
        return actions;
    }
    m_state = StreamState::kLive;
    actions.applyHeld = true;
    actions.holdPolls = true;
    return actions;
}

StreamActions StreamSchedule::OnEnded(stream::SessionEnd end, std::chrono::milliseconds openFor,
                                      uint32_t now, bool unreachable, std::string_view reason,
                                      int refusedStatus) {
    StreamActions actions;
    if (end == stream::SessionEnd::kStopped ||
        (m_state != StreamState::kConnecting && m_state != StreamState::kCatchingUp &&
         m_state != StreamState::kLive)) {
        return actions;  // a stream closed on purpose
    }
    if (end == stream::SessionEnd::kRefusedForGood &&
        (refusedStatus == 401 || refusedStatus == 403)) {
        // The token may be what is refused: a timeline run tells, and its
        // own refusal drops the token and asks for the sign-in. While the
        // timeline fails the run waits for the back-off, and so does the
        // stream.
        m_lastFailure.clear();
        m_sameFailures = 0;
        if (m_timelineFailing) {
            GoDown(openFor, now, actions);
            return actions;
        }
        Close(actions);
        m_state = StreamState::kCheckingToken;
        actions.catchUp = true;
        return actions;
    }
    if (end == stream::SessionEnd::kRefusedForGood || end == stream::SessionEnd::kInsecure) {
        GiveUp(end == stream::SessionEnd::kInsecure ? StreamGivenUp::kInsecure
                                                    : StreamGivenUp::kRefused,
               actions);
        return actions;
    }
    if (unreachable && openFor.count() == 0) {
        m_sameFailures = reason == m_lastFailure ? m_sameFailures + 1 : 1;
        m_lastFailure = reason;
        if (m_sameFailures >= kMaxSameFailures) {
            GiveUp(StreamGivenUp::kUnreachable, actions);
            return actions;
        }
    } else {
        m_lastFailure.clear();
        m_sameFailures = 0;
    }
    GoDown(openFor, now, actions);
    return actions;
}

StreamActions StreamSchedule::OnTick(uint32_t now) {
    StreamActions actions;
    if (m_state != StreamState::kWaiting || m_timelineFailing ||
        (!m_reconnectAtOnce && TickAfter(m_reconnectTick, now))) {
        return actions;
    }
    m_reconnectAtOnce = false;
    m_state = StreamState::kConnecting;
    actions.openStream = true;
    return actions;
}

std::optional<uint32_t> StreamSchedule::TickDelay(uint32_t now) const {
    if (m_state != StreamState::kWaiting || m_timelineFailing) {
        return std::nullopt;
    }
    if (m_reconnectAtOnce || !TickAfter(m_reconnectTick, now)) {
        return 0;
    }
    return m_reconnectTick - now;
}

void StreamSchedule::GoDown(std::chrono::milliseconds openFor, uint32_t now,
                            StreamActions& actions) {
    Close(actions);
    m_state = StreamState::kWaiting;
    m_reconnectAtOnce = false;
    m_reconnectTick = now + static_cast<uint32_t>(m_policy.NextWait(openFor).count());
}

void StreamSchedule::GiveUp(StreamGivenUp why, StreamActions& actions) {
    Close(actions);
    m_state = StreamState::kRefused;
    actions.showGivenUpLine = why;
}

// The worker is stopped whatever state it was in; the held updates go with
// it (a later catch-up brings the statuses again), and the polls run.
void StreamSchedule::Close(StreamActions& actions) {
    actions.closeStream = true;
    if (m_state == StreamState::kCatchingUp) {
        actions.dropHeld = true;
    }
    // Polls are held only from going live on; in other states holdPolls stays unset and the fetch
    // schedule is not told anything.
    if (m_state == StreamState::kLive) {
        actions.holdPolls = false;
    }
    m_catchUpStarted = false;
}
