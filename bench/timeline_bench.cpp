// The list timeline fetch: one 20-status page of a captured answer read,
// its authors looked up and its cards drawn; and the resident memory of a
// playing list after the initial load of 555 statuses and after 2000 more
// statuses in Real-Time mode, played through the real view, workers and
// bundled server.
#include "core/lists/read_list_members.h"
#include "core/timeline/author_lookup.h"
#include "core/timeline/clock.h"
#include "core/timeline/timeline_page.h"
#include "demo_server.h"
#include "player/card_font.h"
#include "player/player.h"
#include "stage/card_renderer.h"
#include "stage/child_view.h"
#include "step_clock.h"
#include "ui/desktop_ui_services.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 45 members of the bundled list, by display name, in list order.
MemberTable BenchMembers() {
    MemberTable members;
    std::ifstream in(KALVEX_BENCH_DATA_DIR "/timeline_members.txt");
    for (std::string line; std::getline(in, line);) {
        members.emplace_back().m_name = QString::fromStdString(line).toStdU16String();
    }
    return members;
}

std::vector<std::u16string> MemberNames(const MemberTable& members) {
    std::vector<std::u16string> names;
    for (const ExListMember& member : members) {
        names.push_back(member.m_name);
    }
    return names;
}

const CardFont& Font() {
    static const CardFont font(DefaultCardFontDescription());
    return font;
}

// Parse, authors and cards of one page: what a fetch does between the
// answer and linking the records in (cards drawn as the stage draws them).
void TimelinePageBench(benchmark::State& state) {
    const std::string body = ReadFile(KALVEX_BENCH_DATA_DIR "/timeline_page.json");
    const MemberTable members = BenchMembers();
    const std::vector<std::u16string> names = MemberNames(members);
    const CardFont& font = Font();
    size_t statuses = 0;
    for (auto _ : state) {
        std::optional<TimelinePage> page = ParseTimelinePage(body);
        for (const PageStatus& status : page->statuses) {
            const std::optional<int32_t> author = FindAuthor(names, status.authorName);
            const std::u16string& name =
                author ? members[static_cast<size_t>(*author)].m_name : status.authorName;
            const CardLayout layout = LayoutCard(status.text);
            QImage card = RenderCard(status.text, layout, name, font, 1.0);
            benchmark::DoNotOptimize(card);
        }
        statuses = page->statuses.size();
    }
    state.counters["statuses"] = static_cast<double>(statuses);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * statuses));
}
BENCHMARK(TimelinePageBench)->Name("timeline/page")->Unit(benchmark::kMicrosecond);

