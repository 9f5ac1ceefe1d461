/*
 * Turns the program's arguments into either a filled set of options or a text with an exit code.
 * ParseCommandLine declares the options to Qt, lets help and version end the run early, then
 * checks each value and copies it into the result. The first bad value ends parsing through Fail,
 * so a partly filled set of options is not returned along with an error. Settings that may replace
 * configured ones go under overrides and are assigned when their option is given. The service must
 * be settled before the list is read, because it decides how the list's text is understood.
 */
#include "app/command_line.h"

#include "core/service/bluesky/list_address.h"
#include "core/service/make_list_service.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

// Builds a fresh result, so options gathered before the error are dropped. Exit code 2 tells a
// usage error from help and version, which end with 0.
CommandLineResult Fail(const QString& message) {
    CommandLineResult result;
    result.exitCode = 2;
    result.text =
        QStringLiteral("kalvex: %1\nTry 'kalvex --help' for more information.").arg(message);
    return result;
}

// Reads a positive whole number of seconds from option `name`.
std::optional<int> PositiveSeconds(const QCommandLineParser& parser, const QString& name,
                                   QString* error) {
    // An absent option gives 0 and a bad one gives nullopt. A typed 0 is refused below, so callers
    // can take 0 to mean "not given".
    if (!parser.isSet(name)) {
        return 0;
    }
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    // toInt clears ok for text such as "1.5" or "ten" and for numbers beyond int, so those fail
    // here along with 0 and negatives.
    if (!ok || value <= 0) {
        *error = QStringLiteral("--%1 expects a positive number of seconds, got '%2'")
                     .arg(name, parser.value(name));
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Splits at the first slash: "@kalvex/demo-stage" has it at index 7, giving owner "kalvex" and
// list "demo-stage". A later slash stays in the list part, so "@a/b/c" gives "b/c". The third
// field is left empty, since it serves services that name a list by id or title.
std::optional<ListChoice> ParseListChoice(const QString& text) {
    if (!text.startsWith(u'@')) {
        return std::nullopt;
    }
    const qsizetype slash = text.indexOf(u'/', 1);
    if (slash < 0) {
        return std::nullopt;
    }
    ListChoice choice{text.mid(1, slash - 1), text.mid(slash + 1), {}};
    // Catches "@/x" and "@a/", where the slash is present but one side has no text.
    if (choice.owner.isEmpty() || choice.list.isEmpty()) {
        return std::nullopt;
    }
    return choice;
}

// "HOST", "HOST:PORT" or "[v6]:PORT", optionally after "http://" or
// "https://" and before one "/".
bool IsValidApiHost(const QString& text) {
    // Static, so the pattern is built once. The port is the single capturing group; adding another
    // group before it would shift the number read below. A host name must begin and end with a
    // letter or digit, so "-host" fails while a one-character name passes.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:https?://)?)"
                       R"((?:\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?))"
                       R"((?::([0-9]{1,5}))?/?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return false;
    }
    // No port was written, which is allowed. Without this return the empty text would convert to 0
    // and be refused.
    if (match.capturedLength(1) == 0) {
        return true;
    }
    // Five digits can still exceed the range: "70000" matches the pattern and is refused here, as
    // is "0".
    const int port = match.captured(1).toInt();
    return port >= 1 && port <= 65535;
}

// The configured service matters just for reading --list, and there --service wins over it. Help,
// version and failures assign an exit code; the successful return at the end leaves that field at
// its default.
CommandLineResult ParseCommandLine(const QStringList& arguments,
                                   service::ServiceKind configuredService) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays the statuses of one microblog list on a stage of cards."));
    // Makes "-demo" mean the same as "--demo". Qt's default would take it as the bundled short
    // options d, e, m and o.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption demo(
        QStringLiteral("demo"),
        QStringLiteral("Play the bundled demo list from a built-in server, with a data folder of "
                       "its own (your lists and credentials are not touched)."));
    const QCommandLineOption demoScenario(
        QStringLiteral("demo-scenario"),
        QStringLiteral("With --demo: serve the scenario in FILE in place of the bundled one (the "
                       "format kalvex-demo-server --scenario reads)."),
        QStringLiteral("FILE"));
    const QCommandLineOption list(
        QStringLiteral("list"),
        QStringLiteral("Start LIST without the selection dialog: @owner/list on the version-1 "
                       "API; a list's id or its exact title on Mastodon; on Bluesky the list's "
                       "address (https://bsky.app/profile/HANDLE/lists/KEY or its at:// URI)."),
        QStringLiteral("@owner/list|ID|TITLE|ADDRESS"));
    const QCommandLineOption apiHost(QStringLiteral("api-host"),
                                     QStringLiteral("Talk to the API at HOST (optionally :PORT; "
                                                    "https:// for TLS)."),
                                     QStringLiteral("[https://]HOST[:PORT]"));
    const QCommandLineOption serviceOption(
        QStringLiteral("service"),
        QStringLiteral(
            "Speak SERVICE: v1 (the version-1 API with a consumer key, the default) or "
            "mastodon (the Mastodon client API; the API host is the instance) or bluesky (a "
            "public Bluesky list; the API host is the AppView, by default "
            "https://public.api.bsky.app)."),
        QStringLiteral("v1|mastodon|bluesky"));
    const QCommandLineOption follow(
        QStringLiteral("follow"),
        QStringLiteral(
            "Start in follow mode: the stage steps to newer cards by itself, at reading pace."));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Write a PNG of the main window to FILE just before quitting "
                       "(needs --quit-after)."),
        QStringLiteral("FILE"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                       QStringLiteral("Quit after SECONDS."),
                                       QStringLiteral("SECONDS"));
    const QCommandLineOption screenshotEvery(
        QStringLiteral("screenshot-every"),
        QStringLiteral("Write a PNG of the main window every SECONDS into --screenshot-dir."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption screenshotDir(QStringLiteral("screenshot-dir"),
                                           QStringLiteral("Folder for --screenshot-every."),
                                           QStringLiteral("DIR"));
    const QCommandLineOption language(
        QStringLiteral("lang"),
        QStringLiteral("Show the interface in LANG: ja (Japanese) or en (English). "
                       "Without it the desktop's language decides: English for an English "
                       "desktop, Japanese otherwise."),
        QStringLiteral("LANG"));
    parser.addOptions({help, version, demo, demoScenario, list, apiHost, serviceOption, follow,
                       language, screenshot, quitAfter, screenshotEvery, screenshotDir});

    // parse() reports failure to the caller, whereas Qt's process() would print and exit by
    // itself. It skips the first argument as the program's name. If an option is repeated, value()
    // returns the last one given.
    if (!parser.parse(arguments)) {
        return Fail(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Fail(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0]));
    }
    CommandLineResult result;
    // Help comes before version and before the value checks, so "--help --lang xx" still prints
    // help. An unknown option or a stray argument has already failed above.
    if (parser.isSet(help)) {
        result.exitCode = 0;
        // Qt writes this placeholder in the usage line when no application object exists yet.
        result.text = parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                QStringLiteral("kalvex"));
        return result;
    }
    if (parser.isSet(version)) {
        result.exitCode = 0;
        // Joined by literal concatenation, so KALVEX_VERSION must expand to a string literal.
        result.text = QStringLiteral("Kalvex " KALVEX_VERSION);
        return result;
    }
    CommandLineOptions& options = result.options;
    options.demo = parser.isSet(demo);
    if (parser.isSet(demoScenario)) {
        options.demoScenarioFile = parser.value(demoScenario);
        // An empty value, as in "--demo-scenario=", is refused too. Whether the file exists is not
        // checked here.
        if (!options.demo || options.demoScenarioFile.isEmpty()) {
            return Fail(QStringLiteral("--demo-scenario FILE needs --demo"));
        }
    }
    if (parser.isSet(follow)) {
        // Assigned only when the option is present, so leaving it out does not become an explicit
        // "off".
        options.overrides.follow = true;
    }
    if (parser.isSet(language)) {
        options.language = platform::ParseUiLanguage(parser.value(language));
        if (!options.language) {
            return Fail(
                QStringLiteral("--lang expects ja or en, got '%1'").arg(parser.value(language)));
        }
    }
    if (parser.isSet(apiHost)) {
        if (!IsValidApiHost(parser.value(apiHost))) {
            return Fail(QStringLiteral("--api-host expects [https://]HOST[:PORT], got '%1'")
                            .arg(parser.value(apiHost)));
        }
        options.overrides.apiHost = parser.value(apiHost).toStdString();
    }
    if (parser.isSet(serviceOption)) {
        options.overrides.service =
            platform::ParseServiceName(parser.value(serviceOption).toStdString());
        if (!options.overrides.service) {
            return Fail(QStringLiteral("--service expects v1, mastodon or bluesky, got '%1'")
                            .arg(parser.value(serviceOption)));
        }
    }
    if (parser.isSet(list)) {
        // A service with the account's lists names one by its id or title;
        // the version-1 service by @owner/list.
        const service::ServiceKind listService =
            options.overrides.service.value_or(configuredService);
        // Bluesky is tested first because its lists need their address parsed into two parts,
        // which neither branch below does.
        if (listService == service::ServiceKind::kBluesky) {
            // A Bluesky list by its address: the owner is the account
            // that made it, the list its record key.
            const std::optional<bluesky::ListAddress> address =
                bluesky::ParseListAddress(parser.value(list).toStdString());
            if (!address) {
                return Fail(QStringLiteral("--list expects a Bluesky list's address "
                                           "(https://bsky.app/profile/HANDLE/lists/KEY or "
                                           "at://DID/app.bsky.graph.list/KEY), got '%1'")
                                .arg(parser.value(list)));
            }
            options.list = ListChoice{
                QString::fromStdString(address->actor), QString::fromStdString(address->rkey), {}};
        } else if (service::MakeListService(listService, {}, service::CardTexts::Source())
                       ->Lists() != nullptr) {
            // "--list=" counts as set although its value is empty, so the empty text needs its own
            // check.
            if (parser.value(list).isEmpty()) {
                return Fail(QStringLiteral("--list expects a list's id or title, got ''"));
            }
            // The text is kept whole in the third field; whether it is an id or a title is not
            // decided here.
            options.list = ListChoice{{}, {}, parser.value(list)};
        } else {
            options.list = ParseListChoice(parser.value(list));
            if (!options.list) {
                return Fail(
                    QStringLiteral("--list expects @owner/list (for example @kalvex/demo-stage), "
                                   "got '%1'")
                        .arg(parser.value(list)));
            }
        }
    }
    QString error;
    // Both options are read before either is checked. If both are bad, the second overwrites the
    // shared error text, so the message names --screenshot-every.
    const std::optional<int> quit = PositiveSeconds(parser, quitAfter.names()[0], &error);
    const std::optional<int> every = PositiveSeconds(parser, screenshotEvery.names()[0], &error);
    if (!quit || !every) {
        return Fail(error);
    }
    options.quitAfterSeconds = *quit;
    options.screenshotEverySeconds = *every;
    options.screenshotFile = parser.value(screenshot);
    options.screenshotDir = parser.value(screenshotDir);
    // A zero here means --quit-after was absent. The picture is written just before quitting, so
    // without a quit time there is no moment to take it.
    if (parser.isSet(screenshot) &&
        (options.screenshotFile.isEmpty() || options.quitAfterSeconds == 0)) {
        return Fail(QStringLiteral("--screenshot FILE needs --quit-after SECONDS"));
    }
    // The check runs one way: a folder without an interval is accepted.
    if (options.screenshotEverySeconds > 0 && options.screenshotDir.isEmpty()) {
        return Fail(QStringLiteral("--screenshot-every needs --screenshot-dir DIR"));
    }
    return result;
}
