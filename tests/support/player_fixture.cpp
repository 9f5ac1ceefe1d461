/*
 * Runs a real player and main frame against a demo server on loopback, with time moved only by the
 * test. The manual clock feeds the player directly and the server through SetNow, so both see the
 * same second. A test starts a list, then calls RunDueFetch or Tick, which drive the player's
 * timer by hand and pump Qt events until it is idle. What happened is then read from the server's
 * request log or from the player's own state.
 */
#include "support/player_fixture.h"

#include "core/text/utf8.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int64_t kShowStart = 1760000000;
// The tick count wraps a few seconds into every test.
constexpr uint32_t kFirstTick = 0xFFFFFFFFu - 5000;
// The connect bound (name lookup, connect, TLS handshake) of the fixture's
// runs: the server is on loopback, so a connect that takes longer has
// failed, and a test that meets one (an "https://" icon address on the
// plain server) does not wait out the program's 10 s.
constexpr int kConnectBoundMs = 1000;

// `runs` with every exchange's connect bounded by kConnectBoundMs (or less,
// where the player already gives less).
PlayerRuns WithConnectBound(PlayerRuns runs) {
    // Takes the limits by value, so the caller's copy is untouched. A timeout of 10000 becomes
    // 1000, while 300 stays 300.
    const auto bounded = [](net::ExchangeLimits limits) {
        limits.connectTimeoutMs = std::min(limits.connectTimeoutMs, kConnectBoundMs);
        return limits;
    };
    // The old function is moved into the capture before the assignment, so the wrapper calls the
    // original and not itself.
    runs.timeline = [run = std::move(runs.timeline), bounded](const service::TimelineQuery& input,
                                                              const Clock& clock,
                                                              const net::ExchangeLimits& limits) {
        return run(input, clock, bounded(limits));
    };
    runs.icon = [run = std::move(runs.icon), bounded](const IconRunInput& input,
                                                      const net::ExchangeLimits& limits) {
        return run(input, bounded(limits));
    };
    runs.members = [run = std::move(runs.members), bounded](
                       std::string_view apiHost, std::string_view ownerUtf8,
                       std::string_view listUtf8, const MembersProgress& progress,
                       const net::ExchangeLimits& limits) {
        return run(apiHost, ownerUtf8, listUtf8, progress, bounded(limits));
    };
    // An empty stream must stay empty: wrapped, it would test as set and throw
    // std::bad_function_call when called.
    if (runs.stream) {
        runs.stream = [run = std::move(runs.stream), bounded](const service::StreamRunInput& input,
                                                              const service::StreamRunEvents& events,
                                                              const net::ExchangeLimits& limits) {
            return run(input, events, bounded(limits));
        };
    }
    return runs;
}

}  // namespace

PlayerFixture::PlayerFixture(int64_t secondsBeforeShow, demo::Scenario scenario,
                             demo::DemoServerOptions options, service::ServiceKind service,
                             std::string caFile) {
    // Read here because options is moved into the server below.
    const bool tls = !options.tlsCertificateFile.empty();
    m_showStart = kShowStart;
    // With secondsBeforeShow at 10 the clock starts at 1759999990, ten seconds ahead of the show;
    // a negative value starts it after the beginning.
    m_clock = std::make_unique<ManualClock>(kFirstTick, kShowStart - secondsBeforeShow);
    m_server = std::make_unique<demo::DemoServer>(std::move(options), std::move(scenario));
    m_server->Start(0);
    m_server->SetShowStart(kShowStart);
    m_server->SetNow(m_clock->UnixSeconds());
    m_settings.consumerKey = "kalvexdemoconsumer000";
    m_settings.consumerSecret = "kalvexdemoconsumersecret00000000000000000";
    m_settings.apiHost = m_server->HostAndPort();
    // Mastodon and Bluesky get an address with a scheme and no consumer pair; any other kind keeps
    // the bare host and the demo pair set above. Only Mastodon takes the caFile.
    if (service == service::ServiceKind::kMastodon) {
        m_settings.service = service;
        m_settings.apiHost = (tls ? "https://" : "http://") + m_server->HostAndPort();
        m_settings.caFile = std::move(caFile);
        m_settings.consumerKey.clear();
        m_settings.consumerSecret.clear();
    } else if (service == service::ServiceKind::kBluesky) {
        m_settings.service = service;
        m_settings.apiHost = "http://" + m_server->HostAndPort();
        m_settings.consumerKey.clear();
        m_settings.consumerSecret.clear();
    }
    m_settings.folders = platform::Folders{m_home.filePath("data").toStdString(),
                                           m_home.filePath("config").toStdString()};
    // Secrets a sign-in keeps go into the sealed file, never a desktop's keyring.
    m_settings.secretStore = platform::SecretStoreChoice::kFile;
    m_settings.connectTimeoutMs = kConnectBoundMs;
    m_player = std::make_unique<Player>(m_settings);
    // The player gets a plain pointer; the fixture keeps ownership, so the clock has to outlive
    // the player.
    m_player->SetClock(m_clock.get());
    // Every connect of the player's runs is bounded short: a test that
    // meets a closed or silent host does not wait out the default.
    m_frame = std::make_unique<CMainFrame>(*m_player, m_ui);
    m_frame->resize(1060, 640);
    m_frame->show();
}

// The frame was built on a reference to the player, so it is destroyed first. The server stops
// last, after the player's shutdown.
PlayerFixture::~PlayerFixture() {
    m_player->Shutdown();
    m_frame.reset();
    m_player.reset();
    m_server->Stop();
}

