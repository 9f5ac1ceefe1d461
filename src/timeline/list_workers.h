// The view's background work for a playing list: at most one timeline fetch
// and at most one icon run at a time, each on a thread of its own that this
// object owns, stops and joins.
#pragma once

#include "core/timeline/icon_names.h"
#include "core/timeline/icon_schedule.h"
#include "stage/playback_workers.h"
#include "timeline/run_environment.h"
#include "timeline/ui_queue.h"

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

class CChildView;

class ListWorkers final : public PlaybackWorkers {
  public:
    // Constructed on the UI thread.
    explicit ListWorkers(CChildView& view);
    ~ListWorkers() override;
    ListWorkers(const ListWorkers&) = delete;
    ListWorkers& operator=(const ListWorkers&) = delete;

    // PlaybackWorkers, all on the UI thread. A worker's last act reaches the
    // UI thread through the queue: the fetch state goes back to idle (and
    // m_iconThread to false) only after everything the run asked of the
    // window has been done.
    void StartTimelineFetch() override;
    void StartIconFetch() override;
    // Runs the fetch on the calling (UI) thread and returns when it ended.
    void FetchNow() override;
    // Sets the stop flag (every network wait and message box wait of a run
    // ends within a short slice), joins both threads, and refuses new runs
    // until BeginList.
    void Stop() override;

    // A list was started (the workers are stopped): its members' cache file
    // names, one per member table entry. Runs are accepted again.
    void BeginList(std::vector<std::optional<IconFiles>> iconFiles);

  private:
    RunEnvironment Environment();
    void RunIconFetch(uint32_t member);
    // The end of a fetch run, on the UI thread.
    void FinishFetch();
    // While the playback timer is stopped (an initial load that ran out of
    // statuses, a failed fetch) nothing else starts icon runs: the icons of
    // the list are still brought in, one run after the other. UI thread.
    void ContinueIconsWithoutTimer();

    CChildView& m_view;
    std::atomic<bool> m_stop{false};
    bool m_stopped = true;  // UI thread: no runs until a list begins
    // A worker thread may still queue work for the UI thread.
    std::atomic<bool> m_fetchActive{false};
    std::atomic<bool> m_iconActive{false};
    std::thread m_fetchThread;
    std::thread m_iconThread;
    // The icon order and the cache names of the list; guarded by the view's
    // m_mutex (the icon worker reports to it, the UI thread asks it).
    IconSchedule m_iconSchedule;
    std::vector<std::optional<IconFiles>> m_iconFiles;
    UiQueue m_ui;
};
