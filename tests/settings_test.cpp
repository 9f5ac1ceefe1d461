// The settings file: follow mode read from it, overridden by the command
// line, and remembered without losing the other keys or opening the file up.
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

// The test environment's own folders (support/test_environment.h).
platform::Folders Folders() {
    return platform::UserFolders();
}

void WriteSettingsFile(const std::string& text) {
    const std::filesystem::path file = platform::SettingsFile(Folders());
    // An ofstream does not create missing folders; without this step the open would fail silently
    // and the tests would read no settings or stale ones.
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // LoadSettings reads the file.
    std::ofstream(file, std::ios::trunc) << text;
}

TEST(Settings, FollowComesFromTheFileAndTheCommandLineWins) {
    WriteSettingsFile("ConsumerKey=abc\nFollow=true\n");
    EXPECT_TRUE(platform::LoadSettings(Folders()).follow);
    platform::SettingsOverrides off;
    // An explicit false has to count as a given value. If it were taken for "not set", the file's
    // Follow=true would survive and the load would return true.
    off.follow = false;
    EXPECT_FALSE(platform::LoadSettings(Folders(), off).follow);

    WriteSettingsFile("ConsumerKey=abc\n");
    EXPECT_FALSE(platform::LoadSettings(Folders()).follow);
    platform::SettingsOverrides on;
    on.follow = true;
    EXPECT_TRUE(platform::LoadSettings(Folders(), on).follow);
}

