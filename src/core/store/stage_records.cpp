/*
 * Converts stage records and member tables to the store's value types and back. StoredFrom swaps a
 * record's member index for the member's account id, and RunStatusFrom looks the author up again
 * in the table it is given. Card layouts are not stored but worked out anew from the text.
 */
#include "core/store/stage_records.h"

#include "core/stage/card_layout.h"

#include <utility>

namespace store {

namespace {

// Names are compared only for a member without an id, and the first match wins. A status with an
// empty key never matches a member that has an id.
std::optional<int32_t> FindMember(const MemberTable& members, const StoredStatus& status) {
    for (size_t at = 0; at < members.size(); ++at) {
        const ExListMember& member = members[at];
        const bool same = member.m_accountId.empty() ? member.m_name == status.authorName
                                                     : member.m_accountId == status.authorKey;
        if (same) {
            return static_cast<int32_t>(at);
        }
    }
    return std::nullopt;
}

}  // namespace

StoredStatus StoredFrom(const playback::StageRecord& record, const MemberTable& members) {
    StoredStatus stored;
    stored.key = record.m_id;
    stored.content = record.m_content;
    // The card is stored closed: with a warning, the text and its links come from the unrevealed
    // face, not from the record's own text.
    stored.content.revealed = false;
    if (!stored.content.warning.empty()) {
        CardFace face = FaceOf(stored.content);
        stored.text = std::move(face.text);
        stored.links.textLinks = std::move(face.links);
    } else {
        stored.text = record.m_text;
    }
    stored.authorName = record.m_authorName;
    if (record.m_memberIndex.has_value() && *record.m_memberIndex >= 0 &&
        static_cast<size_t>(*record.m_memberIndex) < members.size()) {
        stored.authorKey = members[static_cast<size_t>(*record.m_memberIndex)].m_accountId;
    }
    stored.fromClockMember = record.m_fromClockMember;
    stored.fromPage = record.m_fromPage;
    if (stored.content.warning.empty()) {
        stored.links = record.m_links;
    } else {
        std::vector<TextLink> faceLinks = std::move(stored.links.textLinks);
        // This copies the record's text links too, which go with the record's own text, so the
        // face's links are set aside before and put back after.
        stored.links = record.m_links;
        stored.links.textLinks = std::move(faceLinks);
    }
    return stored;
}

RunStatus RunStatusFrom(StoredStatus stored, const MemberTable& members) {
    RunStatus status;
    // The lookup reads the author's name and the layout reads the text, so both come before the
    // moves below.
    status.memberIndex = FindMember(members, stored);
    status.layout = LayoutCard(stored.text);
    status.text = std::move(stored.text);
    status.id = std::move(stored.key);
    status.authorName = std::move(stored.authorName);
    status.fromClockMember = stored.fromClockMember;
    status.links = std::move(stored.links);
    status.content = std::move(stored.content);
    return status;
}

std::vector<StoredMember> StoredMembers(const MemberTable& members) {
    std::vector<StoredMember> stored;
    stored.reserve(members.size());
    for (const ExListMember& member : members) {
        stored.push_back({member.m_accountId, member.m_name, member.m_profileImageUrl});
    }
    return stored;
}

MemberTable MembersFrom(const std::vector<StoredMember>& stored) {
    MemberTable members;
    members.reserve(stored.size());
    for (const StoredMember& member : stored) {
        ExListMember& entry = members.emplace_back();
        entry.m_accountId = member.key;
        entry.m_name = member.name;
        entry.m_profileImageUrl = member.iconAddress;
    }
    return members;
}

}  // namespace store
