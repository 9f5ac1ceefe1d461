// The status store's one writer: a thread of its own that owns the writing
// connection and writes the batches it is given, in order, each in one
// transaction. The UI thread only queues copies (Push never waits for the
// disk). The queue is bounded: when kMaxQueuedBatches wait, a new batch of
// the same list is folded into the last one queued (so nothing is lost and
// memory stays bounded); one of another list is refused.
//
// After a write fails (the disk full, any other error) nothing more is
// written for the rest of the run, so the store never holds a gap in a
// list: it stays as it was at its last commit. The first failure is
// reported once, on the writer's thread.
#pragma once

#include "core/store/status_store.h"
#include "core/store/stored_list.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

namespace store {

inline constexpr size_t kMaxQueuedBatches = 64;

// The order of status keys the store keeps (shorter first, then byte
// order): the service's key order for decimal ids, snowflakes, ULIDs and
// flake ids. True when `a` is older than `b`.
bool StoredKeyOlder(const std::u16string& a, const std::u16string& b);

// `into` followed by `later` as one batch: later statuses and removals win,
// and no more than kMaxStoredPerList statuses (the newest) are kept.
void FoldBatch(StoreBatch& into, StoreBatch later);

class StoreWriter {
  public:
    // Called on the writer's thread with the first failed write's result.
    using FailureReport = std::function<void(WriteResult)>;

    StoreWriter(std::unique_ptr<StatusStore> store, FailureReport report);
    // Writes what is queued (at most kMaxQueuedBatches items), then joins.
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // False when the batch was refused (the queue is full of other lists'
    // batches, or writing has stopped after a failure).
    bool Push(StoreBatch batch);
    // Queued after the writes before them.
    void ForgetList(ListKey list);
    void ForgetInstance(std::string service, std::string instance);

    // Tests and benchmarks: waits until everything queued was handled, at
    // most `bound`; false when it was not.
    bool WaitIdle(std::chrono::milliseconds bound);
    // Items handled so far whose write committed.
    size_t Committed() const;

  private:
    struct ForgetOne {
        ListKey list;
    };
    struct ForgetAll {
        std::string service;
        std::string instance;
    };
    using Item = std::variant<StoreBatch, ForgetOne, ForgetAll>;

    void Enqueue(Item item);
    void Run();
    WriteResult Handle(const Item& item);

    std::unique_ptr<StatusStore> m_store;  // the writer's thread only
    FailureReport m_report;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_queue;
    bool m_busy = false;  // an item is being written
    bool m_ending = false;
    bool m_failed = false;
    size_t m_committed = 0;

    std::thread m_thread;  // last: it starts once the fields above are made
};

}  // namespace store
