// The event-stream reader fed each test stream whole, cut once at every byte,
// and a byte at a time: every way of cutting gives the same events, fault and
// close. Plain bodies and chunked ones (the chunked coding undone as the
// bytes arrive).
#include "core/stream/sse_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using stream::BodyCoding;
using stream::kMaxEventBytes;
using stream::SseReader;
using stream::StreamMessage;

// What one reader gave over a run of Feed calls, gathered so that two ways of cutting can be
// compared as single values. A fault is kept as a bare flag, so its content takes no part in the
// comparison.
struct Outcome {
    std::vector<StreamMessage> messages;
    bool closed = false;
    bool faulted = false;

    bool operator==(const Outcome&) const = default;
};

// Takes the result by value so its messages can be moved out, and appends them in the order they
// were handed out. The two flags are sticky: a later piece that reports neither a close nor a
// fault must not erase an earlier one.
void Take(stream::FeedResult fed, Outcome& outcome) {
    for (StreamMessage& message : fed.messages) {
        outcome.messages.push_back(std::move(message));
    }
    outcome.closed = outcome.closed || fed.closed;
    outcome.faulted = outcome.faulted || fed.fault.has_value();
    EXPECT_TRUE(fed.reply.empty());  // an event stream never answers
}

// Feeds one fresh reader. Cuts are offsets into the whole body, ascending and no larger than its
// size, because cut - from is unsigned and would wrap. For ten bytes, cuts {1, 7} feed bytes 0, 1
// to 6 and 7 to 9.
Outcome FeedInPieces(std::string_view bytes, const std::vector<size_t>& cuts, BodyCoding coding) {
    SseReader reader(coding);
    Outcome outcome;
    size_t from = 0;
    for (const size_t cut : cuts) {
        Take(reader.Feed(bytes.substr(from, cut - from)), outcome);
        from = cut;
    }
    // The rest after the last cut; with no cuts this is the whole body in one call.
    Take(reader.Feed(bytes.substr(from)), outcome);
    return outcome;
}

// Checks that every cut gives what the whole body gives, and returns that.
Outcome FeedEveryWay(std::string_view bytes, BodyCoding coding = BodyCoding::kIdentity) {
    const Outcome whole = FeedInPieces(bytes, {}, coding);
    // Starts at 1 and stops short of the size so that both pieces hold at least one byte. Each cut
    // reads the whole body again, so the cost grows with the square of its length.
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        const Outcome cutOnce = FeedInPieces(bytes, {cut}, coding);
        EXPECT_EQ(cutOnce, whole) << "cut at " << cut;
        // One mismatch is enough; a reader that mishandles cuts would otherwise print a failure
        // for nearly each offset.
        if (cutOnce != whole) {
            break;
        }
    }
    std::vector<size_t> everyByte;
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        everyByte.push_back(cut);
    }
    EXPECT_EQ(FeedInPieces(bytes, everyByte, coding), whole) << "a byte at a time";
    return whole;
}

