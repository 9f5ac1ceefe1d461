// kalvex: plays the statuses of one microblog list on a stage.
#include "app/command_line.h"
#include "app/demo_session.h"
#include "app/startup_trace.h"
#include "platform/app_data.h"
#include "platform/private_file.h"
#include "platform/settings.h"
#include "platform/ui_language.h"
#include "platform/ui_text.h"
#include "shell/kalvex_app.h"
#include "shell/main_frame.h"
#include "shell/window_shots.h"
#include "stage/child_view.h"

#include <cstdio>
#include <memory>

namespace {

QString NoConsumerKeyMessage(const platform::Folders& folders) {
    return UiText::tr(
               "コンシューマーキーが設定されていないため、Kalvex はサインインできません。\n\n"
               "ConsumerKey と ConsumerSecret を\n%1\nに書き込むか、"
               "KALVEX_CONSUMER_KEY と KALVEX_CONSUMER_SECRET を設定してください。\n\n"
               "アカウントなしで Kalvex の動きを見るには、kalvex --demo を実行してください。")
        .arg(QString::fromStdString(platform::SettingsFile(folders).string()));
}

}  // namespace

int main(int argc, char** argv) {
    // Parsed before the application object exists, so --help, --version and
    // bad options work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    // What --list takes depends on the service the settings choose when the
    // command line does not.
    const CommandLineResult parsed =
        ParseCommandLine(arguments, platform::LoadSettings(platform::UserFolders()).service);
    if (parsed.exitCode) {
        std::FILE* stream = *parsed.exitCode == 0 ? stdout : stderr;
        std::fprintf(stream, "%s\n", qPrintable(parsed.text));
        return *parsed.exitCode;
    }
    CKalvexApp app(argc, argv);
    const CommandLineOptions& options = parsed.options;
    // Before the first window or box, so that every text is in one language.
    platform::SetUiLanguage(platform::DesktopUiLanguage(options.language));

    platform::Settings settings =
        platform::LoadSettings(platform::UserFolders(), options.overrides);
    StartupPlan plan;
    plan.list = options.list;
    std::unique_ptr<DemoSession> demo;
    if (options.demo) {
        QString error;
        std::optional<demo::Scenario> scenario;
        if (!options.demoScenarioFile.isEmpty()) {
            scenario = DemoSession::ReadScenario(options.demoScenarioFile, &error);
        }
        if (error.isEmpty()) {
            demo = DemoSession::Start(&error, settings.service, std::move(scenario));
        }
        if (!demo) {
            std::fprintf(stderr, "kalvex: demo mode cannot start: %s\n", qPrintable(error));
            return 1;
        }
        // The demo talks to its own server and keeps its files in its own
        // folders; follow mode stays as chosen.
        const bool follow = settings.follow;
        settings = demo->Settings();
        settings.follow = follow;
        plan.credentials = StartupPlan::Credentials{demo->AccessToken(), demo->AccessTokenSecret()};
        if (!plan.list) {
            plan.list = demo->ListToStart();
        }
    }
    // What a killed run's atomic writes left behind (demo mode: in its own folders).
    platform::RemoveStrayTemporaryFilesAtStart(settings.folders);

    std::unique_ptr<WindowShots> shots;
    std::unique_ptr<StartupTrace> trace;
    const auto openWindow = [&]() -> bool {
        if (!app.InitInstance(settings, plan)) {
            return false;
        }
        trace = StartupTrace::FromEnvironment(app.MainFrame()->View(), *app.GetPlayer());
        shots = std::make_unique<WindowShots>(app.MainFrame());
        if (options.screenshotEverySeconds > 0) {
            shots->ShootEvery(options.screenshotEverySeconds, options.screenshotDir);
        }
        if (options.quitAfterSeconds > 0) {
            shots->QuitAfter(options.quitAfterSeconds, options.screenshotFile);
        }
        return true;
    };
    if (demo && demo->SignsInWithCode()) {
        // The demo signs in to its server first (on a worker); the window
        // opens with the token once it came back.
        demo->SignIn([&app, &plan, &openWindow](DemoSignIn signedIn) {
            if (!signedIn.token) {
                std::fprintf(stderr, "kalvex: demo mode cannot sign in: %s\n",
                             signedIn.failure.c_str());
                app.exit(1);
                return;
            }
            plan.credentials = StartupPlan::Credentials{*signedIn.token, {}};
            if (!openWindow()) {
                app.exit(1);
            }
        });
    } else if (!demo && settings.serviceConfigured && platform::NeedsConsumerKey(settings) &&
               settings.consumerKey.empty()) {
        // A version-1 set-up that lacks its consumer key. (With nothing set
        // up at all, the window's start-up opens the start dialog instead.)
        // The box stands alone first; the window opens once it is closed.
        // Closing the box, the only window yet, must not end the program.
        app.setQuitOnLastWindowClosed(false);
        app.Ui().ShowMessage(nullptr, NoConsumerKeyMessage(settings.folders), [&app, &openWindow] {
            app.setQuitOnLastWindowClosed(true);
            if (!openWindow()) {
                app.exit(1);
            }
        });
    } else if (!openWindow()) {
        return 1;
    }
    const int status = app.exec();
    // The window and its workers go before the server they talk to.
    shots.reset();
    trace.reset();
    app.CloseMainFrame();
    return status;
}
