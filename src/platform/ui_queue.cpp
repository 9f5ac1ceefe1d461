#include "platform/ui_queue.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

bool UiGuard::Holds() const {
    if (always) {
        return true;
    }
    const std::shared_ptr<const uint64_t> current = watched.lock();
    return current != nullptr && *current == generation;
}

// The application object's part: the notifier that wakes the UI thread,
// and the queue's shared part that workers post into.
class UiQueueOwner : public QObject {
  public:
    explicit UiQueueOwner(QObject* parent)
        : QObject(parent), m_queue(std::shared_ptr<UiQueue>(new UiQueue())) {
        setObjectName(QStringLiteral("kalvex-ui-queue"));
        m_notifier = new QSocketNotifier(m_queue->m_wakeFd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [queue = m_queue.get()] {
            queue->OnWake();
        });
    }
    ~UiQueueOwner() override {
        // Closures still queued never run; their captures go here, on the
        // UI thread.
        delete m_notifier;
        std::deque<UiQueue::Entry> dropped;
        std::lock_guard lock(m_queue->m_mutex);
        dropped.swap(m_queue->m_queue);
    }
    const std::shared_ptr<UiQueue>& Queue() const { return m_queue; }

  private:
    std::shared_ptr<UiQueue> m_queue;
    QSocketNotifier* m_notifier = nullptr;
};

UiQueue::UiQueue() {
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        std::abort();  // without a wake-up no worker result could ever arrive
    }
}

UiQueue::~UiQueue() {
    ::close(m_wakeFd);
}

std::shared_ptr<UiQueue> UiQueue::OfApplication() {
    QCoreApplication* const application = QCoreApplication::instance();
    if (application == nullptr) {
        std::abort();  // a worker's result could never reach a UI thread
    }
    auto* owner = application->findChild<UiQueueOwner*>(QStringLiteral("kalvex-ui-queue"),
                                                        Qt::FindDirectChildrenOnly);
    if (owner == nullptr) {
        owner = new UiQueueOwner(application);
    }
    return owner->Queue();
}

void UiQueue::Post(UiGuard guard, UiWork work) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({std::move(guard), std::move(work)});
    }
    const uint64_t one = 1;
    while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void UiQueue::OnWake() {
    uint64_t count = 0;
    while (::read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    Drain();
}

void UiQueue::Drain() {
    // One closure at a time: a closure may open a modal box whose event loop
    // wakes this queue again, and the nested drain simply goes on. The
    // closures queued now are run; later ones wait for their own wake-up,
    // so one drain ends however fast workers post.
    size_t left = 0;
    {
        std::lock_guard lock(m_mutex);
        left = m_queue.size();
    }
    for (; left > 0; --left) {
        Entry entry;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty()) {
                return;
            }
            entry = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (entry.guard.Holds()) {
            entry.work();
        }
    }
}

}  // namespace platform
