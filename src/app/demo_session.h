// Demo mode: the bundled API server inside the program, on a free loopback
// port, with a data and config folder of its own, already authorized.
#pragma once

#include "demo_server.h"
#include "platform/settings.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

class DemoSession {
public:
    // Starts the server, with data and config folders in a temporary folder
    // of its own; nullopt (with `error` set) when it cannot.
    static std::unique_ptr<DemoSession> Start(QString* error);
    ~DemoSession();

    // Settings that talk to the bundled server as its registered client and
    // keep every file in the session's own folders.
    const platform::Settings& Settings() const { return m_settings; }
    const std::string& AccessToken() const { return m_accessToken; }
    const std::string& AccessTokenSecret() const { return m_accessTokenSecret; }
    // The list the demo plays.
    static constexpr const char* kOwner = "kalvex";
    static constexpr const char* kList = "demo-stage";

private:
    DemoSession() = default;

    QTemporaryDir m_folder;
    std::unique_ptr<demo::DemoServer> m_server;
    platform::Settings m_settings;
    std::string m_accessToken;
    std::string m_accessTokenSecret;
};
