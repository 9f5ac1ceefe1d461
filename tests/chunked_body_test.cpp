// Chunked answers: where the framing ends, the data without it, and reading
// such an answer from a socket that the server keeps open.
#include "core/net/chunked_body.h"
#include "core/net/answer_length.h"
#include "core/net/http.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

using net::ChunkedState;

struct FramedCase {
    const char* name;
    std::string body;  // the chunked body exactly (nothing after it)
    std::string data;  // what it carries
};

const FramedCase kFramed[] = {
    {"one chunk", "5\r\n[1,2]\r\n0\r\n\r\n", "[1,2]"},
    {"empty body", "0\r\n\r\n", ""},
    {"several chunks, upper-case hex", "3\r\n[1,\r\nA\r\n2,3,4,5,6]\r\n0\r\n\r\n", "[1,2,3,4,5,6]"},
    {"extensions and a trailer", "2;name=value\r\n{}\r\n0 ; last\r\nX-Trailer: 1\r\n\r\n", "{}"},
    {"line ends inside the data", "4\r\n\r\n\r\n\r\n0\r\n\r\n", "\r\n\r\n"},
    {"leading zeros", "0002\r\nab\r\n000\r\n\r\n", "ab"},
};

// Every prefix of a framed body is incomplete, scanned at once or resumed
// byte by byte from the earlier scan's offset; the whole is complete at its
// end and decodes to its data, also with bytes of a next answer after it.
TEST(ChunkedBodyTest, EveryCutIsIncompleteAndTheWholeDecodes) {
    for (const FramedCase& c : kFramed) {
        SCOPED_TRACE(c.name);
        size_t resume = 0;
        for (size_t cut = 0; cut < c.body.size(); ++cut) {
            const std::unique_ptr<char[]> exact(new char[cut + 1]);
            std::memcpy(exact.get(), c.body.data(), cut);
            const std::string_view prefix(exact.get(), cut);
            EXPECT_EQ(net::ScanChunkedBody(prefix).state, ChunkedState::kIncomplete) << cut;
            const net::ChunkedScan resumed = net::ScanChunkedBody(prefix, resume);
            ASSERT_EQ(resumed.state, ChunkedState::kIncomplete) << cut;
            EXPECT_LE(resume, resumed.offset);
            resume = resumed.offset;
        }
        const std::string withNext = c.body + "HTTP/1.1 200 OK\r\n";
        for (const size_t from : {size_t{0}, resume}) {
            const net::ChunkedScan whole = net::ScanChunkedBody(withNext, from);
            ASSERT_EQ(whole.state, ChunkedState::kComplete);
            EXPECT_EQ(whole.offset, c.body.size());
        }
        std::string buffer = c.body;
        const size_t length = net::DecodeChunkedBodyInPlace(buffer.data(), buffer.size());
        EXPECT_EQ(buffer.substr(0, length), c.data);
    }
}

TEST(ChunkedBodyTest, BrokenFramingIsMalformed) {
    const std::string longLine = "1;" + std::string(net::kMaxChunkLineBytes + 8, 'x');
    for (const std::string& body : {
             std::string("x\r\nab\r\n0\r\n\r\n"),                      // no hex digit
             std::string("2 x\r\nab\r\n0\r\n\r\n"),                    // junk after the size
             std::string("2\r\nabc\r\n0\r\n\r\n"),                     // data longer than its size
             std::string("1000000000000000\r\n"),                      // 16 hex digits
             std::string("-1\r\n"),                                    // a sign
             longLine,                                                 // a size line without end
             "0\r\n" + std::string(net::kMaxChunkLineBytes + 8, 't'),  // an endless trailer
         }) {
        SCOPED_TRACE(body.substr(0, 20));
        EXPECT_EQ(net::ScanChunkedBody(body).state, ChunkedState::kMalformed);
    }
    // A huge declared size is only incomplete: the answer's size cap ends it.
    EXPECT_EQ(net::ScanChunkedBody("fffffffffffffff\r\nab").state, ChunkedState::kIncomplete);
}

TEST(ChunkedBodyTest, OnlyALastCodingOfChunkedFramesTheBody) {
    const std::string body = "\r\n\r\n0\r\n\r\n";
    EXPECT_EQ(net::ChunkedBodyStart("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked" + body),
              std::optional<size_t>(47));
    EXPECT_TRUE(net::ChunkedBodyStart("HTTP/1.1 200 OK\r\ntransfer-encoding:gzip, Chunked" + body));
    EXPECT_FALSE(
        net::ChunkedBodyStart("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip" + body));
    EXPECT_FALSE(net::ChunkedBodyStart("HTTP/1.1 200 OK\r\nContent-Length: 5" + body));
    EXPECT_FALSE(
        net::ChunkedBodyStart("HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked" + body));
    EXPECT_FALSE(net::ChunkedBodyStart("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked" + body,
                                       net::AnswerBody::kNone));
    EXPECT_FALSE(net::ChunkedBodyStart("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"));
}

struct SocketPair {
    SocketPair() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        local = net::Socket(fds[0]);
        peer = net::Socket(fds[1]);
    }
    net::Socket local;
    net::Socket peer;
};

// A server that keeps the connection open after a chunked answer sent a byte
// at a time: the answer ends with its last chunk, decoded; one that closes
// early or breaks the framing fails.
TEST(ChunkedBodyTest, ReceiveAnswerReadsAChunkedAnswerAndStopsAtItsEnd) {
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* name;
        std::string sent;
        bool peerCloses;
        std::string failure;  // empty: success
        std::string kept;
    } cases[] = {
        {"held open, a byte at a time", head + "3\r\n[1,\r\n2\r\n2]\r\n0\r\n\r\nHTTP", false, "",
         head + "[1,2]"},
        {"closed before the last chunk", head + "3\r\n[1,\r\n", true, "answer cut short", ""},
        {"broken framing", head + "3\r\n[1,2]\r\n", false, "malformed chunked answer", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        // A reader that found the framing broken, or the answer's end,
        // stops and closes its end: the bytes after that point may not go
        // out. Before the end of a whole answer every byte must.
        const size_t wholeAnswer = c.failure.empty() ? c.sent.rfind("0\r\n\r\n") + 5 : 0;
        std::thread writer([&] {
            for (size_t at = 0; at < c.sent.size(); ++at) {
                if (!net::SendAll(pair.peer, std::string_view(&c.sent[at], 1))) {
                    EXPECT_GE(at, wholeAnswer) << "a send failed before the answer's end";
                    break;
                }
            }
            if (c.peerCloses) {
                pair.peer.Close();
            }
        });
        net::ExchangeLimits limits;
        limits.receiveTimeoutMs = 3600 * 1000;  // a wait for the close would hang the test
        const net::Answer answer = net::ReceiveAnswer(std::move(pair.local), limits);
        writer.join();
        EXPECT_EQ(answer.receiveFailed, !c.failure.empty());
        EXPECT_EQ(answer.failureReason, c.failure);
        if (c.failure.empty()) {
            EXPECT_EQ(answer.Bytes(), c.kept);
            EXPECT_EQ(net::Split(answer).body, "[1,2]");
        }
    }
}

}  // namespace
