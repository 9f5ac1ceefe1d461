// What the runtime does after one Playback::Update, as a value: the work to
// start and stop, the boxes to open, which parts of what is shown changed,
// and when the timer is to wake. Texts are ids with arguments, so the model
// stays Qt-free and the runtime shows them translated.
#pragma once

#include "core/stage/playback.h"
#include "core/timeline/fetch_rules.h"
#include "core/timeline/fetch_schedule.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace playback {

// A text the model shows. `text` is UTF-8; the numbers are the id's arguments.
enum class TextId {
    kNone,                 // the message pane is cleared
    kVerbatim,             // `text` as it is (a server's words, "Server error")
    kCoreText,             // a text of the core (`text`, translated when the catalogue has it)
    kCommunicationError,   // "通信エラー"
    kTokenDropped,         // the token was refused and dropped; the server's words in `text`
    kLoadProgress,         // the initial load: `first` statuses of `second`
    kRateLimited,          // the server's rate limit: updates wait until `first` (Unix seconds)
    kRetryConnect,         // no connection (why in `text`, or none): again in `first` seconds
    kRetryServer,          // the server failed (its words in `text`, or none): again in `first` s
    kRetryMembers,         // the members could not be read (`text`): again in `first` seconds
    kOfflineStored,        // no connection (why in `text`, or none): the stored statuses show; again in `first` s
    kSignedOut,            // the server refused the token (or there is none): sign in again
    kPausedAfterFailure,   // updates stopped after a failure (`text`, may be empty): F5 or resume
    kStreamRefused,        // the server offers no stream: polling
    kStreamUnreachable,    // the stream cannot be reached: polling
    kStreamInsecure,       // the stream's address would carry the token in the clear: polling
    kNoFolder,             // the list's data folder could not be made
    kIconAddress,          // a member's icon address (`text`) cannot be used
    kFollowNotSaved,       // the follow setting could not be saved to the file `text`
    kStageLoading,         // the stage: the first page is being loaded
    kStageEmpty,           // the stage: the list has no statuses
    kServerGone,           // the stage: the stream's server cannot be reached; reconnecting
};

struct Text {
    Text(TextId id = TextId::kNone, std::string text = {}, int64_t first = 0, int64_t second = 0)
        : id(id), text(std::move(text)), first(first), second(second) {}

    TextId id = TextId::kNone;
    std::string text;
    int64_t first = 0;
    int64_t second = 0;

    bool operator==(const Text&) const = default;
};

// A message box to open without waiting for it; BoxClosed with `token`
// reports its closing (kNoBox: nothing waits for it).
struct BoxRequest {
    Text text;
    BoxToken token = kNoBox;

    bool operator==(const BoxRequest&) const = default;
};

// What a timeline run is to ask for, copied from the stage when it starts;
// the runtime adds the host, the credentials and the members.
struct TimelineQuery {
    UpdateMode mode = UpdateMode::kInitialLoad;
    size_t held = 0;            // statuses on the stage
    std::u16string oldestKey;   // "" when the stage is empty
    std::u16string newestKey;
    // Opaque, from the last backwards run of a service that pages by cursor.
    std::string olderCursor;

    bool operator==(const TimelineQuery&) const = default;
};

struct Effects {
    // --- work, in this order: stop the list's work or close the stream, start
    // the runs, open the stream
    bool stopWork = false;  // stop the timeline and icon runs and the stream
    bool closeStream = false;
    std::optional<TimelineQuery> startTimeline;
    // The members whose icons to handle, one run each, all at once (the
    // model decided how many may be out).
    std::vector<uint32_t> startIconRuns;
    bool openStream = false;
    bool startList = false;  // a members read succeeded: the runtime starts that list
    bool readMembersAgain = false;  // a failed members read's back-off ended: read that list again

    // --- what changed
    ModeText modeText = ModeText::kNone;  // kNone: unchanged
    // The message pane's texts in order; the pane shows the last.
    std::vector<Text> panes;
    std::optional<std::u16string> title;  // the list's shown name
    bool recordsChanged = false;
    // The mode the changed records came in (read by the stage's arrival
    // announcements): the mode when the records first changed in this update.
    UpdateMode recordsMode = UpdateMode::kInitialLoad;
    // They came live (FetchedLive in that mode, with the clock as it was):
    // Real-Time mode, or the Waiting run that found the start passed.
    bool recordsLive = false;
    bool iconsChanged = false;
    bool commandsChanged = false;
    bool followChanged = false;
    bool paint = false;
    bool drawAhead = false;
    bool noticeChanged = false;  // Playback::Notice() says something else

    // --- boxes, opened after everything above (whoever shows one may report
    // its closing at once), then the refused token
    std::vector<BoxRequest> boxes;
    bool tokenRejected = false;  // the runtime drops its credentials and says so

    // --- the timer: when `timerDecided`, the wait before the next tick
    // (nullopt: no tick is needed, the timer stops); else it stays as it is
    bool timerDecided = false;
    std::optional<uint32_t> wakeInMs;
};

}  // namespace playback
