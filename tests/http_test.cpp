/*
 * Checks the HTTP client from its pure parsers up to whole exchanges. Splitting, header tests,
 * escaping and address parsing run on fixed tables, with inputs cut or copied to exact size where
 * reading too far matters. Receiving is driven through a local socket pair whose other end the
 * test writes, closes or leaves open, which decides how an answer ends. Connecting and full
 * exchanges use loopback listeners, and name lookups use replaced resolvers. Waits are made either
 * very short, when the timeout is the expected result, or very long, when something else must end
 * them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/net/http.h"
#include "core/net/resolver.h"
#include "support/stuck_resolver.h"

namespace {

using net::Answer;
using net::AnswerReader;
using net::ExchangeLimits;
using net::Socket;

// A copy of the bytes in a heap block of exactly their size, so that a read
// past the end is caught by the address sanitizer.
struct ExactCopy {
    // An empty input still gets a block of one byte, so View() has a real pointer, while size
    // stays 0 and the view is empty.
    explicit ExactCopy(std::string_view bytes)
        : block(new char[bytes.size() == 0 ? 1 : bytes.size()]), size(bytes.size()) {
        std::memcpy(block.get(), bytes.data(), bytes.size());
    }
    std::string_view View() const { return {block.get(), size}; }
    // True when the part lies wholly within this block. Empty parts pass wherever they point,
    // since a view with no bytes need not refer to the received data at all.
    bool Holds(std::string_view part) const {
        return part.empty() ||
               (part.data() >= block.get() && part.data() + part.size() <= block.get() + size);
    }
    std::unique_ptr<char[]> block;
    size_t size;
};

// One answer and what splitting it should give. The flag statusOk speaks of the status line alone;
// the cut test combines it with completeness. PrintTo makes the test framework print the name
// instead of the raw bytes.
struct SplitCase {
    const char* name;
    std::string bytes;
    bool statusOk;
    bool html;
    size_t headerCount;
    std::string body;
    friend void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

// Each answer whole, and cut after every byte: a cut answer is complete only
// when the CR of the empty line was received; no view points outside the
// received bytes.
TEST_P(SplitTest, WholeAndCutAtEveryByte) {
    const SplitCase& c = GetParam();
    // The two positions that decide every cut. For "HTTP/1.1 200 OK\r\n\r\n" the first CR is at 15
    // and the CR of the empty line at 17, so the status line is known from a cut of 16 bytes on
    // and the answer is complete from 18 on. The body starts at 19.
    const size_t statusCr = c.bytes.find('\r');
    const size_t emptyLineCr = c.bytes.find("\r\n\r\n") + 2;
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        const ExactCopy received(std::string_view(c.bytes).substr(0, cut));
        const net::SplitAnswer split = net::Split(received.View());
        EXPECT_TRUE(received.Holds(split.statusLine));
        EXPECT_TRUE(received.Holds(split.body));
        for (const auto header : split.headers) {
            EXPECT_TRUE(received.Holds(header));
        }
        EXPECT_EQ(split.complete, cut > emptyLineCr);
        // A line counts only once its CR is in. Before that the status line is empty, not a
        // partial line.
        if (cut > statusCr) {
            EXPECT_EQ(split.statusLine, c.bytes.substr(0, statusCr));
        } else {
            EXPECT_EQ(split.statusLine, "");
        }
        // A good status line is not enough here: StatusOk() stays false until the header block is
        // complete, so a cut answer never passes for a success.
        EXPECT_EQ(split.StatusOk(), split.complete && c.statusOk);
        // Header count and body are compared only for complete answers. The inner minimum keeps
        // the subtraction from wrapping below zero when the LF of the empty line is still missing:
        // with the empty line's CR at 17 and a cut of 18, it gives 18 - 18 = 0 body bytes.
        if (split.complete) {
            EXPECT_EQ(split.headers.size(), c.headerCount);
            EXPECT_EQ(split.body,
                      std::string_view(c.body).substr(0, cut - std::min(cut, emptyLineCr + 2)));
        }
    }
    const net::SplitAnswer whole = net::Split(c.bytes);
    ASSERT_TRUE(whole.complete);
    EXPECT_EQ(net::IsStatusOk(whole.statusLine), c.statusOk);
    // The headers are tested one by one, and a single match makes the answer HTML.
    bool html = false;
    for (const auto header : whole.headers) {
        html = html || net::IsHtmlAnswer(header);
    }
    EXPECT_EQ(html, c.html);
    EXPECT_EQ(whole.body, c.body);
}

// The lambda at the end names each test after its row, so the names must be unique and made of
// letters, digits and underscores. The last row has CR LF pairs in its body, which must not be
// taken for another header end.
INSTANTIATE_TEST_SUITE_P(
    Answers, SplitTest,
    ::testing::Values(
        SplitCase{"json", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n[]", true,
                  false, 1, "[]"},
        SplitCase{"no_body", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nX: y\r\n\r\n", true, false, 2,
                  ""},
        SplitCase{"no_headers", "HTTP/1.1 200 OK\r\n\r\n{\"a\":1}\r\n", true, false, 0,
                  "{\"a\":1}\r\n"},
        SplitCase{"trailing_space", "HTTP/1.1 200 OK \r\nA: b\r\n\r\nx", false, false, 1, "x"},
        SplitCase{"version_1_0", "HTTP/1.0 200 OK\r\n\r\n[]", false, false, 0, "[]"},
        SplitCase{"not_found", "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n\r\nno",
                  false, false, 1, "no"},
        SplitCase{"html", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>",
                  true, true, 1, "<p>"},
        SplitCase{"crlf_in_body", "HTTP/1.1 200 OK\r\nA: b\r\n\r\n\r\n\r\nz", true, false, 1,
                  "\r\n\r\nz"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnswerReaderTest, LinesEndAtCrAndSkipTheNextByteUnseen) {
    // The byte after a CR is skipped whatever it is; a CR as the last byte
    // still ends its line; nothing after it is a line.
    const ExactCopy bytes("ab\rXcd\r\n\r");
    // Traced: "ab" ends at the first CR and the X is skipped, "cd" ends at the second CR and the
    // LF is skipped, then the final CR ends an empty line. The cursor is now at the end, so the
    // body is empty and no further line exists.
    AnswerReader reader(bytes.View());
    EXPECT_EQ(reader.NextLine(), "ab");
    EXPECT_EQ(reader.NextLine(), "cd");
    EXPECT_EQ(reader.NextLine(), "");
    EXPECT_EQ(reader.Body(), "");
    EXPECT_EQ(reader.NextLine(), std::nullopt);

    AnswerReader noCr("abc");
    EXPECT_EQ(noCr.NextLine(), std::nullopt);
    EXPECT_EQ(noCr.Body(), "abc");  // the cursor did not move
}

TEST(HeaderTestsTest, MatchExactlyWhatTheyName) {
    struct Case {
        std::string_view line;
        bool statusOk, html, lengthZero;
        std::optional<std::string_view> lastModified;
    };
    // The rows fix how literal the matching is. Header names and values are compared with case,
    // and the status line must match to its end. The byte after "Content-Type:" is skipped unseen,
    // so an X there still matches, and "Content-Length: 05" counts as zero because only the first
    // digit is looked at. A Last-Modified header without a value gives an empty view, which
    // differs from no match.
    const Case cases[] = {
        {"HTTP/1.1 200 OK", true, false, false, std::nullopt},
        {"HTTP/1.1 200 OK ", false, false, false, std::nullopt},
        {"HTTP/1.1 200 Okay", false, false, false, std::nullopt},
        {"HTTP/1.0 200 OK", false, false, false, std::nullopt},
        {"HTTP/1.1 200 O", false, false, false, std::nullopt},
        {"Content-Type: text/html; charset=utf-8", false, true, false, std::nullopt},
        {"Content-Type:Xtext/html", false, true, false, std::nullopt},
        {"Content-Type: text/htm", false, false, false, std::nullopt},
        {"content-type: text/html", false, false, false, std::nullopt},
        {"Content-Type: text/plain", false, false, false, std::nullopt},
        {"Content-Type: TEXT/HTML", false, false, false, std::nullopt},
        {"Content-Length: 0", false, false, true, std::nullopt},
        {"Content-Length: 05", false, false, true, std::nullopt},
        {"Content-Length: 10", false, false, false, std::nullopt},
        {"Content-Length:0", false, false, false, std::nullopt},
        {"Last-Modified: Tue, 15 Nov 2011 08:12:31 GMT", false, false, false,
         "Tue, 15 Nov 2011 08:12:31 GMT"},
        {"Last-Modified:", false, false, false, ""},
        {"Last-Modified: ", false, false, false, ""},
        {"last-modified: Tue", false, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        // The exact copy makes short lines such as "Last-Modified:" a real test: skipping the byte
        // after the colon without checking the length would read past the block.
        const ExactCopy line(c.line);
        EXPECT_EQ(net::IsStatusOk(line.View()), c.statusOk);
        EXPECT_EQ(net::IsHtmlAnswer(line.View()), c.html);
        EXPECT_EQ(net::IsContentLengthZero(line.View()), c.lengthZero);
        EXPECT_EQ(net::LastModifiedValue(line.View()), c.lastModified);
    }
}

TEST(EscapePathBytesTest, EscapesWhatWouldBreakARequestLine) {
    // Space, control bytes, "%", "?", "#" and bytes above 0x7F are escaped, while "/", ":", "~"
    // and "!" stay. Escaping CR and LF keeps a name from starting a new header line. The row with
    // a zero byte gives its length explicitly, as the view would otherwise end at that byte.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/1/kalvex/lists/demo-stage.json", "/1/kalvex/lists/demo-stage.json"},
        {"Tech News", "Tech%20News"},
        {"a\r\nHost: evil", "a%0D%0AHost:%20evil"},
        {"100%?#x", "100%25%3F%23x"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "%E6%97%A5%E6%9C%AC"},  // 日本
        {std::string_view("\x00\x1F\x7F~!", 5), "%00%1F%7F~!"},
        {"", ""},
    };
    for (const auto& [raw, escaped] : cases) {
        EXPECT_EQ(net::EscapePathBytes(raw), escaped);
    }
}

TEST(IsDecimalCursorTest, OptionalMinusThenDigitsOnly) {
    // The cursor is judged as text and not converted, so leading zeros pass. At least one digit
    // must follow the minus sign.
    for (const char* good : {"-1", "0", "1437000000000000001", "-0042"}) {
        EXPECT_TRUE(net::IsDecimalCursor(good)) << good;
    }
    for (const char* bad : {"", "-", "+1", "1 ", " 1", "12a", "1\r\nX: y", "--1", "1-"}) {
        EXPECT_FALSE(net::IsDecimalCursor(bad)) << bad;
    }
}

TEST(DeclaredAnswerLengthTest, KnownOnlyWhenTheHeaderBlockFixesIt) {
    using net::AnswerBody;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    struct Case {
        std::string bytes;
        AnswerBody body;
        std::optional<size_t> length;
    } cases[] = {
        {head + "Content-Length: 5\r\n\r\n[1,2]", AnswerBody::kAsDeclared, head.size() + 26},
        {head + "content-LENGTH:\t5 \r\n\r\n", AnswerBody::kAsDeclared, head.size() + 27},
        {head + "Content-Length: 5\r\nContent-Length: 5\r\n\r\n", AnswerBody::kAsDeclared,
         head.size() + 45},
        {head + "Content-Length: 0\r\n\r\n", AnswerBody::kAsDeclared, head.size() + 21},
        // Not fixed: read until the server closes.
        {head + "Content-Length: 5\r\n", AnswerBody::kAsDeclared, std::nullopt},
        {head + "\r\n[1,2]", AnswerBody::kAsDeclared, std::nullopt},
        {head + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", AnswerBody::kAsDeclared,
         std::nullopt},
        {head + "Content-Length: -5\r\n\r\n", AnswerBody::kAsDeclared, std::nullopt},
        {head + "Content-Length: 5x\r\n\r\n", AnswerBody::kAsDeclared, std::nullopt},
        {head + "Content-Length: \r\n\r\n", AnswerBody::kAsDeclared, std::nullopt},
        {head + "Content-Length: 99999999999999999999999\r\n\r\n", AnswerBody::kAsDeclared,
         std::nullopt},
        {head + "Content-Length: 18446744073709551615\r\n\r\n", AnswerBody::kAsDeclared,
         std::nullopt},
        {head + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", AnswerBody::kAsDeclared,
         std::nullopt},
        // No body whatever the length says.
        {head + "Content-Length: 5\r\n\r\n", AnswerBody::kNone, head.size() + 21},
        {"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", AnswerBody::kAsDeclared, 46},
        {"HTTP/1.1 304 Not Modified\r\n\r\n", AnswerBody::kAsDeclared, 29},
        {"HTTP/1.1 200 OK\r\n\r\n", AnswerBody::kNone, 19},
    };
    // Here header names match in any case, and blanks around the number are allowed. Equal
    // repeated lengths are accepted, conflicting ones are not. The value 18446744073709551615 fits
    // 64 bits, but adding the header block to it would overflow, so it counts as unknown. Status
    // 204 and 304 end at the empty line even if a length is given.
    for (const Case& c : cases) {
        EXPECT_EQ(net::DeclaredAnswerLength(c.bytes, c.body), c.length) << c.bytes;
    }
}

TEST(EndpointTest, SchemeHostAndPortOfAnAddress) {
    const struct {
        const char* address;
        bool tls;
        const char* host;
        uint16_t port;
        const char* authority;
    } good[] = {
        {"api.example.com", false, "api.example.com", 80, "api.example.com"},
        {"127.0.0.1:8080", false, "127.0.0.1", 8080, "127.0.0.1:8080"},
        {"http://h:80/", false, "h", 80, "h"},
        {"https://api.example.com", true, "api.example.com", 443, "api.example.com"},
        {"HTTPS://Api.Example.com:8443", true, "Api.Example.com", 8443, "Api.Example.com:8443"},
        {"https://h:80", true, "h", 80, "h:80"},
        {"[::1]:8080", false, "::1", 8080, "[::1]:8080"},
        {"https://[::1]", true, "::1", 443, "[::1]"},
        {"::1", false, "::1", 80, "[::1]"},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.address);
        const std::optional<net::Endpoint> endpoint = net::ParseEndpoint(c.address);
        ASSERT_TRUE(endpoint.has_value());
        EXPECT_EQ(endpoint->tls, c.tls);
        EXPECT_EQ(endpoint->host, c.host);
        EXPECT_EQ(endpoint->port, c.port);
        EXPECT_EQ(endpoint->Authority(), c.authority);
        EXPECT_EQ(net::HostHeaderOf(c.address), c.authority);
        EXPECT_EQ(net::SchemeOf(c.address), c.tls ? "https" : "http");
    }
    // A path, an unknown scheme, and a port that is empty, zero or above 65535 are refused. So are
    // blanks and line breaks, which would otherwise end up in the Host header.
    for (const char* bad : {"", "https://", "https://:443", "ftp://h", "https://h/path", "h:0",
                            "h:65536", "h:", "[::1", "[::1]x", "h\r\nX: y", "h x"}) {
        EXPECT_FALSE(net::ParseEndpoint(bad).has_value()) << bad;
    }
}

// Both ends of a connected stream pair: the test writes into `peer`, the
// code under test reads `local`.
struct SocketPair {
    SocketPair() {
        int fds[2];
        // The close-on-exec flag keeps the descriptors out of any program started meanwhile; a
        // copy of the peer held there would delay the end of the stream that the tests wait for.
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        local = Socket(fds[0]);
        peer = Socket(fds[1]);
    }
    void Write(std::string_view bytes) { EXPECT_TRUE(net::SendAll(peer, bytes)); }
    Socket local;
    Socket peer;
};

TEST(ReceiveAnswerTest, KeepsEveryByteAcrossEachGrowthOfItsStorage) {
    // Sizes around the first block and its first doublings.
    const size_t first = net::kFirstAnswerBlock;
    // Each size sits at or next to a point where the storage is full or has to grow. Size 0 shows
    // that a peer closing at once gives an empty answer and not a failure.
    for (const size_t size : {size_t{0}, size_t{1}, first - 1, first, first + 1, 2 * first,
                              2 * first + 1, 4 * first + 7}) {
        SCOPED_TRACE(size);
        SocketPair pair;
        std::string bytes(size, 'x');
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>('a' + i % 26);
        }
        // Writing needs its own thread, because a send blocks once the socket buffer is full and
        // only the receiver empties it. These bytes hold no header block, so closing the peer is
        // what ends the answer.
        std::thread writer([&] {
            pair.Write(bytes);
            pair.peer.Close();
        });
        const Answer answer = net::ReceiveAnswer(std::move(pair.local));
        writer.join();
        EXPECT_FALSE(answer.receiveFailed);
        EXPECT_TRUE(answer.failureReason.empty());
        EXPECT_EQ(answer.Bytes(), bytes);
    }
}

TEST(ReceiveAnswerTest, ReadsALargeAnswerSentInManyPiecesIntact) {
    SocketPair pair;
    std::string bytes(3 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The product is taken before the shift, and the cast keeps the low byte: i = 1 gives 7919
        // >> 3 = 989, stored as 0xDD. The pattern repeats after 2048 bytes.
        bytes[i] = static_cast<char>(i * 7919 >> 3);
    }
    std::thread writer([&] {
        pair.Write(bytes);
        pair.peer.Close();
    });
    const Answer answer = net::ReceiveAnswer(std::move(pair.local));
    writer.join();
    EXPECT_FALSE(answer.receiveFailed);
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing 3 MiB twice.
    EXPECT_TRUE(answer.Bytes() == bytes);
}

TEST(ReceiveAnswerTest, AnAnswerAboveTheCapFails) {
    ExchangeLimits limits;
    limits.maxAnswerBytes = 10000;
    // The cap is inclusive: 10000 bytes pass and 10001 fail. The data has no header block, so the
    // limit is applied to the bytes received. It is small enough to be written before anyone
    // reads.
    for (const size_t size : {size_t{10000}, size_t{10001}}) {
        SCOPED_TRACE(size);
        SocketPair pair;
        pair.Write(std::string(size, 'x'));
        pair.peer.Close();
        const Answer answer = net::ReceiveAnswer(std::move(pair.local), limits);
        EXPECT_EQ(answer.receiveFailed, size > limits.maxAnswerBytes);
        EXPECT_EQ(answer.failureReason, size > limits.maxAnswerBytes ? "answer too large" : "");
    }
}

// A length beyond the cap is refused as the header block says it, without
// waiting for the body: the peer here sends none of it and stays open, so a
// read that waited for it would end at the deadline instead.
TEST(ReceiveAnswerTest, ADeclaredLengthAboveTheCapFailsAtTheHeaderBlock) {
    ExchangeLimits limits;
    limits.maxAnswerBytes = 10000;
    limits.answerDeadlineMs = 2000;
    for (const size_t length : {size_t{9000}, size_t{104857600}}) {
        SCOPED_TRACE(length);
        SocketPair pair;
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
        pair.Write(head + "x");
        // The accepted case sends its remaining 8999 bytes, since one body byte went out with the
        // header block. With the header the answer is 9041 bytes, still under the cap, and it ends
        // by its length because the peer stays open.
        if (length < limits.maxAnswerBytes) {
            pair.Write(std::string(length - 1, 'x'));
        }
        const Answer answer = net::ReceiveAnswer(std::move(pair.local), limits);
        EXPECT_EQ(answer.receiveFailed, length > limits.maxAnswerBytes);
        EXPECT_EQ(answer.failureReason, length > limits.maxAnswerBytes ? "answer too large" : "");
    }
}

TEST(ReceiveAnswerTest, APeerThatNeverClosesEndsAsAFailureAfterTheTimeout) {
    SocketPair pair;
    pair.Write("HTTP/1.1 200 OK\r\n\r\n[]");  // data, but never the end of the answer
    ExchangeLimits limits;
    // The header block declares no length, so only a close could end this answer. The data already
    // received does not turn the timeout into a success.
    limits.receiveTimeoutMs = 200;
    const Answer answer = net::ReceiveAnswer(std::move(pair.local), limits);
    EXPECT_TRUE(answer.receiveFailed);
    EXPECT_EQ(answer.failureReason, "receive timed out");
}

TEST(ReceiveAnswerTest, ADeclaredLengthEndsTheAnswerAndBoundsWhatIsKept) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    struct Case {
        const char* name;
        std::string sent;
        bool peerCloses;
        bool failed;
        std::string kept;
    } cases[] = {
        // The peer stays open: without the length this would wait an hour.
        {"whole, held open", head + "[1,2]", false, false, head + "[1,2]"},
        {"bytes after the body", head + "[1,2]HTTP/1.1 200 OK\r\n", true, false, head + "[1,2]"},
        {"closed before the body ends", head + "[1,", true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        pair.Write(c.sent);
        if (c.peerCloses) {
            pair.peer.Close();
        }
        ExchangeLimits limits;
        // With a timeout of an hour, a quick result can only come from the declared length or from
        // the peer closing, not from the wait running out.
        limits.receiveTimeoutMs = 3600 * 1000;
        const Answer answer = net::ReceiveAnswer(std::move(pair.local), limits);
        EXPECT_EQ(answer.receiveFailed, c.failed);
        // The reason tells a short body apart from a timeout: 3 of 5 declared bytes arrived before
        // the close. The kept bytes are compared only for successful answers.
        if (c.failed) {
            EXPECT_EQ(answer.failureReason, "answer cut short");
        } else {
            EXPECT_EQ(answer.Bytes(), c.kept);
        }
    }
}

TEST(ReceiveAnswerTest, TheStopFlagEndsAWaitThatWouldOtherwiseLastAnHour) {
    SocketPair pair;
    std::atomic<bool> stop{false};
    ExchangeLimits limits;
    limits.receiveTimeoutMs = 3600 * 1000;
    // The limits hold a pointer to the flag, so the flag has to outlive the call. The pause before
    // setting it gives the receive time to start waiting.
    limits.stop = &stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    const Answer answer = net::ReceiveAnswer(std::move(pair.local), limits);
    stopper.join();
    EXPECT_TRUE(answer.receiveFailed);
}

// F_GETFD only reads the descriptor's flags, and it fails when the number is not open.
bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

TEST(ReceiveAnswerTest, TheSocketIsClosedWhateverHappens) {
    for (const bool fail : {false, true}) {
        SocketPair pair;
        ExchangeLimits limits;
        limits.receiveTimeoutMs = 50;
        // Closing the peer gives the successful path. Leaving it open makes the receive run into
        // its 50 ms timeout, which is the failing path.
        if (!fail) {
            pair.peer.Close();
        }
        // The number is taken before the move, because afterwards the socket belongs to
        // ReceiveAnswer and the local object can no longer be asked.
        const int fd = pair.local.Fd();
        net::ReceiveAnswer(std::move(pair.local), limits);
        EXPECT_FALSE(IsOpen(fd));
    }
}

// A listening loopback socket on an ephemeral port; the kernel completes
// connections into its backlog without anyone calling accept().
struct Listener {
    explicit Listener(int family = AF_INET) {
        socket = Socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // The storage type is large enough and suitably aligned for both address families. Zeroing
        // it leaves the port at 0, which asks the kernel to pick a free one.
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *v4;
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            length = sizeof *v6;
        }
        // Without a usable address family the listener ends up with a closed socket and port 0.
        // Constructors return nothing, so tests check Valid() before relying on it; for IPv6 they
        // skip that part.
        if (bind(socket.Fd(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(socket.Fd(), 8) != 0) {
            socket.Close();
            return;
        }
        // The port chosen by bind() is known only from here on, and it is stored in network byte
        // order, hence the ntohs below.
        getsockname(socket.Fd(), reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    Socket socket;
    uint16_t port = 0;
};

TEST(ConnectToHostTest, ConnectsByNameAndAddressWithAPort) {
    Listener v4;
    ASSERT_TRUE(v4.socket.Valid());
    EXPECT_TRUE(net::ConnectToHost("127.0.0.1:" + std::to_string(v4.port)).Valid());
    // The listener is on IPv4 only. Where localhost leads only to ::1 the connection fails, and
    // that is accepted if the machine has a working IPv6 loopback.
    EXPECT_TRUE(net::ConnectToHost("localhost:" + std::to_string(v4.port)).Valid() ||
                Listener(AF_INET6).socket.Valid());  // localhost may name ::1 only
    Listener v6(AF_INET6);
    if (v6.socket.Valid()) {
        EXPECT_TRUE(net::ConnectToHost("[::1]:" + std::to_string(v6.port)).Valid());
    }
}

TEST(ConnectToHostTest, FailsForBadNamesPortsAndRefusals) {
    uint16_t closedPort = 0;
    {
        // The port was just free and its listener is closed at the end of this block, so
        // connecting to it later is refused.
        Listener gone;
        closedPort = gone.port;
    }
    // The top-level name "invalid" is reserved and never resolves. The other rows fail on their
    // form, such as a port with a letter "o" in it, or on the refused connection.
    for (const std::string& target :
         {std::string("no-such-host.invalid"), std::string("no-such-host.invalid:80"),
          std::string(""), std::string(":80"), std::string("127.0.0.1:"),
          std::string("127.0.0.1:0"), std::string("127.0.0.1:65536"), std::string("127.0.0.1:8o"),
          std::string("[::1"), std::string("[::1]x"), "127.0.0.1:" + std::to_string(closedPort)}) {
        EXPECT_FALSE(net::ConnectToHost(target).Valid()) << target;
    }
}

TEST(ExchangeTest, SendsTheRequestAndReadsTheAnswerUntilTheServerCloses) {
    Listener listener;
    ASSERT_TRUE(listener.socket.Valid());
    std::string request;
    // The server reads until the empty line, as one recv() may return only part of the request. It
    // writes to the request string from its own thread, so the test looks at that string only
    // after the join. Leaving the lambda closes the client socket, and since no length is
    // declared, this ends the answer.
    std::thread server([&] {
        Socket client(accept(listener.socket.Fd(), nullptr, nullptr));
        char chunk[256];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(client.Fd(), chunk, sizeof chunk, 0);
            if (n <= 0) {
                return;
            }
            request.append(chunk, static_cast<size_t>(n));
        }
        // The answer arrives in two writes with a pause between them.
        net::SendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n");
        // The first write stops before the empty line, so the receiver has to go on with an
        // unfinished header block and join both parts.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        net::SendAll(client, "\r\n[1,2]");
    });
    const std::string text = "GET /x HTTP/1.1\r\nConnection: close\r\nHost: h\r\n\r\n";
    // Starts with the opposite of the expected value, so the check below proves that Exchange
    // writes the flag on success too.
    bool connectFailed = true;
    const Answer answer =
        net::Exchange("127.0.0.1:" + std::to_string(listener.port), text, {}, &connectFailed);
    server.join();
    EXPECT_FALSE(connectFailed);
    EXPECT_EQ(request, text);
    ASSERT_FALSE(answer.receiveFailed);
    const net::SplitAnswer split = net::Split(answer);
    EXPECT_TRUE(split.complete);
    EXPECT_TRUE(net::IsStatusOk(split.statusLine));
    EXPECT_EQ(split.body, "[1,2]");
}

TEST(ExchangeTest, ReportsAConnectFailureApartFromOthers) {
    bool connectFailed = false;
    const Answer failed =
        net::Exchange("no-such-host.invalid", "GET / HTTP/1.1\r\n\r\n", {}, &connectFailed);
    EXPECT_TRUE(failed.receiveFailed);
    EXPECT_TRUE(connectFailed);
    EXPECT_EQ(failed.failureReason, "host name not found");

    Listener silent;  // accepts through its backlog but never answers
    ExchangeLimits limits;
    limits.receiveTimeoutMs = 200;
    // The flag is still true from the failed lookup above, so this call must set it back to false:
    // the connection was made and only the answer is missing.
    const Answer timedOut = net::Exchange("127.0.0.1:" + std::to_string(silent.port),
                                          "GET / HTTP/1.1\r\n\r\n", limits, &connectFailed);
    EXPECT_TRUE(timedOut.receiveFailed);
    EXPECT_FALSE(connectFailed);
    EXPECT_EQ(timedOut.failureReason, "receive timed out");
}

// The name lookup is bounded by the connect timeout and by the stop flag,
// whatever the resolver does; an answer in time is used as given.
TEST(NameLookupTest, ALookupThatNeverAnswersFailsAsAConnectFailure) {
    StuckResolver stuck;
    ExchangeLimits limits;
    limits.resolve = stuck.Resolver();
    // This limit covers the lookup as well as the connection itself, so a resolver that never
    // returns costs 200 ms and is reported as a failed connect.
    limits.connectTimeoutMs = 200;
    bool connectFailed = false;
    const Answer answer =
        net::Exchange("api.stuck.test:80", "GET / HTTP/1.1\r\n\r\n", limits, &connectFailed);
    EXPECT_TRUE(connectFailed);
    EXPECT_TRUE(answer.receiveFailed);
    EXPECT_FALSE(answer.tlsFailed);
    EXPECT_EQ(answer.failureReason, "name lookup timed out");
    // One exchange starts one lookup; running into the timeout does not cause a second try.
    EXPECT_EQ(stuck.Started(), 1);

    std::string reason;
    // The same bound holds when connecting directly with an https address, and the reason comes
    // back through the last argument.
    EXPECT_FALSE(net::ConnectToHost("https://api.stuck.test", limits, &reason).Valid());
    EXPECT_EQ(reason, "name lookup timed out");
}

TEST(NameLookupTest, TheStopFlagEndsAWaitingLookup) {
    StuckResolver stuck;
    std::atomic<bool> stop{false};
    ExchangeLimits limits;
    limits.resolve = stuck.Resolver();
    limits.connectTimeoutMs = 600000;  // only the stop flag can end this wait
    limits.stop = &stop;
    std::thread stopper([&stop, &stuck] {
        // The flag is set only after the lookup has begun. Setting it earlier would test the check
        // made before any lookup, which is covered separately below.
        while (stuck.Started() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stop.store(true);
    });
    bool connectFailed = false;
    const Answer answer =
        net::Exchange("api.stuck.test", "GET / HTTP/1.1\r\n\r\n", limits, &connectFailed);
    stopper.join();
    EXPECT_TRUE(connectFailed);
    EXPECT_EQ(answer.failureReason, "stopped");

    // Already stopped: no lookup is started at all.
    const int started = stuck.Started();
    // The flag is still set, so the connection fails before the resolver is called. The new host
    // name shows that this does not depend on the earlier lookup.
    EXPECT_FALSE(net::ConnectToHost("other.stuck.test", limits).Valid());
    EXPECT_EQ(stuck.Started(), started);
}

TEST(NameLookupTest, AnInjectedLookupIsUsedForNamesAndNotForAddresses) {
    Listener listener;
    ASSERT_TRUE(listener.socket.Valid());
    // The counter is atomic so that it stays correct if the lookup runs on another thread.
    std::atomic<int> lookups{0};
    ExchangeLimits limits;
    // Only one name is known here, and it leads to the loopback listener. The port is passed on,
    // so the result can be connected to directly. An empty list stands for a name that does not
    // exist and gives the reason "host name not found".
    limits.resolve = [&lookups](const std::string& host, uint16_t port) {
        lookups.fetch_add(1);
        return host == "api.example.test" ? net::SystemResolve("127.0.0.1", port)
                                          : std::vector<net::ResolvedAddress>{};
    };
    const std::string port = std::to_string(listener.port);
    EXPECT_TRUE(net::ConnectToHost("api.example.test:" + port, limits).Valid());
    EXPECT_EQ(lookups.load(), 1);
    EXPECT_TRUE(net::ConnectToHost("127.0.0.1:" + port, limits).Valid());
    EXPECT_EQ(lookups.load(), 1);  // an address literal needs no lookup
    std::string reason;
    EXPECT_FALSE(net::ConnectToHost("unknown.example.test:" + port, limits, &reason).Valid());
    EXPECT_EQ(reason, "host name not found");
    // The unknown name was looked up too, so the count rises from 1 to 2 although no address came
    // back.
    EXPECT_EQ(lookups.load(), 2);
}

}  // namespace