// The same without drawing: reading the answer and finding the authors.
void TimelinePageParseBench(benchmark::State& state) {
    const std::string body = ReadFile(KALVEX_BENCH_DATA_DIR "/timeline_page.json");
    const std::vector<std::u16string> names = MemberNames(BenchMembers());
    for (auto _ : state) {
        std::optional<TimelinePage> page = ParseTimelinePage(body);
        int32_t found = 0;
        for (const PageStatus& status : page->statuses) {
            found += FindAuthor(names, status.authorName).value_or(0);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(TimelinePageParseBench)->Name("timeline/page-parse")->Unit(benchmark::kMicrosecond);

// --- resident memory of a playing list ------------------------------------

constexpr int kHistory = 600;
constexpr int kLive = 2000;

// 45 members, a history of 600 statuses, then the clock's Start and 2000
// statuses one second apart. Texts of 60 to 140 characters.
std::string MemoryScenario() {
    std::string text =
        "kalvex-scenario 1\nmember | clock | the_clock | Clock | Clock of the show\n";
    for (int m = 0; m < 44; ++m) {
        const std::string n = std::to_string(m);
        text.append("member | m").append(n).append(" | player_").append(n);
        text.append(" | 演者 ").append(n).append(" | plays\n");
    }
    text += "list | kalvex | bench | bench | a long show | *\n";
    const QString words = QStringLiteral(
        "月が昇る夜に、舞台の上で小さな物語が始まります。The violin answers softly, and the "
        "drums follow up the hill. 子どもたちが走り回る声が聞こえてきて、なんだか懐かしい。"
        "Stars on the ceiling, one by one.");
    auto line = [&](int offset, int index) {
        text.append("status | ").append(std::to_string(offset)).append(" | m");
        text.append(std::to_string(index % 44)).append(" | ").append(std::to_string(index));
        text.append(" ").append(words.left(40 + (index % 5) * 20).toStdString()).append("\n");
    };
    for (int i = 0; i < kHistory; ++i) {
        line(-200000 + i * 300, i);
    }
    text += "status | 1 | clock | Start [{start}] the long show\n";
    for (int i = 0; i < kLive; ++i) {
        line(2 + i, kHistory + i);
    }
    return text;
}

double ResidentMiB() {
    malloc_trim(0);
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// Runs the due fetch through the player's own timer tick and waits for its end.
void RunDueFetch(Player& player, StepClock& clock, demo::DemoServer& server) {
    const auto ahead = static_cast<int32_t>(player.Schedule().NextFetchTick() - clock.Tick());
    if (ahead > 0) {
        clock.Advance(static_cast<uint32_t>(ahead));
        server.SetNow(clock.UnixSeconds());
    }
    player.TimerTick();
    while (player.Busy()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QApplication::processEvents();
}

size_t StageCount(const Player& player) {
    return player.StatusList().size();
}

void TimelineMemoryBench(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir home;
        demo::ScenarioParse scenario = demo::ParseScenario(MemoryScenario());
        if (!scenario.scenario) {
            state.SkipWithError(scenario.error.c_str());
            return;
        }
        demo::DemoServer server({}, *scenario.scenario);
        server.Start(0);
        constexpr int64_t kShowStart = 1760000000;
        StepClock clock;
        clock.SetUnixSeconds(kShowStart - 10);
        server.SetShowStart(kShowStart);
        server.SetNow(clock.UnixSeconds());
        platform::Settings settings;
        settings.apiHost = server.HostAndPort();
        settings.folders = platform::Folders{home.filePath("data").toStdString(),
                                             home.filePath("config").toStdString()};

        Player player(settings);
        player.SetClock(&clock);
        DesktopUiServices ui;  // nothing is opened
        CChildView view(player, ui);
        view.resize(1100, 800);
        view.show();
        ListMembersRead read = ReadListMembers(settings.apiHost, "kalvex", "bench");
        player.SetTimerInterval(24 * 3600 * 1000);  // ticks are given below
        player.StartList("kalvex", "bench", read.memberCount, std::move(read.table));

        while (player.Schedule().Mode() == UpdateMode::kInitialLoad) {
            RunDueFetch(player, clock, server);
            view.repaint();
        }
        const size_t loaded = StageCount(player);
        const double afterLoad = ResidentMiB();

        // Real-Time mode: the Start comes, then the show one status a second;
        // the user watches the newest cards.
        const size_t target = loaded + 1 + kLive;
        while (StageCount(player) < target) {
            clock.Advance(1000);
            server.SetNow(clock.UnixSeconds());
            RunDueFetch(player, clock, server);
            player.ScrollTo({static_cast<int32_t>(StageCount(player)) - 1, 0});
            view.repaint();
        }
        const double afterLive = ResidentMiB();
        state.counters["statuses_loaded"] = static_cast<double>(loaded);
        state.counters["rss_after_load_MiB"] = afterLoad;
        state.counters["rss_after_2000_MiB"] = afterLive;
        state.counters["bytes_per_status"] = (afterLive - afterLoad) * 1024 * 1024 / kLive;
        state.counters["real_time"] = player.Schedule().Mode() == UpdateMode::kRealTime ? 1 : 0;
        player.Shutdown();
        server.Stop();
    }
}
BENCHMARK(TimelineMemoryBench)
    ->Name("timeline/memory")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
