/*
 * Queues changes for the status store in memory and applies them one at a time on a thread of its
 * own. Callers add batches and forget requests at the back of one queue under the mutex; the
 * thread takes them from the front and calls the store with the mutex released. One condition
 * variable serves both the thread waiting for work and callers waiting for idleness. A failed
 * batch stops later batches but not later forget requests.
 */
#include "core/store/store_writer.h"

#include <algorithm>
#include <set>
#include <utility>

namespace store {

// Length decides first, so decimal ids sort by value: "99" is older than "100", though plain text
// order says the reverse. Equal keys give false, as sorting needs.
bool StoredKeyOlder(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

void FoldBatch(StoreBatch& into, StoreBatch later) {
    // Keys are copied out before the loops below move the statuses and removals away.
    const std::set<std::u16string> added = [&] {
        std::set<std::u16string> keys;
        for (const StoredStatus& status : later.statuses) {
            keys.insert(status.key);
        }
        return keys;
    }();
    const std::set<std::u16string> removed(later.removed.begin(), later.removed.end());
    // A key removed earlier and then added again must survive, so its old removal is dropped.
    std::erase_if(into.removed, [&](const std::u16string& key) { return added.count(key) != 0; });
    std::erase_if(into.statuses, [&](const StoredStatus& status) {
        return added.count(status.key) != 0 || removed.count(status.key) != 0;
    });
    for (StoredStatus& status : later.statuses) {
        into.statuses.push_back(std::move(status));
    }
    for (std::u16string& key : later.removed) {
        into.removed.push_back(std::move(key));
    }
    // With 1500 and 700 distinct statuses the sum is 2200, so the 200 oldest go. Below the bound
    // nothing is sorted and arrival order stays.
    if (into.statuses.size() > kMaxStoredPerList) {
        std::stable_sort(into.statuses.begin(), into.statuses.end(),
                         [](const StoredStatus& a, const StoredStatus& b) {
                             return StoredKeyOlder(a.key, b.key);
                         });
        into.statuses.erase(into.statuses.begin(),
                            into.statuses.end() - static_cast<ptrdiff_t>(kMaxStoredPerList));
    }
    // An unset optional means no change, so the earlier value stays.
    if (later.topKey.has_value()) {
        into.topKey = std::move(later.topKey);
    }
    if (later.clock.has_value()) {
        into.clock = std::move(later.clock);
    }
    if (later.members.has_value()) {
        into.members = std::move(later.members);
    }
}

StoreWriter::StoreWriter(std::unique_ptr<StatusStore> store, FailureReport report)
    : m_store(std::move(store)), m_report(std::move(report)), m_thread([this] { Run(); }) {}

// Run checks the queue before it ends, so the join lasts until the remaining items are handled.
StoreWriter::~StoreWriter() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool StoreWriter::Push(StoreBatch batch) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_failed) {
            return false;
        }
        if (m_queue.size() >= kMaxQueuedBatches) {
            // Only the last item may take the fold: joining an earlier one would carry the batch
            // past items queued after it, such as a forget request for the same list.
            auto* last = std::get_if<StoreBatch>(&m_queue.back());
            if (last == nullptr || !(last->list == batch.list)) {
                return false;
            }
            FoldBatch(*last, std::move(batch));
            return true;
        }
        m_queue.emplace_back(std::move(batch));
    }
    m_changed.notify_all();
    return true;
}

void StoreWriter::Enqueue(Item item) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Forgetting is never refused: it is what privacy asks for.
        m_queue.push_back(std::move(item));
    }
    m_changed.notify_all();
}

void StoreWriter::ForgetList(ListKey list) {
    Enqueue(ForgetOne{std::move(list)});
}

void StoreWriter::ForgetInstance(std::string service, std::string instance) {
    Enqueue(ForgetAll{std::move(service), std::move(instance)});
}

bool StoreWriter::WaitIdle(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // An empty queue is not enough, since the item being written has already left it.
    return m_changed.wait_for(lock, bound, [this] { return m_queue.empty() && !m_busy; });
}

size_t StoreWriter::Committed() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_committed;
}

WriteResult StoreWriter::Handle(const Item& item) {
    if (const auto* batch = std::get_if<StoreBatch>(&item)) {
        return m_store->Write(*batch);
    }
    if (const auto* one = std::get_if<ForgetOne>(&item)) {
        return m_store->ForgetList(one->list);
    }
    const auto& all = std::get<ForgetAll>(item);
    return m_store->ForgetInstance(all.service, all.instance);
}

void StoreWriter::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_ending || !m_queue.empty(); });
        if (m_queue.empty()) {
            return;  // ending, and everything was written
        }
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        const bool isBatch = std::holds_alternative<StoreBatch>(item);
        if (isBatch && m_failed) {
            continue;
        }
        m_busy = true;
        // Released during the disk work so that Push does not wait for it; m_busy was set first.
        lock.unlock();
        const WriteResult result = Handle(item);
        // A failed forget request is neither reported nor a reason to stop.
        const bool report = result != WriteResult::kDone && isBatch;
        lock.lock();
        m_busy = false;
        if (result == WriteResult::kDone) {
            ++m_committed;
        }
        const bool first = report && !m_failed;
        if (report) {
            m_failed = true;
            // What still waits would leave a gap: it is not written.
            std::erase_if(m_queue, [](const Item& queued) {
                return std::holds_alternative<StoreBatch>(queued);
            });
        }
        // Called unlocked, so the callback may call Push or Committed without a deadlock.
        if (first && m_report) {
            lock.unlock();
            m_report(result);
            lock.lock();
        }
        m_changed.notify_all();
    }
}

}  // namespace store
