// The stage's changes: a run's statuses linked at the head or the tail, and
// what the list stream brings one by one: a new status linked in the
// service's key order, a deleted status's card taken off, an edited
// status's card drawn anew. The scroll state follows through the motion.
#include "core/playback/playback.h"

#include "core/service/stream_merge.h"
#include "core/stage/card_layout.h"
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

void SetBodyShown(StageRecord& record, bool shown) {
    if (record.m_content.warning.empty()) {
        return;
    }
    record.m_content.revealed = shown;
    CardFace face = FaceOf(record.m_content);
    record.m_layout = LayoutCard(face.text);
    record.m_text = std::move(face.text);
    record.m_links.textLinks = std::move(face.links);
}

// A record for a status going onto the stage: its card key is given here,
// when it is linked, never while painting.
std::unique_ptr<StageRecord> Playback::NewRecord(RunStatus status) {
    auto record = std::make_unique<StageRecord>();
    record->m_text = std::move(status.text);
    record->m_id = std::move(status.id);
    record->m_memberIndex = status.memberIndex;
    record->m_authorName = std::move(status.authorName);
    record->m_layout = std::move(status.layout);
    record->m_fromClockMember = status.fromClockMember;
    record->m_links = std::move(status.links);
    record->m_content = std::move(status.content);
    record->m_fontGeneration = m_fontGeneration;
    record->m_cardKey = ++m_lastCardKey;
    if (m_revealWarnings == RevealWarnings::kAlways) {
        SetBodyShown(*record, true);
    }
    return record;
}

void Playback::LinkRun(std::vector<RunStatus> statuses, bool atHead) {
    if (statuses.empty()) {
        return;  // a fetch that brought nothing new changes nothing shown
    }
    // New statuses are asked for from the newest one a page brought; the
    // stream may have put newer ones on the stage since. Then the run's
    // statuses go in by key, once, as streamed ones do.
    const size_t before = m_records.size();
    if (!atHead && !m_records.empty() && !m_records.back()->m_fromPage) {
        for (RunStatus& status : statuses) {
            LinkPageStatusInOrder(std::move(status));
        }
    } else {
        for (RunStatus& status : statuses) {
            std::unique_ptr<StageRecord> record = NewRecord(std::move(status));
            record->m_fromPage = true;
            InsertRecord(atHead ? 0 : m_records.size(), std::move(record));
        }
        NoteRecordsChanged();
    }
    if (!atHead) {
        NoteNewerLinked(m_records.size() - before);
    }
    DropOldestBeyondBound();
}

void Playback::TakeStreamItems(std::vector<service::StreamItem> items) {
    if (!m_stream.TakesItems()) {
        return;
    }
    if (m_stream.HoldsItems()) {
        for (service::StreamItem& item : items) {
            if (m_held.size() >= kMaxHeldChanges) {
                break;
            }
            m_held.push_back(std::move(item));
        }
        return;
    }
    ApplyStreamItems(std::move(items));
}

