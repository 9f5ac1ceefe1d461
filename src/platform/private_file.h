// Files only the user may read: written whole or not at all, mode 0600.
#pragma once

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

// Up to `limit` bytes of `file` from its start; nullopt when it cannot be
// opened or read. A caller that must tell a file longer than N bytes passes
// N + 1.
std::optional<std::string> ReadFileStart(const std::filesystem::path& file, size_t limit);

}  // namespace platform