// RevealWarnings: never, follow or always in any case; follow when absent
// or unknown.
TEST(Settings, RevealWarningsComesFromTheFile) {
    const struct {
        const char* line;
        RevealWarnings expected;
    } cases[] = {
        {"RevealWarnings=never\n", RevealWarnings::kNever},
        {"RevealWarnings=Always\n", RevealWarnings::kAlways},
        // Files of the same size written within a second look unchanged to
        // QSettings's cache: the lines alternate in length.
        {"RevealWarnings=sometimes\n", RevealWarnings::kFollow},
        {"RevealWarnings=follow\n", RevealWarnings::kFollow},
        {"", RevealWarnings::kFollow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteSettingsFile(std::string("ConsumerKey=abc\n") + c.line);
        EXPECT_EQ(platform::LoadSettings(Folders()).revealWarnings, c.expected);
    }
}

TEST(Settings, StatusesAreKeptUnlessTheFileSaysNot) {
    std::filesystem::remove(platform::SettingsFile(Folders()));
    EXPECT_TRUE(platform::LoadSettings(Folders()).keepStatuses);
    WriteSettingsFile("ConsumerKey=abc\n");
    EXPECT_TRUE(platform::LoadSettings(Folders()).keepStatuses);
    WriteSettingsFile("ConsumerKey=abc\nKeepStatuses=false\n");
    EXPECT_FALSE(platform::LoadSettings(Folders()).keepStatuses);
    EXPECT_FALSE(platform::Settings{}.keepStatuses);  // made in code: nothing kept
}

TEST(Settings, RememberingFollowKeepsTheOtherKeysAndLeavesTheFilePrivate) {
    WriteSettingsFile("ConsumerKey=abc\nConsumerSecret=s3cret\nApiHost=127.0.0.1:8080\n");
    // Starting from 0644 makes the mode check below meaningful: saving has to tighten a file that
    // others could read, not merely create a private one.
    chmod(platform::SettingsFile(Folders()).c_str(), 0644);
    ASSERT_TRUE(platform::SaveFollowSetting(Folders(), true));
    const platform::Settings settings = platform::LoadSettings(Folders());
    EXPECT_TRUE(settings.follow);
    EXPECT_EQ(settings.consumerKey, "abc");
    EXPECT_EQ(settings.consumerSecret, "s3cret");
    EXPECT_EQ(settings.apiHost, "127.0.0.1:8080");
    struct stat info {};
    ASSERT_EQ(stat(platform::SettingsFile(Folders()).c_str(), &info), 0);
    // The mask drops the file type bits from st_mode, leaving the permission bits: read and write
    // for the owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Saving the opposite value must replace the Follow entry written before, or the old true
    // could still be read back.
    ASSERT_TRUE(platform::SaveFollowSetting(Folders(), false));
    EXPECT_FALSE(platform::LoadSettings(Folders()).follow);
}

// The service comes from the file, then KALVEX_SERVICE, then the command
// line; a name that is neither service leaves the layer below.
TEST(Settings, ServiceComesFromTheFileTheEnvironmentAndTheCommandLine) {
    using service::ServiceKind;
    unsetenv("KALVEX_SERVICE");
    WriteSettingsFile("ApiHost=https://mastodon.example\n");
    EXPECT_EQ(platform::LoadSettings(Folders()).service, ServiceKind::kVersion1);
    EXPECT_TRUE(platform::NeedsConsumerKey(platform::LoadSettings(Folders())));

    WriteSettingsFile("ApiHost=https://mastodon.example\nService=Mastodon\n");
    const platform::Settings fromFile = platform::LoadSettings(Folders());
    EXPECT_EQ(fromFile.service, ServiceKind::kMastodon);
    EXPECT_EQ(fromFile.apiHost, "https://mastodon.example");
    EXPECT_FALSE(platform::NeedsConsumerKey(fromFile));

    setenv("KALVEX_SERVICE", "v1", 1);
    EXPECT_EQ(platform::LoadSettings(Folders()).service, ServiceKind::kVersion1);
    platform::SettingsOverrides mastodon;
    mastodon.service = ServiceKind::kMastodon;
    EXPECT_EQ(platform::LoadSettings(Folders(), mastodon).service, ServiceKind::kMastodon);

    setenv("KALVEX_SERVICE", "activitypub", 1);
    EXPECT_EQ(platform::LoadSettings(Folders()).service, ServiceKind::kMastodon);
    unsetenv("KALVEX_SERVICE");
    WriteSettingsFile("Service=v2\n");
    EXPECT_EQ(platform::LoadSettings(Folders()).service, ServiceKind::kVersion1);

    EXPECT_EQ(platform::ParseServiceName("MASTODON"), ServiceKind::kMastodon);
    EXPECT_EQ(platform::ParseServiceName("V1"), ServiceKind::kVersion1);
    EXPECT_EQ(platform::ParseServiceName(""), std::nullopt);
    EXPECT_EQ(platform::ParseServiceName("mastodon "), std::nullopt);
    EXPECT_EQ(platform::ServiceName(ServiceKind::kMastodon), "mastodon");
    EXPECT_EQ(platform::ParseServiceName("Bluesky"), ServiceKind::kBluesky);
    EXPECT_EQ(platform::ServiceName(ServiceKind::kBluesky), "bluesky");
}

// Bluesky reads public lists from the public AppView unless a host is named
// (file, environment or command line); it needs no consumer key.
TEST(Settings, BlueskyTalksToThePublicAppViewByDefault) {
    using service::ServiceKind;
    unsetenv("KALVEX_SERVICE");
    unsetenv("KALVEX_API_HOST");
    WriteSettingsFile("Service=bluesky\n");
    const platform::Settings plain = platform::LoadSettings(Folders());
    EXPECT_EQ(plain.service, ServiceKind::kBluesky);
    EXPECT_EQ(plain.apiHost, "https://public.api.bsky.app");
    EXPECT_TRUE(plain.serviceConfigured);
    EXPECT_FALSE(platform::NeedsConsumerKey(plain));

    WriteSettingsFile("Service=bluesky\nApiHost=http://127.0.0.1:2583\n");
    EXPECT_EQ(platform::LoadSettings(Folders()).apiHost, "http://127.0.0.1:2583");

    WriteSettingsFile("");
    setenv("KALVEX_SERVICE", "bluesky", 1);
    EXPECT_EQ(platform::LoadSettings(Folders()).apiHost, "https://public.api.bsky.app");
    platform::SettingsOverrides host;
    host.apiHost = "http://127.0.0.1:9";
    EXPECT_EQ(platform::LoadSettings(Folders(), host).apiHost, "http://127.0.0.1:9");
    unsetenv("KALVEX_SERVICE");
}

// A start with nothing that names the server (no file, or one that only
// remembers follow mode) is a first start; the service, the host or a
// consumer key in any layer is a set-up (a version-1 one that lacks its key
// keeps the consumer-key box), except a Mastodon service naming no instance.
TEST(Settings, AServerIsSetUpWhenAnyLayerNamesIt) {
    const std::filesystem::path file = platform::SettingsFile(Folders());
    struct Case {
        const char* name;
        std::optional<std::string> fileText;  // none: no file
        const char* variable;                 // set for this case; null: none
        bool overrideHost;
        bool configured;
    };
    const Case cases[] = {
        {"no file", std::nullopt, nullptr, false, false},
        {"follow only", "Follow=true\n", nullptr, false, false},
        {"Service", "Service=v1\n", nullptr, false, true},
        {"Mastodon with no instance", "Service=mastodon\n", nullptr, false, false},
        {"Mastodon and its instance", "Service=mastodon\nApiHost=gts.example\n", nullptr, false,
         true},
        {"ApiHost", "ApiHost=api.example\n", nullptr, false, true},
        {"ConsumerKey", "ConsumerKey=abc\n", nullptr, false, true},
        {"environment host", std::nullopt, "KALVEX_API_HOST", false, true},
        {"environment key", std::nullopt, "KALVEX_CONSUMER_KEY", false, true},
        {"environment service, no instance", std::nullopt, "KALVEX_SERVICE", false, false},
        {"environment service, host on the command line", std::nullopt, "KALVEX_SERVICE", true,
         true},
        {"command line host", std::nullopt, nullptr, true, true},
    };
    for (const char* variable : {"KALVEX_API_HOST", "KALVEX_CONSUMER_KEY", "KALVEX_SERVICE"}) {
        unsetenv(variable);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        if (c.fileText) {
            WriteSettingsFile(*c.fileText);
        }
        if (c.variable != nullptr) {
            setenv(c.variable, "mastodon", 1);
        }
        platform::SettingsOverrides overrides;
        if (c.overrideHost) {
            overrides.apiHost = "https://gts.example";
        }
        EXPECT_EQ(platform::LoadSettings(Folders(), overrides).serviceConfigured, c.configured);
        if (c.variable != nullptr) {
            unsetenv(c.variable);
        }
    }
    EXPECT_TRUE(platform::Settings{}.serviceConfigured) << "settings made in code name theirs";
}

}  // namespace
