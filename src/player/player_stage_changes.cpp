// The stage's changes that the list stream brings one by one: a new status
// linked in key order (the service's), a deleted status's card taken off,
// an edited status's card drawn anew. The scroll state follows through the
// motion.
#include "player/player.h"

#include <algorithm>

namespace {

// The first record (from the tail) whose key is not above `id`, as the
// position after it; `found` tells whether that record has `id`.
template <typename KeyOrder>
size_t InsertPosition(const Player::Statuses& statuses, std::u16string_view id,
                      const KeyOrder& compare, bool& found) {
    size_t at = statuses.size();
    while (at > 0) {
        const int order = compare(statuses[at - 1]->m_id, id);
        if (order <= 0) {
            found = order == 0;
            return at;
        }
        --at;
    }
    found = false;
    return 0;
}

std::optional<size_t> IndexOf(const Player::Statuses& statuses, std::u16string_view id) {
    // Streamed changes mostly touch recent cards: search from the tail.
    for (size_t at = statuses.size(); at > 0; --at) {
        if (statuses[at - 1]->m_id == id) {
            return at - 1;
        }
    }
    return std::nullopt;
}

}  // namespace

bool Player::LinkStreamed(RunStatus status) {
    if (status.id.empty()) {
        return false;
    }
    bool found = false;
    const size_t at = InsertPosition(m_statuses, status.id, m_runs.compareKeys, found);
    if (found) {
        return false;
    }
    m_statuses.insert(m_statuses.begin() + static_cast<std::ptrdiff_t>(at),
                      NewRecord(std::move(status)));
    if (at + 1 < m_statuses.size()) {
        Perform(m_motion.OnRecordInserted(at));
    }
    emit StatusesChanged();
    WakeTimer();
    return true;
}

bool Player::RemoveStatus(std::u16string_view id) {
    const std::optional<size_t> at = IndexOf(m_statuses, id);
    if (!at.has_value()) {
        return false;
    }
    m_statuses.erase(m_statuses.begin() + static_cast<std::ptrdiff_t>(*at));
    Perform(m_motion.OnRecordRemoved(*at, m_statuses.size()));
    emit StatusesChanged();
    WakeTimer();
    return true;
}

bool Player::ReplaceStatus(RunStatus status) {
    const std::optional<size_t> at = IndexOf(m_statuses, status.id);
    if (!at.has_value()) {
        return false;
    }
    StatusRecord& record = *m_statuses[*at];
    record.m_text = std::move(status.text);
    record.m_memberIndex = status.memberIndex;
    record.m_authorName = std::move(status.authorName);
    record.m_layout = status.layout;
    record.m_font = m_font;
    // A new key: the stage's cache holds the old text's images under the old one.
    record.m_cardKey = ++m_lastCardKey;
    emit StatusesChanged();
    return true;
}
