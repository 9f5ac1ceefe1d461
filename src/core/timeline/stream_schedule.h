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
//
// The timeline's failures and the stream share one schedule: after a
// timeline run failed (or was deferred by the rate limit), the stream
// neither reconnects nor catches up until a run reads an answer again, so
// the fetch schedule's back-off alone says when the next request goes out
// (its polls carry the retries), and a reconnect that opens fine but whose
// catch-up fails is one failure, not one per reconnect. A refusal with 401
// or 403 may be the token's: a timeline run tells (its own refusal drops
// the token and asks for the sign-in; a read answer means only the stream
// is refused).
#pragma once

#include "core/stage/playback.h"
#include "core/stream/reconnect_policy.h"
#include "core/stream/stream_session.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The stream's state.
enum class StreamState : int32_t {
    kOff = 0,         // not wanted: no list, a service without a stream, or not Real-Time
    kConnecting = 1,  // the worker connects; nothing arrived yet
    kCatchingUp = 2,  // open: a catch-up run is due or out, the items are held
    kLive = 3,        // open: the items are applied as they arrive, polls held
    kWaiting = 4,     // down: reconnect at the due tick, polls run meanwhile
    kRefused = 5,     // refused for good: polls for the rest of the list's run
    // Refused with 401 or 403: a timeline run asked for now tells whether
    // the server refuses the token (the run's refusal) or only the stream.
    kCheckingToken = 6,
};

// Why the stream was given up for the rest of the list's run.
enum class StreamGivenUp {
    kNo,
    kRefused,      // the server refused it (401, 403, 404, no streaming address)
    kUnreachable,  // its address failed the same way kMaxSameFailures times in a row
    kInsecure,     // its address would carry the token in the clear
};

// What the owner does after an event, in this order: close the stream,
// drop or apply the held items, open the stream, start the catch-up, hold
// or release the polls, show the line. The timer follows TickDelay.
struct StreamActions {
    bool closeStream = false;  // stop the stream worker (its later posts are dropped)
    // The catch-up will not end: forget the updates held for it (the next
    // catch-up brings those statuses), apply the held removals and edits.
    bool dropHeld = false;
    bool applyHeld = false;         // the catch-up has ended: apply the held items merged by id
    bool openStream = false;        // start a new stream worker
    // A timeline run now, or as soon as the one out has ended: the catch-up,
    // or the run that checks the token after a refusal.
    bool catchUp = false;
    std::optional<bool> holdPolls;  // tell the fetch schedule: true while the stream carries
    // The run asked for (catchUp) has not started and is no longer wanted:
    // the timeline failed meanwhile, so it waits for the back-off too.
    bool withdrawCatchUp = false;
    // One line in the message pane: the stream is given up for the list's
    // run, polling from now on, and why.
    StreamGivenUp showGivenUpLine = StreamGivenUp::kNo;

    bool operator==(const StreamActions&) const = default;
};

class StreamSchedule {
  public:
    static constexpr int kMaxSameFailures = 3;

    // `random` spreads the reconnect waits (see stream::ReconnectPolicy).
    explicit StreamSchedule(stream::ReconnectPolicy::Random random = {})
        : m_random(std::move(random)), m_policy(m_random) {}

    // --- events ---------------------------------------------------------------
    // A list starts; `streams`: its service offers a list stream. The
    // reconnect waits start again from the first.
    void OnListStart(bool streams);
    // The list's work ends (a new list, the window closes): no stream until
    // the next list start. The owner stops the worker itself.
    void OnWorkStopped();
    // The playback's mode after any event of the fetch schedule: entering
    // Real-Time mode opens the stream, leaving it closes it.
    StreamActions OnMode(UpdateMode mode);
    // The server answered with the stream: catch up, holding the items
    // (closed again when a timeline run failed while it connected).
    StreamActions OnOpened();
    // A timeline run started (the catch-up is the first one after OnOpened).
    void OnFetchStarted();
    // A timeline run ended at `now`; `read`: its answer was read. The
    // catch-up that read its answer makes the stream live; one that failed
    // drops the stream. After any run that was not read the stream waits
    // for one that is before it reconnects (after the policy's wait, too).
    // The token check that read its answer gives the stream up (only the
    // stream is refused); one that failed waits the same way.
    StreamActions OnFetchEnded(bool read, uint32_t now);
    // The stream worker ended at `now` after being open for `openFor` (zero
    // when it never opened): it reconnects after the policy's wait. Refused
    // for good: polling for the rest of the list's run; a stop given by the
    // owner: nothing. `unreachable`: the address could not be connected to
    // (name, TCP or TLS), for `reason`; the same failure kMaxSameFailures
    // times in a row (a TLS address on a plain port, a port nobody listens
    // on) gives the stream up for the run too. A drop after the stream was
    // open, or any other failure, starts the count again. Refused for good
    // with `refusedStatus` 401 or 403: the token is checked first (a
    // timeline run), unless the timeline is failing already.
    StreamActions OnEnded(stream::SessionEnd end, std::chrono::milliseconds openFor, uint32_t now,
                          bool unreachable = false, std::string_view reason = {},
                          int refusedStatus = 0);
    // One tick of the timer: a reconnect that has come due opens the
    // stream, unless the timeline's last run was not read.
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
    // a due reconnect; nullopt when nothing here is due by time (also while
    // the reconnect waits for a timeline run to read an answer).
    std::optional<uint32_t> TickDelay(uint32_t now) const;
    uint32_t ReconnectTick() const { return m_reconnectTick; }
    // The last timeline run was not read: no (re)connect until one is.
    bool WaitsForTimeline() const { return m_timelineFailing; }

  private:
    // The stream went down: close it, forget what it held, release the
    // polls and reconnect after the policy's wait.
    void GoDown(std::chrono::milliseconds openFor, uint32_t now, StreamActions& actions);
    void Close(StreamActions& actions);
    // No stream for the rest of the list's run: polling, and the pane says why.
    void GiveUp(StreamGivenUp why, StreamActions& actions);

    bool m_streams = false;  // the list's service offers a stream
    UpdateMode m_mode = UpdateMode::kInitialLoad;
    StreamState m_state = StreamState::kOff;
    // The run asked for (the catch-up, the token check) started.
    bool m_catchUpStarted = false;
    // The last timeline run ended without a read answer: the stream stays
    // down until a run reads one (the fetch schedule's back-off paces them).
    bool m_timelineFailing = false;
    // Waiting: the reconnect is due at the first tick (no wait of the
    // policy's), once the timeline reads an answer.
    bool m_reconnectAtOnce = false;
    std::string m_lastFailure;      // why the last connection could not be made
    int m_sameFailures = 0;         // connections in a row that failed that way
    uint32_t m_reconnectTick = 0;
    stream::ReconnectPolicy::Random m_random;
    stream::ReconnectPolicy m_policy;  // a new one for every list
};
