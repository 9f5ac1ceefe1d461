// The list timeline fetch against the bundled server: every outcome of a
// run (mode, text, message, next due tick, timer), the initial load paging
// back, the clock member's Start and End, Real-Time pacing, new statuses
// over several pages, authors, signed requests from worker threads, and
// the fetch meeting the update-now command, a list restart and the exit.
#include "core/timeline/fetch_rules.h"
#include "core/timeline/status_ids.h"
#include "core/timeline/timeline_run.h"
#include "player/commands.h"
#include "support/player_fixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Milliseconds, like the ticks of the test clock: the pause that stored mode is expected to set.
constexpr uint32_t kHour = 3600000;

// A show with a clock member and one player: Start 100 s before the show
// start, and `after` more lines appended.
demo::Scenario ShowScenario(const std::string& after = {}) {
    // A status line gives its time in seconds from the show start, so the one at -100 is visible
    // to every player in this file that uses this scenario. `after` is joined directly behind the
    // last line, so each line in it must end with its own newline.
    return ScenarioOf(
        "kalvex-scenario 1\n"
        "member | clock | kalvex_clock | Clock | Clock of the show\n"
        "member | a | ann | Ann | plays\n"
        "list | kalvex | show | show | a show | *\n"
        "status | -100 | clock | Start [{start}] soon\n" +
        after);
}

// The unsigned subtraction stays right when the tick counter wraps: 0x00000010 - 0xFFFFFFF0 is
// 0x20, or 32 ms. A due tick already passed comes out as a huge number, so read this right after a
// run has scheduled the next one.
uint32_t DueIn(PlayerFixture& player) {
    return player.GetPlayer().Schedule().NextFetchTick() - player.Clock().Tick();
}

class TimelineFetch : public ::testing::Test {
  protected:
};

// An empty stage leads to a query without parameters, and an empty answer then ends the initial
// load: stored mode, its text, an hour's pause and a stopped timer. An empty list is a normal
// answer, so no message box may appear.
TEST_F(TimelineFetch, FirstRunOfAListWithoutStatusesGoesStoredForAnHour) {
    PlayerFixture player(400000);  // before any status was written
    player.StartList("kalvex", "demo-stage");
    ASSERT_TRUE(player.RunDueFetch());
    EXPECT_EQ(player.StatusQueries(), std::vector<std::string>{""});
    Player& view = player.GetPlayer();
    EXPECT_EQ(view.Schedule().Mode(), UpdateMode::kStored);
    EXPECT_EQ(player.Frame().m_statusText, QStringLiteral("Stored mode"));
    EXPECT_FALSE(view.Schedule().TimerRunning());
    EXPECT_EQ(DueIn(player), kHour);
    EXPECT_EQ(view.Schedule().State(), FetchState::kIdle);
    EXPECT_TRUE(player.Ui().Texts().isEmpty());
}

