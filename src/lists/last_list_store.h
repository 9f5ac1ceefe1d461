// The list chosen last on the settings' instance (service and API host),
// kept in the program's data folder (core/service/last_lists.h).
#pragma once

#include "core/service/last_lists.h"
#include "platform/settings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// <data folder>/Ostrelle/Kalvex/LastLists.txt
std::filesystem::path LastListsFile(const platform::Folders& folders);

// The list chosen last on the settings' instance; nullopt when none is
// known (or the file cannot be read).
std::optional<service::LastList> ReadLastListEntry(const platform::Settings& settings);
// Its id alone.
std::optional<std::string> ReadLastList(const platform::Settings& settings);

// Remembers `id` (with its UTF-8 `title`, when known) for the settings'
// instance, keeping the other instances' lines. The program's folders are
// made when missing. False when the file could not be written.
bool RememberLastList(const platform::Settings& settings, std::string_view id,
                      std::string_view title = {});