void PlayerFixture::StartList(const std::string& owner, const std::string& list,
                              const std::function<void(MemberTable&)>& edit) {
    ListMembersRead read = ReadListMembers(m_settings.apiHost, owner, list);
    // ASSERT_EQ returns from this function only: the list is not started, but the calling test
    // carries on unless it checks for the failure.
    ASSERT_EQ(read.result, kListLoaded) << read.message;
    if (edit) {
        edit(read.table);
    }
    // The test gives every tick itself.
    m_player->SetTimerInterval(24 * 3600 * 1000);
    // The member count is the one that was read, so an edit that adds or removes rows in the table
    // does not change it.
    m_player->StartList(owner, list, read.memberCount, std::move(read.table));
}

bool PlayerFixture::StartMastodonList(const std::string& listId,
                                      const std::function<void(PlayerRuns&)>& edit) {
    const std::string token = m_server->AddMastodonUserToken();
    m_player->UseCredentials(token, std::nullopt);
    // The service's runs with this token, their connects bounded; `edit`
    // changes them further.
    PlayerRuns runs = WithConnectBound(ServiceRuns(m_settings, token));
    // The edit comes after the bounding, so a run it replaces has only the connect limit it sets
    // itself.
    if (edit) {
        edit(runs);
    }
    m_player->SetRuns(std::move(runs));
    // The test gives every tick itself.
    m_player->SetTimerInterval(24 * 3600 * 1000);
    m_player->ReadMembersAndStart("kalvex", listId);
    WaitIdle();
    // False means that reading the members left the player without a list.
    return m_player->Schedule().State() != FetchState::kNoList;
}

// Moves clock and server together. The server is told whole seconds, so a step of 500 ms may leave
// its time unchanged.
void PlayerFixture::Advance(uint32_t ms) {
    m_clock->Advance(ms);
    m_server->SetNow(m_clock->UnixSeconds());
}

bool PlayerFixture::RunDueFetch() {
    WaitIdle();
    const uint32_t due = m_player->Schedule().NextFetchTick();
    // The signed difference survives the tick wrap: from 0xFFFFFF00 to a due tick of 0x00000100 it
    // is 512. A negative result means the fetch is overdue, and time is not moved. This holds for
    // distances below 2^31 ms.
    const auto ahead = static_cast<int32_t>(due - m_clock->Tick());
    if (ahead > 0) {
        Advance(static_cast<uint32_t>(ahead));
    }
    // Counted before the tick, so that a request logged while WaitIdle runs still counts as new.
    const size_t before = StatusRequests().size();
    m_player->TimerTick();
    WaitIdle();
    // The server logs a request after it has answered, possibly after the
    // run has already ended.
    return WaitUntil([&] { return StatusRequests().size() > before; }, 5000);
}

void PlayerFixture::Tick() {
    m_player->TimerTick();
    WaitIdle();
}

void PlayerFixture::RunIconsUntilDone(int maxTicks) {
    // Stops when the schedule has passed its last member or after maxTicks, so an icon position
    // that does not move cannot loop forever.
    for (int i = 0;
         i < maxTicks && m_player->Schedule().NextIconMember() < m_player->Schedule().MemberCount();
         ++i) {
        Tick();
    }
}

// The condition is tested before the timeout, so one that already holds returns true without
// handling events. Events are pumped between tests instead of sleeping, because work queued to
// this thread would otherwise not run.
bool PlayerFixture::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void PlayerFixture::WaitIdle() {
    WaitUntil([this] { return !m_player->Busy(); });
    // One more round delivers events that were still queued when the player stopped being busy.
    QApplication::processEvents();
}

std::vector<demo::RecordedRequest> PlayerFixture::Requests(const std::string& prefix) const {
    std::vector<demo::RecordedRequest> found;
    for (demo::RecordedRequest& request : m_server->Requests()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; an empty prefix matches every path.
        if (request.path.rfind(prefix, 0) == 0) {
            found.push_back(std::move(request));
        }
    }
    return found;
}

std::vector<demo::RecordedRequest> PlayerFixture::StatusRequests() const {
    std::vector<demo::RecordedRequest> found = Requests("/");
    // The predicate names what to drop. "/1/lists/statuses.json" and "/api/v1/timelines/list/7"
    // stay, "/1/lists/members.json" goes. RunDueFetch counts only what is left, so a fetch under
    // another path would make it time out and return false.
    std::erase_if(found, [](const demo::RecordedRequest& request) {
        const bool version1 = request.path.starts_with("/1/") &&
                              request.path.find("/statuses.json") != std::string::npos;
        return !version1 && !request.path.starts_with("/api/v1/timelines/list/");
    });
    return found;
}

std::vector<std::string> PlayerFixture::StatusQueries() const {
    std::vector<std::string> queries;
    for (const demo::RecordedRequest& request : StatusRequests()) {
        queries.push_back(request.query);
    }
    return queries;
}

std::filesystem::path PlayerFixture::DataHome() const {
    return m_home.filePath("data").toStdString();
}

std::filesystem::path PlayerFixture::ListFolder(const std::string& owner,
                                                const std::string& list) const {
    return DataHome() / "Ostrelle" / "Kalvex" / owner / list;
}

std::vector<std::u16string> PlayerFixture::StageIds() {
    std::vector<std::u16string> ids;
    for (const auto& status : m_player->StatusList()) {
        ids.push_back(status->m_id);
    }
    return ids;
}

QImage PlayerFixture::IconOf(size_t index) {
    return m_player->IconOf(static_cast<int32_t>(index));
}

demo::Scenario ScenarioOf(const std::string& text) {
    demo::ScenarioParse parsed = demo::ParseScenario(text);
    // A parse error fails the test without ending it; the caller goes on with an empty scenario.
    EXPECT_TRUE(parsed.scenario.has_value()) << parsed.error;
    return parsed.scenario.value_or(demo::Scenario{});
}
