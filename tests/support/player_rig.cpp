/*
 * Drives a player through its public calls while a demo server in the same process answers it,
 * with one manual clock setting the time for both. A start method names the list and waits for the
 * workers to end; after that each RunDueFetch jumps the clock to the due tick, ticks once and
 * waits until the server has logged the request. Waiting always pumps the Qt event loop, which
 * also closes the boxes the player asks for. A list has to be started before fetches are run, and
 * again after RestartPlayer.
 */
#include "support/player_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace {

constexpr int64_t kShowStart = 1760000000;
// The tick count passes from 0xFFFFFFFF to 0 after 5001 ms, so a test that advances a few seconds
// crosses the wrap.
constexpr uint32_t kFirstTick = 0xFFFFFFFFu - 5000;

}  // namespace

PlayerRig::PlayerRig(int64_t secondsBeforeShow, demo::Scenario scenario, bool keepStatuses,
                     service::ServiceKind service) {
    // With `secondsBeforeShow` 10 the clock starts at 1759999990; a negative value starts it after
    // the show start.
    m_clock = std::make_unique<ManualClock>(kFirstTick, kShowStart - secondsBeforeShow);
    m_server = std::make_unique<demo::DemoServer>(demo::DemoServerOptions{}, std::move(scenario));
    m_server->Start(0);
    m_server->SetShowStart(kShowStart);
    m_server->SetNow(m_clock->UnixSeconds());
    m_settings.service = service;
    // Read only after Start, when the server has its port. The Mastodon address carries the
    // scheme, while version 1 below takes the bare host and port.
    m_settings.apiHost = "http://" + m_server->HostAndPort();
    if (service == service::ServiceKind::kVersion1) {
        m_settings.apiHost = m_server->HostAndPort();
        m_settings.consumerKey = "kalvexdemoconsumer000";
        m_settings.consumerSecret = "kalvexdemoconsumersecret00000000000000000";
    }
    m_settings.folders = platform::Folders{m_home.filePath("data").toStdString(),
                                           m_home.filePath("config").toStdString()};
    m_settings.secretStore = platform::SecretStoreChoice::kFile;
    m_settings.keepStatuses = keepStatuses;
    MakePlayer();
}

void PlayerRig::RestartPlayer() {
    m_player->Shutdown();
    // The old player must be gone before MakePlayer: its assignment would otherwise build the new
    // player first, and two would use the same folders at once. Edited runs and the timer interval
    // go with the old player; the recorded boxes stay.
    m_player.reset();
    MakePlayer();
}

void PlayerRig::MakePlayer() {
    m_player = std::make_unique<Player>(m_settings);
    m_player->SetClock(m_clock.get());
    // Each box is closed from the event loop, as a user closes it.
    QObject::connect(m_player.get(), &Player::MessageBoxRequested,
                     [this](const QString& text, BoxToken token) {
                         m_boxes.append(text);
                         // The player is the timer's context object, so a close still pending when
                         // the player is destroyed is dropped and its token never reaches the next
                         // player.
                         QTimer::singleShot(0, m_player.get(),
                                            [this, token] { m_player->MessageBoxClosed(token); });
                     });
}

PlayerRig::~PlayerRig() {
    // The player goes first, while the server and the clock it points to still exist. Left to
    // member order, `m_boxes` would also be destroyed before the player whose signal appends to
    // it.
    m_player->Shutdown();
    m_player.reset();
    m_server->Stop();
}

bool PlayerRig::StartMastodonList(const std::string& listId,
                                  const std::function<void(PlayerRuns&)>& edit) {
    const std::string token = m_server->AddMastodonUserToken();
    m_player->UseCredentials(token, std::nullopt);
    if (edit) {
        PlayerRuns runs = ServiceRuns(m_settings, token);
        edit(runs);
        m_player->SetRuns(std::move(runs));
    }
    m_player->SetTimerInterval(24 * 3600 * 1000);  // the test gives every tick itself
    m_player->ReadMembersAndStart("kalvex", listId);
    WaitIdle();
    return m_player->Schedule().State() != FetchState::kNoList;
}

bool PlayerRig::StartVersion1List(const std::string& owner, const std::string& list) {
    m_player->SetTimerInterval(24 * 3600 * 1000);  // the test gives every tick itself
    m_player->ReadMembersAndStart(owner, list);
    WaitIdle();
    return m_player->Schedule().State() != FetchState::kNoList;
}

void PlayerRig::Advance(uint32_t ms) {
    m_clock->Advance(ms);
    m_server->SetNow(m_clock->UnixSeconds());
}

bool PlayerRig::RunDueFetch() {
    WaitIdle();
    // The signed difference stays right across the wrap: due tick 1000 seen from 0xFFFFFFFF - 5000
    // gives 6001. A due tick already passed gives a negative value and leaves the clock alone.
    const auto ahead = static_cast<int32_t>(m_player->Schedule().NextFetchTick() - m_clock->Tick());
    if (ahead > 0) {
        Advance(static_cast<uint32_t>(ahead));
    }
    // Earlier requests stay in the server's log, so a fetch shows only as a growing count, taken
    // before the tick.
    const size_t before = TimelineRequests();
    Tick();
    // The server logs a request after it has answered.
    return WaitUntil([&] { return TimelineRequests() > before; }, 5000);
}

void PlayerRig::Tick() {
    m_player->TimerTick();
    WaitIdle();
}

bool PlayerRig::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    // The condition is tested before any event is processed, so one that already holds returns
    // true at once, even with a timeout of 0.
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void PlayerRig::WaitIdle() {
    WaitUntil([this] { return !m_player->Busy(); });
    // A worker may post its last call just before the player stops being busy; this pass delivers
    // it.
    QCoreApplication::processEvents();
}

std::vector<demo::RecordedRequest> PlayerRig::Requests(const std::string& prefix) const {
    std::vector<demo::RecordedRequest> found;
    for (demo::RecordedRequest& request : m_server->Requests()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; an empty prefix matches every request.
        if (request.path.rfind(prefix, 0) == 0) {
            found.push_back(std::move(request));
        }
    }
    return found;
}

std::vector<demo::RecordedRequest> PlayerRig::TimelineRequestList() const {
    std::vector<demo::RecordedRequest> found;
    for (demo::RecordedRequest& request : m_server->Requests()) {
        const bool version1 = request.path.rfind("/1/", 0) == 0 &&
                              request.path.find("/statuses.json") != std::string::npos;
        if (version1 || request.path.rfind("/api/v1/timelines/list/", 0) == 0) {
            found.push_back(std::move(request));
        }
    }
    return found;
}

size_t PlayerRig::TimelineRequests() const {
    return TimelineRequestList().size();
}

std::vector<std::u16string> PlayerRig::StageIds() const {
    std::vector<std::u16string> ids;
    for (const auto& status : m_player->StatusList()) {
        ids.push_back(status->m_id);
    }
    return ids;
}