// Each page holds 20 statuses, so 27 runs bring 540 and the 28th fills the last 15 places up to
// the limit of 555; the other 5 statuses of that page are dropped.
TEST_F(TimelineFetch, InitialLoadPagesBackOneSecondApartUntil555Statuses) {
    PlayerFixture player(3600);
    player.StartList("kalvex", "Backstage Crew");
    Player& view = player.GetPlayer();
    int runs = 0;
    std::vector<std::string> expectedQueries;
    // The bound of 40 makes a load that never leaves its mode fail the count below instead of
    // hanging the test.
    while (view.Schedule().Mode() == UpdateMode::kInitialLoad && runs < 40) {
        const std::vector<std::u16string> before = player.StageIds();
        // The stage keeps its oldest status at the front, so the next page is asked for from one
        // below that id. The query is worked out before the run, because the run changes the
        // front.
        expectedQueries.push_back(
            before.empty() ? "" : "max_id=" + DecimalIdBytes(LowerDecimalId(before.front())));
        ASSERT_TRUE(player.RunDueFetch());
        ++runs;
        if (view.Schedule().Mode() == UpdateMode::kInitialLoad) {
            // Checked only while the load goes on: the run that reaches the limit sets an hour
            // instead.
            EXPECT_EQ(DueIn(player), 1000u) << runs;
        }
    }
    const std::vector<std::u16string> ids = player.StageIds();
    EXPECT_EQ(runs, 28);
    EXPECT_EQ(ids.size(), kInitialLoadLimit);
    // Older pages are put in front of what is already there, so a page linked in the wrong
    // direction would break this order.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(),
                               [](auto& a, auto& b) { return CompareDecimalIds(a, b) < 0; }));
    EXPECT_EQ(view.Schedule().Mode(), UpdateMode::kStored);
    EXPECT_EQ(player.Frame().m_statusText, QStringLiteral("Starting"));  // no text for this
    EXPECT_EQ(DueIn(player), kHour);
    // Unlike an empty first answer, reaching the limit leaves the timer running.
    EXPECT_TRUE(view.Schedule().TimerRunning());
    // The names go escaped into the request line.
    const std::vector<demo::RecordedRequest> requests = player.StatusRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].requestLine,
              "GET /1/kalvex/lists/Backstage%20Crew/statuses.json HTTP/1.1");
    EXPECT_EQ(player.StatusQueries(), expectedQueries);
}

struct ClockCase {
    const char* name;
    int64_t secondsBeforeShow;
    UpdateMode mode;
    const char* text;
    bool dueAtStart;  // due 3 s after the start; otherwise in an hour, or unchecked
};

// The first number is the time left until the show, so -100 opens the player 100 s after the
// start. Which of the clock member's statuses are visible at that moment decides the mode in which
// the load ends.
TEST_F(TimelineFetch, TheClockMembersStatusesDecideTheModeOfTheInitialLoad) {
    const ClockCase cases[] = {
        {"End, then Start in the past", -100, UpdateMode::kStored, "Stored mode", false},
        {"Start in the past alone", -30, UpdateMode::kRealTime, "Real-Time mode", false},
        {"Start in the future", 600, UpdateMode::kWaiting, "Waiting...", true},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerFixture player(c.secondsBeforeShow);
        player.StartList("kalvex", "demo-stage");
        // The clock member's status may lie behind the first page, so the load gets up to ten runs
        // to reach it; the mode check after the loop catches a load that is still going.
        for (int runs = 0;
             runs < 10 && player.GetPlayer().Schedule().Mode() == UpdateMode::kInitialLoad; ++runs) {
            ASSERT_TRUE(player.RunDueFetch());
        }
        EXPECT_EQ(player.GetPlayer().Schedule().Mode(), c.mode);
        EXPECT_EQ(player.Frame().m_statusText, QString::fromUtf8(c.text));
        if (c.dueAtStart) {
            // Measured from the clock as it stands now, since earlier runs may have moved it. With
            // 600 s left, the wait is 603 s, or 603000 ms.
            const int64_t wait = player.ShowStart() - player.Clock().UnixSeconds() + 3;
            EXPECT_EQ(DueIn(player), static_cast<uint32_t>(wait * 1000));
        } else if (c.mode == UpdateMode::kStored) {
            EXPECT_EQ(DueIn(player), kHour);
        }
        EXPECT_TRUE(player.GetPlayer().Schedule().TimerRunning());
    }
}

