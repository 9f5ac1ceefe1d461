// The rules of a timeline run without network or window: ids, queries,
// request text, page reading, the outcome of every kind of answer, the clock
// member's statuses and the scheduling of the next run.
#include "core/oauth/nonce.h"
#include "core/timeline/fetch_rules.h"
#include "core/timeline/status_ids.h"
#include "core/timeline/timeline_page.h"
#include "core/timeline/timeline_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ids are lowered as text, digit by digit, so the result keeps its width: 1000 turns its three
// zeros into nines and its 1 into 0, giving 0999 and not 999. Code that takes such a result must
// therefore accept leading zeros. The lowered id serves as max_id, so that the next page starts
// below the oldest status already held.
TEST(StatusIds, LoweringKeepsTheLengthAndBorrowsThroughZeros) {
    struct Case {
        std::u16string id, lowered;
    } cases[] = {{u"1000", u"0999"}, {u"1230", u"1229"},
                 {u"0999", u"0998"}, {u"1", u"0"},
                 {u"10", u"09"},     {u"261497291577798656", u"261497291577798655"}};
    for (const Case& c : cases) {
        EXPECT_EQ(LowerDecimalId(c.id), c.lowered);
    }
}

TEST(StatusIds, DecimalCheckAndNumericComparison) {
    EXPECT_TRUE(IsDecimalId(u"0123"));
    // The last entry holds full-width digits, which are digits to Unicode but not to this check:
    // only ASCII 0 to 9 count. A sign, a space or an empty text fails as well.
    for (std::u16string_view bad : {u"", u"12a", u"-1", u"1 2", u"１２"}) {
        EXPECT_FALSE(IsDecimalId(bad));
    }
    // Leading zeros must not matter, because LowerDecimalId() leaves them in. The next line shows
    // why a plain string comparison would not do: it would put 999 after 1000.
    EXPECT_EQ(CompareDecimalIds(u"0999", u"999"), 0);
    EXPECT_LT(CompareDecimalIds(u"999", u"1000"), 0);
    EXPECT_GT(CompareDecimalIds(u"1001", u"1000"), 0);
}

TEST(TimelineQueries, FirstQueryFollowsTheModeAndTheStage) {
    // The two ids are the oldest and the newest on the stage, and the last argument says that the
    // stage is empty. With nothing held there is no id to ask from, so the query stays empty in
    // Real-Time mode too.
    EXPECT_EQ(QueryText(FirstQuery(UpdateMode::kInitialLoad, u"", u"", true)), "");
    EXPECT_EQ(QueryText(FirstQuery(UpdateMode::kRealTime, u"", u"", true)), "");
    // The initial load pages backwards from the oldest id, lowered by one so that the status
    // already held does not come again.
    EXPECT_EQ(QueryText(FirstQuery(UpdateMode::kInitialLoad, u"1000", u"5000", false)), "?max_id=0999");
    // After the initial load the direction turns: the other modes ask for what is newer than the
    // newest id, which is passed on unchanged.
    for (UpdateMode mode : {UpdateMode::kWaiting, UpdateMode::kRealTime, UpdateMode::kStored}) {
        EXPECT_EQ(QueryText(FirstQuery(mode, u"1000", u"5000", false)), "?since_id=5000");
    }
    // The fields of a query are max_id, then since_id, and they are written in that order. Empty
    // fields are left out, as the cases above show.
    EXPECT_EQ(QueryText({"0999", "77"}), "?max_id=0999&since_id=77");
}

// Builds a page the way the server sends one, newest first with ids falling by one: PageOf(20,
// 160) holds 160 down to 141. Callers must pass the matching oldest id to NextOlderPageQuery()
// themselves.
TimelinePage PageOf(int32_t elements, int newestId) {
    TimelinePage page;
    page.elementCount = elements;
    for (int i = 0; i < elements; ++i) {
        std::string id = std::to_string(newestId - i);
        page.statuses.push_back({u"t", std::u16string(id.begin(), id.end()), u"a", false, {}, {}});
    }
    return page;
}

