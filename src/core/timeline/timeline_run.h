// One run of the list timeline fetch, free of Qt and of the player: build
// the request (signed when credentials are given), call the API host, read
// the pages, plan the batch and lay out every status that goes onto the
// stage. The run copies nothing back into shared state; it returns a value
// that the player applies on its own thread.
#pragma once

#include "core/net/http.h"
#include "core/stage/card_content.h"
#include "core/stage/card_layout.h"
#include "core/stage/playback.h"
#include "core/text/text_links.h"
#include "core/timeline/clock.h"
#include "core/timeline/fetch_rules.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Everything a run reads, copied when it starts.
struct TimelineRunInput {
    std::string apiHost;  // "host" or "host:port"
    std::string consumerKey;
    std::string consumerSecret;
    std::optional<std::string> token;  // none: the requests go out unsigned
    std::string tokenSecret;
    std::string ownerUtf8;
    std::string listUtf8;
    // The initial load pages backwards (max_id); every other mode asks for
    // newer statuses (since_id).
    UpdateMode updateMode = UpdateMode::kInitialLoad;
    size_t held = 0;                          // statuses on the stage
    std::u16string oldestId;                  // of the oldest status on the stage ("" when empty)
    std::u16string newestId;                  // of the newest one
    std::vector<std::u16string> memberNames;  // display names, in member-table order
    // Account ids in member-table order, for services that find a status's
    // author by id (the version-1 run finds it by name and ignores them).
    std::vector<std::u16string> memberIds;
};

// One status as it goes onto the stage: laid out, author found.
struct RunStatus {
    std::u16string text;
    std::u16string id;
    std::optional<int32_t> memberIndex;  // author in the member table, if any
    std::u16string authorName;           // the author's name as the status gave it
    CardLayout layout;
    StatusLinks links;  // where the card leads
    // What the card carries beside its text (`text` is FaceOf(content)
    // when the content has a warning).
    CardContent content;
    // The author is the list's clock member (kept with the status, so that
    // its Start or End can be read again from the status store).
    bool fromClockMember = false;
};

struct TimelineRunResult {
    // The stop flag ended the run; nothing of it may be applied.
    bool stopped = false;
    // Set when the run failed; the statuses are then empty. What a failure
    // changes (the due tick and, for some, the timer) is the schedule's.
    std::optional<FetchFailure> failure;
    std::string statusLine;     // for FetchFailure::kStatusLine
    std::string failureReason;  // why a connection failed, when the exchange says
    // In linking order: each at the head of the stage (`atHead`) or at its tail.
    std::vector<RunStatus> statuses;
    bool atHead = false;
    // What the statuses mean for the playback (clock, limit, empty answer):
    // applied on the UI thread to the playback fields as they are then.
    BatchEvents events;
    size_t requests = 0;  // timeline requests sent by this run
    // A service that pages by cursor: where the next older page starts
    // (opaque, handed back in the next backwards query); "" otherwise.
    std::string olderCursor;
    // What a service's error answer said, beyond the failure kind (empty on
    // the version-1 service): the server's own "error" text (localised by
    // the server) for kStatusLine; the token was refused (401): sign in
    // again; the server's rate limit was used up (429, or none left), so the
    // run waits until this time (Unix seconds) without a failure, the mode
    // unchanged.
    std::string serverError;
    bool tokenRejected = false;
    std::optional<int64_t> rateLimitedUntil;
    // Set for a run that the rate limit deferred: nothing changes but the
    // next run, due after this many ms.
    std::optional<uint32_t> deferMs;
    // The deferral's time could not be used (a reset already past, far off
    // or unreadable): the schedule's back-off decides the wait instead.
    bool deferBacksOff = false;
    // The next run is due no sooner than this many ms after the result (the
    // server's request budget); 0: no bound.
    uint32_t pacingFloorMs = 0;
};

// A run collects at most this many statuses over all its pages.
inline constexpr size_t kMaxStatusesPerRun = kInitialLoadLimit;

// Runs one fetch on the calling thread. New statuses that fill whole pages
// are followed down page by page toward the newest status held, until a
// page is not full, a page brings no status below the previous page's
// lowest, or kMaxStatusesPerRun statuses were collected; the newest
// collected statuses are then linked in order (what lies between the stage's
// newest and the oldest collected is skipped), and the next run asks for
// statuses newer than the newest linked.
TimelineRunResult RunTimelineFetch(const TimelineRunInput& input, const Clock& clock,
                                   const net::ExchangeLimits& limits);