// The first run sees only the Start, which is past, and enters Real-Time mode. The second brings
// texts of 10 and 30 characters; at 152.25 ms for each character, 40 characters give the 6090 ms
// expected below.
TEST_F(TimelineFetch, RealTimeModePacesTheNextRunByTheNewText) {
    PlayerFixture player(-1, ShowScenario("status | 5 | a | 0123456789\n"
                                          "status | 6 | a | 012345678901234567890123456789\n"));
    player.StartList("kalvex", "show");
    ASSERT_TRUE(player.RunDueFetch());
    ASSERT_EQ(player.GetPlayer().Schedule().Mode(), UpdateMode::kRealTime);
    // The player opens one second after the start; 8 s later it is at 9 s, past both new statuses
    // at 5 s and 6 s.
    player.Advance(8000);
    ASSERT_TRUE(player.RunDueFetch());
    EXPECT_EQ(player.StageIds().size(), 3u);
    EXPECT_EQ(DueIn(player), 6090u);
    // rfind with position 0 looks only at the beginning, so this means "starts with since_id=":
    // outside the initial load, a run asks for newer statuses only.
    EXPECT_EQ(player.StatusQueries().back().rfind("since_id=", 0), 0u);
}

struct FailureCase {
    const char* name;
    std::optional<demo::Failure> failure;  // none: the server is gone
    const char* message;                   // message box, or ""
    const char* statusBar;                 // status bar message, or ""
    // Milliseconds from the end of the run to the next fetch.
    uint32_t due;
    bool timerRuns;
};

TEST_F(TimelineFetch, EveryFailedAnswerHasItsMessagePauseAndTimer) {
    // A failure that stops the updates says in the pane how to go on.
#define KALVEX_PAUSED "更新を止めました。F5 キーか「再開」で続けます"
    const FailureCase cases[] = {
        {"connect failure", std::nullopt, "", "", 100000, true},
        {"closed before answering", demo::Failure::CloseBeforeAnswer(), "通信エラー",
         KALVEX_PAUSED, 30000, false},
        {"cut inside the header block", demo::Failure::Truncated(20), "通信エラー", KALVEX_PAUSED,
         30000, false},
        {"status line", demo::Failure::StatusLine("HTTP/1.1 503 Service Unavailable"),
         "HTTP/1.1 503 Service Unavailable", KALVEX_PAUSED, 30000, false},
        {"HTML page", demo::Failure::Html(), "", "Server error: " KALVEX_PAUSED, 30000, false},
        {"body that is no array",
         demo::Failure::Raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"e\":1}"),
         "", "Server error: " KALVEX_PAUSED, 30000, false},
    };
#undef KALVEX_PAUSED
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerFixture player(3600);
        player.StartList("kalvex", "Backstage Crew");
        if (c.failure.has_value()) {
            player.Server().InjectFailure("/1/kalvex/lists/", *c.failure);
        } else {
            player.Server().Stop();
        }
        player.GetPlayer().TimerTick();
        player.WaitIdle();
        EXPECT_EQ(player.GetPlayer().Schedule().State(), FetchState::kIdle);
        EXPECT_EQ(DueIn(player), c.due);
        EXPECT_EQ(player.GetPlayer().Schedule().TimerRunning(), c.timerRuns);
        EXPECT_EQ(player.Ui().Texts(),
                  *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
        EXPECT_EQ(player.Frame().statusBar()->currentMessage(), QString::fromUtf8(c.statusBar));
        EXPECT_TRUE(player.StageIds().empty());
        EXPECT_EQ(player.GetPlayer().Schedule().Mode(), UpdateMode::kInitialLoad);
    }
}

