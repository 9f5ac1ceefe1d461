// Demo mode on the Mastodon service: the demo signs in to its own server by
// the flow a user goes through (register the application, open the
// authorize page with a PKCE challenge, take the code the page showed,
// exchange it for a token), with the bundled server's control side standing
// in for the user who reads the code off the page. Runs on a worker.
#pragma once

#include "core/net/exchange_limits.h"
#include "core/service/list_service.h"
#include "demo_server.h"

#include <optional>
#include <string>

struct DemoSignIn {
    std::optional<std::string> token;  // the bearer token; none when the flow failed
    std::string failure;               // why it failed (English, for standard error)
};

// `signIn` is the service's code sign-in for the server at `apiHost` (its
// address as the settings name it).
DemoSignIn SignInToDemoServer(const demo::DemoServer& server, const service::CodeSignIn& signIn,
                              const std::string& apiHost, const net::ExchangeLimits& limits);
