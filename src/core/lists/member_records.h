// Member records: one entry per member of the chosen list, as the API gave
// them. The player keeps its display data (icon address, icon) beside the
// table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    ~ExListMember() override = default;

    std::u16string m_screenName;       // "screen_name"
    std::u16string m_profileImageUrl;  // "profile_image_url", exactly as received
    // The account's id on services that find a status's author by id (empty
    // on the version-1 service, which finds authors by display name).
    std::u16string m_accountId;
};

// The member table: one entry per member that arrived (at most the list's
// member count), in the order the users arrived.
using MemberTable = std::vector<ExListMember>;