TEST_F(TimelineFetch, AuthorsAreFoundByDisplayNameAndUnknownAuthorsKeepTheirName) {
    PlayerFixture player(0, ScenarioOf("kalvex-scenario 1\n"
                                       "member | a | ann | Ann | x\n"
                                       "member | b | bob | Bob | x\n"
                                       "member | c | cy | Cy | x\n"
                                       "list | kalvex | trio | trio | t | *\n"
                                       "status | -30 | a | from ann\n"
                                       "status | -20 | b | from bob\n"
                                       "status | -10 | c | from cy\n"));
    // The callback edits the member table of the list being started. Authors are matched against
    // these names, not against the scenario's own, so Bob and Cy no longer find an entry while Ann
    // finds two.
    player.StartList("kalvex", "trio", [](MemberTable& table) {
        table[1].m_name = u"Ann";      // two members named Ann: the first one counts
        table[2].m_name = u"Someone";  // Cy is no longer a member's name
    });
    ASSERT_TRUE(player.RunDueFetch());
    const auto& statuses = player.GetPlayer().StatusList();
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0]->m_text, u"from ann");
    EXPECT_EQ(statuses[0]->m_memberIndex, 0);
    EXPECT_EQ(statuses[1]->m_memberIndex, std::nullopt);  // Bob: the entry was renamed
    EXPECT_EQ(statuses[1]->m_authorName, u"Bob");
    EXPECT_EQ(statuses[2]->m_memberIndex, std::nullopt);
    EXPECT_EQ(statuses[2]->m_authorName, u"Cy");
    EXPECT_EQ(statuses[2]->m_layout.m_lineCount, 1);  // laid out before it was linked
}

// Ten seconds are left, so the wait is 10 + 3 = 13 s. The run after it finds nothing new, yet
// still changes the mode because the start has passed, and then keeps the 20 s pause of an empty
// answer.
TEST_F(TimelineFetch, AFutureStartWaitsAndThenPlaysInRealTime) {
    PlayerFixture player(10, ShowScenario());
    player.StartList("kalvex", "show");
    ASSERT_TRUE(player.RunDueFetch());
    EXPECT_EQ(player.GetPlayer().Schedule().Mode(), UpdateMode::kWaiting);
    EXPECT_EQ(player.Frame().m_statusText, QStringLiteral("Waiting..."));
    EXPECT_EQ(DueIn(player), 13000u);
    // The first run after the start, although nothing new has come.
    ASSERT_TRUE(player.RunDueFetch());
    EXPECT_EQ(player.GetPlayer().Schedule().Mode(), UpdateMode::kRealTime);
    EXPECT_EQ(player.Frame().m_statusText, QStringLiteral("Real-Time mode"));
    // The start time is cleared once it has passed; left in place, it would go on deciding the
    // mode.
    EXPECT_TRUE(player.GetPlayer().Schedule().Clock().startTime.empty());
    EXPECT_EQ(DueIn(player), 20000u);
}

// The 45 statuses come as pages of 20, 20 and 5, newest first. The page of 5 is not full and ends
// the paging, and the stage must still show them oldest first behind the Start.
TEST_F(TimelineFetch, ManyNewStatusesSinceTheLastRunAllReachTheStageInOrder) {
    std::string lines;
    for (int i = 0; i < 45; ++i) {
        lines += "status | " + std::to_string(10 + i) + " | a | new " + std::to_string(i) + "\n";
    }
    PlayerFixture player(-1, ShowScenario(lines));
    player.StartList("kalvex", "show");
    ASSERT_TRUE(player.RunDueFetch());
    ASSERT_EQ(player.GetPlayer().Schedule().Mode(), UpdateMode::kRealTime);
    // Only the Start is on the stage yet, so its id is the since_id that the next run has to use.
    const std::u16string startId = player.StageIds().back();
    // The last status is written 54 s after the start; from one second after it, a minute more
    // reaches 61 s.
    player.Advance(60000);
    ASSERT_TRUE(player.RunDueFetch());

    const std::vector<std::u16string> ids = player.StageIds();
    ASSERT_EQ(ids.size(), 46u);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(),
                               [](auto& a, auto& b) { return CompareDecimalIds(a, b) < 0; }));
    // Index 0 is the Start, so the new texts take 1 to 45.
    EXPECT_EQ(player.GetPlayer().StatusList()[1]->m_text, u"new 0");
    EXPECT_EQ(player.GetPlayer().StatusList()[45]->m_text, u"new 44");
    // One run, three pages: since_id, then the older pages down to it.
    const std::vector<std::string> queries = player.StatusQueries();
    // One query from the first run and three from the second.
    ASSERT_EQ(queries.size(), 4u);
    const std::string since = "since_id=" + DecimalIdBytes(startId);
    EXPECT_NE(queries[1].find(since), std::string::npos);
    EXPECT_EQ(queries[1].find("max_id"), std::string::npos);
    EXPECT_NE(queries[2].find("max_id="), std::string::npos);
    EXPECT_NE(queries[3].find(since), std::string::npos);
}

