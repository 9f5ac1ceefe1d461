// The process's one hand-off from worker threads to the UI thread. A worker
// queues a closure with its guard under a mutex and wakes the UI thread
// through an eventfd that a socket notifier of the UI thread's event loop
// watches; the UI thread then runs the queued closures in the order they
// were queued, whichever worker queued them, each only when its guard
// still holds. The wake-up carries no data, so every value handed over
// travels under the mutex (ThreadSanitizer sees it), and nothing polls: the
// UI thread sleeps until a closure is queued. Closures are moved in and
// out, never copied.
//
// The queue belongs to the application object (a child of the
// QCoreApplication, made on first use on the UI thread): one for the
// process without a variable of its own. What workers post into is a
// shared part that outlives the application object while a worker holds
// it; closures posted after the application object is gone never run.
#pragma once

#include <QObject>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

class QSocketNotifier;

namespace platform {

// A closure that can be moved but not copied.
class UiWork {
  public:
    UiWork() = default;
    template <class F>
    UiWork(F f) : m_body(std::make_unique<Body<F>>(std::move(f))) {}  // NOLINT: implicit on purpose

    explicit operator bool() const { return m_body != nullptr; }
    void operator()() { m_body->Run(); }

  private:
    struct Base {
        virtual ~Base() = default;
        virtual void Run() = 0;
    };
    template <class F>
    struct Body : Base {
        explicit Body(F f) : f(std::move(f)) {}
        void Run() override { f(); }
        F f;
    };
    std::unique_ptr<Base> m_body;
};

// Whether a queued closure still runs: while the generation it watches
// (read and changed on the UI thread only) still is `generation`. A guard
// without a generation always holds.
struct UiGuard {
    std::weak_ptr<const uint64_t> watched;
    uint64_t generation = 0;
    bool always = false;

    static UiGuard Always() { return {{}, 0, true}; }
    // UI thread.
    bool Holds() const;
};

class UiQueue {
  public:
    ~UiQueue();
    UiQueue(const UiQueue&) = delete;
    UiQueue& operator=(const UiQueue&) = delete;

    // UI thread: the queue of the application object, made on first use.
    static std::shared_ptr<UiQueue> OfApplication();

    // Any thread: queues `work` for the UI thread, after everything queued
    // before it. It runs there only if `guard` still holds.
    void Post(UiGuard guard, UiWork work);

    // UI thread: runs every closure queued so far (the notifier does this by
    // itself; tests that hold the event loop back may call it).
    void Drain();

  private:
    friend class UiQueueOwner;
    UiQueue();
    void OnWake();

    struct Entry {
        UiGuard guard;
        UiWork work;
    };
    int m_wakeFd = -1;
    std::mutex m_mutex;
    std::deque<Entry> m_queue;
};

}  // namespace platform
