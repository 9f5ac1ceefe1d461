// The background work the playback timer starts: timeline fetches and icon
// runs. The view owns one implementation and calls it on the UI thread;
// tests put a recording stand-in in its place.
//
// Contract shared by every implementation:
// - Before StartTimelineFetch or FetchNow the view has set m_fetchState to
//   kFetching; the fetch sets it back to kIdle when it ends, whatever the
//   outcome, after it has written m_nextFetchTick, m_updateMode and the mode
//   text for that outcome. It starts or stops the playback timer only
//   through CChildView::RequestTimer.
// - Before StartIconFetch the view has set m_iconThread to true; the icon
//   run handles the member at m_nextIconMember, advances it when that member
//   is done and sets m_iconThread back to false when it ends.
// - Records and icons are linked in or swapped under the view's m_mutex,
//   which is never held while waiting on the network or a message box.
// - None of these calls waits for network work except FetchNow, which may.
#pragma once

class PlaybackWorkers {
  public:
    virtual ~PlaybackWorkers() = default;

    // Starts one timeline fetch on a worker thread and returns at once.
    virtual void StartTimelineFetch() = 0;

    // Starts one icon run (one member) on a worker thread and returns at once.
    virtual void StartIconFetch() = 0;

    // The user asked for a fetch (command 32773) while none runs. Runs one
    // timeline fetch now, either on the calling UI thread (returning when it
    // has ended) or on the worker thread (returning at once); either way it
    // behaves exactly as a fetch the timer started, including the timer
    // restart a batch with statuses asks for.
    virtual void FetchNow() = 0;

    // Asks every running worker to stop and waits until all have ended.
    // Called on the UI thread before the view goes; afterwards no worker
    // touches the view.
    virtual void Stop() = 0;
};
