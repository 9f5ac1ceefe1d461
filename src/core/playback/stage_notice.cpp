// The stage's notice: what the stage says besides its cards, decided from
// the model's state after every event. A failure's next try counts down
// on the model's ticks: the notice holds the pane's own words with the
// seconds left, so what is drawn is always prepared and always true.
#include "core/playback/playback.h"

#include "core/stage/scroll.h"

#include <algorithm>

namespace playback {

namespace {

bool CountsDown(const Text& text) {
    return text.id == TextId::kRetryConnect || text.id == TextId::kRetryServer ||
           text.id == TextId::kRetryMembers || text.id == TextId::kOfflineStored;
}

// Whole seconds to `due`, rounded up, at least one: a try that is due now
// is about to start.
int64_t SecondsLeft(uint32_t due, uint32_t now) {
    const int32_t left = static_cast<int32_t>(due - now);
    return left <= 0 ? 1 : std::max<int64_t>((int64_t{left} + 999) / 1000, 1);
}

}  // namespace

StageView Playback::CurrentView() const {
    return {m_records.size(), m_motion.Scroll().topIndex, WholeCardsInView(m_motion.StageHeight())};
}

std::optional<uint32_t> Playback::NoticeRetryTick() const {
    if (m_notice.state != StageState::kFailing || !CountsDown(m_notice.text)) {
        return std::nullopt;
    }
    if (m_membersFailure.has_value()) {
        return m_membersRetryTick;
    }
    // The run's next try is the schedule's due fetch; while a run is out
    // nothing counts.
    if (m_schedule.State() != FetchState::kIdle) {
        return std::nullopt;
    }
    return m_schedule.NextFetchTick();
}

StageNotice Playback::DecideNotice(uint32_t now) const {
    StageNotice notice;
    notice.newStatuses = m_newStatuses.Count();
    if (m_membersFailure.has_value()) {
        notice.state = StageState::kFailing;
        notice.text = *m_membersFailure;
        if (m_membersRetryTick.has_value()) {
            notice.text.first = SecondsLeft(*m_membersRetryTick, now);
        }
        return notice;
    }
    if (!ListPlaying()) {
        if (m_left.has_value()) {
            notice.state = StageState::kLeft;
            notice.text = {*m_left == LeftBecause::kSignedOut ? TextId::kStageSignedOut
                                                              : TextId::kStageNoList};
        }
        return notice;
    }
    if (m_runFailure.has_value()) {
        notice.state = StageState::kFailing;
        notice.text = *m_runFailure;
        if (CountsDown(notice.text)) {
            // While the next try is out the seconds stay where they were.
            notice.text.first = m_schedule.State() == FetchState::kIdle
                                    ? SecondsLeft(m_schedule.NextFetchTick(), now)
                                    : (m_notice.state == StageState::kFailing
                                           ? m_notice.text.first
                                           : m_runFailure->first);
        }
        return notice;
    }
    if (m_serverGone && m_schedule.Mode() == UpdateMode::kRealTime) {
        notice.state = StageState::kServerGone;
        notice.text = {TextId::kServerGone};
        return notice;
    }
    if (m_records.empty()) {
        switch (m_schedule.Mode()) {
            case UpdateMode::kInitialLoad:
                notice.state = StageState::kLoading;
                notice.text = {TextId::kStageLoading};
                break;
            case UpdateMode::kRealTime:
            case UpdateMode::kStored:
                notice.state = StageState::kEmpty;
                notice.text = {TextId::kStageEmpty};
                break;
            case UpdateMode::kWaiting:
                break;  // the mode pane says the show waits for its start
        }
    }
    return notice;
}

void Playback::RefreshNotice() {
    m_newStatuses.OnView(CurrentView());
    if (m_schedule.Mode() != UpdateMode::kRealTime) {
        m_serverGone = false;
    }
    StageNotice next = DecideNotice(m_clock->Tick());
    if (next != m_notice) {
        // The pane says the same failure: its seconds follow the stage's.
        if (next.state == StageState::kFailing && CountsDown(next.text) &&
            m_paneShows.id == next.text.id && m_paneShows.text == next.text.text &&
            m_paneShows.first != next.text.first) {
            Pane(next.text);
        }
        m_notice = std::move(next);
        m_effects.noticeChanged = true;
    }
}

std::optional<uint32_t> Playback::NoticeWakeMs(uint32_t now) const {
    const std::optional<uint32_t> due = NoticeRetryTick();
    if (!due.has_value()) {
        return std::nullopt;
    }
    const int32_t left = static_cast<int32_t>(*due - now);
    if (left <= 0) {
        return std::nullopt;  // the try itself wakes the timer
    }
    // Until the seconds shown change, on the period's grid (rounded up, so
    // the tick finds them changed).
    const int64_t toChange = int64_t{left} - (SecondsLeft(*due, now) - 1) * 1000;
    const int64_t periods = (toChange + kTimerPeriodMs - 1) / kTimerPeriodMs;
    return static_cast<uint32_t>(std::max<int64_t>(periods, 1) * kTimerPeriodMs);
}

}  // namespace playback