// With the clock standing still the timestamps are equal, so the nonce is what tells one signed
// request from the next. The server checks each signature, and the nonces are then read back from
// the recorded headers.
TEST_F(TimelineFetch, SignedRunsOnFreshWorkerThreadsDrawDifferentNonces) {
    demo::DemoServerOptions options;
    options.consumerKey = "kalvexdemoconsumer000";
    options.consumerSecret = "kalvexdemoconsumersecret00000000000000000";
    options.requireSignedTimeline = true;
    PlayerFixture player(3600, demo::DefaultScenario(), options);
    player.Server().AddAccessToken("token-1", "token-secret-1");
    player.GetPlayer().UseCredentials("token-1", "token-secret-1");
    player.StartList("kalvex", "Backstage Crew");
    // Six runs within one second, each on a new worker thread.
    for (int i = 0; i < 6; ++i) {
        // Making the fetch due at the current tick starts a run without moving the clock, so the
        // pause of the run before does not count.
        player.GetPlayer().SetNextFetchTick(player.Clock().Tick());
        player.Tick();
    }
    ASSERT_TRUE(player.WaitUntil([&] { return player.StatusRequests().size() == 6; }));
    std::vector<std::string> nonces;
    for (const demo::RecordedRequest& request : player.StatusRequests()) {
        EXPECT_EQ(request.authorization, demo::AuthCheck::kValid);
        const std::string* header = request.Header("Authorization");
        ASSERT_NE(header, nullptr);
        const size_t at = header->find("oauth_nonce=\"");
        ASSERT_NE(at, std::string::npos);
        // The searched text is 13 characters long, so the nonce starts there; its first 16
        // characters are compared.
        nonces.push_back(header->substr(at + 13, 16));
    }
    ASSERT_EQ(nonces.size(), 6u);
    // Six pages of 20: each run went on below the oldest status of the one before.
    EXPECT_EQ(player.StageIds().size(), 120u);
    // Unseeded threads would all draw the same number and so the same nonce.
    EXPECT_NE(std::count(nonces.begin(), nonces.end(), nonces.front()), 6);
}

// --- the fetch meeting other work -------------------------------------------

TEST_F(TimelineFetch, UpdateNowDuringAWorkerRunMakesTheNextFetchDueAtOnce) {
    PlayerFixture player(3600);
    player.StartList("kalvex", "Backstage Crew");
    // The delay, given for one answer, keeps the first run in the fetching state long enough for
    // UpdateNow to meet it.
    player.Server().InjectFailure("/1/kalvex/lists/", demo::Failure::Delay(300), 1);
    player.GetPlayer().TimerTick();
    ASSERT_EQ(player.GetPlayer().Schedule().State(), FetchState::kFetching);
    player.GetPlayer().UpdateNow();  // does not start a second fetch
    EXPECT_TRUE(player.GetPlayer().Schedule().FetchRequested());
    player.WaitIdle();
    ASSERT_TRUE(player.WaitUntil([&] { return !player.StatusQueries().empty(); }));
    // Still a single query: the command did not start a second fetch of its own.
    EXPECT_EQ(player.StatusQueries().size(), 1u);
    EXPECT_EQ(DueIn(player), 1000u);
    player.Tick();  // the clock has not moved: the request makes it due
    EXPECT_TRUE(player.WaitUntil([&] { return player.StatusQueries().size() == 2; }));
    EXPECT_EQ(player.StageIds().size(), 40u);
    EXPECT_FALSE(player.GetPlayer().Schedule().FetchRequested());
}

