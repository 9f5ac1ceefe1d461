// The list stream's rules without a network: the SSE form's request and its
// check of an answer's head, the streaming address from the instance's URL,
// the reconnect waits, recorded events read as stage items, and the merge of
// streamed items by id.
#include "core/service/status_keys.h"
#include "core/service/mastodon/stream_items.h"
#include "core/service/stream_merge.h"
#include "core/service/mastodon/streaming_host.h"
#include "core/stream/reconnect_policy.h"
#include "core/stream/sse_reader.h"
#include "core/stream/stream_envelope.h"
#include "core/stream/stream_form.h"
#include "core/text/utf8.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using service::StreamItem;
using std::chrono::milliseconds;
using stream::HeadVerdict;

// Builds the request text and compares its parts without sending anything. The target's three
// values are the address, the list id and the token. The id "42 a" holds a space on purpose: it
// must arrive as 42%20a, because a raw space would split the request line.
TEST(StreamFormTest, TheRequestAsksForTheListStreamWithTheBearerToken) {
    const stream::StreamFormParts form =
        stream::ServerSentEventsForm({"https://streaming.example:8443", "42 a", "tok-en_1"});
    EXPECT_EQ(form.form, stream::StreamForm::kServerSentEvents);
    EXPECT_TRUE(form.request.starts_with(
        "GET /api/v1/streaming/list?list=42%20a HTTP/1.1\r\nHost: streaming.example:8443\r\n"));
    EXPECT_NE(form.request.find("\r\nAuthorization: Bearer tok-en_1\r\n"), std::string::npos);
    EXPECT_NE(form.request.find("\r\nAccept: text/event-stream\r\n"), std::string::npos);
    EXPECT_TRUE(form.request.ends_with("\r\n\r\n"));
    // Finding the first blank line at size - 4 shows that the head has no blank line earlier and
    // no body after it. An early one would cut off the headers that follow.
    EXPECT_EQ(form.request.find("\r\n\r\n"), form.request.size() - 4);

    // A target that can't be put into a request gives an empty request instead of an error. A line
    // break in the token would end the Authorization header early and start another line, and the
    // ftp scheme is neither http nor https.
    for (const stream::StreamTarget& bad : {stream::StreamTarget{"https://h", "1", "a b"},
                                            stream::StreamTarget{"https://h", "1", "a\nb"},
                                            stream::StreamTarget{"ftp://h", "1", "t"}}) {
        EXPECT_TRUE(stream::ServerSentEventsForm(bad).request.empty()) << bad.bearerToken;
    }
}

