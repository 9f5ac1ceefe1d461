// Hands work from the worker threads to the UI thread. Workers queue plain
// closures under a mutex; a timer on the UI thread runs them while workers
// are active. (Workers never post Qt events themselves: every hand-off goes
// through this one queue, whose order the UI thread keeps.)
#pragma once

#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class UiQueue {
  public:
    // Constructed on the UI thread. `active` tells (on the UI thread) whether
    // a worker may still queue work; polling ends once it is false and the
    // queue is empty.
    explicit UiQueue(std::function<bool()> active);
    ~UiQueue();
    UiQueue(const UiQueue&) = delete;
    UiQueue& operator=(const UiQueue&) = delete;

    // Runs `work` on the UI thread: at once when called there, otherwise at
    // the next poll, in the order queued. Work still queued when the queue
    // is destroyed is dropped.
    void Post(std::function<void()> work);

    // Runs `work` on the UI thread and waits until it has returned, or until
    // `stop` is set: work that has not begun by then never runs. True when
    // it ran. On the UI thread it runs at once.
    bool Call(std::function<void()> work, const std::atomic<bool>& stop);

    // UI thread: a worker is about to start; poll until it is done.
    void Arm();

    // UI thread: runs everything queued so far.
    void Drain();

    // UI thread: drops everything queued (the workers have been stopped and
    // joined; what they asked for no longer matters).
    void Discard();

  private:
    struct CallState {
        bool started = false;
        bool finished = false;
        bool abandoned = false;
    };
    struct Item {
        std::function<void()> work;
        std::shared_ptr<CallState> call;  // set for Call
    };

    bool OnUiThread() const;
    void Poll();

    std::function<bool()> m_active;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::deque<Item> m_items;
    QTimer m_poll;
};