TEST(TimelineQueries, AFullSinceIdPageAsksForTheNextOlderPage) {
    const TimelineQuery since{"", "100"};
    // The oldest id of this page is 160 - 19 = 141, so the next page is asked from 140 downwards.
    // since_id stays at 100, which keeps the lower end of the gap fixed while max_id moves down to
    // it.
    std::optional<TimelineQuery> next = NextOlderPageQuery(since, PageOf(20, 160), u"141");
    ASSERT_TRUE(next);
    EXPECT_EQ(QueryText(*next), "?max_id=140&since_id=100");

    // A page that is not full, a query without since_id, or a server that
    // ignores max_id (same page again) ends the paging.
    EXPECT_FALSE(NextOlderPageQuery(since, PageOf(19, 160), u"142"));
    // Without since_id there is no gap to fill within the run. The initial load is such a case: it
    // fetches its next older page in a later run, a second afterwards.
    EXPECT_FALSE(NextOlderPageQuery({"500", ""}, PageOf(20, 160), u"141"));
    // Lowering 141 gives 140, the max_id this query already had. Going on would ask for the same
    // page again without end.
    EXPECT_FALSE(NextOlderPageQuery({"140", "100"}, PageOf(20, 160), u"141"));
    // Reaching down to since_id + 1 leaves nothing between.
    EXPECT_FALSE(NextOlderPageQuery(since, PageOf(20, 120), u"101"));
}

// --- outcomes -------------------------------------------------------------

TEST(TimelineOutcomes, FailuresChangeOnlyTheDueTickAndTheTimer) {
    // Both fields are filled so that the comparison below would notice if a failure cleared either
    // of them.
    const ClockFields clock{u"1700000000", u"42"};
    struct Case {
        FetchFailure failure;
        uint32_t delay;
        TimerChange timer;
    } cases[] = {
        {FetchFailure::kNoList, 100000, TimerChange::kKeep},
        {FetchFailure::kConnect, 100000, TimerChange::kKeep},
        {FetchFailure::kReceive, 30000, TimerChange::kStop},
        {FetchFailure::kStatusLine, 30000, TimerChange::kStop},
        {FetchFailure::kServerError, 30000, TimerChange::kStop},
    };
    // The delays fall into two groups. Without a list or a connection the timer is left as it is
    // and the next try comes after 100 s. Once the server was reached but its answer was unusable,
    // the timer is stopped as well, so the 30 s alone do not bring the next run.
    for (const Case& c : cases) {
        RunOutcome outcome = FailureOutcome(c.failure, UpdateMode::kRealTime, clock);
        EXPECT_EQ(outcome.delayMs, c.delay);
        EXPECT_EQ(outcome.timer, c.timer);
        EXPECT_EQ(outcome.updateMode, UpdateMode::kRealTime);
        EXPECT_EQ(outcome.clock, clock);
        EXPECT_EQ(outcome.modeText, ModeText::kNone);
    }
}

// The time is passed into the rules as an argument, so every Start in the table can be given
// relative to this fixed second.
constexpr int64_t kNow = 1700000000;

// The default text has four characters, which matters only where the delay depends on the text
// length. The false marks the author as not being the clock member.
PageStatus Plain(std::u16string id, std::u16string text = u"text") {
    return {std::move(text), std::move(id), u"Alice", false, {}, {}};
}
// The flag is what makes the status count as the clock's, not the name. For real pages
// ParseTimelinePage() sets it from the author's description.
PageStatus ClockStatus(std::u16string id, std::u16string text) {
    return {std::move(text), std::move(id), u"Clock", true, {}, {}};
}
// The part up to and including the bracket is 19 characters long, hence the substr(19) in the
// table, which leaves the start time as ClockFields keeps it. With a ten-digit time the whole text
// has 29 characters, the 29 in the Real-Time row. The closing bracket is left out because reading
// the time does not need it.
std::u16string StartText(int64_t start) {
    std::string digits = std::to_string(start);
    return u"Start of the show [" + std::u16string(digits.begin(), digits.end());
}

// One row of the table: the state before the run, the answer, and the state expected after it. The
// clock fields are the start time text and the id of the End status, in that order.
struct OutcomeCase {
    const char* name;
    UpdateMode modeBefore;
    ClockFields clockBefore;
    // How many statuses the stage holds before the run. It decides how many more the initial load
    // may link before it reaches 555.
    size_t held;
    std::vector<PageStatus> answer;  // newest first
    UpdateMode modeAfter;
    ModeText text;
    std::optional<uint32_t> delay;
    TimerChange timer;
    ClockFields clockAfter;
    // Indexes into the answer in the order in which the statuses are linked. An index that is
    // missing here belongs to a status that is dropped.
    std::vector<size_t> order;
};

