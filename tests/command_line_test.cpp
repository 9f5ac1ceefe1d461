// The command line: accepted forms, and a clear error with exit code 2 for
// everything else; and the settings it overrides.
#include "app/command_line.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// ParseCommandLine expects the program's name as the first argument, so it is put in front of the
// copy taken by value. Only the arguments are passed on, so the configured service is the default;
// tests that need another one call ParseCommandLine themselves.
CommandLineResult Parse(QStringList arguments) {
    arguments.prepend(QStringLiteral("kalvex"));
    return ParseCommandLine(arguments);
}

// An exit code that holds a value means the program ends at once with the result's text. An exit
// code without a value means it goes on to run with the options. Here 0 marks a request that was
// answered, unlike the 2 given for bad input.
TEST(CommandLine, HelpListsEveryOptionAndExitsZero) {
    const CommandLineResult result = Parse({"--help"});
    ASSERT_EQ(result.exitCode, 0);
    for (const char* option :
         {"--help", "--version", "--demo", "--demo-scenario", "--list", "--api-host", "--follow",
          "--lang", "--screenshot", "--quit-after"}) {
        EXPECT_TRUE(result.text.contains(QLatin1String(option))) << option;
    }
}

TEST(CommandLine, AcceptsTheDocumentedForms) {
    const CommandLineResult result =
        Parse({"--demo", "--list", "@kalvex/demo-stage", "--api-host", "127.0.0.1:8080",
               "--screenshot", "out.png", "--quit-after", "5"});
    // The options are read only after this check, which ends the test on a refusal and prints the
    // message the parser gave.
    ASSERT_FALSE(result.exitCode.has_value()) << result.text.toStdString();
    EXPECT_TRUE(result.options.demo);
    ASSERT_TRUE(result.options.list.has_value());
    EXPECT_EQ(result.options.list->owner, QStringLiteral("kalvex"));
    EXPECT_EQ(result.options.list->list, QStringLiteral("demo-stage"));
    EXPECT_EQ(result.options.overrides.apiHost, "127.0.0.1:8080");
    EXPECT_EQ(result.options.screenshotFile, QStringLiteral("out.png"));
    EXPECT_EQ(result.options.quitAfterSeconds, 5);
    // An option that was not given leaves its override without a value, which is different from
    // false: the value from the settings can then stand.
    EXPECT_FALSE(result.options.overrides.follow.has_value());
    EXPECT_EQ(Parse({"--follow"}).options.overrides.follow, true);
    EXPECT_TRUE(result.options.demoScenarioFile.isEmpty());
    EXPECT_EQ(Parse({"--demo", "--demo-scenario", "short.scenario"}).options.demoScenarioFile,
              QStringLiteral("short.scenario"));
}

// The text is split into the part between the @ and the slash and the part after the slash.
// Neither the @ nor the slash is kept, and the space in the list's name survives.
TEST(CommandLine, ListNamesMayHoldSpacesAndJapanese) {
    const auto choice = ParseListChoice(QStringLiteral("@田中/Tech News"));
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->owner, QStringLiteral("田中"));
    EXPECT_EQ(choice->list, QStringLiteral("Tech News"));
}

// An error can lie in the combination as well as in a value: --screenshot without --quit-after is
// refused, and the message must name the option that is absent. Among the values, port 99999 is
// above the highest TCP port, 65535, and a quit time of 0 is refused just like a word.
TEST(CommandLine, BadInputExitsTwoWithAMessageNamingIt) {
    const struct {
        QStringList arguments;
        const char* mentioned;
    } cases[] = {
        {{"--list", "@nobody"}, "@owner/list"},
        {{"--list", "owner/list"}, "@owner/list"},
        {{"--list", "@/list"}, "@owner/list"},
        {{"--list", "@owner/"}, "@owner/list"},
        {{"--api-host", "host:99999"}, "--api-host"},
        {{"--api-host", "ftp://host"}, "--api-host"},
        {{"--quit-after", "soon"}, "--quit-after"},
        {{"--quit-after", "0"}, "--quit-after"},
        {{"--screenshot", "out.png"}, "--quit-after"},
        {{"--demo-scenario", "short.scenario"}, "--demo"},
        {{"--frobnicate"}, "frobnicate"},
        {{"stray"}, "stray"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.arguments.join(' ').toStdString());
        const CommandLineResult result = Parse(item.arguments);
        ASSERT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.text.contains(QLatin1String(item.mentioned)))
            << result.text.toStdString();
    }
}

