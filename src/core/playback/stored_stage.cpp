// The stage read back from the status store at list start. The stored
// statuses stand for what the initial load would read: they go onto the
// stage before any request, cut by the initial load's own rule
// (CollectBatch: at most kInitialLoadLimit, back to the clock's Start), and
// the first run asks only for what is newer. That run's answer and the
// stored statuses together are then taken as the initial load's result: the
// whole stage cut by the same rule again, and its events given to the
// schedule, so that the same server content gives the same modes and the
// same stage with a store as without one.
#include "core/playback/playback.h"

#include <algorithm>
#include <utility>

namespace playback {

namespace {

// The stage's records newest first, as the initial load reads them.
template <class Records>
std::vector<PageStatus> NewestFirst(const Records& records) {
    std::vector<PageStatus> pages;
    pages.reserve(records.size());
    for (auto at = records.rbegin(); at != records.rend(); ++at) {
        PageStatus& page = pages.emplace_back();
        page.text = (*at)->m_text;
        page.id = (*at)->m_id;
        page.fromClockMember = (*at)->m_fromClockMember;
    }
    return pages;
}

}  // namespace

void Playback::StartSchedule() {
    if (!m_waitingStart.has_value()) {
        return;
    }
    const ScheduleStart start = *m_waitingStart;
    m_waitingStart.reset();
    m_stream.OnListStart(start.streams);
    Take(m_schedule.OnListStart(m_clock->Tick(), start.memberCount, start.policy,
                                start.iconRunsAtOnce));
    m_effects.commandsChanged = true;
}

void Playback::On(StoredStageRead& event) {
    if (!m_waitingStart.has_value()) {
        return;  // a read for a list start that is no more
    }
    // The initial load's rule over the stored statuses alone: the newest
    // ones it would keep.
    std::vector<PageStatus> pages;
    pages.reserve(event.statuses.size());
    for (auto at = event.statuses.rbegin(); at != event.statuses.rend(); ++at) {
        PageStatus& page = pages.emplace_back();
        page.text = at->text;
        page.id = at->id;
        page.fromClockMember = at->fromClockMember;
    }
    const size_t kept = CollectBatch(pages, UpdateMode::kInitialLoad, 0).order.size();
    const size_t first = event.statuses.size() - std::min(kept, event.statuses.size());
    for (size_t at = first; at < event.statuses.size(); ++at) {
        std::unique_ptr<StageRecord> record = NewRecord(std::move(event.statuses[at]));
        record->m_fromPage = at >= event.fromPage.size() || event.fromPage[at];
        InsertRecord(m_records.size(), std::move(record));
    }
    m_storedStage = !m_records.empty();
    if (m_storedStage) {
        NoteRecordsChanged();
        for (size_t at = 0; at < m_records.size(); ++at) {
            if (m_records[at]->m_id == event.topKey) {
                Take(m_motion.OnScroll({static_cast<int32_t>(at), 0}));
                break;
            }
        }
    }
    StartSchedule();
}

void Playback::CompleteStoredStage(TimelineRunResult& result, FetchReport& report) {
    m_storedStage = false;
    const uint64_t newCharacters = report.events.characters;
    if (result.statuses.size() >= kInitialLoadLimit) {
        // More is newer than the initial load would keep: nothing stored
        // stays, and the load starts again from the newest page, as it does
        // without a store.
        EraseRecords(0, m_records.size());
        Take(m_motion.OnListStart());
        NoteRecordsChanged();
        report.events = BatchEvents{};
        report.events.olderStatuses = true;
        return;
    }
    for (RunStatus& status : result.statuses) {
        if (!OnStage(status.id)) {
            std::unique_ptr<StageRecord> record = NewRecord(std::move(status));
            record->m_fromPage = true;
            InsertRecord(m_records.size(), std::move(record));
            NoteRecordsChanged();
        }
    }
    BatchPlan plan = CollectBatch(NewestFirst(m_records), UpdateMode::kInitialLoad, 0);
    const size_t over = m_records.size() - std::min(plan.order.size(), m_records.size());
    if (over > 0) {
        EraseRecords(0, over);
        for (size_t dropped = 0; dropped < over; ++dropped) {
            Take(m_motion.OnRecordRemoved(0, m_records.size() + over - dropped - 1));
        }
        NoteRecordsChanged();
    }
    report.events = std::move(plan.events);
    report.events.empty = m_records.empty();
    // Real-Time pacing follows what this answer brought, as a poll's does.
    report.events.characters = newCharacters;
}

}  // namespace playback
