#include "platform/background_task.h"

namespace platform {

BackgroundTask::BackgroundTask() : m_shared(std::make_shared<Shared>()) {
    m_shared->queue = UiQueue::OfApplication();
}

BackgroundTask::~BackgroundTask() {
    Stop();
    // Every run has its stop flag set: each thread ends within one poll of
    // the flag (or its non-network work), so this wait is bounded.
    for (Run& run : m_shared->runs) {
        if (run.thread.joinable()) {
            run.thread.join();
        }
    }
    m_shared->runs.clear();
}

void BackgroundTask::Stop() {
    ++*m_shared->generation;
    for (Run& run : m_shared->runs) {
        run.stop->store(true);
    }
    m_shared->running = false;
    m_shared->JoinFinished();
}

void BackgroundTask::Shared::JoinFinished() {
    for (auto run = runs.begin(); run != runs.end();) {
        if (run->finished->load()) {
            run->thread.join();  // the thread has nothing left to do but return
            run = runs.erase(run);
        } else {
            ++run;
        }
    }
}

}  // namespace platform
