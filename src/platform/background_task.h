// One piece of work on a thread of its own whose result comes back to the
// UI thread: the worker gets a stop flag and returns a value; the value is
// moved to `done` on the UI thread through the process's one UI queue
// (platform::UiQueue), in order with every other task's posts. Used by the
// player's workers and by dialogs that must not wait on the UI thread.
//
// The UI thread never waits for a worker while the program runs:
//  - Stop sets the run's stop flag and forgets the run at once: its result,
//    and any progress it posts, is dropped by the run's generation, so a
//    stopped run's result is never applied. Stop does not join.
//  - The stopped thread ends on its own: every network wait polls the stop
//    flag (every kStopPollMs) and the name lookup too (core/net/resolver.h).
//  - A finished thread is joined on the UI thread when its last post says it
//    is done (a join that no longer waits), or at the latest when the
//    BackgroundTask is destroyed: the destructor stops every run and joins
//    them all, which takes at most one stop-flag poll plus whatever
//    non-network work a run was doing.
//  - A worker never touches the BackgroundTask object: it holds the shared
//    part (the queue and the generation its posts are guarded by) and its
//    own stop flag by shared ownership, and the shared part outlives every
//    thread (the destructor joins before letting go of it).
// A stopped run may still be running when the next one starts: a run's work
// must not count on being alone (it gets copies of its inputs).
#pragma once

#include "platform/ui_queue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <thread>
#include <utility>

namespace platform {

// What a running task is given: its stop flag, and a way to have a closure
// run on the UI thread while it works (progress), dropped like the result
// when the task is stopped. The closure is moved, never copied.
struct TaskControl {
    const std::atomic<bool>& stop;
    std::function<void(UiWork)> post;
};

class BackgroundTask {
  public:
    // UI thread: the task posts into the application object's queue.
    BackgroundTask();
    // Stops every run and joins its thread (see above: bounded).
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // UI thread: runs `work(control)` on a new thread and later
    // `done(result)` on the UI thread. A task still running is stopped first
    // (not waited for). `work` must copy what it needs: it runs while the UI
    // thread goes on, possibly beside a stopped run still ending.
    template <class Result>
    void Start(std::function<Result(const TaskControl& control)> work,
               std::function<void(Result)> done) {
        Stop();
        Run& run = m_shared->runs.emplace_back();
        run.stop = std::make_shared<std::atomic<bool>>(false);
        run.finished = std::make_shared<std::atomic<bool>>(false);
        m_shared->running = true;
        const uint64_t generation = ++*m_shared->generation;
        run.thread = std::thread([shared = m_shared, stop = run.stop, finished = run.finished,
                                  generation, work = std::move(work),
                                  done = std::move(done)]() mutable {
            Shared* const owner = shared.get();
            UiQueue& queue = *owner->queue;
            const UiGuard guard{owner->generation, generation};
            {
                const TaskControl control{*stop, [&queue, guard](UiWork report) {
                                              queue.Post(guard, std::move(report));
                                          }};
                Result result = work(control);
                // Stopped or replaced since: the guard drops the result.
                queue.Post(guard, [owner, result = std::move(result),
                                   done = std::move(done)]() mutable {
                    owner->running = false;
                    done(std::move(result));
                });
                work = nullptr;  // what the work holds goes now, on this thread
            }
            finished->store(true);
            // Always run (the guard holds): the join no longer waits.
            queue.Post(UiGuard::Always(), [weak = std::weak_ptr<Shared>(shared)] {
                if (const std::shared_ptr<Shared> alive = weak.lock()) {
                    alive->JoinFinished();
                }
            });
        });
    }

    // UI thread: true from Start until `done` was called or the task stopped.
    bool Running() const { return m_shared->running; }

    // UI thread: ends the task at once without waiting (see above). Safe when
    // none runs.
    void Stop();

  private:
    struct Run {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> stop;
        std::shared_ptr<std::atomic<bool>> finished;  // set by the thread as its last work
    };
    // What the threads share with the owner. Posted closures point at it
    // without owning it: their guard watches its generation, which goes
    // with it, so they run only while it lives (and only for the current
    // run).
    struct Shared {
        std::shared_ptr<UiQueue> queue;
        // Read and changed on the UI thread only; the queue's guards watch it.
        std::shared_ptr<uint64_t> generation = std::make_shared<uint64_t>(0);
        bool running = false;  // UI thread only
        std::list<Run> runs;   // UI thread only: every thread not yet joined
        // Joins the threads that said they are finished.
        void JoinFinished();
    };

    std::shared_ptr<Shared> m_shared;
};

}  // namespace platform
