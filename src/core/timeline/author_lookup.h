// Finding a status's author among the list's members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The index of the first member whose display name equals `name` (UTF-16,
// case-sensitive); none when no member has it.
std::optional<int32_t> FindAuthor(const std::vector<std::u16string>& memberNames,
                                  std::u16string_view name);