// Each row is a status line and its headers with the verdict and the exact reason text. Only 401,
// 403 and 404 are refused for good; 400, 429, 503, a wrong content type and a malformed status
// line are plain refusals. Header names and the media type match in any letter case, parameters
// after the type are ignored, and a status line without a reason phrase still counts as HTTP,
// while a four-digit status does not.
TEST(StreamFormTest, TheHeadCheckAcceptsAnEventStreamAndSortsRefusals) {
    const struct {
        std::string statusLine;
        std::vector<std::string_view> headers;
        HeadVerdict verdict;
        std::string reason;
    } cases[] = {
        {"HTTP/1.1 200 OK", {"Content-Type: text/event-stream"}, HeadVerdict::kAccepted, ""},
        {"HTTP/1.1 200 OK",
         {"content-type:Text/Event-Stream; charset=utf-8", "Transfer-Encoding:  chunked "},
         HeadVerdict::kAccepted,
         ""},
        {"HTTP/1.0 200 Fine", {"Content-Type: text/event-stream"}, HeadVerdict::kAccepted, ""},
        {"HTTP/1.1 200 OK",
         {"Content-Type: application/json"},
         HeadVerdict::kRefused,
         "not an event stream"},
        {"HTTP/1.1 200 OK", {}, HeadVerdict::kRefused, "not an event stream"},
        {"HTTP/1.1 200 OK",
         {"Content-Type: text/event-stream", "Transfer-Encoding: gzip, chunked"},
         HeadVerdict::kRefused,
         "unknown transfer coding"},
        {"HTTP/1.1 401 Unauthorized", {}, HeadVerdict::kRefusedForGood, "HTTP 401"},
        {"HTTP/1.1 403 Forbidden", {}, HeadVerdict::kRefusedForGood, "HTTP 403"},
        {"HTTP/1.1 404 Not Found", {}, HeadVerdict::kRefusedForGood, "HTTP 404"},
        {"HTTP/1.1 400 Bad Request", {}, HeadVerdict::kRefused, "HTTP 400"},
        {"HTTP/1.1 429 Too Many Requests", {}, HeadVerdict::kRefused, "HTTP 429"},
        {"HTTP/1.1 503", {}, HeadVerdict::kRefused, "HTTP 503"},
        {"HTTP/1.1 2000 OK", {}, HeadVerdict::kRefused, "not an HTTP answer"},
        {"SSH-2.0-OpenSSH", {}, HeadVerdict::kRefused, "not an HTTP answer"},
    };
    // One form serves all the rows, so checkHead must carry nothing over from one answer to the
    // next. The address is never contacted.
    const stream::StreamFormParts form = stream::ServerSentEventsForm({"http://h:1", "1", "t"});
    for (const auto& test : cases) {
        SCOPED_TRACE(test.statusLine);
        const stream::HeadCheck check = form.checkHead({test.statusLine, test.headers});
        EXPECT_EQ(check.verdict, test.verdict);
        EXPECT_EQ(check.reason, test.reason);
        // A reader comes with an accepted head and with no other, so a caller must look at the
        // verdict before it feeds any body bytes.
        EXPECT_EQ(check.reader != nullptr, test.verdict == HeadVerdict::kAccepted);
    }
    // A chunked answer's reader undoes the coding.
    const stream::HeadCheck chunked = form.checkHead(
        {"HTTP/1.1 200 OK", {"Content-Type: text/event-stream", "Transfer-Encoding: chunked"}});
    ASSERT_TRUE(chunked.reader);
    // The chunk size 9 counts "data: x" (7 bytes) and the two line feeds that end the event. The
    // event has no name line, so it gets the standard's default name, "message". The chunk of size
    // 0 ends the body, which is what sets closed.
    const stream::FeedResult fed = chunked.reader->Feed("9\r\ndata: x\n\n\r\n0\r\n\r\n");
    EXPECT_EQ(fed.messages, (std::vector<stream::StreamMessage>{{"message", "x"}}));
    EXPECT_TRUE(fed.closed);
}

