// A whole player against the bundled server on a loopback port, shown by a
// main frame, with a manual clock shared with the server, the user's data and
// config folders in a fresh temporary folder, and recording UI services. The player's 20 ms timer
// is held back, so a test moves the playback one tick at a time.
#pragma once

#include "core/lists/read_list_members.h"
#include "demo_server.h"
#include "player/player.h"
#include "shell/main_frame.h"
#include "stage/child_view.h"
#include "support/manual_clock.h"
#include "support/recording_ui_services.h"

#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The scenario `text` in the bundled server's format; a fault fails the
// test and gives an empty scenario.
demo::Scenario ScenarioOf(const std::string& text);

class PlayerFixture {
  public:
    // The clock starts `secondsBeforeShow` before the scenario's show start
    // (negative: after it), a few seconds before the tick count wraps. On
    // the Mastodon service the player talks to the server's Mastodon API
    // ("http://127.0.0.1:N", no consumer key; "https://127.0.0.1:N" when
    // the options give the server a certificate, trusting `caFile`).
    explicit PlayerFixture(int64_t secondsBeforeShow,
                           demo::Scenario scenario = demo::DefaultScenario(),
                           demo::DemoServerOptions options = {},
                           service::ServiceKind service = service::ServiceKind::kVersion1,
                           std::string caFile = {});
    ~PlayerFixture();

    demo::DemoServer& Server() { return *m_server; }
    ManualClock& Clock() { return *m_clock; }
    CMainFrame& Frame() { return *m_frame; }
    // The frame's message boxes and dialogs.
    RecordingUiServices& Ui() { return m_ui; }
    CChildView& View() { return m_frame->View(); }
    Player& GetPlayer() { return *m_player; }
    const platform::Settings& Settings() const { return m_settings; }
    int64_t ShowStart() const { return m_showStart; }

    // Reads the list's members as the list command does, lets `edit` change
    // the table, and starts the list.
    void StartList(const std::string& owner, const std::string& list,
                   const std::function<void(MemberTable&)>& edit = {});

    // Mastodon: signs in with a user token the server issues, then starts
    // the list by its id through the list command (members read on the
    // worker). False when the list did not start. The player gets the
    // service's runs for that token with their connects bounded at 1 s, as
    // on the version-1 service; `edit` may change them first (a list
    // stream's silence bound, or none).
    bool StartMastodonList(const std::string& listId,
                           const std::function<void(PlayerRuns&)>& edit = {});

    // Moves the program's and the server's clock.
    void Advance(uint32_t ms);
    // Moves the clock to the due fetch (when it lies ahead) and gives the
    // view one timer tick. True when a fetch ran (and has ended).
    bool RunDueFetch();
    // One timer tick, then waits until the workers it started have ended.
    void Tick();
    // Ticks until every member's icon was handled once (or `maxTicks`).
    void RunIconsUntilDone(int maxTicks = 400);
    // Waits (processing events) until `done` holds; false after the timeout.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000);
    // Waits until no worker runs and the calls they posted have been handled.
    void WaitIdle();

    // Requests to the server whose decoded path begins with `prefix`.
    std::vector<demo::RecordedRequest> Requests(const std::string& prefix) const;
    // The list timeline requests (version 1 or Mastodon), in order, and
    // their queries ("max_id=...").
    std::vector<demo::RecordedRequest> StatusRequests() const;
    std::vector<std::string> StatusQueries() const;

    std::filesystem::path DataHome() const;
    std::filesystem::path ListFolder(const std::string& owner, const std::string& list) const;

    // The ids of the statuses on the stage, oldest first.
    std::vector<std::u16string> StageIds();
    // The icon of member `index` (null image when none).
    QImage IconOf(size_t index);

  private:
    QTemporaryDir m_home;
    RecordingUiServices m_ui;
    std::unique_ptr<demo::DemoServer> m_server;
    int64_t m_showStart = 0;
    std::unique_ptr<ManualClock> m_clock;
    platform::Settings m_settings;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<CMainFrame> m_frame;
};
