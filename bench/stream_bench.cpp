// From a status posted on the bundled server's control side to the player's
// StatusesChanged with it on the stage: over the list stream (Real-Time
// mode, the stream live), and, beside it, by the polls of Real-Time mode
// without a stream (their pacing: the Mastodon budget floor of 3 s between
// runs). The player runs on the system clock with its own timer; each post
// is timed alone, the median and the 99th percentile reported in ms.
#include "core/timeline/clock.h"
#include "demo_server.h"
#include "player/player.h"
#include "player/player_runs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Processes events until `done` holds or `timeoutMs` passed.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Plays the Mastodon list "demo-stage" after its show until Real-Time mode
// (and, with `stream`, until the stream is live), then posts `posts`
// statuses one by one, each after a random pause of up to `maxPauseMs`, and
// times each from the post to the StatusesChanged that linked it.
void PostToStage(benchmark::State& state, bool stream, int posts, int maxPauseMs) {
    for (auto _ : state) {
        QTemporaryDir home;
        demo::DemoServer server;
        server.Start(0);
        // The show is over: the initial load ends in Stored mode; resume
        // puts the list in Real-Time mode.
        server.SetShowStart(SystemClock().UnixSeconds() - 3600);
        platform::Settings settings;
        settings.service = service::ServiceKind::kMastodon;
        settings.apiHost = "http://" + server.HostAndPort();
        settings.consumerKey.clear();
        settings.consumerSecret.clear();
        settings.folders = platform::Folders{home.filePath("data").toStdString(),
                                             home.filePath("config").toStdString()};
        Player player(settings);
        const std::string token = server.AddMastodonUserToken();
        player.UseCredentials(token, std::nullopt);
        PlayerRuns runs = ServiceRuns(settings, token);
        if (!stream) {
            runs.stream = nullptr;
        }
        player.SetRuns(std::move(runs));
        player.ReadMembersAndStart("kalvex", server.MastodonListId("demo-stage"));
        if (!WaitFor([&] { return player.Schedule().Mode() == UpdateMode::kStored; }, 120000)) {
            state.SkipWithError("the initial load did not end");
            return;
        }
        player.ResumeUpdates();
        // Resume keeps the Stored mode's hourly due time; a run now sets
        // Real-Time mode's pacing (the stream's catch-up does the same).
        player.UpdateNow();
        if (stream &&
            !WaitFor([&] { return player.Stream().State() == StreamState::kLive; }, 30000)) {
            state.SkipWithError("the stream did not go live");
            return;
        }
        std::u16string waitedFor;
        std::chrono::steady_clock::time_point posted;
        std::vector<double> waits;
        bool arrived = false;
        QObject::connect(&player, &Player::StatusesChanged, [&] {
            if (!arrived && !player.StatusList().empty() &&
                player.StatusList().back()->m_id == waitedFor) {
                arrived = true;
                waits.push_back(std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - posted)
                                    .count());
            }
        });
        std::minstd_rand pauses(7);
        demo::MastodonPostSpec spec;
        spec.memberId = "m05";
        spec.text = "timed {n}";
        for (int i = 0; i < posts; ++i) {
            const int pause = std::uniform_int_distribution<int>(0, maxPauseMs)(pauses);
            WaitFor([] { return false; }, pause);
            arrived = false;
            posted = std::chrono::steady_clock::now();
            const std::vector<std::string> ids = server.PostMastodonStatuses(spec);
            waitedFor = std::u16string(ids.front().begin(), ids.front().end());
            if (!WaitFor([&] { return arrived; }, 30000)) {
                state.SkipWithError("a posted status did not arrive");
                return;
            }
        }
        state.counters["posts"] = static_cast<double>(waits.size());
        state.counters["median_ms"] = Percentile(waits, 0.5);
        state.counters["p99_ms"] = Percentile(waits, 0.99);
        state.counters["max_ms"] = Percentile(waits, 1.0);
        player.Shutdown();
        server.Stop();
    }
}

void StreamPostToStage(benchmark::State& state) {
    PostToStage(state, true, 200, 20);
}
BENCHMARK(StreamPostToStage)
    ->Name("stream/post-to-stage")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Polling: a post lands anywhere within the 3 s between runs, so the posts
// are spread over that much; fewer of them keep the run near two minutes.
void PollPostToStage(benchmark::State& state) {
    PostToStage(state, false, static_cast<int>(state.range(0)), 3000);
}
BENCHMARK(PollPostToStage)
    ->Name("stream/post-to-stage-polling")
    ->Arg(40)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
