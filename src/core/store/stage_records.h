// Between the stage's records and the status store's rows. A status's
// author is kept by key (the member's account id), since the member table's
// order may change between runs; on the version-1 service, whose members
// have no id, the author is found again by name, as its runs find it.
#pragma once

#include "core/lists/member_records.h"
#include "core/playback/stage_record.h"
#include "core/store/stored_list.h"
#include "core/timeline/timeline_run.h"

#include <vector>

namespace store {

StoredStatus StoredFrom(const playback::StageRecord& record, const MemberTable& members);

// The stored status as a run would have made it: laid out, its author
// found in `members`.
RunStatus RunStatusFrom(StoredStatus stored, const MemberTable& members);

std::vector<StoredMember> StoredMembers(const MemberTable& members);

// The members as a members read gives them (names, ids, icon addresses).
MemberTable MembersFrom(const std::vector<StoredMember>& stored);

}  // namespace store
