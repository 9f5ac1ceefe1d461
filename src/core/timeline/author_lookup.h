// Finding a status's author in the member table.
#pragma once

#include "core/lists/member_records.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The index of the first member whose display name equals `name` (UTF-16,
// case-sensitive); none when no member has it.
std::optional<int32_t> FindAuthor(const MemberTable& members, std::u16string_view name);