// --service chooses the service; without it the settings' (v1 by default)
// stands. --help names it, and anything but the two names exits 2.
TEST(CommandLine, ServiceOption) {
    EXPECT_TRUE(Parse({"--help"}).text.contains(QLatin1String("--service")));
    EXPECT_TRUE(Parse({"--help"}).text.contains(QLatin1String("mastodon")));
    EXPECT_FALSE(Parse({}).options.overrides.service.has_value());
    const CommandLineResult mastodon =
        Parse({"--demo", "--service", "mastodon", "--api-host", "http://127.0.0.1:8080"});
    ASSERT_FALSE(mastodon.exitCode.has_value()) << mastodon.text.toStdString();
    // Comparing an optional with a plain value is false when the optional is empty, so this also
    // checks that the override was set.
    EXPECT_EQ(mastodon.options.overrides.service, service::ServiceKind::kMastodon);
    EXPECT_EQ(Parse({"--service=v1"}).options.overrides.service, service::ServiceKind::kVersion1);
    // The three cases are an unknown name, an empty value and no value at all.
    for (const QStringList& bad : {QStringList{"--service", "twitter"},
                                   QStringList{"--service", ""}, QStringList{"--service"}}) {
        SCOPED_TRACE(bad.join(' ').toStdString());
        const CommandLineResult result = Parse(bad);
        ASSERT_EQ(result.exitCode, 2);
        // The message may name the option with or without its dashes.
        EXPECT_TRUE(result.text.contains(QLatin1String("--service")) ||
                    result.text.contains(QLatin1String("service")))
            << result.text.toStdString();
    }
}

// --list takes an id or a title as written when the service is Mastodon,
// whether the command line or the settings chose it; version 1 keeps
// @owner/list.
TEST(CommandLine, ListOnMastodonTakesAnIdOrATitle) {
    using service::ServiceKind;
    // A --service among the arguments wins over the configured service. With v1 on the command
    // line and Mastodon configured, "Tech News" is refused because it lacks the @owner/list form.
    // On Mastodon "@a/b" is not split but kept whole.
    const struct {
        QStringList arguments;
        ServiceKind configured;
        QString idOrTitle;  // empty: refused with exit code 2
    } cases[] = {
        {{"--service", "mastodon", "--list", "84000001"}, ServiceKind::kVersion1, "84000001"},
        {{"--list", "Tech News"}, ServiceKind::kMastodon, "Tech News"},
        {{"--list", "@a/b"}, ServiceKind::kMastodon, "@a/b"},
        {{"--list", "日本の歌"}, ServiceKind::kMastodon, "日本の歌"},
        {{"--list", ""}, ServiceKind::kMastodon, ""},
        {{"--service", "v1", "--list", "Tech News"}, ServiceKind::kMastodon, ""},
        {{"--list", "84000001"}, ServiceKind::kVersion1, ""},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.arguments.join(' ').toStdString());
        QStringList arguments = item.arguments;
        arguments.prepend(QStringLiteral("kalvex"));
        const CommandLineResult result = ParseCommandLine(arguments, item.configured);
        // An empty expectation can stand for a refusal because an empty --list is itself refused
        // on Mastodon, so no accepted case needs it.
        if (item.idOrTitle.isEmpty()) {
            EXPECT_EQ(result.exitCode, 2);
            EXPECT_TRUE(result.text.contains(QLatin1String("--list"))) << result.text.toStdString();
            continue;
        }
        ASSERT_FALSE(result.exitCode.has_value()) << result.text.toStdString();
        ASSERT_TRUE(result.options.list.has_value());
        EXPECT_EQ(result.options.list->idOrTitle, item.idOrTitle);
        // A Mastodon choice fills idOrTitle and leaves the owner empty; the Bluesky test below
        // checks the reverse.
        EXPECT_TRUE(result.options.list->owner.isEmpty());
    }
}

