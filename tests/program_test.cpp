// The kalvex program as a user starts it: the command line's exits and the
// demo mode playing the bundled list into a screenshot, headless.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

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
    EXPECT_TRUE(help.out.contains(QStringLiteral("--follow")));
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
    const ProgramRun run = RunKalvex({QStringLiteral("--demo"), QStringLiteral("--screenshot"),
                                      shot, QStringLiteral("--quit-after"), QStringLiteral("4")});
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

// On the Mastodon service the demo signs in to its own server (register,
// authorize, code, token) and plays the same list through the Mastodon API;
// on Bluesky it plays it from the server's AppView with no sign-in.
TEST(Program, DemoPlaysThroughTheMastodonApiAndBlueskysAppView) {
    for (const QString& service : {QStringLiteral("mastodon"), QStringLiteral("bluesky")}) {
        SCOPED_TRACE(service.toStdString());
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString shot = folder.filePath(QStringLiteral("stage.png"));
        const ProgramRun run = RunKalvex({QStringLiteral("--demo"), QStringLiteral("--service"),
                                          service, QStringLiteral("--screenshot"), shot,
                                          QStringLiteral("--quit-after"), QStringLiteral("4")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QImage image(shot);
        ASSERT_FALSE(image.isNull());
        int white = 0;
        for (int y = 0; y < std::min(250, image.height()); ++y) {
            white += image.pixelColor(300, y) == QColor(Qt::white) ? 1 : 0;
        }
        EXPECT_GT(white, 40) << "a card in the first column";
    }
}

TEST(Program, AnUnknownServiceExitsTwo) {
    const ProgramRun run = RunKalvex({QStringLiteral("--service"), QStringLiteral("gopher")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--service"))) << run.err.toStdString();
}

// With --follow the demo plays by itself: the screenshots taken once Real-Time
// mode plays show the stage moving on. The short show of
// tests/data/follow.scenario starts 2 s after the server, Real-Time mode
// from its first fetch about 3 s later, and a short status comes every
// second; the top card stays for its reading time, 2 s for these cards
// (the first, the clock's Start, about 7 s), so shots from 7 s to 12 s must
// show a step. Only the first column's cards are compared: the scroll
// indicator beside them moves as statuses arrive, follow mode or not.
// (Without --follow the cards stand still and these parts are identical.)
TEST(Program, DemoInFollowModeShowsTheStageMovingInRealTimeMode) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const ProgramRun run =
        RunKalvex({QStringLiteral("--demo"), QStringLiteral("--demo-scenario"),
                   QStringLiteral(KALVEX_TEST_DATA_DIR "/follow.scenario"),
                   QStringLiteral("--follow"), QStringLiteral("--screenshot-every"),
                   QStringLiteral("1"), QStringLiteral("--screenshot-dir"), folder.path(),
                   QStringLiteral("--quit-after"), QStringLiteral("13")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Shots at 1, 2, ... 12 s; those from 7 s on are in Real-Time mode.
    const QRect firstColumn(0, 0, 580, 600);
    std::vector<QImage> realTime;
    for (int second = 7; second <= 12; ++second) {
        const QString name = QStringLiteral("window-%1.png").arg(second, 4, 10, QChar(u'0'));
        const QImage shot(folder.filePath(name));
        ASSERT_FALSE(shot.isNull()) << second;
        ASSERT_TRUE(shot.rect().contains(firstColumn)) << second;
        realTime.push_back(shot.copy(firstColumn));
    }
    int distinct = 0;
    for (size_t i = 0; i < realTime.size(); ++i) {
        bool seen = false;
        for (size_t j = 0; j < i; ++j) {
            seen = seen || realTime[j] == realTime[i];
        }
        distinct += seen ? 0 : 1;
    }
    EXPECT_GE(distinct, 2) << "of " << realTime.size() << " shots in Real-Time mode";
}

// A scenario that cannot be played stops the demo before any window opens,
// naming the file and the faulty line.
TEST(Program, ADemoScenarioWithAFaultExitsOneNamingTheLine) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("broken.scenario"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("kalvex-scenario 1\nmember | m01 | a | A | d\nstatus | 5 | m99 | who?\n");
    }
    const ProgramRun run = RunKalvex({QStringLiteral("--demo"), QStringLiteral("--demo-scenario"),
                                      file, QStringLiteral("--quit-after"), QStringLiteral("5")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(file + QStringLiteral(": line 3"))) << run.err.toStdString();
}

}  // namespace
