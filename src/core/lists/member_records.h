// Member records: one entry per member of the chosen list, as the API gave
// them, plus a slot for the display data the stage view attaches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Base of a member's display data. The stage view derives its per-member
// record (icon address and icon) from it; the member entry owns it.
struct MemberDataEx {
    MemberDataEx() = default;
    MemberDataEx(const MemberDataEx&) = delete;
    MemberDataEx& operator=(const MemberDataEx&) = delete;
    virtual ~MemberDataEx() = default;
};

struct ListMember {
    ListMember() = default;
    ListMember(ListMember&&) noexcept = default;
    ListMember& operator=(ListMember&&) noexcept = default;
    virtual ~ListMember() = default;

    std::u16string m_name;         // display name ("name"); the card's name line
    std::u16string m_description;  // profile text ("description")
};

struct ExListMember : ListMember {
    ExListMember() = default;
    ExListMember(ExListMember&&) noexcept = default;
    ExListMember& operator=(ExListMember&&) noexcept = default;
    // Members are destroyed in reverse order: m_attr first, then the strings.
    ~ExListMember() override = default;

    std::u16string m_screenName;       // "screen_name"
    std::u16string m_profileImageUrl;  // "profile_image_url", exactly as received
    std::unique_ptr<MemberDataEx> m_attr;  // display data, set at list start
};

// The member table: exactly as many entries as the list's member count, in
// the order the users arrived. Destroying it destroys every entry and with
// it every entry's display data.
using MemberTable = std::vector<ExListMember>;
