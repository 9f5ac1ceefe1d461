// The list stream in the player: one worker that holds the connection and
// hands its changes to the UI thread in batches. The model decides when
// the stream is opened, closed and caught up with, and what its changes do
// to the stage; this file only starts the worker and dispatches what it
// tells.
#include "platform/settings.h"
#include "player/player.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace {

// At most this many changes go to the model in one event: the UI thread
// paints between two batches however fast the server sends.
constexpr size_t kMaxItemsPerBatch = 500;
// At most this many changes wait for the UI thread; the worker then stops
// reading until a batch is taken (the connection's own flow control holds
// the server back), so a flood costs bounded memory.
constexpr size_t kMaxItemsWaiting = 4 * kMaxItemsPerBatch;

// The changes read by one stream run and not yet taken by the UI thread,
// in arrival order. Shared by the worker and the UI thread's posts.
class StreamBatches {
  public:
    // Worker: queues `item`; true when the UI thread must be told (no
    // batch was asked for since the last one was taken). Waits while the
    // queue is full, until a batch is taken or `stop` is set.
    bool Add(service::StreamItem item, const std::atomic<bool>& stop) {
        std::unique_lock lock(m_mutex);
        while (m_items.size() >= kMaxItemsWaiting && !stop.load()) {
            m_taken.wait_for(lock, std::chrono::milliseconds(net::kStopPollMs));
        }
        if (stop.load()) {
            return false;
        }
        m_items.push_back(std::move(item));
        const bool tell = !m_asked;
        m_asked = true;
        return tell;
    }

    // UI thread: the next batch (at most kMaxItemsPerBatch); `more` tells
    // whether changes are left, for which the caller asks again.
    std::vector<service::StreamItem> Take(bool& more) {
        std::vector<service::StreamItem> batch;
        {
            std::lock_guard lock(m_mutex);
            const size_t count = std::min(m_items.size(), kMaxItemsPerBatch);
            batch.reserve(count);
            for (size_t taken = 0; taken < count; ++taken) {
                batch.push_back(std::move(m_items.front()));
                m_items.pop_front();
            }
            more = !m_items.empty();
            m_asked = more;
        }
        m_taken.notify_all();
        return batch;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_taken;
    std::deque<service::StreamItem> m_items;
    bool m_asked = false;  // a post to take a batch is queued
};

using Deliver = std::function<void(std::vector<service::StreamItem>)>;
using Post = std::function<void(platform::UiWork)>;

// UI thread: one batch to the model; the next, if any, is asked for by a
// post of its own, after what is queued now (the stage's paint among it).
void TakeOneBatch(const std::shared_ptr<StreamBatches>& batches, const Deliver& deliver,
                  const Post& post) {
    bool more = false;
    std::vector<service::StreamItem> batch = batches->Take(more);
    if (more) {
        post([batches, deliver, post] { TakeOneBatch(batches, deliver, post); });
    }
    if (!batch.empty()) {
        deliver(std::move(batch));
    }
}

// UI thread, when the run has ended: every batch left, in order (at most
// kMaxItemsWaiting changes wait).
void TakeAllBatches(StreamBatches& batches, const Deliver& deliver) {
    for (size_t round = 0; round <= kMaxItemsWaiting / kMaxItemsPerBatch; ++round) {
        bool more = false;
        std::vector<service::StreamItem> batch = batches.Take(more);
        if (!batch.empty()) {
            deliver(std::move(batch));
        }
        if (!more) {
            return;
        }
    }
}

}  // namespace

void Player::StartStream() {
    if (!m_runs.stream) {
        return;
    }
    service::StreamRunInput input;
    input.form = m_streamForm;
    input.streamingAddress = m_streamingAddress;
    input.listId = m_listNameUtf8;
    input.memberNames.reserve(m_members.size());
    input.memberIds.reserve(m_members.size());
    for (const ExListMember& member : m_members) {
        input.memberNames.push_back(member.m_name);
        input.memberIds.push_back(member.m_accountId);
    }
    auto batches = std::make_shared<StreamBatches>();
    const Deliver deliver = [this](std::vector<service::StreamItem> items) {
        Dispatch(playback::StreamItemsArrived{std::move(items)});
    };
    m_streamTask.Start<stream::SessionResult>(
        [input = std::move(input), run = m_runs.stream, this, batches, deliver,
         settingsLimits =
             platform::ExchangeLimitsFor(m_settings)](const platform::TaskControl& control) {
            net::ExchangeLimits limits = settingsLimits;
            limits.stop = &control.stop;
            service::StreamRunEvents events;
            // The posts run on the UI thread, and only while this run is
            // the player's current stream (BackgroundTask drops the rest).
            events.opened = [post = control.post, this] {
                post([this] { Dispatch(playback::StreamOpened{}); });
            };
            events.change = [post = control.post, &stop = control.stop, batches,
                             deliver](service::StreamItem change) {
                if (batches->Add(std::move(change), stop)) {
                    post([batches, deliver, post] { TakeOneBatch(batches, deliver, post); });
                }
            };
            return run(input, events, limits);
        },
        [this, batches, deliver](stream::SessionResult result) {
            // What the run read before it ended goes first, in order.
            TakeAllBatches(*batches, deliver);
            if (result.opened) {
                m_streamForm = result.form;
            }
            // A host whose connection did not open is asked of the instance
            // again (it may have moved); the reconnect waits bound how often.
            m_streamingAddress = result.opened ? std::move(result.address) : std::string();
            Dispatch(playback::StreamEnded{result.end, result.openFor, result.unreachable,
                                           std::move(result.reason), result.refusedStatus});
        });
}
