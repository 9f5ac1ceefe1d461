// Checking the API's answers to the list requests and reading their bodies:
// the lists of a user, a list's member count, and pages of members.
#pragma once

#include "core/lists/member_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lists {

// The list names of a user-lists body ({"lists": [{"name": ...}, ...]}) in
// answer order. A body that is not an object or has no "lists" array gives
// no names; elements that are not objects or carry no non-empty "name"
// string are skipped.
std::vector<std::u16string> ListNamesOfAnswer(std::string_view body);

// The largest "member_count" the program accepts; a larger one would make it
// allocate a table for members that no list has.
inline constexpr int64_t kMaxMemberCount = 100000;

enum class MemberCountVerdict {
    kOk,
    kMissing,     // the body is not an object or has no "member_count" number
    kOutOfRange,  // negative, above kMaxMemberCount, or no readable integer
};

struct MemberCount {
    MemberCountVerdict verdict = MemberCountVerdict::kMissing;
    uint32_t count = 0;
};

// Reads "member_count" of a list-details body.
MemberCount ReadMemberCount(std::string_view body);

enum class MembersPageVerdict {
    kOk,
    kNoUsers,   // the body is not an object or has no "users" array
    kNoCursor,  // no "next_cursor_str" string
};

struct MembersPage {
    MembersPageVerdict verdict = MembersPageVerdict::kNoUsers;
    uint32_t users = 0;      // elements of "users", stored or not
    std::string nextCursor;  // "next_cursor_str" as UTF-8
};

// Reads one members page and fills table entries from `firstEntry` on, one
// per element of "users" in order: m_name, m_description, m_screenName and
// m_profileImageUrl from "name", "description", "screen_name" and
// "profile_image_url". A field whose key is missing or not a string, and
// every field of an element that is not an object, stays empty. Users beyond
// the table's end are counted but not stored.
MembersPage ReadMembersPage(std::string_view body, MemberTable& table, size_t firstEntry);

}  // namespace lists
