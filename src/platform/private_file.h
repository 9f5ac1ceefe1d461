// Files only the user may read: written whole or not at all, mode 0600.
#pragma once

#include "platform/app_data.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Writes `bytes` to a new file of mode 0600 beside `file`, flushes it to
// the disk and renames it over `file`, so that a crash leaves either the old
// file or the new one whole, and never a readable partial or clear copy
// elsewhere. False (and no trace left) when any step fails.
bool WritePrivateFile(const std::filesystem::path& file, std::string_view bytes);

// The mkostemp template of the temporary file written beside `file` before it
// is renamed (or linked) into place: "." + file name + ".kalvex-tmp-XXXXXX",
// in `file`'s folder. The pattern is Kalvex's own, so that what a killed run
// leaves behind can be told apart from anything else in the folder.
std::string TemporaryPathTemplate(const std::filesystem::path& file);

// True for a file name made from TemporaryPathTemplate: a dot, a non-empty
// name, ".kalvex-tmp-" and six letters or digits.
bool IsTemporaryFileName(std::string_view fileName);

// Removes the temporary files a killed run left in `folder` (not below it):
// only regular files, never links, whose names pass IsTemporaryFileName.
// Returns how many were removed; a missing folder removes nothing.
size_t RemoveStrayTemporaryFiles(const std::filesystem::path& folder);

// Removes stray temporary files from Kalvex's own folders: the data folder's
// Ostrelle/Kalvex and the configuration folder's Ostrelle/Kalvex. Called
// once at start, before anything is written there.
void RemoveStrayTemporaryFilesAtStart(const Folders& folders);

// Up to `limit` bytes of `file` from its start; nullopt when it cannot be
// opened or read. A caller that must tell a file longer than N bytes passes
// N + 1.
std::optional<std::string> ReadFileStart(const std::filesystem::path& file, size_t limit);

}  // namespace platform