TEST_F(TimelineFetch, UpdateNowRunsTheFetchOnTheWorker) {
    PlayerFixture player(3600);
    player.StartList("kalvex", "Backstage Crew");
    player.GetPlayer().UpdateNow();
    EXPECT_EQ(player.GetPlayer().Schedule().State(), FetchState::kFetching);  // returned at once
    player.WaitIdle();
    EXPECT_EQ(player.GetPlayer().Schedule().State(), FetchState::kIdle);
    EXPECT_EQ(player.StageIds().size(), 20u);
    EXPECT_EQ(DueIn(player), 1000u);
}

// F5 against a server that never answers: the command returns at once and
// the window goes on painting while the fetch waits.
TEST_F(TimelineFetch, UpdateNowLeavesTheWindowPaintingWhileTheAnswerHangs) {
    PlayerFixture player(3600);
    player.StartList("kalvex", "Backstage Crew");
    player.Server().InjectFailure("/1/kalvex/lists/", demo::Failure::NeverAnswer());
    player.Frame().Action(command::kUpdateNow)->trigger();
    ASSERT_EQ(player.GetPlayer().Schedule().State(), FetchState::kFetching);
    const uint64_t paintsBefore = player.View().PaintCount();
    // Qt may merge several update() calls into one paint, so half of the 20 requests is enough.
    for (int i = 0; i < 20; ++i) {
        player.View().update();
        QApplication::processEvents();
    }
    EXPECT_EQ(player.GetPlayer().Schedule().State(), FetchState::kFetching);
    EXPECT_GE(player.View().PaintCount(), paintsBefore + 10);
}

// A run that was stopped hands back nothing: its message box never comes and
// nothing it brought is applied.
TEST_F(TimelineFetch, AStoppedRunsResultIsNeverApplied) {
    PlayerFixture player(3600);
    player.StartList("kalvex", "Backstage Crew");
    player.Server().InjectFailure("/1/kalvex/lists/",
                                  demo::Failure::StatusLine("HTTP/1.1 500 Oops"));
    player.GetPlayer().TimerTick();
    // The answer arrives while this thread handles no events.
    for (int i = 0; i < 500 && player.StatusQueries().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(player.StatusQueries().size(), 1u);
    // The server has recorded the request, but the worker still needs a moment to read the answer
    // and hand its result over.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint32_t due = player.GetPlayer().Schedule().NextFetchTick();
    player.GetPlayer().StopWorkers();
    // The condition is never true, so this waits the full 300 ms and gives a late result its
    // chance to show.
    player.WaitUntil([] { return false; }, 300);
    EXPECT_TRUE(player.Ui().Texts().isEmpty());
    EXPECT_EQ(player.GetPlayer().Schedule().NextFetchTick(), due);
    EXPECT_EQ(player.GetPlayer().Schedule().State(), FetchState::kNoList);
}

// The box comes first, with the fetch waiting for it, and the pause before
// the next fetch runs from when it was closed.
TEST_F(TimelineFetch, AMessageBoxOfARunComesBeforeTheNextFetchIsScheduled) {
    PlayerFixture player(3600);
    player.Ui().HoldBoxes(true);
    player.StartList("kalvex", "Backstage Crew");
    player.Server().InjectFailure("/1/kalvex/lists/",
                                  demo::Failure::StatusLine("HTTP/1.1 503 Busy"));
    const uint32_t dueBefore = player.GetPlayer().Schedule().NextFetchTick();
    player.GetPlayer().TimerTick();
    player.WaitIdle();
    ASSERT_EQ(player.Ui().OpenBoxCount(), 1);
    EXPECT_EQ(player.GetPlayer().Schedule().State(), FetchState::kBoxOpen);
    EXPECT_EQ(player.GetPlayer().Schedule().NextFetchTick(), dueBefore);
    player.Advance(5000);  // the user takes five seconds to close it
    ASSERT_TRUE(player.Ui().CloseOldestBox());
    // Counted from the closing of the box. Had the 30 s run from the answer, the five seconds
    // already spent would leave 25000.
    EXPECT_EQ(DueIn(player), 30000u);
    EXPECT_EQ(player.GetPlayer().Schedule().State(), FetchState::kIdle);
}

// Pages of new statuses that are always full and never reach since_id: the
// run stops at the run's limit and the stage shows what came, in order.
TEST_F(TimelineFetch, EndlessNewPagesEndAtTheRunsLimit) {
    PlayerFixture player(-1, ShowScenario());
    player.StartList("kalvex", "show");
    ASSERT_TRUE(player.RunDueFetch());
    ASSERT_EQ(player.GetPlayer().Schedule().Mode(), UpdateMode::kRealTime);
    ASSERT_EQ(player.StageIds().size(), 1u);
    player.Server().SetEndlessSinceIdPages(true);
    // Leaves the request of the first run out of the count.
    const size_t before = player.StatusRequests().size();
    player.Advance(60000);
    ASSERT_TRUE(player.RunDueFetch());
    // 27 full pages hold 540 statuses; the 28th passes the limit of 555.
    EXPECT_EQ(player.StatusRequests().size() - before, 28u);
    const std::vector<std::u16string> ids = player.StageIds();
    ASSERT_EQ(ids.size(), 1u + kMaxStatusesPerRun);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(),
                               [](auto& a, auto& b) { return CompareDecimalIds(a, b) < 0; }));
    // The newest status has to survive the cut at the limit, because its id becomes the next
    // since_id.
    EXPECT_EQ(ids.back(), u"9000000000000000000");
    // The next run asks for what is newer than the newest linked.
    player.Server().SetEndlessSinceIdPages(false);
    ASSERT_TRUE(player.RunDueFetch());
    EXPECT_NE(player.StatusQueries().back().find("since_id=9000000000000000000"),
              std::string::npos);
}