// Merged by key with the stage as it is now: an update that the catch-up
// brought already is not linked again; one older than the stage's newest
// (federated late) goes to its place in the key order. Each item costs a
// lookup of its key and a binary search for its place, never a walk over
// the stage.
void Playback::ApplyStreamItems(std::vector<service::StreamItem> items) {
    if (items.empty()) {
        return;
    }
    auto onStage = [this](std::u16string_view id) { return OnStage(id); };
    // The clock member's statuses linked, newest first, as a run reads them.
    std::vector<PageStatus> clockStatuses;
    for (service::StreamItem& item :
         service::MergeStreamItems(std::move(items), onStage)) {
        std::optional<PageStatus> clockStatus;
        if (item.kind == service::StreamItem::Kind::kUpdate && item.fromClockMember) {
            clockStatus = PageStatus{item.status.text, item.status.id, {}, true, {}, {}};
        }
        if (ApplyStreamChange(std::move(item)) && clockStatus) {
            clockStatuses.push_back(std::move(*clockStatus));
        }
    }
    DropOldestBeyondBound();
    if (!clockStatuses.empty()) {
        std::reverse(clockStatuses.begin(), clockStatuses.end());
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

// Linked in key order, once: a status whose key is on the stage already is
// not added again.
bool Playback::LinkStreamed(RunStatus status) {
    if (status.id.empty()) {
        return false;
    }
    if (OnStage(status.id)) {
        return false;
    }
    bool found = false;
    const size_t at = InsertPosition(m_records, status.id, m_compareKeys, found);
    if (found) {
        return false;
    }
    InsertRecord(at, NewRecord(std::move(status)));
    if (at + 1 < m_records.size()) {
        Take(m_motion.OnRecordInserted(at));
    }
    NoteRecordsChanged();
    if (m_schedule.Mode() != UpdateMode::kInitialLoad) {
        m_newStatuses.OnLinkedAt(at, m_motion.FollowMode(), CurrentView());
    }
    return true;
}

void Playback::LinkPageStatusInOrder(RunStatus status) {
    if (status.id.empty() || OnStage(status.id)) {
        return;
    }
    bool found = false;
    const size_t at = InsertPosition(m_records, status.id, m_compareKeys, found);
    if (found || status.id.empty()) {
        return;
    }
    std::unique_ptr<StageRecord> record = NewRecord(std::move(status));
    record->m_fromPage = true;
    InsertRecord(at, std::move(record));
    if (at + 1 < m_records.size()) {
        Take(m_motion.OnRecordInserted(at));
    }
    NoteRecordsChanged();
}

// The stage stays on the same top card where it can.
bool Playback::RemoveRecord(std::u16string_view id) {
    const std::optional<size_t> at = OnStage(id) ? IndexOf(m_records, id) : std::nullopt;
    if (!at.has_value()) {
        return false;
    }
    EraseRecords(*at, *at + 1);
    Take(m_motion.OnRecordRemoved(*at, m_records.size()));
    m_newStatuses.OnRemoved(*at, CurrentView());
    NoteRecordsChanged();
    return true;
}

// The text, its layout, links and author are replaced; the card is drawn anew.
bool Playback::ReplaceRecord(RunStatus status) {
    const std::optional<size_t> at =
        OnStage(status.id) ? IndexOf(m_records, status.id) : std::nullopt;
    if (!at.has_value()) {
        return false;
    }
    StageRecord& record = *m_records[*at];
    record.m_text = std::move(status.text);
    record.m_memberIndex = status.memberIndex;
    record.m_authorName = std::move(status.authorName);
    record.m_layout = std::move(status.layout);
    record.m_links = std::move(status.links);
    // An edit keeps a body the user (or follow mode) showed shown.
    const bool revealed = record.m_content.revealed;
    record.m_content = std::move(status.content);
    if ((revealed || m_revealWarnings == RevealWarnings::kAlways) &&
        !record.m_content.warning.empty()) {
        SetBodyShown(record, true);
    }
    record.m_fontGeneration = m_fontGeneration;
    // A new key: the stage's cache holds the old text's images under the old one.
    record.m_cardKey = ++m_lastCardKey;
    NoteRecordsChanged();
    return true;
}

void Playback::InsertRecord(size_t at, std::unique_ptr<StageRecord> record) {
    ++m_keys[record->m_id];
    if (at == 0) {
        m_records.push_front(std::move(record));
    } else if (at == m_records.size()) {
        m_records.push_back(std::move(record));
    } else {
        m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(at), std::move(record));
    }
}

void Playback::EraseRecords(size_t from, size_t to) {
    for (size_t at = from; at < to; ++at) {
        const auto key = m_keys.find(m_records[at]->m_id);
        if (key != m_keys.end() && --key->second == 0) {
            m_keys.erase(key);
        }
    }
    m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(from),
                    m_records.begin() + static_cast<std::ptrdiff_t>(to));
}

void Playback::ClearRecords() {
    m_records.clear();
    m_keys.clear();
}

// Statuses of the initial load are the list's past, not new ones.
void Playback::NoteNewerLinked(size_t added) {
    if (added > 0 && m_schedule.Mode() != UpdateMode::kInitialLoad) {
        m_newStatuses.OnLinkedNewer(added, m_motion.FollowMode(), CurrentView());
    }
}

std::optional<size_t> Playback::FindRecord(std::u16string_view id) const {
    return OnStage(id) ? IndexOf(m_records, id) : std::nullopt;
}

bool Playback::OnStage(std::u16string_view id) const {
    // The map's keys are strings: a lookup by view needs one (no
    // transparent hashing for u16string in the standard library's map).
    return m_keys.find(std::u16string(id)) != m_keys.end();
}

void Playback::DropOldestBeyondBound() {
    if (m_records.size() <= kMaxStageRecords) {
        return;
    }
    const size_t over = m_records.size() - kMaxStageRecords;
    EraseRecords(0, over);
    // The cards above the top card moved up by the records dropped; a top
    // card that left gives its place to the oldest card kept.
    for (size_t dropped = 0; dropped < over; ++dropped) {
        Take(m_motion.OnRecordRemoved(0, m_records.size() + over - dropped - 1));
    }
    NoteRecordsChanged();
}

}  // namespace playback