// Each row feeds one answer to PlanBatch(). An initial load reads from the newest status down and
// stops at a Start: in the End and Start row the indexes 0 to 3 are linked and id 10 behind the
// Start is dropped. With 553 held, two of three statuses fit before 555 is reached, and the mode
// becomes Stored.
TEST(TimelineOutcomes, EveryRowOfTheOutcomeTable) {
    const ClockFields none;
    // Waiting lasts until three seconds after the start: a Start 120 s ahead gives (120 + 3) *
    // 1000 = 123000 ms, and one 100 s ahead gives 103000. The wait is capped at 3600000 ms, after
    // which a run finds the start still ahead and waits again. Once the start has passed, a held
    // End decides between Stored and Real-Time. An empty answer leaves the timer alone, except in
    // the initial load, where it stops it.
    const OutcomeCase cases[] = {
        {"initial load, empty answer",
         UpdateMode::kInitialLoad,
         {u"", u"9"},
         0,
         {},
         UpdateMode::kStored,
         ModeText::kStored,
         3600000,
         TimerChange::kStop,
         none,
         {}},
        {"stored, empty answer forgets the end",
         UpdateMode::kStored,
         {u"", u"9"},
         5,
         {},
         UpdateMode::kStored,
         ModeText::kNone,
         3600000,
         TimerChange::kKeep,
         none,
         {}},
        {"waiting, empty answer",
         UpdateMode::kWaiting,
         none,
         5,
         {},
         UpdateMode::kWaiting,
         ModeText::kNone,
         20000,
         TimerChange::kKeep,
         none,
         {}},
        {"real-time, empty answer",
         UpdateMode::kRealTime,
         none,
         5,
         {},
         UpdateMode::kRealTime,
         ModeText::kNone,
         20000,
         TimerChange::kKeep,
         none,
         {}},
        {"initial load, a page",
         UpdateMode::kInitialLoad,
         none,
         0,
         {Plain(u"30"), Plain(u"20"), Plain(u"10")},
         UpdateMode::kInitialLoad,
         ModeText::kNone,
         1000,
         TimerChange::kStartIfStopped,
         none,
         {0, 1, 2}},
        {"initial load reaches 555",
         UpdateMode::kInitialLoad,
         none,
         553,
         {Plain(u"30"), Plain(u"20"), Plain(u"10")},
         UpdateMode::kStored,
         ModeText::kNone,
         3600000,
         TimerChange::kStartIfStopped,
         none,
         {0, 1}},
        {"initial load: End, then Start in the past",
         UpdateMode::kInitialLoad,
         none,
         0,
         {Plain(u"40"), ClockStatus(u"30", u"End"), Plain(u"25"),
          ClockStatus(u"20", StartText(kNow - 60)), Plain(u"10")},
         UpdateMode::kStored,
         ModeText::kStored,
         3600000,
         TimerChange::kStartIfStopped,
         {u"", u"30"},
         {0, 1, 2, 3}},
        {"initial load: Start in the past alone",
         UpdateMode::kInitialLoad,
         none,
         0,
         {Plain(u"40", std::u16string(10, u'x')), ClockStatus(u"20", StartText(kNow - 60))},
         UpdateMode::kRealTime,
         ModeText::kRealTime,
         RealTimeDelayMs(10 + 29),
         TimerChange::kStartIfStopped,
         none,
         {0, 1}},
        {"initial load: Start in the future",
         UpdateMode::kInitialLoad,
         none,
         0,
         {ClockStatus(u"20", StartText(kNow + 120))},
         UpdateMode::kWaiting,
         ModeText::kWaiting,
         123000,
         TimerChange::kStartIfStopped,
         {StartText(kNow + 120).substr(19), u""},
         {0}},
        {"initial load: Start without a bracket ends the page only",
         UpdateMode::kInitialLoad,
         none,
         0,
         {Plain(u"40"), ClockStatus(u"30", u"Start soon"), Plain(u"20")},
         UpdateMode::kInitialLoad,
         ModeText::kNone,
         1000,
         TimerChange::kStartIfStopped,
         none,
         {0, 1}},
        {"a start of letters counts as past",
         UpdateMode::kInitialLoad,
         none,
         0,
         {ClockStatus(u"30", u"Start [soon]")},
         UpdateMode::kRealTime,
         ModeText::kRealTime,
         RealTimeDelayMs(12),
         TimerChange::kStartIfStopped,
         none,
         {0}},
        {"real-time: 10 + 30 characters, oldest first",
         UpdateMode::kRealTime,
         none,
         9,
         {Plain(u"50", std::u16string(30, u'b')), Plain(u"40", std::u16string(10, u'a'))},
         UpdateMode::kRealTime,
         ModeText::kNone,
         6090,
         TimerChange::kStartIfStopped,
         none,
         {1, 0}},
        {"real-time: the clock's End",
         UpdateMode::kRealTime,
         none,
         9,
         {Plain(u"50"), ClockStatus(u"40", u"End of show")},
         UpdateMode::kStored,
         ModeText::kNone,
         3600000,
         TimerChange::kStartIfStopped,
         {u"", u"40"},
         {1, 0}},
        {"stored: new statuses",
         UpdateMode::kStored,
         none,
         9,
         {Plain(u"50")},
         UpdateMode::kStored,
         ModeText::kNone,
         3600000,
         TimerChange::kStartIfStopped,
         none,
         {0}},
        {"real-time: a new Start in the future",
         UpdateMode::kRealTime,
         {u"", u"7"},
         9,
         {ClockStatus(u"50", StartText(kNow + 10))},
         UpdateMode::kWaiting,
         ModeText::kWaiting,
         13000,
         TimerChange::kStartIfStopped,
         {StartText(kNow + 10).substr(19), u""},
         {0}},
        {"waiting, start still ahead: wait again",
         UpdateMode::kWaiting,
         {u"1700000100", u""},
         9,
         {Plain(u"50")},
         UpdateMode::kWaiting,
         ModeText::kWaiting,
         103000,
         TimerChange::kStartIfStopped,
         {u"1700000100", u""},
         {0}},
        {"waiting, start passed, empty answer: Real-Time",
         UpdateMode::kWaiting,
         {u"1699999990", u""},
         9,
         {},
         UpdateMode::kRealTime,
         ModeText::kRealTime,
         20000,
         TimerChange::kKeep,
         none,
         {}},
        {"waiting, start passed, End held: Stored",
         UpdateMode::kWaiting,
         {u"1699999990", u"8"},
         9,
         {Plain(u"50")},
         UpdateMode::kStored,
         ModeText::kStored,
         3600000,
         TimerChange::kStartIfStopped,
         {u"", u"8"},
         {0}},
        {"a far start waits at most an hour at a time",
         UpdateMode::kRealTime,
         none,
         9,
         {ClockStatus(u"50", u"Start [2147483647")},
         UpdateMode::kWaiting,
         ModeText::kWaiting,
         3600000,
         TimerChange::kStartIfStopped,
         {u"2147483647", u""},
         {0}},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty answer is planned like any other, since a passed start must end the wait even
        // when nothing new has come.
        BatchPlan plan = PlanBatch(c.answer, c.modeBefore, c.clockBefore, c.held, kNow);
        EXPECT_EQ(plan.outcome.updateMode, c.modeAfter);
        EXPECT_EQ(plan.outcome.modeText, c.text);
        EXPECT_EQ(plan.outcome.delayMs, c.delay);
        EXPECT_EQ(plan.outcome.timer, c.timer);
        EXPECT_EQ(plan.outcome.clock, c.clockAfter);
        EXPECT_EQ(plan.order, c.order);
        // The initial load puts statuses in front of those held, newest first, so each older one
        // lands before the last. The other modes append, oldest first, which is why their order is
        // reversed. Both leave the stage sorted by rising id, so order and atHead must change
        // together.
        EXPECT_EQ(plan.atHead, c.modeBefore == UpdateMode::kInitialLoad);
    }
}

