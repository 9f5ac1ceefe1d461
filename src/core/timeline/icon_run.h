// One run of the member icon fetcher, free of Qt and of the player: bring
// one member's icon in the cache up to date (a HEAD check against the stamp
// file when an icon is loaded, a GET download otherwise or when the server's
// Last-Modified differs) and return what happened.
#pragma once

#include "core/net/http.h"

#include <filesystem>
#include <optional>
#include <string>

struct IconRunInput {
    std::u16string iconUrl;  // the rewritten ("bigger") address
    // The member's cache files; none: no usable name, nothing is fetched.
    std::optional<std::filesystem::path> iconFile;
    std::optional<std::filesystem::path> stampFile;
    bool iconLoaded = false;  // the player shows an icon for the member now
};

// What a failed icon run shows, as the service states it at list start.
// kBoxOnce: the server's status line in a box, once per member and list
// start, the icon runs waiting until it is closed. kQuiet: nothing; the
// member shows the default icon and is tried again after its pause.
enum class IconFailureNotice { kBoxOnce, kQuiet };

struct IconRunResult {
    enum class Kind {
        kDone,     // checked unchanged, downloaded (even if not an image), or nothing to fetch
        kFailed,   // connect, transfer or status line failure: try the member again later
        kStopped,  // the stop flag ended the run; nothing may be applied
    };
    Kind kind = Kind::kDone;
    // The status line of an answer other than "HTTP/1.1 200 OK", for the
    // player's message box; empty for the other failures.
    std::string statusLine;
    std::string failureReason;  // why a connection failed, when the exchange says
    // The server's icon changed: the loaded one is dropped.
    bool dropIcon = false;
    // A download took place; `bytes` holds its body (the player decodes it).
    bool downloaded = false;
    std::string bytes;
    // The icon and stamp files were replaced whole.
    bool filesWritten = false;
};

// The address must be "http://" host "/" path; any other address counts as
// done without a request. Files that cannot be written are skipped (the
// downloaded bytes are still returned); the run does not fail on them.
IconRunResult RunIconFetch(const IconRunInput& input, const net::ExchangeLimits& limits);
