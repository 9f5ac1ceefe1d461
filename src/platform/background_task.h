// One piece of work on a thread of its own whose result comes back to the
// UI thread: the worker gets a stop flag and returns a value; the value is
// handed to `done` on the UI thread through the one hand-off. Stopping sets
// the flag (every network wait polls it), joins the thread and drops a
// result not yet delivered, so a stopped task's result is never applied.
// Used by the player's workers and by dialogs that must not wait on the UI
// thread.
#pragma once

#include "platform/ui_handoff.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace platform {

// What a running task is given: its stop flag, and a way to have a closure
// run on the UI thread while it works (progress), dropped like the result
// when the task is stopped.
struct TaskControl {
    const std::atomic<bool>& stop;
    std::function<void(std::function<void()>)> post;
};

class BackgroundTask {
  public:
    BackgroundTask() = default;
    ~BackgroundTask() { Stop(); }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // UI thread: runs `work(control)` on a new thread and later
    // `done(result)` on the UI thread. A task still running is stopped first.
    // `work` must copy what it needs: it runs while the UI thread goes on.
    template <class Result>
    void Start(std::function<Result(const TaskControl& control)> work,
               std::function<void(Result)> done) {
        Stop();
        m_stop = std::make_shared<std::atomic<bool>>(false);
        m_running = true;
        const uint64_t generation = ++m_generation;
        m_thread = std::thread([this, stop = m_stop, generation, work = std::move(work),
                                done = std::move(done)]() mutable {
            const TaskControl control{*stop, [this, generation](std::function<void()> report) {
                                          m_handoff.Post([this, generation, report] {
                                              if (generation == m_generation) {
                                                  report();
                                              }
                                          });
                                      }};
            auto result = std::make_shared<Result>(work(control));
            m_handoff.Post([this, generation, result, done = std::move(done)] {
                if (generation != m_generation) {
                    return;  // stopped or replaced since: the result is dropped
                }
                m_running = false;
                done(std::move(*result));
            });
        });
    }

    // UI thread: true from Start until `done` was called or the task stopped.
    bool Running() const { return m_running; }

    // UI thread: ends the task at once (see above). Safe when none runs.
    void Stop() {
        ++m_generation;
        if (m_stop != nullptr) {
            m_stop->store(true);
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
        m_handoff.Discard();
        m_running = false;
    }

  private:
    UiHandoff m_handoff;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::thread m_thread;
    uint64_t m_generation = 0;  // UI thread only
    bool m_running = false;     // UI thread only
};

}  // namespace platform