// The WebSocket schemes map to the HTTP ones, wss to https and ws to http, in any letter case, and
// a port is kept. A URL with a real path, another scheme or no host gives no address at all.
TEST(StreamingHostTest, TheStreamingUrlBecomesAnAddress) {
    const struct {
        std::string_view url;
        std::optional<std::string> address;
    } cases[] = {
        {"wss://streaming.mastodon.social", "https://streaming.mastodon.social"},
        {"WSS://streaming.example/", "https://streaming.example"},
        {"ws://in//", "http://in"},  // every "/" at the end goes: no path is left to join
        {"ws://127.0.0.1:3000", "http://127.0.0.1:3000"},
        {"https://example.social", "https://example.social"},
        {"http://[::1]:4000", "http://[::1]:4000"},
        {"wss://example.social/streaming", std::nullopt},
        {"ftp://example.social", std::nullopt},
        {"wss://", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(mastodon::StreamingAddressOf(test.url), test.address) << test.url;
    }
}

// NextWait takes how long the last stream stayed open and returns the wait before the next try.
// The policy keeps the count of failures between calls, so the order of the calls in this test
// matters: each expected value builds on the ones before it.
TEST(ReconnectPolicyTest, WaitsDoubleToTheLongestAndStartAgainAfterAStreamStayedOpen) {
    // The policy draws its jitter through a lambda that reads this variable by reference, so the
    // test can change the draw between calls. At 0.0 nothing is taken off and the bare waits show.
    double random = 0.0;
    stream::ReconnectPolicy policy([&random] { return random; });
    std::vector<long long> waits;
    for (int i = 0; i < 9; ++i) {
        waits.push_back(policy.NextWait(milliseconds(0)).count());
    }
    // The waits double from 1000 to 32000; the next doubling would give 64000 and is cut to 60000,
    // where it stays.
    EXPECT_EQ(waits,
              (std::vector<long long>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    // Open briefly: still a failure in a row. Open long enough: a fresh start.
    EXPECT_EQ(policy.NextWait(stream::ReconnectPolicy::kStayedOpen - milliseconds(1)).count(),
              60000);
    // The bound itself already counts as long enough, while one millisecond less did not. The next
    // call then goes on from the fresh start with 2000.
    EXPECT_EQ(policy.NextWait(stream::ReconnectPolicy::kStayedOpen).count(), 1000);
    EXPECT_EQ(policy.NextWait(milliseconds(0)).count(), 2000);

    // The jitter takes up to a fifth off, never adds.
    random = 0.5;
    // This is the third wait since the fresh start, so its base is 4000. A fifth of that is 800,
    // and a draw of 0.5 takes off half of it, leaving 3600.
    EXPECT_EQ(policy.NextWait(milliseconds(0)).count(), 4000 - 400);
    random = 0.999999;
    // The base is now 8000 and the most that can go is 1600. The draw takes off 1599.9984, so the
    // strict lower bound holds only if the wait in whole milliseconds does not fall to 6400.
    const long long shortest = policy.NextWait(milliseconds(0)).count();
    EXPECT_GT(shortest, 8000 - 1600);
    EXPECT_LE(shortest, 8000);
}

TEST(StreamItemsTest, ARecordedStreamGivesUpdatesEditsAndRemovals) {
    // Opened as binary so that the recorded line ends reach the reader unchanged. If the file
    // can't be opened the body stays empty, and the count of messages below stops the test.
    std::ifstream file(std::string(KALVEX_TEST_DATA_DIR) +
                           "/mastodon_stream/"
                           "18_stream_user_sse_update_notification_statusupdate_delete.sse",
                       std::ios::binary);
    std::ostringstream body;
    body << file.rdbuf();
    stream::SseReader reader;
    const stream::FeedResult fed = reader.Feed(body.str());
    ASSERT_EQ(fed.messages.size(), 6u);

    const std::vector<std::u16string> memberIds = {u"1", u"117020617404561855"};
    const service::CardTexts texts = service::CardTexts::Source();
    // One entry for each message, empty when the message is nothing for the stage, so the indexes
    // below stay in step with the recording.
    std::vector<std::optional<StreamItem>> items;
    for (const stream::StreamMessage& message : fed.messages) {
        items.push_back(mastodon::ReadStreamItem(message, memberIds, texts));
    }
    // update, notification, update, notification, status.update, delete
    EXPECT_FALSE(items[1]);
    EXPECT_FALSE(items[3]);
    // Stops the test before an empty entry is dereferenced below.
    ASSERT_TRUE(items[0] && items[2] && items[4] && items[5]);
    EXPECT_EQ(items[0]->kind, StreamItem::Kind::kUpdate);
    EXPECT_EQ(items[0]->status.id, u"117024236332527350");
    EXPECT_EQ(items[0]->status.text, u"only real cars respond.");
    // The author's id is the second in memberIds, hence index 1.
    EXPECT_EQ(items[0]->status.memberIndex, 1);
    EXPECT_EQ(items[0]->status.authorName, u"mastodonpy_test");  // no display name: the acct
    // The card's layout is already filled in when the item is read, not left for a later step.
    EXPECT_GT(items[0]->status.layout.m_lineCount, 0);
    EXPECT_EQ(items[2]->status.text, u"@mastodonpy_test_2 pssssst");
    // The edit has the id of the first update, and so has the removal below; the id is what ties
    // the three together.
    EXPECT_EQ(items[4]->kind, StreamItem::Kind::kEdit);
    EXPECT_EQ(items[4]->status.id, u"117024236332527350");
    EXPECT_EQ(items[4]->status.text, u"only real animals respond.");
    EXPECT_EQ(items[5]->kind, StreamItem::Kind::kRemove);
    EXPECT_EQ(items[5]->status.id, u"117024236332527350");

    // Keys that are not numbers are kept as they are.
    for (const char* key : {"01MBFBJSEVMY99XH1XQ1TH5Q40", "AbGNLcvt9VVHtTkeAa"}) {
        // The payload of a delete is the bare key, not JSON, so letters in it must not make it
        // unreadable.
        const std::optional<StreamItem> removal =
            mastodon::ReadStreamItem({"delete", key}, memberIds, texts);
        ASSERT_TRUE(removal) << key;
        EXPECT_EQ(removal->status.id, Utf8ToUtf16(key));
    }

    // Payloads that are not what the event names give nothing.
    for (const stream::StreamMessage& bad :
         std::vector<stream::StreamMessage>{{"update", "not json"},
                                            {"update", "{\"id\":\"5\"}"},  // no account
                                            {"status.update", "[]"},
                                            {"delete", "12 a"},
                                            {"delete", ""},
                                            {"delete", std::string(65, '1')},
                                            {"filters_changed", ""}}) {
        // The 65 ones fail by length alone, since the recorded delete shows that a key of digits
        // is read. An event of a kind the stage doesn't use gives nothing as well, whatever its
        // payload.
        EXPECT_FALSE(mastodon::ReadStreamItem(bad, memberIds, texts)) << bad.event << bad.payload;
    }
}

// An event names its stream in the WebSocket envelope; one for another list
// or another stream on the same connection is not this stage's.
TEST(StreamItemsTest, OnlyEventsOfTheListArePlayed) {
    const struct {
        std::string envelope;
        bool played;
    } cases[] = {
        {R"({"stream":["list","7"],"event":"update","payload":"{}"})", true},
        {R"({"stream":["list:7"],"event":"update","payload":"{}"})", true},  // GoToSocial
        {R"({"event":"update","payload":"{}"})", true},                     // no name given
        {R"({"stream":["list","8"],"event":"update","payload":"{}"})", false},
        {R"({"stream":["list:8"],"event":"update","payload":"{}"})", false},
        {R"({"stream":["list:77"],"event":"update","payload":"{}"})", false},
        {R"({"stream":["user"],"event":"update","payload":"{}"})", false},
        {R"({"stream":["hashtag","7"],"event":"update","payload":"{}"})", false},
        {R"({"stream":["list","7","x"],"event":"update","payload":"{}"})", false},
        {R"({"stream":["list",7],"event":"update","payload":"{}"})", false},
    };
    for (const auto& test : cases) {
        const std::optional<stream::StreamMessage> message =
            stream::ReadStreamEnvelope(test.envelope);
        // Every envelope must parse, also those not played: reading the envelope and choosing by
        // stream name are separate steps. Even a list id given as a number is read here and turned
        // down only by the name check.
        ASSERT_TRUE(message) << test.envelope;
        // The id must match as a whole: list:77 is not list 7, although it starts the same way. An
        // extra part after the id also makes it another stream.
        EXPECT_EQ(mastodon::StreamNamesList(message->stream, "7"), test.played) << test.envelope;
    }
}

// The token goes to a streaming address over TLS, or in the clear only to
// the plain API's own host.
TEST(StreamingHostTest, TheTokenGoesOnlyWhereNoOneOnTheWayCanReadIt) {
    const struct {
        const char* api;
        const char* stream;
        bool carries;
    } cases[] = {
        {"https://social.example", "https://social.example", true},
        {"https://social.example", "https://streaming.social.example", true},
        {"http://127.0.0.1:8080", "https://127.0.0.1:8443", true},
        {"http://127.0.0.1:8080", "http://127.0.0.1:4000", true},  // a server on this machine
        {"http://gts.local", "http://GTS.local:8080", true},
        {"https://social.example", "http://social.example:4000", false},
        {"https://social.example", "http://social.example", false},
        {"http://127.0.0.1:8080", "http://127.0.0.2:8080", false},  // another host
        {"http://social.example", "http://streaming.example", false},
        {"https://social.example", "not an address", false},
    };
    // With an https API a plain http stream is refused even on the same host. With an http API a
    // plain stream must have the same host, compared without regard to case, but may have another
    // port. Text that is no address carries no token.
    for (const auto& test : cases) {
        EXPECT_EQ(mastodon::StreamMayCarryToken(test.api, test.stream), test.carries)
            << test.api << " " << test.stream;
    }
}

// Keys of each server in the time order the server made them; the one rule
// (shorter first, then byte order) must give that order for each form.
TEST(StatusKeyOrderTest, OneRuleOrdersSnowflakesUlidsAndFlakeIds) {
    const struct {
        const char* server;
        std::vector<std::u16string> oldestFirst;
    } cases[] = {
        {"Mastodon: snowflakes grow in length",
         {u"9", u"99", u"100", u"109348200741372837", u"109348200741372838",
          u"113594221484417408", u"1000000000000000000"}},
        {"Mastodon: a short id of an old instance before a snowflake",
         {u"8437", u"103196385470523051"}},
        {"GoToSocial: ULIDs (Crockford base32, time first)",
         {u"01H8QB4XB1VN3EJ4Y4D0A1QZ2C", u"01HZ0000000000000000000000", u"01MBFBJSEVMY99XH1XQ1TH5Q40",
          u"01MBFBJSEVMY99XH1XQ1TH5Q41", u"01MBFBJSF0000000000000000A"}},
        {"Akkoma: base62 flake ids of one length",
         {u"AaBQyQ6nKZDRpiUvK4", u"AaBQyQ6nKZDRpiUvKa", u"AbGNLcvt9VVHtTkeAa", u"B0000000000000000z"}},
        {"a ULID after a digits-only id of another length",
         {u"113594221484417408", u"01MBFBJSEVMY99XH1XQ1TH5Q40"}},
        {"the empty key before every other", {u"", u"1", u"01MBFBJSEVMY99XH1XQ1TH5Q40"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.server);
        // Compares every pair in both directions, not just neighbours, so the rule must hold
        // across the whole row. By length, 99 comes before 100; at equal length the first
        // differing character decides, so a key ending in K4 comes before one ending in Ka, as
        // digits sort before letters.
        for (size_t i = 0; i < test.oldestFirst.size(); ++i) {
            const std::u16string& key = test.oldestFirst[i];
            EXPECT_EQ(service::CompareStatusKeys(key, key), 0);
            for (size_t j = i + 1; j < test.oldestFirst.size(); ++j) {
                const std::u16string& newer = test.oldestFirst[j];
                EXPECT_LT(service::CompareStatusKeys(key, newer), 0) << i << " before " << j;
                EXPECT_GT(service::CompareStatusKeys(newer, key), 0) << j << " after " << i;
            }
        }
    }
}

// Sets only the kind and the id, the two things the merge cases below are told apart by; the other
// fields keep their defaults.
StreamItem Item(StreamItem::Kind kind, std::u16string id) {
    StreamItem item;
    item.kind = kind;
    item.status.id = std::move(id);
    return item;
}

// An update is dropped when its id is empty, is on the stage, or came earlier in the same batch.
// Edits and removals pass through, even for an id the stage doesn't have, and what is kept stays
// in its order of arrival, not sorted by key.
TEST(StreamMergeTest, UpdatesTheCatchUpBroughtAreNotAddedAgain) {
    using Kind = StreamItem::Kind;
    const auto U = [](std::u16string id) { return Item(Kind::kUpdate, std::move(id)); };
    const auto E = [](std::u16string id) { return Item(Kind::kEdit, std::move(id)); };
    const auto R = [](std::u16string id) { return Item(Kind::kRemove, std::move(id)); };
    const struct {
        const char* name;
        std::set<std::u16string> onStage;
        std::vector<StreamItem> items;
        std::vector<std::u16string> kept;  // kind initial and id
    } cases[] = {
        {"all newer", {u"100"}, {U(u"101"), U(u"102")}, {u"U101", u"U102"}},
        {"the catch-up brought some",
         {u"101", u"103", u"105"},
         {U(u"101"), U(u"103"), U(u"105"), U(u"106")},
         {u"U106"}},
        // A status federated late carries a key older than the newest.
        {"older than the newest, not on the stage",
         {u"105"},
         {U(u"104"), U(u"107")},
         {u"U104", u"U107"}},
        {"the same update twice", {}, {U(u"101"), U(u"101")}, {u"U101"}},
        {"out of order after a newer one", {}, {U(u"103"), U(u"102")}, {u"U103", u"U102"}},
        {"an empty stage", {}, {U(u"5"), U(u"6")}, {u"U5", u"U6"}},
        {"an update with no key", {}, {U(u"")}, {}},
        {"a late update of a status removed before", {}, {U(u"7"), R(u"7"), U(u"7")}, {u"U7", u"R7"}},
        {"edits and removals all stay, in order",
         {u"103"},
         {E(u"103"), U(u"104"), R(u"103"), U(u"106"), E(u"106"), R(u"999")},
         {u"E103", u"U104", u"R103", u"U106", u"E106", u"R999"}},
        {"nothing held back", {}, {}, {}},
        {"ULIDs",
         {u"01MBFBJSEVMY99XH1XQ1TH5Q40"},
         {U(u"01MBFBJSEVMY99XH1XQ1TH5Q40"), U(u"01MBFBJSEVMY99XH1XQ1TH5Q41")},
         {u"U01MBFBJSEVMY99XH1XQ1TH5Q41"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The merge knows the stage only through this lookup, and the set doesn't change while it
        // runs. It must therefore remember the ids of the batch itself: in U7, R7, U7 the last
        // update is dropped, or the removed status would come back.
        const std::vector<StreamItem> kept = service::MergeStreamItems(
            test.items,
            [&](std::u16string_view id) { return test.onStage.contains(std::u16string(id)); });
        std::vector<std::u16string> described;
        for (const StreamItem& item : kept) {
            const char16_t initial = item.kind == Kind::kUpdate ? u'U'
                                     : item.kind == Kind::kEdit ? u'E'
                                                                : u'R';
            // Joins the letter and the id, so an update of 101 becomes U101. Comparing the whole
            // vector then checks kind, id, order and count at once.
            described.push_back(initial + item.status.id);
        }
        EXPECT_EQ(described, test.kept);
    }
}

}  // namespace