TEST(TimelineOutcomes, RealTimePacingAndStartTimeReading) {
    // No text gives no delay here. The 20000 ms after an empty answer come from PlanBatch(), not
    // from this function.
    EXPECT_EQ(RealTimeDelayMs(0), 0u);
    // The pace is 152.25 ms for each character with the fraction dropped: 1 gives 152, 40 give
    // 6090 and 140 give 21315.
    EXPECT_EQ(RealTimeDelayMs(1), 152u);
    EXPECT_EQ(RealTimeDelayMs(40), 6090u);
    EXPECT_EQ(RealTimeDelayMs(140), 21315u);
    // The product for 2^40 characters is far beyond 32 bits, so the cap has to apply before the
    // value is narrowed to the delay's type.
    EXPECT_EQ(RealTimeDelayMs(uint64_t{1} << 40), kLongestDelayMs);

    // Reading skips leading blanks, takes one sign and stops at the first character that is no
    // digit, so the closing bracket may stay in the text. A sign must stand directly before its
    // digits. Without digits the result is 0, a time long past, which is why "Start [soon]" leads
    // to Real-Time mode. Values out of range end at the limits of a signed 32-bit number.
    struct Case {
        std::u16string text;
        int64_t start;
    } cases[] = {{u"1700000000]", 1700000000},
                 {u" \t+42x", 42},
                 {u"-5", -5},
                 {u"abc", 0},
                 {u"", 0},
                 {u"- 5", 0},
                 {u"99999999999", 2147483647},
                 {u"-99999999999", -2147483648LL}};
    for (const Case& c : cases) {
        EXPECT_EQ(ParseStartTime(c.text), c.start);
    }
}

