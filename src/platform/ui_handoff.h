// The one hand-off from worker threads to the UI thread. A worker queues a
// closure under a mutex and wakes the UI thread through an eventfd that a
// socket notifier of the UI thread's event loop watches; the UI thread then
// runs the queued closures in order. The wake-up carries no data, so every
// value handed over travels under the mutex (ThreadSanitizer sees it), and
// nothing polls: the UI thread sleeps until a closure is queued.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace platform {

class UiHandoff : public QObject {
    Q_OBJECT

  public:
    // Made on the UI thread; its closures run there.
    UiHandoff();
    ~UiHandoff() override;
    UiHandoff(const UiHandoff&) = delete;
    UiHandoff& operator=(const UiHandoff&) = delete;

    // Any thread: queues `work` for the UI thread. Closures still queued when
    // the hand-off is destroyed or Discard is called never run.
    void Post(std::function<void()> work);

    // UI thread: drops every queued closure.
    void Discard();

    // UI thread: runs every closure queued so far (the notifier does this by
    // itself; tests that hold the event loop back may call it).
    void Drain();

  private:
    void OnWake();

    int m_wakeFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
};

}  // namespace platform
