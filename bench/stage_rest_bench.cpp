// A stage at rest beside a timer that does nothing: the work of the
// playback timer's ticks while a list plays and nothing moves, against the
// bare cost of waking up 50 times a second. Both run through the
// application's event loop in real time; compare the CPU columns.
#include "core/lists/read_list_members.h"
#include "core/stage/playback.h"
#include "demo_server.h"
#include "player/player.h"
#include "stage/child_view.h"
#include "ui/desktop_ui_services.h"
#include "step_clock.h"

#include <QApplication>
#include <QBasicTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimerEvent>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kTicksPerIteration = 50;  // one second of the playback timer
#ifndef KALVEX_REST_ITER
#define KALVEX_REST_ITER 10
#endif

// Runs `ticks` ticks of a `periodMs` timer through the application's event
// loop, doing `work` at each: the program's timer without the program.
class TickRunner : public QObject {
  public:
    TickRunner(int ticks, int periodMs, std::function<void()> work)
        : m_ticksLeft(ticks), m_periodMs(periodMs), m_work(std::move(work)) {}

    void Run() {
        m_timer.start(m_periodMs, this);
        m_loop.exec();
    }

  protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() != m_timer.timerId()) {
            QObject::timerEvent(event);
            return;
        }
        m_work();
        if (--m_ticksLeft <= 0) {
            m_timer.stop();
            m_loop.quit();
        }
    }

  private:
    int m_ticksLeft;
    int m_periodMs;
    std::function<void()> m_work;
    QBasicTimer m_timer;
    QEventLoop m_loop;
};

// A show that started before the list does, with 40 statuses from before
// it: the first fetch loads them all and goes to Real-Time mode, and every
// poll after it finds nothing new.
std::string RestingScenario() {
    std::string text =
        "kalvex-scenario 1\n"
        "member | clock | kalvex_clock | Clock | Clock of the show\n"
        "member | a | ann | Ann | plays\n"
        "member | b | bob | Bob | plays too\n"
        "list | kalvex | rest | rest | a show at rest | *\n"
        "status | -300 | clock | Start [{start}] soon\n";
    for (int i = 0; i < 40; ++i) {
        text += "status | " + std::to_string(-200 + i) + (i % 2 == 0 ? " | a | " : " | b | ") +
                "今日の公演は予定どおり始まりました。第" + std::to_string(i) + "景です。\n";
    }
    return text;
}

// A list played through the real player and view against the bundled
// server, brought to rest in Real-Time mode with every icon handled. Its
// ticks come from the benchmark; each moves the clock by one period.
class RestingList {
  public:
    static constexpr int64_t kShowStart = 1760000000;

    RestingList() {
        demo::ScenarioParse scenario = demo::ParseScenario(RestingScenario());
        m_server = std::make_unique<demo::DemoServer>(demo::DemoServerOptions{},
                                                      std::move(*scenario.scenario));
        m_server->Start(0);
        m_clock.SetUnixSeconds(kShowStart + 60);
        m_server->SetShowStart(kShowStart);
        m_server->SetNow(m_clock.UnixSeconds());
        platform::Settings settings;
        settings.apiHost = m_server->HostAndPort();
        settings.folders = platform::Folders{m_home.filePath("data").toStdString(),
                                             m_home.filePath("config").toStdString()};
        m_player = std::make_unique<Player>(settings);
        m_player->SetClock(&m_clock);
        m_player->SetTimerInterval(24 * 3600 * 1000);  // the benchmark gives the ticks
        m_view = std::make_unique<CChildView>(*m_player, m_ui);
        m_view->resize(1100, 800);
        m_view->show();
        ListMembersRead read = ReadListMembers(settings.apiHost, "kalvex", "rest");
        m_player->StartList("kalvex", "rest", read.memberCount, std::move(read.table));
        // The initial load, the icons, and the paints they asked for.
        for (int i = 0; i < 3000 && (m_player->Schedule().Mode() != UpdateMode::kRealTime ||
                                     m_player->Schedule().NextIconMember() < m_player->Schedule().MemberCount());
             ++i) {
            Tick();
            Settle();
        }
        Settle();
    }

    ~RestingList() {
        m_player->Shutdown();
        m_server->Stop();
    }

    void Tick() {
        m_clock.Advance(kTimerPeriodMs);
        m_server->SetNow(m_clock.UnixSeconds());
        m_player->TimerTick();
    }

    bool AtRest() const { return m_player->Schedule().Mode() == UpdateMode::kRealTime; }
    uint64_t Paints() const { return m_view->PaintCount(); }
    size_t Polls() const { return m_server->Requests().size(); }

  private:
    void Settle() {
        while (m_player->Busy()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QApplication::processEvents();
    }

    QTemporaryDir m_home;
    std::unique_ptr<demo::DemoServer> m_server;
    StepClock m_clock;
    DesktopUiServices m_ui;  // nothing is opened
    std::unique_ptr<Player> m_player;
    std::unique_ptr<CChildView> m_view;
};

// 50 ticks of a list at rest in Real-Time mode, 1100 x 800, 40 cards:
// what the program does while the user watches a stage on which nothing
// happens (polls included). One iteration lasts a second of real time.
void StageRestBench(benchmark::State& state) {
    RestingList list;
    if (!list.AtRest()) {
        state.SkipWithError("the list did not come to rest in Real-Time mode");
        return;
    }
    const uint64_t paints = list.Paints();
    const size_t requests = list.Polls();
    for (auto _ : state) {
        TickRunner runner(kTicksPerIteration, static_cast<int>(kTimerPeriodMs),
                          [&list] { list.Tick(); });
        runner.Run();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["paints_per_50_ticks"] = static_cast<double>(list.Paints() - paints) / iterations;
    state.counters["requests_per_50_ticks"] = static_cast<double>(list.Polls() - requests) / iterations;
}
BENCHMARK(StageRestBench)
    ->Name("stage/rest")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(KALVEX_REST_ITER);

// 50 empty ticks of the playback timer's period: the cost of waking up and
// doing nothing, the floor for the work of a stage at rest.
void StageBareTimerBench(benchmark::State& state) {
    for (auto _ : state) {
        TickRunner runner(kTicksPerIteration, static_cast<int>(kTimerPeriodMs), [] {});
        runner.Run();
    }
}
BENCHMARK(StageBareTimerBench)
    ->Name("stage/bare-timer")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(KALVEX_REST_ITER);

}  // namespace
