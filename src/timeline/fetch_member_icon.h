// The member icon fetcher: one run brings one member's icon in the cache up
// to date (HEAD check against the stamp file, GET download writing the icon
// and stamp files) and swaps the loaded icon.
#pragma once

#include "core/timeline/icon_names.h"
#include "timeline/run_environment.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class CChildView;

struct IconRunResult {
    enum class Kind {
        kDone,     // checked unchanged, downloaded (even if not an image), or nothing to fetch
        kFailed,   // connect, transfer or status line failure: try the member again later
        kStopped,  // the stop flag ended the run; nothing was changed
    };
    Kind kind = Kind::kDone;
    // The status line of an answer other than "HTTP/1.1 200 OK", for the
    // caller's message box; empty for the other failures.
    std::string statusLine;
};

// Handles member `member` of the view's table. `files` are its cache file
// names (none: the member has no usable name and the run only counts as
// done, without any request). The address must be "http://" host "/" path;
// any other address also counts as done without a request.
//
// Reads the member's address and the data folder (which no one changes while
// a run is in progress); swaps the member's icon under the view's mutex.
// Files that cannot be written are skipped; the run does not fail on them.
IconRunResult FetchMemberIcon(CChildView& view, uint32_t member,
                              const std::optional<IconFiles>& files,
                              const RunEnvironment& environment);

// The stored Last-Modified text: at most the first 30 bytes of the stamp
// file; empty when it cannot be read.
std::string ReadStamp(const std::filesystem::path& file);

// Creates (or empties) `file` and writes `bytes`; false when it cannot. A
// symbolic link in the file's place is not followed.
bool WriteCacheFile(const std::filesystem::path& file, std::string_view bytes);
