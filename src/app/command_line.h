// The program's command line (the app's: the widgets never see it).
#pragma once

#include "lists/list_choice.h"
#include "platform/settings.h"
#include "platform/ui_language.h"

#include <QString>
#include <QStringList>

#include <optional>

struct CommandLineOptions {
    bool demo = false;
    QString demoScenarioFile;  // --demo-scenario: served in place of the bundled scenario
    std::optional<ListChoice> list;
    platform::SettingsOverrides overrides;
    std::optional<platform::UiLanguage> language;  // --lang; unset: the desktop's
    QString screenshotFile;                        // written just before quitting
    int quitAfterSeconds = 0;                      // 0: run until closed
    int screenshotEverySeconds = 0;
    QString screenshotDir;  // where the periodic screenshots go
};

struct CommandLineResult {
    // Set when the program should exit at once (help, version, bad option):
    // the text goes to standard output (exit code 0) or standard error.
    std::optional<int> exitCode;
    QString text;
    CommandLineOptions options;
};

// Parses `arguments` (arguments[0] is the program). Bad options give exit
// code 2 and a message that names the problem. `configuredService` is the
// service the settings file and the environment choose; --service overrides
// it. It decides what --list takes.
CommandLineResult ParseCommandLine(
    const QStringList& arguments,
    service::ServiceKind configuredService = service::ServiceKind::kVersion1);

// Splits "@owner/list"; nullopt when the text is not of that form.
std::optional<ListChoice> ParseListChoice(const QString& text);

// True for "host", "host:port", "[v6]" and "[v6]:port" with port 1..65535.
bool IsValidApiHost(const QString& text);
