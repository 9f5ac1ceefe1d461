#include "timeline/ui_queue.h"

#include <QThread>

#include <chrono>

namespace {
constexpr int kPollMs = 5;
constexpr auto kStopSlice = std::chrono::milliseconds(50);
}  // namespace

UiQueue::UiQueue(std::function<bool()> active) : m_active(std::move(active)) {
    m_poll.setInterval(kPollMs);
    QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
}

UiQueue::~UiQueue() {
    m_poll.stop();
    Discard();
}

void UiQueue::Discard() {
    std::lock_guard lock(m_mutex);
    for (Item& item : m_items) {
        if (item.call != nullptr) {
            item.call->abandoned = true;
        }
    }
    m_items.clear();
    m_finished.notify_all();
}

bool UiQueue::OnUiThread() const {
    return QThread::currentThread() == m_poll.thread();
}

void UiQueue::Post(std::function<void()> work) {
    if (OnUiThread()) {
        work();
        return;
    }
    std::lock_guard lock(m_mutex);
    m_items.push_back({std::move(work), nullptr});
}

bool UiQueue::Call(std::function<void()> work, const std::atomic<bool>& stop) {
    if (OnUiThread()) {
        work();
        return true;
    }
    auto call = std::make_shared<CallState>();
    std::unique_lock lock(m_mutex);
    m_items.push_back({std::move(work), call});
    while (!call->finished) {
        if (stop.load() && !call->started) {
            call->abandoned = true;
            return false;
        }
        if (stop.load()) {
            return false;  // begun (a box is open): no longer waited for
        }
        m_finished.wait_for(lock, kStopSlice);
    }
    return true;
}

void UiQueue::Arm() {
    if (!m_poll.isActive()) {
        m_poll.start();
    }
}

void UiQueue::Drain() {
    while (true) {
        Item item;
        {
            std::lock_guard lock(m_mutex);
            if (m_items.empty()) {
                return;
            }
            item = std::move(m_items.front());
            m_items.pop_front();
            if (item.call != nullptr) {
                if (item.call->abandoned) {
                    continue;
                }
                item.call->started = true;
            }
        }
        // Work may open a modal box, whose event loop polls again: items
        // are taken one at a time, so a nested drain simply goes on.
        item.work();
        if (item.call != nullptr) {
            std::lock_guard lock(m_mutex);
            item.call->finished = true;
            m_finished.notify_all();
        }
    }
}

void UiQueue::Poll() {
    // Read before draining: work queued by a worker that was active is
    // queued before it stops being active, so it is drained now. Read again
    // after: the work drained may have started another worker.
    const bool wasActive = m_active();
    Drain();
    std::lock_guard lock(m_mutex);
    if (!wasActive && !m_active() && m_items.empty()) {
        m_poll.stop();
    }
}
