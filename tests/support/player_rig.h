// A player without a frame against the bundled server on a loopback port,
// with a manual clock shared with the server and the user's data and config
// folders in a fresh temporary folder. The boxes the player asks for are
// recorded and answered at once, as a user who closes each would. The
// player's timer is held back, so a test moves the playback one tick at a
// time. For the player's tests that need no widget (kalvex_test_player).
#pragma once

#include "demo_server.h"
#include "player/player.h"
#include "support/manual_clock.h"

#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PlayerRig {
  public:
    // The clock starts `secondsBeforeShow` before the scenario's show start,
    // a few seconds before the tick count wraps; the player talks to the
    // server's Mastodon API.
    // `keepStatuses`: the player keeps the list's statuses in the status
    // store of the rig's data folder. `service`: the API the player talks
    // to (the version-1 API with the demo's consumer key, unsigned).
    explicit PlayerRig(int64_t secondsBeforeShow,
                       demo::Scenario scenario = demo::DefaultScenario(),
                       bool keepStatuses = false,
                       service::ServiceKind service = service::ServiceKind::kMastodon);
    ~PlayerRig();

    demo::DemoServer& Server() { return *m_server; }
    Player& GetPlayer() { return *m_player; }
    // The texts of the boxes asked for, in order.
    const QStringList& Boxes() const { return m_boxes; }

    // Signs in with a user token the server issues, then starts the list by
    // its id (members read on the worker). False when the list did not
    // start. `edit` may change the service's runs first.
    bool StartMastodonList(const std::string& listId,
                           const std::function<void(PlayerRuns&)>& edit = {});
    // Version 1: reads the members of owner/list and starts it.
    bool StartVersion1List(const std::string& owner, const std::string& list);
    // The program ends (the player shut down and gone) and starts again on
    // the same folders, server and clock.
    void RestartPlayer();
    void Advance(uint32_t ms);
    // Moves the clock to the due fetch and gives one tick; true when a
    // timeline request (of either API) reached the server.
    bool RunDueFetch();
    void Tick();
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000);
    void WaitIdle();

    std::vector<demo::RecordedRequest> Requests(const std::string& prefix) const;
    // The list timeline requests of either API, in order.
    std::vector<demo::RecordedRequest> TimelineRequestList() const;
    std::vector<std::u16string> StageIds() const;

  private:
    void MakePlayer();
    size_t TimelineRequests() const;

    QTemporaryDir m_home;
    std::unique_ptr<demo::DemoServer> m_server;
    std::unique_ptr<ManualClock> m_clock;
    platform::Settings m_settings;
    std::unique_ptr<Player> m_player;
    QStringList m_boxes;
};