// The body in chunks of `size` bytes, then the last chunk.
std::string Chunked(std::string_view body, size_t size) {
    std::string out;
    // The size must not be zero, or the loop would never advance. The last piece may be shorter,
    // so its own length goes on the size line: 12 bytes in fives give 5, 5 and 2.
    for (size_t at = 0; at < body.size(); at += size) {
        const std::string_view piece = body.substr(at, size);
        // Room for 16 hex digits, CR, LF and the terminating zero.
        char line[24];
        std::snprintf(line, sizeof line, "%zx\r\n", piece.size());
        out += line;
        out += piece;
        out += "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Binary mode keeps the recorded line ends as they are. A file that can't be opened gives an empty
// string, which the caller has to check for.
std::string ReadDataFile(const std::string& name) {
    std::ifstream file(std::string(KALVEX_TEST_DATA_DIR) + "/mastodon_stream/" + name,
                       std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct StreamCase {
    const char* name;
    std::string body;
    std::vector<StreamMessage> messages;
    bool faulted = false;
};

std::vector<StreamCase> StreamCases() {
    const std::string longPayload(kMaxEventBytes - 6, 'x');  // "data: " + this fills a line
    // In the joined case one space after the colon is dropped and a second one kept, and a bare
    // "data" line adds an empty line. In the last case each line fits the bound alone, but the
    // newline that joins the two halves takes an even bound over by one.
    return {
        {"heartbeats and comments",
         ":)\n:thump\n\n:thump\nevent: update\n: inside an event\ndata: {\"id\":\"1\"}\n\n",
         {{"update", "{\"id\":\"1\"}"}}},
        {"data lines joined",
         "event: update\ndata: one\ndata:two\ndata\ndata:  three\n\n",
         {{"update", "one\ntwo\n\n three"}}},
        {"LF CR LF and CR line ends",
         "event: a\ndata: 1\n\nevent: b\r\ndata: 2\r\n\r\nevent: c\rdata: 3\r\r"
         "event: d\r\ndata: 4\n\r\n",
         {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
        {"an event without data is forgotten, its name too",
         "event: lonely\n\ndata: 5\n\nevent: delete\ndata:\n\n",
         {{"message", "5"}, {"delete", ""}}},
        {"unknown fields, id and retry ignored",
         "id: 7\nretry: 1000\nfoo: bar\nevent: update\nevent: status.update\ndata: x\n\n",
         {{"status.update", "x"}}},
        {"an unfinished event is not handed out", "event: update\ndata: x\n", {}},
        {"the longest line passes", "data: " + longPayload + "\n\n", {{"message", longPayload}}},
        {"a line over the bound is a fault",
         "data: early\n\ndata: " + longPayload + "y\n\ndata: late\n\n",
         {{"message", "early"}},
         true},
        {"joined data over the bound is a fault",
         "data: " + std::string(kMaxEventBytes / 2, 'a') +
             "\ndata: " + std::string(kMaxEventBytes / 2, 'b') + "\n\n",
         {},
         true},
    };
}

TEST(SseReaderTest, EveryCutGivesTheSameEvents) {
    for (const StreamCase& test : StreamCases()) {
        SCOPED_TRACE(test.name);
        // The long cases are cut once at a few places only: every cut of a
        // megabyte is too slow for a unit test and adds nothing.
        const bool large = test.body.size() > 4096;
        // The cuts fall inside the field name, after the first payload byte ("data: " is six
        // bytes) and just before the two closing newlines.
        const Outcome outcome =
            large ? FeedInPieces(test.body, {1, 7, test.body.size() - 2}, BodyCoding::kIdentity)
                  : FeedEveryWay(test.body);
        EXPECT_EQ(outcome.messages, test.messages);
        EXPECT_EQ(outcome.faulted, test.faulted);
        EXPECT_FALSE(outcome.closed);
        // FeedEveryWay has already compared the small bodies with an uncut run; the large ones get
        // that comparison here.
        if (large) {
            EXPECT_EQ(FeedInPieces(test.body, {}, BodyCoding::kIdentity), outcome);
        }
    }
}

TEST(SseReaderTest, ChunkedBodiesGiveTheSameEventsAndCloseWithTheLastChunk) {
    for (const StreamCase& test : StreamCases()) {
        if (test.body.size() > 4096) {
            continue;
        }
        // Chunks of one byte part each CR from its LF, five cuts across lines, and 4096 holds any
        // body that gets this far in a single chunk.
        for (const size_t size : {size_t{1}, size_t{5}, size_t{4096}}) {
            SCOPED_TRACE(std::string(test.name) + ", chunks of " + std::to_string(size));
            const Outcome outcome = FeedEveryWay(Chunked(test.body, size), BodyCoding::kChunked);
            EXPECT_EQ(outcome.messages, test.messages);
            EXPECT_EQ(outcome.faulted, test.faulted);
            // The faulting cases are all large and were skipped above, so each body here is read
            // through to its last chunk.
            EXPECT_TRUE(outcome.closed);
        }
    }
}

TEST(SseReaderTest, BrokenChunkFramingIsAFaultAfterTheEventsBeforeIt) {
    // The first chunk is sound in each case: e is 14 bytes, nine for the complete event and five
    // for the start of a line. The break comes after it: a size that isn't hex, a byte where CR is
    // due, or a bare LF after the size.
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"bad size", "e\r\ndata: 1\n\nevent\r\nzz\r\ndata: 2\n\n\r\n"},
        {"data longer than its size", "e\r\ndata: 1\n\nevent!\r\n"},
        {"size line without CR", "e\r\ndata: 1\n\nevent\r\n5\ndata:\r\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const Outcome outcome = FeedEveryWay(test.body, BodyCoding::kChunked);
        EXPECT_EQ(outcome.messages, (std::vector<StreamMessage>{{"message", "1"}}));
        EXPECT_TRUE(outcome.faulted);
        EXPECT_FALSE(outcome.closed);
    }
}

TEST(SseReaderTest, BytesAfterAFaultOrTheCloseAreIgnored) {
    SseReader faulted;
    // No line end is fed, so the fault has to come from the length alone.
    EXPECT_TRUE(faulted.Feed("data: " + std::string(kMaxEventBytes, 'x')).fault);
    // These bytes would end the long line and complete another event. The fault is reported once,
    // not again on later calls.
    const stream::FeedResult after = faulted.Feed("\n\ndata: more\n\n");
    EXPECT_TRUE(after.messages.empty());
    EXPECT_FALSE(after.fault);

    SseReader closed(BodyCoding::kChunked);
    EXPECT_TRUE(closed.Feed("0\r\n\r\n").closed);
    // A well-formed chunk of 12 bytes, so nothing but the earlier close can keep its event back.
    EXPECT_TRUE(closed.Feed("c\r\ndata: late\n\n\r\n").messages.empty());
}

TEST(SseReaderTest, ReadsARecordedMastodonStream) {
    const std::string body =
        ReadDataFile("18_stream_user_sse_update_notification_statusupdate_delete.sse");
    ASSERT_FALSE(body.empty());
    // Both codings must meet the same expectations. Chunks of 1000 bytes also give size lines of
    // several hex digits, 3e8.
    for (const Outcome& outcome :
         {FeedEveryWay(body), FeedEveryWay(Chunked(body, 1000), BodyCoding::kChunked)}) {
        std::vector<std::string> names;
        for (const StreamMessage& message : outcome.messages) {
            names.push_back(message.event);
            // A delete carries a bare id, while the other events carry one JSON object on a single
            // line.
            if (message.event != "delete") {
                EXPECT_EQ(message.payload.front(), '{');
                EXPECT_EQ(message.payload.back(), '}');
                EXPECT_EQ(message.payload.find('\n'), std::string::npos);
            }
        }
        EXPECT_EQ(names, (std::vector<std::string>{"update", "notification", "update",
                                                   "notification", "status.update", "delete"}));
        // Stops the test here on a wrong count, since the lines below index up to 5.
        ASSERT_EQ(outcome.messages.size(), 6u);
        EXPECT_EQ(outcome.messages[5].payload, "117024236332527350");
        EXPECT_TRUE(outcome.messages[0].payload.starts_with("{\"id\":\"117024236332527350\""));
        EXPECT_FALSE(outcome.faulted);
    }
}

}  // namespace
