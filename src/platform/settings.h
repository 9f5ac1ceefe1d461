// Program settings: the consumer key and secret of the API client, the API
// host ("host", "host:port", or with a scheme "https://host[:port]" for TLS)
// and a certificate authority file that TLS connections trust besides the
// system's store, whether follow mode starts on, and the folders the program
// keeps its files in. Read, in rising priority, from
// <config folder>/Ostrelle/Kalvex.conf (keys ConsumerKey, ConsumerSecret,
// ApiHost, CaFile, Follow), the environment variables KALVEX_CONSUMER_KEY,
// KALVEX_CONSUMER_SECRET, KALVEX_API_HOST, KALVEX_CA_FILE, and the command
// line. The secret is never printed or logged.
//
// The service (key Service, KALVEX_SERVICE, --service) is "v1" (the
// version-1 API with OAuth 1.0a, the default) or "mastodon" (the Mastodon
// client API with a bearer token; the API host is the instance, and no
// consumer key is needed). A value that is neither leaves the lower layer's.
//
// Where the access token's secret is kept: key SecretStore /
// KALVEX_SECRET_STORE, "keyring" (the default: the desktop's Secret Service,
// the sealed file when none answers) or "file" (the sealed file only).
//
// Whether the list's statuses are kept in the status store (key
// KeepStatuses, true unless the file says false): the stage then opens where
// it was left, at once and offline. A value made in code keeps none.
#pragma once

#include "core/net/exchange_limits.h"
#include "core/service/service_kind.h"
#include "core/stage/card_content.h"
#include "platform/app_data.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char kDefaultApiHost[] = "api.twitter.com";

enum class SecretStoreChoice {
    kKeyring,  // the Secret Service when one answers, else the sealed file
    kFile,     // the sealed file only; the keyring is never asked
};

// "file" (any case, surrounding blanks ignored) chooses the file; anything
// else the keyring.
SecretStoreChoice ParseSecretStoreChoice(std::string_view text);

struct Settings {
    std::string consumerKey;
    std::string consumerSecret;
    std::string apiHost = kDefaultApiHost;
    std::string caFile;   // empty: the system's trusted store only
    // The bound of each connect and TLS handshake (not read from the
    // configuration: the exchange's default; tests shorten it).
    int connectTimeoutMs = net::ExchangeLimits{}.connectTimeoutMs;
    bool follow = false;  // follow mode (key Follow=true)
    // When a body behind a content warning is shown by itself (key
    // RevealWarnings=never|follow|always; follow when absent or unknown).
    RevealWarnings revealWarnings = RevealWarnings::kFollow;
    bool keepStatuses = false;  // the status store (key KeepStatuses; read as true by default)
    service::ServiceKind service = service::ServiceKind::kVersion1;
    Folders folders;  // where the data and configuration files live
    SecretStoreChoice secretStore = SecretStoreChoice::kKeyring;
    // Whether settings name their server. LoadSettings sets it only when a
    // layer (file, environment, command line) names the service, the API
    // host or a consumer key: without any of them the program has never been
    // set up, and the start dialog asks for a server. Settings made in code
    // name theirs.
    bool serviceConfigured = true;
};

// The default limits of an exchange, with the settings' certificate authority
// file (the caller adds its stop flag).
net::ExchangeLimits ExchangeLimitsFor(const Settings& settings);

// Values given on the command line; an unset value leaves the lower layers.
struct SettingsOverrides {
    std::optional<std::string> consumerKey;
    std::optional<std::string> consumerSecret;
    std::optional<std::string> apiHost;
    std::optional<bool> follow;
    std::optional<service::ServiceKind> service;
};

// "never", "follow" or "always" (any case); nullopt for any other text.
std::optional<RevealWarnings> ParseRevealWarnings(std::string_view text);

// "v1" or "mastodon" (any case); nullopt for any other text.
std::optional<service::ServiceKind> ParseServiceName(std::string_view text);
// The name a service has in the settings.
std::string_view ServiceName(service::ServiceKind kind);

// Whether the service signs its requests with a consumer key (the version-1
// service does; a Mastodon client is registered at sign-in instead).
bool NeedsConsumerKey(const Settings& settings);

// The configuration file's path in `folders`.
std::filesystem::path SettingsFile(const Folders& folders);

// Reads the file in `folders` (keys ConsumerKey, ConsumerSecret, ApiHost,
// CaFile, Follow, RevealWarnings, Service of an INI file), then the environment, then `overrides`.
// The settings keep `folders`.
Settings LoadSettings(const Folders& folders, const SettingsOverrides& overrides = {});

// The server the start dialog chose: the service and its API host, and on
// the version-1 service the consumer key and secret.
struct ServerChoice {
    service::ServiceKind service = service::ServiceKind::kMastodon;
    std::string apiHost;
    std::string consumerKey;     // version 1 only
    std::string consumerSecret;  // version 1 only
};

// Writes `choice` into the configuration file (Service and ApiHost, and on
// version 1 ConsumerKey and ConsumerSecret), keeping its other keys. The file
// is written whole, atomically, of mode 0600. False when it could not be.
bool SaveServerChoice(const Folders& folders, const ServerChoice& choice);

// `settings` with `choice` in place of their service, host and consumer key.
Settings WithServer(Settings settings, const ServerChoice& choice);

// Remembers follow mode's state in the configuration file, keeping its other
// keys. The file is left readable by its owner only (it may hold the consumer
// secret). False when the file could not be written.
bool SaveFollowSetting(const Folders& folders, bool follow);

}  // namespace platform