// While waiting, statuses are live only if a start time is known, it has been reached, and no End
// is held. The start second itself counts: 999 is too early for a start of 1000, and 1000 is not.
// A held End means that the show is over and the run goes to Stored mode, so what it brings is no
// longer live.
TEST(TimelineOutcomes, StatusesFetchedLive) {
    const ClockFields waiting{u"1000]", u""};
    const ClockFields ended{u"1000]", u"77"};
    struct Case {
        UpdateMode mode;
        ClockFields clock;
        int64_t now;
        bool live;
    } cases[] = {{UpdateMode::kRealTime, {}, 0, true},
                 {UpdateMode::kWaiting, waiting, 999, false},
                 // The run that ends the wait: the show's first statuses.
                 {UpdateMode::kWaiting, waiting, 1000, true},
                 {UpdateMode::kWaiting, waiting, 1003, true},
                 {UpdateMode::kWaiting, ended, 1003, false},
                 {UpdateMode::kWaiting, {}, 1003, false},
                 {UpdateMode::kInitialLoad, waiting, 1003, false},
                 {UpdateMode::kStored, waiting, 1003, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(FetchedLive(c.mode, c.clock, c.now), c.live)
            << static_cast<int>(c.mode) << " at " << c.now;
    }
}

TEST(TimelineOutcomes, AnAuthorlessOrMixedBatchCountsEveryLinkedCharacter) {
    // Characters count only the statuses linked: the 555 cut leaves the rest.
    BatchPlan plan = PlanBatch({Plain(u"3", u"aaaa"), Plain(u"2", u"bb"), Plain(u"1", u"c")},
                               UpdateMode::kInitialLoad, {}, 553, kNow);
    // Two places are left below 555, so the texts of 4 and 2 characters count and the third status
    // does not. Counting the whole answer would give 7.
    EXPECT_EQ(plan.characters, 6u);
}

// --- request text and page reading ------------------------------------------

TEST(TimelineRequest, RequestLineIsEscapedAndTheHeadersComeInOrder) {
    // The path stays unescaped here because signing needs it in that form. Escaping happens only
    // when the request text is built, so a caller that escaped the names first would have them
    // escaped twice.
    const std::string path = TimelinePath("ann lee", "日記");
    EXPECT_EQ(path, "/1/ann lee/lists/日記/statuses.json");
    // Each UTF-8 byte of a name is escaped by itself, so the two characters of the list name
    // become six escapes. With an empty last argument the Authorization line is left out
    // altogether.
    EXPECT_EQ(TimelineRequestText("127.0.0.1:8080", path, {"0999", ""}, ""),
              "GET /1/ann%20lee/lists/%E6%97%A5%E8%A8%98/statuses.json?max_id=0999 HTTP/1.1\r\n"
              "Connection: close\r\nHost: 127.0.0.1:8080\r\n\r\n");
    // The authorization text brings its own line end, and the request adds only the blank line
    // after it. Text without that CR LF would leave the header block unfinished.
    EXPECT_EQ(TimelineRequestText("h", "/p", {}, "OAuth x=\"1\"\r\n"),
              "GET /p HTTP/1.1\r\nConnection: close\r\nHost: h\r\n"
              "Authorization: OAuth x=\"1\"\r\n\r\n");
    // A name holding CR LF never splits the request line.
    const std::string text = TimelineRequestText("h", TimelinePath("a\r\nX: y", "l"), {}, "");
    EXPECT_EQ(text.find("\r\nX:"), std::string::npos);
}

TEST(TimelineRequest, SignatureCoversTheUnescapedPathAndTheQueryParameters) {
    SeedNonceGenerator(7);
    const TimelineCredentials credentials{"KEY", "SECRET", "TOKEN", "TSECRET"};
    // The time is an argument too, so the timestamp in the header can be compared exactly.
    const std::string header = SignTimelineRequest("Api.Example", "/1/o/lists/l/statuses.json",
                                                   {"0999", "55"}, credentials, 1300000000);
    // The check ends at the opening quote of the nonce, because its value is random and not part
    // of what is expected.
    EXPECT_EQ(header.rfind("OAuth oauth_consumer_key=\"KEY\", oauth_nonce=\"", 0), 0u) << header;
    EXPECT_NE(header.find("oauth_timestamp=\"1300000000\", oauth_token=\"TOKEN\", "
                          "oauth_version=\"1.0\", oauth_signature=\""),
              std::string::npos);
    // Query parameters are signed but not written into the header.
    EXPECT_EQ(header.find("max_id"), std::string::npos);
    // These two travel in the request line, where the server reads them, so the header must not
    // repeat them.
    EXPECT_EQ(header.find("since_id"), std::string::npos);
    // TimelineRequestText() relies on this line end, since it adds none of its own after the
    // header.
    EXPECT_EQ(header.substr(header.size() - 2), "\r\n");
}

// An element is kept only if its text, id_str, user name and description are all strings and the
// id is decimal. One bad element is skipped without failing the page, while a body that is no
// array fails as a whole.
TEST(TimelinePageReading, UsableElementsOnlyAndNonArraysFail) {
    const std::string body = R"([
      {"text":"ok","id_str":"30","user":{"name":"Ann","description":"The Clock's friend"}},
      {"text":"no user","id_str":"29"},
      {"text":"name is a number","id_str":"28","user":{"name":5,"description":""}},
      {"text":"no description","id_str":"27","user":{"name":"Bo"}},
      {"text":"bad id","id_str":"27a","user":{"name":"Bo","description":""}},
      {"text":"id as number","id_str":26,"user":{"name":"Bo","description":""}},
      {"text":7,"id_str":"25","user":{"name":"Bo","description":""}},
      "not an object",
      {"text":"日本語","id_str":"24","user":{"name":"Clock","description":"Clock of the show"}},
      {"text":"user is a string","id_str":"23","user":"Bo"}
    ])";
    std::optional<TimelinePage> page = ParseTimelinePage(body);
    ASSERT_TRUE(page);
    // All ten elements count, the string among them, though only two give a status. A caller can
    // thus tell how full the server's page was, whatever was dropped from it.
    EXPECT_EQ(page->elementCount, 10);
    ASSERT_EQ(page->statuses.size(), 2u);
    EXPECT_EQ(page->statuses[0].id, u"30");
    EXPECT_EQ(page->statuses[0].authorName, u"Ann");
    EXPECT_FALSE(page->statuses[0].fromClockMember);  // "Clock" must begin the description
    EXPECT_EQ(page->statuses[1].text, u"日本語");
    EXPECT_TRUE(page->statuses[1].fromClockMember);

    // None of these may pass for an empty page: an empty answer is a normal outcome that keeps the
    // updates going, while these have to be reported as a server error.
    for (std::string_view notArray : {"", "{\"error\":\"x\"}", "null", "<html>"}) {
        EXPECT_FALSE(ParseTimelinePage(notArray)) << notArray;
    }
    // An empty array is a page without statuses and not a failure, and blanks before the bracket
    // are allowed.
    std::optional<TimelinePage> empty = ParseTimelinePage(" []");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->elementCount, 0);
}

}  // namespace
