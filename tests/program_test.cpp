// The kalvex program as a user starts it: the command line's exits and the
// demo mode playing the bundled list into a screenshot, headless.
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ProgramRun RunKalvex(const QStringList& arguments, int timeoutMs = 60000) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KALVEX_PROGRAM), arguments);
    ProgramRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

TEST(Program, HelpAndVersionNeedNoWindow) {
    const ProgramRun help = RunKalvex({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--demo")));
    const ProgramRun version = RunKalvex({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("Kalvex ")));
}

TEST(Program, MalformedListExitsTwoWithAClearMessage) {
    const ProgramRun run = RunKalvex({QStringLiteral("--list"), QStringLiteral("@nobody")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("@owner/list"))) << run.err.toStdString();
}

// The demo plays its list: the screenshot shows the stage with cards (white
// card areas and black separator rows) in both columns.
TEST(Program, DemoWritesAScreenshotOfTheStage) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString shot = folder.filePath(QStringLiteral("stage.png"));
    const ProgramRun run = RunKalvex({QStringLiteral("--demo"), QStringLiteral("--screenshot"), shot,
                               QStringLiteral("--quit-after"), QStringLiteral("4")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // Below the menu bar: a first-column card's white text area and the
    // preview column's, at x 300 and x 800, somewhere in the top 250 rows.
    auto columnHasCard = [&](int x) {
        int white = 0;
        for (int y = 0; y < std::min(250, image.height()); ++y) {
            white += image.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
        }
        return white > 40;
    };
    EXPECT_TRUE(columnHasCard(300));
    EXPECT_TRUE(columnHasCard(800));
}

}  // namespace
