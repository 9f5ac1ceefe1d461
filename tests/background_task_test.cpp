// A background task hands its result to the UI thread, and stopping it never
// waits: a stopped run's thread ends on its own, its result and progress
// are dropped, and it is joined later (when it says it is done, or when the
// task is destroyed).
#include "platform/background_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using platform::BackgroundTask;
using platform::TaskControl;

// A latch a worker blocks on whatever its stop flag says: a stand-in for a
// call that cannot be stopped.
class Latch {
  public:
    void Open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Runs the UI thread's events until `done` holds (bounded: a minute).
template <class Done>
bool ProcessEventsUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// What one run's thread did, shared with it so it outlives the test's view.
struct RunTrace {
    std::atomic<bool> entered{false};
    std::atomic<bool> stopSeen{false};
    std::atomic<bool> ended{false};
};

TEST(BackgroundTask, DeliversTheResultOnTheUiThreadAndNotesTheEnd) {
    BackgroundTask task;
    std::optional<int> delivered;
    int progress = 0;
    const std::thread::id uiThread = std::this_thread::get_id();
    std::thread::id deliveredOn;
    task.Start<int>(
        [&progress](const TaskControl& control) {
            control.post([&progress] { ++progress; });
            return 42;
        },
        [&](int result) {
            delivered = result;
            deliveredOn = std::this_thread::get_id();
        });
    EXPECT_TRUE(task.Running());
    ASSERT_TRUE(ProcessEventsUntil([&] { return delivered.has_value(); }));
    EXPECT_EQ(*delivered, 42);
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(deliveredOn, uiThread);
    EXPECT_FALSE(task.Running());
}

TEST(BackgroundTask, StopDoesNotWaitForABlockedWorkerAndDropsItsResult) {
    Latch latch;
    auto trace = std::make_shared<RunTrace>();
    bool delivered = false;
    bool progressShown = false;
    {
        BackgroundTask task;
        task.Start<int>(
            [&latch, trace, &progressShown](const TaskControl& control) {
                trace->entered = true;
                latch.Wait();  // does not look at the stop flag
                trace->stopSeen = control.stop.load();
                control.post([&progressShown] { progressShown = true; });
                trace->ended = true;
                return 1;
            },
            [&delivered](int) { delivered = true; });
        while (!trace->entered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        task.Stop();  // returns while the worker is still blocked
        EXPECT_FALSE(trace->ended);
        EXPECT_FALSE(task.Running());

        // The blocked run goes on beside a new one; only the new one's
        // result arrives.
        std::optional<int> second;
        task.Start<int>([](const TaskControl&) { return 2; },
                        [&second](int result) { second = result; });
        ASSERT_TRUE(ProcessEventsUntil([&] { return second.has_value(); }));
        EXPECT_EQ(*second, 2);
        EXPECT_FALSE(trace->ended);

        latch.Open();
        ASSERT_TRUE(ProcessEventsUntil([&] { return trace->ended.load(); }));
        QCoreApplication::processEvents();
    }  // the destructor joins whatever is left
    EXPECT_TRUE(trace->stopSeen);
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(progressShown);
}

TEST(BackgroundTask, DestructionStopsAndJoinsARunningWorker) {
    auto trace = std::make_shared<RunTrace>();
    bool delivered = false;
    {
        BackgroundTask task;
        task.Start<int>(
            [trace](const TaskControl& control) {
                trace->entered = true;
                while (!control.stop.load()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                trace->ended = true;
                return 0;
            },
            [&delivered](int) { delivered = true; });
        while (!trace->entered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        task.Stop();
    }
    EXPECT_TRUE(trace->ended);  // joined by the destructor
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

}  // namespace