// --list on Bluesky takes the list's web address or its AT URI, as the
// list's creator (owner) and record key (list); anything else is refused.
TEST(CommandLine, ListOnBlueskyTakesTheListsAddress) {
    using service::ServiceKind;
    const struct {
        QStringList arguments;
        ServiceKind configured;
        QString owner;  // empty: refused with exit code 2
        QString list;
    } cases[] = {
        {{"--service", "bluesky", "--list", "https://bsky.app/profile/listowner.test/lists/3n6a"},
         ServiceKind::kVersion1,
         "listowner.test",
         "3n6a"},
        {{"--list", "at://did:plc:ks5b/app.bsky.graph.list/3n6a"},
         ServiceKind::kBluesky,
         "did:plc:ks5b",
         "3n6a"},
        {{"--list", "@kalvex/demo-stage"}, ServiceKind::kBluesky, "", ""},
        {{"--list", "https://bsky.app/profile/../lists/x"}, ServiceKind::kBluesky, "", ""},
        {{"--list", ""}, ServiceKind::kBluesky, "", ""},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.arguments.join(' ').toStdString());
        QStringList arguments = item.arguments;
        arguments.prepend(QStringLiteral("kalvex"));
        const CommandLineResult result = ParseCommandLine(arguments, item.configured);
        if (item.owner.isEmpty()) {
            EXPECT_EQ(result.exitCode, 2);
            EXPECT_TRUE(result.text.contains(QLatin1String("--list"))) << result.text.toStdString();
            continue;
        }
        ASSERT_FALSE(result.exitCode.has_value()) << result.text.toStdString();
        ASSERT_TRUE(result.options.list.has_value());
        EXPECT_EQ(result.options.list->owner, item.owner);
        EXPECT_EQ(result.options.list->list, item.list);
        EXPECT_TRUE(result.options.list->idOrTitle.isEmpty());
    }
    const CommandLineResult service = Parse({"--service", "bluesky"});
    EXPECT_EQ(service.options.overrides.service, ServiceKind::kBluesky);
}

TEST(CommandLine, ApiHostForms) {
    // Brackets keep the colons of an IPv6 address apart from the one before the port. The scheme
    // may be in upper case, and one closing slash is allowed.
    for (const char* good :
         {"api.example.com", "127.0.0.1", "localhost:8080", "[::1]:80", "[::1]",
          "https://api.example.com", "HTTPS://api.example.com:8443/", "http://localhost:8080"}) {
        EXPECT_TRUE(IsValidApiHost(QLatin1String(good))) << good;
    }
    // A colon needs a host before it and a port from 1 up after it. A path after the host is
    // refused with or without a scheme, as is any scheme here other than http and https.
    for (const char* bad : {"", ":80", "host:", "host:0", "host/path", "a b", "host:80:80",
                            "https://", "https://host/path", "ftp://host", "https:/host"}) {
        EXPECT_FALSE(IsValidApiHost(QLatin1String(bad))) << bad;
    }
}

TEST(Settings, ApiHostAndCaFileFromTheFileThenTheEnvironmentThenTheCommandLine) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const platform::Folders folders{config.filePath("data").toStdString(),
                                    config.path().toStdString()};
    // Values left in the environment of the test run would win over the file and spoil the first
    // half of the test.
    unsetenv("KALVEX_API_HOST");
    unsetenv("KALVEX_CA_FILE");
    // Opening an ofstream creates the file but not its folders.
    std::filesystem::create_directories(platform::SettingsFile(folders).parent_path());
    {
        // The inner block closes the stream, so the text is written out before LoadSettings reads
        // the file.
        std::ofstream file(platform::SettingsFile(folders));
        file << "ApiHost=https://api.example.com\nCaFile=/etc/kalvex/file-ca.pem\n";
    }
    platform::Settings settings = platform::LoadSettings(folders);
    EXPECT_EQ(settings.apiHost, "https://api.example.com");
    EXPECT_EQ(settings.caFile, "/etc/kalvex/file-ca.pem");
    EXPECT_EQ(platform::ExchangeLimitsFor(settings).caFile, "/etc/kalvex/file-ca.pem");

    setenv("KALVEX_CA_FILE", "/tmp/env-ca.pem", 1);
    setenv("KALVEX_API_HOST", "https://env.example:8443", 1);
    platform::SettingsOverrides overrides;
    overrides.apiHost = "https://cli.example";
    // The API host is now set in all three places and the command line wins. The CA file has no
    // override, so the environment's value replaces the file's.
    settings = platform::LoadSettings(folders, overrides);
    EXPECT_EQ(settings.caFile, "/tmp/env-ca.pem");
    EXPECT_EQ(settings.apiHost, "https://cli.example");
    // The environment belongs to the whole process, so values left set would reach tests that run
    // later. The EXPECT checks above do not end the test when they fail, so these lines still run.
    unsetenv("KALVEX_API_HOST");
    unsetenv("KALVEX_CA_FILE");
}

}  // namespace
