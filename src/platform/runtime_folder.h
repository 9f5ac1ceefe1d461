// The per-user runtime folder ($XDG_RUNTIME_DIR) that Qt expects: a
// directory of this user's with mode 0700. Where none is set (a console
// login, a container, su), Qt warns and falls back to a folder of its own.
#pragma once

#include <filesystem>

namespace platform {

// True when $XDG_RUNTIME_DIR names a directory owned by this user with
// mode 0700.
bool HasUsableRuntimeFolder();

// Where $XDG_RUNTIME_DIR is missing or unusable, makes `folder` with mode
// 0700 and points $XDG_RUNTIME_DIR at it; for processes that own a private
// temporary folder anyway (the test and benchmark executables). Call before
// the application object exists. False when the current one is kept or
// `folder` cannot be made.
bool UsePrivateRuntimeFolderIfMissing(const std::filesystem::path& folder);

}  // namespace platform
