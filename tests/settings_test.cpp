// The settings file: follow mode read from it, overridden by the command
// line, and remembered without losing the other keys or opening the file up.
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The test environment's own folders (support/test_environment.h).
platform::Folders Folders() {
    return platform::UserFolders();
}

void WriteSettingsFile(const std::string& text) {
    const std::filesystem::path file = platform::SettingsFile(Folders());
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::trunc) << text;
}

TEST(Settings, FollowComesFromTheFileAndTheCommandLineWins) {
    WriteSettingsFile("ConsumerKey=abc\nFollow=true\n");
    EXPECT_TRUE(platform::LoadSettings(Folders()).follow);
    platform::SettingsOverrides off;
    off.follow = false;
    EXPECT_FALSE(platform::LoadSettings(Folders(), off).follow);

    WriteSettingsFile("ConsumerKey=abc\n");
    EXPECT_FALSE(platform::LoadSettings(Folders()).follow);
    platform::SettingsOverrides on;
    on.follow = true;
    EXPECT_TRUE(platform::LoadSettings(Folders(), on).follow);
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
    chmod(platform::SettingsFile(Folders()).c_str(), 0644);
    ASSERT_TRUE(platform::SaveFollowSetting(Folders(), true));
    const platform::Settings settings = platform::LoadSettings(Folders());
    EXPECT_TRUE(settings.follow);
    EXPECT_EQ(settings.consumerKey, "abc");
    EXPECT_EQ(settings.consumerSecret, "s3cret");
    EXPECT_EQ(settings.apiHost, "127.0.0.1:8080");
    struct stat info {};
    ASSERT_EQ(stat(platform::SettingsFile(Folders()).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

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
}

}  // namespace