// Starting a list has to end the worker of the old one first, without waiting for an answer that
// never comes. The stage is then empty, and the next run fills it from the new list.
TEST_F(TimelineFetch, ARestartDuringAHangingFetchStopsItAndPlaysTheNewList) {
    PlayerFixture player(3600);
    player.StartList("kalvex", "Backstage Crew");
    // The path names the first list only, so requests for the second are answered normally.
    player.Server().InjectFailure("/1/kalvex/lists/Backstage", demo::Failure::NeverAnswer());
    player.GetPlayer().TimerTick();
    ASSERT_EQ(player.GetPlayer().Schedule().State(), FetchState::kFetching);
    QElapsedTimer elapsed;
    elapsed.start();
    player.StartList("kalvex", "Strings");
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_TRUE(player.StageIds().empty());
    EXPECT_EQ(player.GetPlayer().Schedule().MemberCount(), 6u);
    ASSERT_TRUE(player.RunDueFetch());
    EXPECT_FALSE(player.StageIds().empty());
    EXPECT_EQ(player.Frame().windowTitle(), QStringLiteral("@kalvex/Strings - Kalvex"));
}

// The inner block destroys the fixture while its fetch still hangs. The timer lives outside it and
// starts once close() has returned, so what it measures is that destruction.
TEST_F(TimelineFetch, ClosingTheWindowDuringAHangingFetchEndsPromptly) {
    QElapsedTimer elapsed;
    {
        PlayerFixture player(3600);
        player.StartList("kalvex", "Backstage Crew");
        player.Server().InjectFailure("/1/kalvex/lists/", demo::Failure::NeverAnswer());
        player.GetPlayer().TimerTick();
        ASSERT_EQ(player.GetPlayer().Schedule().State(), FetchState::kFetching);
        player.Frame().close();
        elapsed.start();
    }
    EXPECT_LT(elapsed.elapsed(), 5000);
}

}  // namespace
