// What happens to the list's playback, as values: the input of
// Playback::Update. The runtime (the player) turns commands, its timer,
// its workers' results and closed boxes into these; the model reads the
// time from its clock when it handles one.
#pragma once

#include "core/service/mastodon/stream_items.h"
#include "core/stage/scroll.h"
#include "core/stream/stream_session.h"
#include "core/timeline/fetch_rules.h"
#include "core/timeline/fetch_schedule.h"
#include "core/timeline/icon_run.h"
#include "core/timeline/timeline_run.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace playback {

// The time order of two status keys (the service's CompareKeys): negative
// when `a` is older than `b`, 0 when they are the same status.
using KeyOrder = std::function<int(std::u16string_view a, std::u16string_view b)>;

// Why a list whose members were read cannot start (the runtime's file work
// found it); the box says so.
enum class ListFailure {
    kNone,
    kNoFolder,     // the list's data folder could not be made
    kIconAddress,  // a member's icon address cannot be used (`failedAddress`)
};

// A members read ended (the list command).
struct MembersRead {
    int result = 0;  // kListLoaded, ... (core/lists/read_list_members.h)
    std::string message;        // a text for a box, empty when none
    std::string failureReason;  // why a connection failed, when the exchange says
    bool tokenRejected = false;
    // What the service does with failed requests: with a back-off, a failed
    // read is tried again (the runtime reads the same list again).
    FailurePolicy failurePolicy = FailurePolicy::kPauseUntilUserActs;
};

// A list starts: the runtime stopped the last list's work, and prepared the
// new one's members, folder and cached icons (or found why it cannot).
struct ListStarted {
    std::u16string owner;
    std::u16string list;
    std::u16string title;  // the list's title when the service gives one; empty: "@owner/list"
    uint32_t memberCount = 0;  // members in the member table
    ListFailure failure = ListFailure::kNone;
    std::u16string failedAddress;  // for kIconAddress
    bool streams = false;          // the service offers a list stream
    KeyOrder compareKeys;          // empty: decimal keys
    FailurePolicy failurePolicy = FailurePolicy::kPauseUntilUserActs;  // the service's
    IconFailureNotice iconFailures = IconFailureNotice::kBoxOnce;      // the service's
    uint32_t iconRunsAtOnce = 1;  // how many icon runs may be out at once (the service's)
    RevealWarnings revealWarnings = RevealWarnings::kFollow;  // the settings'
    // The runtime reads the list's stored stage: nothing is fetched (and no
    // icon run starts) until StoredStageRead has come.
    bool storedStageComing = false;
};

// The list's statuses as the status store kept them, read at list start:
// they stand for what the initial load would read, so they are on the stage
// before any request, and the load asks only for newer statuses.
struct StoredStageRead {
    std::vector<RunStatus> statuses;  // oldest first, laid out
    std::vector<bool> fromPage;       // per status; empty: all from pages
    std::u16string topKey;            // the top card when the list was last shown
};

// The credentials changed: whether a token is held (a refused token is
// dropped only when one is).
struct CredentialsSet {
    bool tokenHeld = false;
};

struct Tick {};
struct UpdateNow {};
struct Stop {};
struct Resume {};
struct Reload {};
struct Follow {
    bool on = false;
};
// The follow setting could not be saved to the configuration file at `path`.
struct FollowNotSaved {
    std::string path;
};
struct Scrolled {
    ScrollState state;
};
struct StageResized {
    int32_t height = 0;
};
// Records given by hand (stage tests fill the stage as a run would).
struct RecordsGiven {
    std::vector<RunStatus> statuses;
    bool atHead = false;
};
// The user showed or hid the body behind the warning of the status `id`
// (Space, the card's menu, its accessible action).
struct BodyToggled {
    std::u16string id;
};
// Statuses linked from now on carry a new card font generation.
struct CardFontChosen {};

struct TimelineRunDone {
    TimelineRunResult result;
};
// A stopped timeline run came back without a result.
struct TimelineRunDropped {};

struct IconRunDone {
    uint32_t member = 0;
    bool done = false;       // false: failed, tried again after a pause
    // Shown once for the member in a box when the service's icon failures
    // say so (ListStarted::iconFailures); empty: none.
    std::string statusLine;
    bool iconChanged = false;  // the runtime set the member's icon anew
};
// A stopped icon run for `member` came back without a result.
struct IconRunDropped {
    uint32_t member = 0;
};

struct StreamOpened {};
struct StreamItemArrived {
    service::StreamItem item;
};
// The stream's changes that arrived since the last batch, in arrival order
// (the runtime bounds how many one batch holds).
struct StreamItemsArrived {
    std::vector<service::StreamItem> items;
};
struct StreamEnded {
    stream::SessionEnd end = stream::SessionEnd::kDropped;
    std::chrono::milliseconds openFor{0};
    bool unreachable = false;
    std::string reason;
    int refusedStatus = 0;  // the status code of an answer that refused the stream
};

struct BoxClosed {
    BoxToken token = kNoBox;
};
// The list's work stops (a new list starts, the window closes): the
// runtime stopped its workers.
struct WorkStopped {};
// Why the user left the list.
enum class LeftBecause {
    kSignedOut,    // the user signed out of the server
    kOtherServer,  // the user switched to another server
};
// The user left the list: its work stops as at WorkStopped and its cards
// go; nothing plays until the next list start, and the stage says why.
struct ListLeft {
    LeftBecause why = LeftBecause::kSignedOut;
};

using Event = std::variant<MembersRead, ListStarted, CredentialsSet, Tick, UpdateNow, Stop, Resume,
                           Reload, Follow, FollowNotSaved, Scrolled, StageResized, RecordsGiven,
                           BodyToggled, CardFontChosen, StoredStageRead, TimelineRunDone,
                           TimelineRunDropped, IconRunDone, IconRunDropped, StreamOpened,
                           StreamItemArrived, StreamItemsArrived, StreamEnded, BoxClosed, WorkStopped,
                           ListLeft>;

}  // namespace playback
