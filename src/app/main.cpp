// kalvex: plays the statuses of one microblog list on a stage.
#include "app/demo_session.h"
#include "platform/message_box.h"
#include "platform/private_file.h"
#include "platform/settings.h"
#include "platform/ui_language.h"
#include "platform/ui_text.h"
#include "shell/command_line.h"
#include "shell/kalvex_app.h"
#include "shell/main_frame.h"
#include "shell/window_shots.h"

#include <cstdio>
#include <memory>

namespace {

QString NoConsumerKeyMessage() {
    return UiText::tr(
               "コンシューマーキーが設定されていないため、Kalvex はサインインできません。\n\n"
               "ConsumerKey と ConsumerSecret を\n%1\nに書き込むか、"
               "KALVEX_CONSUMER_KEY と KALVEX_CONSUMER_SECRET を設定してください。\n\n"
               "アカウントなしで Kalvex の動きを見るには、kalvex --demo を実行してください。")
        .arg(QString::fromStdString(platform::SettingsFile().string()));
}

}  // namespace

int main(int argc, char** argv) {
    // Parsed before the application object exists, so --help, --version and
    // bad options work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const CommandLineResult parsed = ParseCommandLine(arguments);
    if (parsed.exitCode) {
        std::FILE* stream = *parsed.exitCode == 0 ? stdout : stderr;
        std::fprintf(stream, "%s\n", qPrintable(parsed.text));
        return *parsed.exitCode;
    }
    CKalvexApp app(argc, argv);
    const CommandLineOptions& options = parsed.options;
    // Before the first window or box, so that every text is in one language.
    platform::SetUiLanguage(platform::DesktopUiLanguage(options.language));

    platform::Settings settings = platform::LoadSettings(options.overrides);
    StartupPlan plan;
    plan.list = options.list;
    std::unique_ptr<DemoSession> demo;
    if (options.demo) {
        QString error;
        demo = DemoSession::Start(&error);
        if (!demo) {
            std::fprintf(stderr, "kalvex: demo mode cannot start: %s\n", qPrintable(error));
            return 1;
        }
        // The demo talks to its own server; follow mode stays as chosen.
        const bool follow = settings.follow;
        settings = demo->Settings();
        settings.follow = follow;
        plan.credentials = StartupPlan::Credentials{demo->AccessToken(), demo->AccessTokenSecret()};
        if (!plan.list) {
            plan.list = ListChoice{QString::fromLatin1(DemoSession::kOwner),
                                   QString::fromLatin1(DemoSession::kList)};
        }
    } else if (settings.consumerKey.empty()) {
        platform::ShowMessageBox(NoConsumerKeyMessage());
    }
    // What a killed run's atomic writes left behind (demo mode: in its own folders).
    platform::RemoveStrayTemporaryFilesAtStart();

    if (!app.InitInstance(settings, plan)) {
        return 1;
    }
    WindowShots shots(app.MainFrame());
    if (options.screenshotEverySeconds > 0) {
        shots.ShootEvery(options.screenshotEverySeconds, options.screenshotDir);
    }
    if (options.quitAfterSeconds > 0) {
        shots.QuitAfter(options.quitAfterSeconds, options.screenshotFile);
    }
    const int status = app.exec();
    // The window and its workers go before the server they talk to.
    app.CloseMainFrame();
    return status;
}
