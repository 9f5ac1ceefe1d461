// The stage's changes: a run's statuses linked at the head or the tail, and
// what the list stream brings one by one: a new status linked in the
// service's key order, a deleted status's card taken off, an edited
// status's card drawn anew. The scroll state follows through the motion.
#include "core/playback/playback.h"

#include "core/service/stream_merge.h"
#include "core/timeline/fetch_rules.h"
#include "core/timeline/status_ids.h"

#include <algorithm>

namespace playback {

namespace {

// The first record (from the tail) whose key is not above `id`, as the
// position after it; `found` tells whether that record has `id`.
size_t InsertPosition(const StageRecords& records, std::u16string_view id, const KeyOrder& compare,
                      bool& found) {
    size_t at = records.size();
    while (at > 0) {
        const int order = compare(records[at - 1]->m_id, id);
        if (order <= 0) {
            found = order == 0;
            return at;
        }
        --at;
    }
    found = false;
    return 0;
}

std::optional<size_t> IndexOf(const StageRecords& records, std::u16string_view id) {
    // Streamed changes mostly touch recent cards: search from the tail.
    for (size_t at = records.size(); at > 0; --at) {
        if (records[at - 1]->m_id == id) {
            return at - 1;
        }
    }
    return std::nullopt;
}

}  // namespace

// A record for a status going onto the stage: its card key is given here,
// when it is linked, never while painting.
std::unique_ptr<StageRecord> Playback::NewRecord(RunStatus status) {
    auto record = std::make_unique<StageRecord>();
    record->m_text = std::move(status.text);
    record->m_id = std::move(status.id);
    record->m_memberIndex = status.memberIndex;
    record->m_authorName = std::move(status.authorName);
    record->m_layout = std::move(status.layout);
    record->m_fontGeneration = m_fontGeneration;
    record->m_cardKey = ++m_lastCardKey;
    return record;
}

void Playback::LinkRun(std::vector<RunStatus> statuses, bool atHead) {
    if (statuses.empty()) {
        return;  // a fetch that brought nothing new changes nothing shown
    }
    // New statuses are asked for from the newest one a page brought; the
    // stream may have put newer ones on the stage since. Then the run's
    // statuses go in by key, once, as streamed ones do.
    if (!atHead && !m_records.empty() && !m_records.back()->m_fromPage) {
        for (RunStatus& status : statuses) {
            LinkPageStatusInOrder(std::move(status));
        }
        return;
    }
    for (RunStatus& status : statuses) {
        std::unique_ptr<StageRecord> record = NewRecord(std::move(status));
        record->m_fromPage = true;
        if (atHead) {
            m_records.push_front(std::move(record));
        } else {
            m_records.push_back(std::move(record));
        }
    }
    NoteRecordsChanged();
}

void Playback::TakeStreamItem(service::StreamItem item) {
    if (!m_stream.TakesItems()) {
        return;
    }
    if (m_stream.HoldsItems()) {
        if (m_held.size() < kMaxHeldChanges) {
            m_held.push_back(std::move(item));
        }
        return;
    }
    std::vector<service::StreamItem> one;
    one.push_back(std::move(item));
    ApplyStreamItems(std::move(one));
}

// Merged by key with the stage as it is now: an update that the catch-up
// brought already, or one older than the stage's newest, is not linked.
void Playback::ApplyStreamItems(std::vector<service::StreamItem> items) {
    if (items.empty()) {
        return;
    }
    const std::u16string newest = m_records.empty() ? std::u16string() : m_records.back()->m_id;
    auto onStage = [this](std::u16string_view id) {
        return std::any_of(m_records.rbegin(), m_records.rend(),
                           [id](const auto& record) { return record->m_id == id; });
    };
    // The clock member's statuses linked, newest first, as a run reads them.
    std::vector<PageStatus> clockStatuses;
    for (service::StreamItem& item :
         service::MergeStreamItems(std::move(items), newest, onStage, m_compareKeys)) {
        std::optional<PageStatus> clockStatus;
        if (item.kind == service::StreamItem::Kind::kUpdate && item.fromClockMember) {
            clockStatus = PageStatus{item.status.text, item.status.id, {}, true};
        }
        if (ApplyStreamChange(std::move(item)) && clockStatus) {
            clockStatuses.insert(clockStatuses.begin(), std::move(*clockStatus));
        }
    }
    if (!clockStatuses.empty()) {
        // The mode changes as the same statuses read by a run would change it.
        const BatchPlan plan = CollectBatch(clockStatuses, m_schedule.Mode(), m_records.size());
        m_steps.emplace_back(StreamedClock{plan.events});
    }
}

bool Playback::ApplyStreamChange(service::StreamItem change) {
    switch (change.kind) {
        case service::StreamItem::Kind::kUpdate:
            return LinkStreamed(std::move(change.status));
        case service::StreamItem::Kind::kRemove:
            return RemoveRecord(change.status.id);
        case service::StreamItem::Kind::kEdit:
            return ReplaceRecord(std::move(change.status));
    }
    return false;
}

// Linked in key order from the tail, once: a status whose key is on the
// stage already is not added again.
bool Playback::LinkStreamed(RunStatus status) {
    if (status.id.empty()) {
        return false;
    }
    bool found = false;
    const size_t at = InsertPosition(m_records, status.id, m_compareKeys, found);
    if (found) {
        return false;
    }
    m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(at),
                     NewRecord(std::move(status)));
    if (at + 1 < m_records.size()) {
        Take(m_motion.OnRecordInserted(at));
    }
    NoteRecordsChanged();
    return true;
}

void Playback::LinkPageStatusInOrder(RunStatus status) {
    bool found = false;
    const size_t at = InsertPosition(m_records, status.id, m_compareKeys, found);
    if (found || status.id.empty()) {
        return;
    }
    std::unique_ptr<StageRecord> record = NewRecord(std::move(status));
    record->m_fromPage = true;
    m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(at), std::move(record));
    if (at + 1 < m_records.size()) {
        Take(m_motion.OnRecordInserted(at));
    }
    NoteRecordsChanged();
}

// The stage stays on the same top card where it can.
bool Playback::RemoveRecord(std::u16string_view id) {
    const std::optional<size_t> at = IndexOf(m_records, id);
    if (!at.has_value()) {
        return false;
    }
    m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(*at));
    Take(m_motion.OnRecordRemoved(*at, m_records.size()));
    NoteRecordsChanged();
    return true;
}

// The text, its layout and author are replaced; the card is drawn anew.
bool Playback::ReplaceRecord(RunStatus status) {
    const std::optional<size_t> at = IndexOf(m_records, status.id);
    if (!at.has_value()) {
        return false;
    }
    StageRecord& record = *m_records[*at];
    record.m_text = std::move(status.text);
    record.m_memberIndex = status.memberIndex;
    record.m_authorName = std::move(status.authorName);
    record.m_layout = std::move(status.layout);
    record.m_fontGeneration = m_fontGeneration;
    // A new key: the stage's cache holds the old text's images under the old one.
    record.m_cardKey = ++m_lastCardKey;
    NoteRecordsChanged();
    return true;
}

}  // namespace playback
