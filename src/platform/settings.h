// Program settings: the consumer key and secret of the API client and the
// API host ("host" or "host:port"), and whether follow mode starts on. Read, in rising priority, from
// $XDG_CONFIG_HOME/Ostrelle/Kalvex.conf, the environment variables
// KALVEX_CONSUMER_KEY, KALVEX_CONSUMER_SECRET, KALVEX_API_HOST, and the
// command line. The secret is never printed or logged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

inline constexpr char kDefaultApiHost[] = "api.twitter.com";

struct Settings {
    std::string consumerKey;
    std::string consumerSecret;
    std::string apiHost = kDefaultApiHost;
    bool follow = false;  // follow mode (key Follow=true)
};

// Values given on the command line; an unset value leaves the lower layers.
struct SettingsOverrides {
    std::optional<std::string> consumerKey;
    std::optional<std::string> consumerSecret;
    std::optional<std::string> apiHost;
    std::optional<bool> follow;
};

// The configuration file's path.
std::filesystem::path SettingsFile();

// Reads the file (keys ConsumerKey, ConsumerSecret, ApiHost, Follow of an INI
// file), then the environment, then `overrides`.
Settings LoadSettings(const SettingsOverrides& overrides = {});

// Remembers follow mode's state in the configuration file, keeping its other
// keys. The file is left readable by its owner only (it may hold the consumer
// secret). False when the file could not be written.
bool SaveFollowSetting(bool follow);

}  // namespace platform
