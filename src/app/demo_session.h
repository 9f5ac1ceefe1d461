// Demo mode: the bundled API server inside the program, on a free loopback
// port, with a data and config folder of its own. On the version-1 service
// it is already authorized; on Mastodon the session signs in to its server
// on a worker (SignIn) before the list starts; on Bluesky it plays the
// server's public list from its AppView, with no sign-in.
#pragma once

#include "app/demo_sign_in.h"
#include "core/service/list_service.h"
#include "core/service/service_kind.h"
#include "lists/list_choice.h"
#include "demo_server.h"
#include "platform/background_task.h"
#include "platform/settings.h"
#include "scenario.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class DemoSession {
  public:
    // Starts the server with `scenario` (the bundled one when none is
    // given), with data and config folders in a temporary folder of its
    // own; nullopt (with `error` set) when it cannot, or when the scenario
    // has no list kOwner/kList to play.
    static std::unique_ptr<DemoSession> Start(
        QString* error, service::ServiceKind service = service::ServiceKind::kVersion1,
        std::optional<demo::Scenario> scenario = std::nullopt);
    // Reads a scenario file for Start; nullopt (with `error` set, naming the
    // file and the faulty line) when it cannot be read or parsed.
    static std::optional<demo::Scenario> ReadScenario(const QString& file, QString* error);
    ~DemoSession();

    // Settings that talk to the bundled server as its registered client and
    // keep every file in the session's own folders.
    const platform::Settings& Settings() const { return m_settings; }
    const std::string& AccessToken() const { return m_accessToken; }
    const std::string& AccessTokenSecret() const { return m_accessTokenSecret; }
    // Whether the service signs in by code (SignIn), as a user would: the
    // version-1 demo is given its token instead.
    bool SignsInWithCode() const;
    // Signs in to the session's server by the user's flow on a worker;
    // `done` gets the token (or why there is none) on the UI thread.
    void SignIn(std::function<void(DemoSignIn)> done);
    // The list the demo plays.
    static constexpr const char* kOwner = "kalvex";
    static constexpr const char* kList = "demo-stage";
    // Its name as the list command takes it: by id where the service has
    // the account's lists (as a user names it), else by owner and name.
    ListChoice ListToStart() const;

  private:
    DemoSession() = default;

    QTemporaryDir m_folder;
    std::unique_ptr<demo::DemoServer> m_server;
    platform::Settings m_settings;
    bool m_bluesky = false;  // plays the server's Bluesky list (no sign-in)
    std::string m_accessToken;
    std::string m_accessTokenSecret;
    std::shared_ptr<const service::ListService> m_service;  // what the demo's service offers
    // Declared after the server: a sign-in still running is joined before
    // the server goes.
    platform::BackgroundTask m_signIn;
};
