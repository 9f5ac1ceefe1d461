// Where the list stream lives in the playback's modes, as a value: whether a
// stream is wanted, open, catching up, carrying the updates, down and
// waiting to reconnect, or refused for good. Every input is an event with
// one function here; each returns what the owner is to do (open or close
// the stream, run a catch-up, apply or drop the items held meanwhile, hold
// or release the timeline polls, show the refusal's line) and changes
// nothing outside the value. Qt-free.
//
// A stream is wanted only on a service that streams and only in Real-Time
// mode. After every (re)connect the owner catches up with a min_id timeline
// run started after the stream opened; the items that arrive until that run
// has ended are held and then applied merged by id, so nothing falls in the
// gap between the run and the stream, and nothing comes twice. While the
// stream carries the updates the timeline polls are held; while it is down
// (or refused for good) Real-Time mode polls as without a stream.
#pragma once

#include "core/stage/playback.h"
#include "core/stream/stream_session.h"

#include <cstdint>
#include <optional>

// The stream's state.
enum class StreamState : int32_t {
    kOff = 0,         // not wanted: no list, a service without a stream, or not Real-Time
    kConnecting = 1,  // the worker connects; nothing arrived yet
    kCatchingUp = 2,  // open: a catch-up run is due or out, the items are held
    kLive = 3,        // open: the items are applied as they arrive, polls held
    kWaiting = 4,     // down: reconnect at the due tick, polls run meanwhile
    kRefused = 5,     // refused for good: polls for the rest of the list's run
};

// What the owner does after an event, in this order: close the stream,
// drop or apply the held items, open the stream, start the catch-up, hold
// or release the polls, show the line. The timer follows TickDelay.
struct StreamActions {
    bool closeStream = false;       // stop the stream worker (its later posts are dropped)
    bool dropHeld = false;          // forget the items held for a catch-up that will not end
    bool applyHeld = false;         // the catch-up has ended: apply the held items merged by id
    bool openStream = false;        // start a new stream worker
    bool catchUp = false;           // a timeline run now, or as soon as the one out has ended
    std::optional<bool> holdPolls;  // tell the fetch schedule: true while the stream carries
    bool showRefusedLine = false;   // one line in the message pane: polling from now on

    bool operator==(const StreamActions&) const = default;
};

// The wait before the `attempt`-th reconnect in a row (0 for the first):
// 1 s doubling up to 60 s, spread by `jitter` in [0, 1) over up to a fifth
// of the wait more, so that many clients do not come back at one instant.
uint32_t ReconnectWaitMs(uint32_t attempt, double jitter);

class StreamSchedule {
  public:
    // --- events ---------------------------------------------------------------
    // A list starts; `streams`: its service offers a list stream.
    void OnListStart(bool streams);
    // The list's work ends (a new list, the window closes): no stream until
    // the next list start. The owner stops the worker itself.
    void OnWorkStopped();
    // The playback's mode after any event of the fetch schedule: entering
    // Real-Time mode opens the stream, leaving it closes it.
    StreamActions OnMode(UpdateMode mode);
    // The server answered with the stream: catch up, holding the items.
    StreamActions OnOpened();
    // A timeline run started (the catch-up is the first one after OnOpened).
    void OnFetchStarted();
    // A timeline run ended; `read`: its answer was read. The catch-up that
    // read its answer makes the stream live; one that failed drops the
    // stream, which reconnects after the policy's wait.
    StreamActions OnFetchEnded(bool read, uint32_t now, double jitter);
    // The stream worker ended at `now`; `jitter` in [0, 1) spreads the
    // wait. Refused for good: polling for the rest of the list's run; a
    // stop given by the owner: nothing.
    StreamActions OnEnded(stream::SessionEnd end, uint32_t now, double jitter);
    // One tick of the timer: a reconnect that has come due opens the stream.
    StreamActions OnTick(uint32_t now);

    // --- what the owner reads ------------------------------------------------
    StreamState State() const { return m_state; }
    // Whether an item that arrives now is held for the catch-up.
    bool HoldsItems() const { return m_state == StreamState::kCatchingUp; }
    // Whether items that arrive now are applied (held or at once); none
    // are while the stream is neither catching up nor live.
    bool TakesItems() const {
        return m_state == StreamState::kCatchingUp || m_state == StreamState::kLive;
    }
    // How long the timer may wait for the schedule's next step: the time to
    // a due reconnect; nullopt when nothing here is due by time.
    std::optional<uint32_t> TickDelay(uint32_t now) const;
    uint32_t ReconnectTick() const { return m_reconnectTick; }
    uint32_t Attempts() const { return m_attempts; }

  private:
    // The stream went down: close it, forget what it held, release the
    // polls and reconnect after the policy's wait.
    void GoDown(uint32_t now, double jitter, StreamActions& actions);
    void Close(StreamActions& actions);

    bool m_streams = false;  // the list's service offers a stream
    UpdateMode m_mode = UpdateMode::kInitialLoad;
    StreamState m_state = StreamState::kOff;
    bool m_catchUpStarted = false;  // the catch-up run started after the stream opened
    uint32_t m_reconnectTick = 0;
    uint32_t m_attempts = 0;  // reconnects in a row since the stream was last live
};
