// The program's folders below the user's application-data folder:
// "Ostrelle/Kalvex", and a list's data folder "Ostrelle/Kalvex/owner/list"
// that holds its icon cache.
#pragma once

#include "platform/app_data.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The data folders below the application-data folder, created in this order.
using DataFolderNames = std::array<std::u16string, 2>;
inline const DataFolderNames kDataFolderNames = {u"Ostrelle", u"Kalvex"};

// Creates <data folder>/Ostrelle/Kalvex/owner/list level by level (mode 0700). The
// owner's and the list's names are single folder names: a name that could
// reach outside (empty, ".", "..", a "/", "\", ":" or control character)
// counts as a folder that cannot be created. nullopt on any failure.
std::optional<std::filesystem::path> MakeListDataFolder(const platform::Folders& folders,
                                                        std::u16string_view owner,
                                                        std::u16string_view list);
