// What the stage says about the list's state besides its cards: the first
// page loading, a list without statuses, a failed request with its next
// try, the server gone during Real-Time mode, a list the user left, and how
// many new statuses wait below the view. The playback model decides it after every event
// (Playback::Notice); the stage draws it: on an empty stage as a card in
// the first column's place, over cards as a band at the stage's bottom
// edge, so no card's own pixels change.
#pragma once

#include "core/playback/effects.h"

#include <cstddef>

namespace playback {

enum class StageState {
    kNone,
    kLoading,     // the list started and its first page is out
    kEmpty,       // the initial load ended with no status
    kFailing,     // a request failed: `text` is the pane's words with the next try
    kServerGone,  // Real-Time mode: the stream went down and cannot connect again
    kLeft,        // the user left the list (signed out, another server): no card, nothing plays
};

struct StageNotice {
    StageState state = StageState::kNone;
    Text text;                // the words for the state (none for kNone)
    size_t newStatuses = 0;   // new statuses below the view (the band's count)

    bool operator==(const StageNotice&) const = default;
};

}  // namespace playback
