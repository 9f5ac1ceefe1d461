// The files of the icon cache: a member's icon and its stamp (the server's
// Last-Modified text), directly inside the list's data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The stored Last-Modified text: at most the first 30 bytes of the stamp
// file; empty when it cannot be read.
std::string ReadStamp(const std::filesystem::path& file);

// Replaces the icon (and, when `stamp` is given, its stamp) as one step:
// both are written whole under temporary names of their own first ("." +
// name + ".part-" + six random characters, mode 0600, created exclusively,
// so two runs writing the same icon at once never share one) and renamed
// into place only then, so a full disk or an error half way leaves the previous
// files as they were and no empty or partial icon. The temporary files are
// removed on failure. True when every file is in place.
bool WriteIconFiles(const std::filesystem::path& iconFile, std::string_view iconBytes,
                    const std::filesystem::path& stampFile,
                    const std::optional<std::string_view>& stamp);
