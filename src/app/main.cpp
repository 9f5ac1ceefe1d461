// kalvex: plays the statuses of one microblog list on a stage.
#include "platform/settings.h"
#include "shell/command_line.h"
#include "shell/kalvex_app.h"
#include "shell/main_frame.h"
#include "shell/window_shots.h"

#include <cstdio>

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
    if (!app.InitInstance(platform::LoadSettings(options.overrides))) {
        return 1;
    }
    WindowShots shots(app.MainFrame());
    if (options.screenshotEverySeconds > 0) {
        shots.ShootEvery(options.screenshotEverySeconds, options.screenshotDir);
    }
    if (options.quitAfterSeconds > 0) {
        shots.QuitAfter(options.quitAfterSeconds, options.screenshotFile);
    }
    return app.exec();
}
