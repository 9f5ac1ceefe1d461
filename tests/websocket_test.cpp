// The list stream's WebSocket form in the core: the reader fed every frame
// sequence whole, cut at every byte and one byte at a time; the envelope's
// string unescaping; the opening handshake's request and answer check.
#include "core/net/http.h"
#include "core/net/user_agent.h"
#include "core/oauth/base64_decode.h"
#include "core/stream/stream_envelope.h"
#include "core/stream/websocket_form.h"
#include "core/stream/websocket_frame.h"
#include "core/stream/websocket_handshake.h"
#include "core/stream/websocket_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace stream;
using Op = WebSocketOpcode;

// A frame as a server might write it, including the forms a correct server
// never writes: any first byte, a length in a longer form than needed, a mask.
std::string RawFrame(uint8_t firstByte, std::string_view payload, int lengthForm = 0,
                     bool masked = false) {
    // The first byte goes out untouched, so a case sets the final bit, the reserved bits and the
    // opcode together: 0x81 is a final text frame, 0x01 a text frame with more to come, 0xC1 a
    // final text frame with a reserved bit set.
    std::string frame(1, static_cast<char>(firstByte));
    const uint8_t maskBit = masked ? 0x80 : 0;
    const size_t length = payload.size();
    // With lengthForm 0 the shortest form is chosen. A direct length stops at 125 because 126 and
    // 127 in this field announce the 16-bit and 64-bit forms; lengthForm 16 or 64 forces a longer
    // one even for a tiny payload.
    if (lengthForm == 0 && length < 126) {
        frame.push_back(static_cast<char>(maskBit | length));
    } else if (lengthForm == 16 || (lengthForm == 0 && length <= 0xFFFF)) {
        frame.push_back(static_cast<char>(maskBit | 126));
        // Lengths travel high byte first, and the cast keeps only the low eight bits: 300 is
        // 0x012C, written as 0x01 then 0x2C.
        frame.push_back(static_cast<char>(length >> 8));
        frame.push_back(static_cast<char>(length));
    } else {
        frame.push_back(static_cast<char>(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            // The length is widened to 64 bits before the shift, since shifting a 32-bit size_t by
            // 56 would be undefined.
            frame.push_back(static_cast<char>(static_cast<uint64_t>(length) >> shift));
        }
    }
    std::string body(payload);
    if (masked) {
        // A fixed key keeps the frame the same on every run. It stands between the length and the
        // payload, and the mask is applied to the copy in body because the caller's view is
        // read-only.
        const MaskKey key{0x11, 0x22, 0x33, 0x44};
        frame.append(reinterpret_cast<const char*>(key.data()), 4);
        ApplyMask(body.data(), body.size(), key);
    }
    return frame + body;
}

// A frame header alone, claiming `length` bytes that never follow.
std::string HeaderClaiming(uint8_t firstByte, uint64_t length) {
    // The braces make a string of these two characters; parentheses would mean a count and a fill
    // character. 127 announces the eight length bytes and leaves the mask bit clear.
    std::string header{static_cast<char>(firstByte), static_cast<char>(127)};
    for (int shift = 56; shift >= 0; shift -= 8) {
        header.push_back(static_cast<char>(length >> shift));
    }
    return header;
}

// Writes text as a JSON string, quotes included, so that UnescapeJsonString has something to undo:
// {"id":"7"} becomes "{\"id\":\"7\"}". Bytes from 0x80 up pass through as they are, so UTF-8 stays
// raw.
std::string JsonQuoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // Eight bytes hold the backslash, the u, four hex digits and the terminator, with one
            // to spare. The unsigned comparison above matters where char is signed: a UTF-8 byte
            // would otherwise be negative and land in this branch.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// An envelope as Mastodon's streaming server writes it for list 42.
std::string Envelope(std::string_view event, std::string_view payload) {
    // The payload is itself JSON but is sent as a string inside the envelope, so its quotes are
    // escaped once more here and must come out unescaped at the other end.
    return R"({"stream":["list","42"],"event":)" + JsonQuoted(event) +
           ",\"payload\":" + JsonQuoted(payload) + "}";
}

std::string Text(std::string_view event, std::string_view payload) {
    return ServerFrame(Op::kText, Envelope(event, payload));
}

// Reads in binary mode so that line ends arrive as recorded. A file that cannot be opened is
// marked as a failure but does not stop the test; the result is then an empty string.
std::string Recorded(const std::string& name) {
    std::ifstream in(std::string(KALVEX_TEST_DATA_DIR) + "/mastodon/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The status of the recorded server-sent `update` event (its "data:" line).
std::string RecordedUpdatePayload() {
    const std::string sse = Recorded("17_stream_user_sse_update.sse");
    const size_t data = sse.find("\ndata: ");
    // The 7 skips the newline and "data: ", which together are seven characters. If the marker was
    // not found this sum wraps round, but the next line then returns an empty string without using
    // it.
    const size_t end = sse.find('\n', data + 7);
    return data == std::string::npos ? std::string() : sse.substr(data + 7, end - data - 7);
}

// The payload is kept unmasked, because the masked bytes change with each frame's key and could
// not be compared with a fixed expectation.
struct ClientFrameSeen {
    uint8_t opcode = 0;
    std::string payload;
    bool operator==(const ClientFrameSeen&) const = default;
};

// Takes the reply bytes apart as client frames: each must be whole, final
// and masked; the payloads are unmasked.
std::vector<ClientFrameSeen> ClientFrames(std::string_view bytes) {
    std::vector<ClientFrameSeen> frames;
    while (!bytes.empty()) {
        const auto header = ReadFrameHeader(bytes);
        EXPECT_TRUE(header && header->masked && header->fin && header->reserved == 0);
        // Without a whole frame the loop could not tell how far to advance, so it gives up with
        // what it has. ADD_FAILURE is used because the fatal assertions cannot return a value from
        // this function.
        if (!header || !header->masked || bytes.size() < header->size + header->length) {
            ADD_FAILURE() << "reply is not a sequence of whole masked frames";
            return frames;
        }
        // Unmasking writes in place, so it needs its own copy rather than the view.
        std::string payload(bytes.substr(header->size, header->length));
        ApplyMask(payload.data(), payload.size(), header->maskKey);
        frames.push_back({header->opcode, std::move(payload)});
        // The loop ends cleanly only if the last frame ends exactly at the last byte; leftover
        // bytes are taken for another header and fail above.
        bytes.remove_prefix(header->size + header->length);
    }
    return frames;
}

// What a reader gave over all its Feed calls.
struct Outcome {
    std::vector<StreamMessage> messages;
    std::vector<ClientFrameSeen> replies;
    bool closed = false;
    bool fault = false;
    bool operator==(const Outcome&) const = default;
};

// One reader lives through all the pieces, so a frame or message begun in one piece can be
// finished in a later one. The results of the calls are merged into a single Outcome that does not
// show where the cuts were.
Outcome FeedInPieces(const std::vector<std::string_view>& pieces) {
    WebSocketReader reader;
    Outcome outcome;
    std::string reply;
    for (const std::string_view piece : pieces) {
        FeedResult result = reader.Feed(piece);
        for (StreamMessage& message : result.messages) {
            // The envelopes here name the list 42, or nothing at all.
            const std::vector<std::string> list42{"list", "42"};
            EXPECT_TRUE(message.stream.empty() || message.stream == list42);
            // The list names have been checked just above; clearing them lets the expected
            // messages be written with an event and a payload alone.
            message.stream.clear();
            outcome.messages.push_back(std::move(message));
        }
        // Reply bytes are joined first and parsed once at the end, so it does not matter which
        // Feed call produced them.
        reply += result.reply;
        // Both flags stick once set. Feeding goes on after a close or a fault, and a later result
        // may no longer report it, so keeping only the last value would lose it.
        outcome.closed = outcome.closed || result.closed;
        outcome.fault = outcome.fault || result.fault.has_value();
    }
    outcome.replies = ClientFrames(reply);
    return outcome;
}

// Runs a new reader for every cut, so the work grows with the square of the length. Cases given to
// it should stay small; the messages at the size bound use a few chosen cuts instead.
void ExpectSameAtEveryCut(const std::string& bytes, const Outcome& expected,
                          const std::string& name) {
    EXPECT_EQ(FeedInPieces({bytes}), expected) << name << ": whole";
    // Cuts at 0 and at the full size are included, so Feed is also given an empty piece, once
    // before all the bytes and once after them.
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        const std::string_view all(bytes);
        // ASSERT leaves this helper at the first bad cut, which avoids one report per byte. The
        // caller still goes on to its next case.
        ASSERT_EQ(FeedInPieces({all.substr(0, cut), all.substr(cut)}), expected)
            << name << ": cut at " << cut;
    }
    // The pieces are views into bytes, which must stay unchanged until they have been fed.
    std::vector<std::string_view> bytewise;
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytewise.push_back(std::string_view(bytes).substr(i, 1));
    }
    EXPECT_EQ(FeedInPieces(bytewise), expected) << name << ": byte by byte";
}

constexpr auto kPong = static_cast<uint8_t>(Op::kPong);
constexpr auto kClose = static_cast<uint8_t>(Op::kClose);

struct ReaderCase {
    std::string name;
    std::string bytes;
    Outcome expected;
};

// Each expected Outcome lists messages, replies, closed and fault, in that order. The faults over
// the size bound use a header with no payload behind it, so the reader must decide from the
// claimed length alone. In the last case 10 bytes plus kMaxEventBytes - 5 exceed the bound by 5,
// though neither fragment does so by itself.
std::vector<ReaderCase> ReaderCases() {
    const StreamMessage hello{"update", R"({"id":"1","content":"<p>hi</p>"})"};
    const std::string longPayload(300, 'x');  // a 16-bit length
    const std::string recorded = RecordedUpdatePayload();
    // The fragment case cuts this at 10 and 15, giving {"stream": then ["lis and then the rest, so
    // one cut falls inside a JSON string.
    const std::string whole = Envelope("update", "{\"id\":\"7\"}");
    // The text is joined on separately because a hex escape takes every hex digit after it: the b
    // of "bye" would be read as part of \xE8. The expected reply repeats the two code bytes but
    // not the text.
    const std::string closeBody = std::string("\x03\xE8", 2) + "bye";  // 1000, "bye"
    // In the raw first bytes the low four bits are the opcode: 0 continues a message, 1 is text, 8
    // close, 9 ping and A pong. 0x80 marks the last fragment, so 0x09 is a ping that claims to be
    // fragmented. The 126-byte ping is one byte over what a control frame may carry, and a close
    // body must be empty or at least the two bytes of a code.
    std::vector<ReaderCase> cases = {
        {"7-bit text", Text(hello.event, hello.payload), {{hello}, {}, false, false}},
        {"16-bit text", Text("update", longPayload), {{{"update", longPayload}}, {}, false, false}},
        {"64-bit length form",
         RawFrame(0x81, Envelope("delete", "123"), 64),
         {{{"delete", "123"}}, {}, false, false}},
        {"two messages in one piece",
         Text("update", "a") + Text("status.update", "b"),
         {{{"update", "a"}, {"status.update", "b"}}, {}, false, false}},
        {"fragments with a ping between",
         RawFrame(0x01, whole.substr(0, 10)) + RawFrame(0x89, "hb") +
             RawFrame(0x00, whole.substr(10, 5)) + RawFrame(0x80, whole.substr(15)),
         {{{"update", "{\"id\":\"7\"}"}}, {{kPong, "hb"}}, false, false}},
        {"ping answered with the same payload, empty ping too, pong ignored",
         RawFrame(0x89, "beat-1") + RawFrame(0x8A, "x") + RawFrame(0x89, ""),
         {{}, {{kPong, "beat-1"}, {kPong, ""}}, false, false}},
        {"close answered with its code; later frames ignored",
         Text("update", "a") + RawFrame(0x88, closeBody) + Text("update", "late"),
         {{{"update", "a"}}, {{kClose, std::string("\x03\xE8", 2)}}, true, false}},
        {"close without a code", RawFrame(0x88, ""), {{}, {{kClose, ""}}, true, false}},
        {"envelope without an event, or not JSON, is skipped",
         ServerFrame(Op::kText, R"({"error":"Missing access token","status":401})") +
             ServerFrame(Op::kText, "not json") + ServerFrame(Op::kText, "") +
             Text("update", "after"),
         {{{"update", "after"}}, {}, false, false}},
        {"binary message skipped",
         ServerFrame(Op::kBinary, "\x01\x02") + Text("delete", "9"),
         {{{"delete", "9"}}, {}, false, false}},
        {"event without a payload",
         ServerFrame(Op::kText, R"({"stream":["list","42"],"event":"filters_changed"})"),
         {{{"filters_changed", ""}}, {}, false, false}},
        {"escapes in the payload become UTF-8",
         ServerFrame(
             Op::kText,
             R"({"event":"update","payload":"{\"content\":\"caf\u00e9 \ud83d\ude02 \/\"}"})"),
         {{{"update", "{\"content\":\"caf\xC3\xA9 \xF0\x9F\x98\x82 /\"}"}}, {}, false, false}},
        {"recorded status", Text("update", recorded), {{{"update", recorded}}, {}, false, false}},
        // Faults: what came before is delivered, nothing after.
        {"masked server frame",
         Text("update", "a") + RawFrame(0x81, whole, 0, true) + Text("update", "b"),
         {{{"update", "a"}}, {}, false, true}},
        {"reserved bit", RawFrame(0xC1, whole), {{}, {}, false, true}},
        {"unknown data opcode", RawFrame(0x83, "x"), {{}, {}, false, true}},
        {"unknown control opcode", RawFrame(0x8B, "x"), {{}, {}, false, true}},
        {"control frame over 125 bytes",
         RawFrame(0x89, std::string(126, 'p')),
         {{}, {}, false, true}},
        {"fragmented ping", RawFrame(0x09, "p"), {{}, {}, false, true}},
        {"close of one byte", RawFrame(0x88, "\x03"), {{}, {}, false, true}},
        {"continuation outside a message", RawFrame(0x80, "x"), {{}, {}, false, true}},
        {"new message inside a fragmented one",
         RawFrame(0x01, "{") + RawFrame(0x81, whole),
         {{}, {}, false, true}},
        {"frame over the bound", HeaderClaiming(0x81, kMaxEventBytes + 1), {{}, {}, false, true}},
        {"length beyond 63 bits", HeaderClaiming(0x81, ~uint64_t{0}), {{}, {}, false, true}},
        {"fragments adding up over the bound",
         RawFrame(0x01, std::string(10, ' ')) + HeaderClaiming(0x80, kMaxEventBytes - 5),
         {{}, {}, false, true}},
    };
    return cases;
}

TEST(WebSocketReaderTest, SameOutcomeWhereverTheBytesAreCut) {
    // Guards the recorded case: with a missing recording it would compare an empty payload with
    // itself and prove nothing.
    ASSERT_GT(RecordedUpdatePayload().size(), 1000u);
    for (const ReaderCase& item : ReaderCases()) {
        ExpectSameAtEveryCut(item.bytes, item.expected, item.name);
    }
}

TEST(WebSocketReaderTest, RecordedStatusKeepsItsJson) {
    // The payload survives the envelope byte for byte: the same text the
    // server-sent form delivers in its data line.
    const std::string status = RecordedUpdatePayload();
    // Checks that the right line was cut out of the recording before it is used as the expected
    // value.
    ASSERT_TRUE(status.starts_with("{\"id\":\"117024248092393661\""));
    WebSocketReader reader;
    const FeedResult result = reader.Feed(Text("update", status));
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].payload, status);
}

TEST(WebSocketReaderTest, MessagesAtTheBoundInTheShortest64BitForm) {
    // A message of exactly kMaxEventBytes in one frame, and one just over it
    // in two fragments; cut around the headers and inside the payload.
    const std::string envelopeStart = R"({"event":"update","payload":")";
    // The 2 leaves room for the closing quote and brace, so the whole envelope is exactly
    // kMaxEventBytes. The filler letter needs no escaping and so takes one byte each.
    const std::string payload(kMaxEventBytes - envelopeStart.size() - 2, 'p');
    const std::string atBound = ServerFrame(Op::kText, envelopeStart + payload + "\"}");
    // The ten extra bytes are two of fixed header and eight of length; a server frame carries no
    // mask key.
    ASSERT_EQ(atBound.size(), kMaxEventBytes + 10);  // the 64-bit form
    const Outcome fits{{{"update", payload}}, {}, false, false};
    const std::string_view all(atBound);
    // Cuts 1, 2 and 9 fall within the header, 10 falls between header and payload, and 11 leaves
    // one payload byte in the first piece. The last holds back only the final byte.
    for (const size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{9}, size_t{10}, size_t{11},
                             all.size() / 2, all.size() - 1}) {
        EXPECT_EQ(FeedInPieces({all.substr(0, cut), all.substr(cut)}), fits) << cut;
    }
    // The extra x brings the message to kMaxEventBytes + 1. The second fragment holds 100 bytes
    // less than that, which is within the bound, so only the running total can cause the fault.
    const std::string message = envelopeStart + payload + "\"}x";
    const std::string overBound = ServerFrame(Op::kText, message.substr(0, 100), false) +
                                  ServerFrame(Op::kContinuation, message.substr(100));
    EXPECT_EQ(FeedInPieces({overBound}), (Outcome{{}, {}, false, true}));
}

TEST(WebSocketReaderTest, NothingIsReadAfterAFault) {
    WebSocketReader reader;
    // A masked frame from the server is the fault here; its payload is never looked at as a
    // message.
    const FeedResult fault = reader.Feed(RawFrame(0x81, "{}", 0, true));
    ASSERT_TRUE(fault.fault.has_value());
    const FeedResult after = reader.Feed(Text("update", "a") + RawFrame(0x89, "p"));
    EXPECT_TRUE(after.messages.empty());
    EXPECT_TRUE(after.reply.empty());
    // The fault is reported by the call that met it and not again, so a caller has to act on it
    // then. The ping fed afterwards gets no pong either.
    EXPECT_FALSE(after.fault.has_value());
}

TEST(WebSocketFrameTest, ClientFramesAreMaskedWithFreshKeys) {
    std::set<std::string> keys;
    for (int i = 0; i < 8; ++i) {
        const std::string frame = ClientFrame(Op::kPong, "same payload");
        const auto header = ReadFrameHeader(frame);
        ASSERT_TRUE(header && header->masked);
        // The twelve-byte payload uses the short length form, so the header is two bytes and the
        // mask key takes bytes 2 to 5.
        keys.insert(frame.substr(2, 4));
        EXPECT_EQ(ClientFrames(frame), (std::vector<ClientFrameSeen>{{kPong, "same payload"}}));
    }
    // Asks only for more than one distinct key among eight, since random keys may now and then
    // repeat.
    EXPECT_GT(keys.size(), 1u);
    // Longer payloads take the 16-bit and 64-bit forms.
    for (const size_t length : {size_t{125}, size_t{126}, size_t{65535}, size_t{65536}}) {
        // The four lengths sit on both sides of each change of form: 125 is the last direct
        // length, 126 the first in 16 bits, 65535 the last in 16 bits and 65536 the first in 64.
        const std::string payload(length, 'z');
        EXPECT_EQ(ClientFrames(ClientFrame(Op::kText, payload)),
                  (std::vector<ClientFrameSeen>{{1, payload}}))
            << length;
    }
}

TEST(StreamEnvelopeTest, UnescapesJsonStrings) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(plain)", "plain"},
        {R"(\"q\" \\ \/ \b\f\n\r\t)", "\"q\" \\ / \b\f\n\r\t"},
        {R"(\u0041\u00e9\u3042)", "A\xC3\xA9\xE3\x81\x82"},
        {R"(\uD83D\uDE02)", "\xF0\x9F\x98\x82"},
        {R"(\ud83d x)", "\xEF\xBF\xBD x"},  // a lone high surrogate
        {R"(\ude02)", "\xEF\xBF\xBD"},      // a lone low surrogate
        {R"(\ud83d\u0041)",
         "\xEF\xBF\xBD"
         "A"},  // a high surrogate before no low one
        {R"(\u12)",
         "\xEF\xBF\xBD"
         "12"},  // a cut escape
        {R"(end\)", "end\\"},
        {"raw \xE6\x97\xA5", "raw \xE6\x97\xA5"},
    };
    for (const auto& [raw, text] : cases) {
        EXPECT_EQ(UnescapeJsonString(raw), text) << raw;
    }
}

TEST(WebSocketHandshakeTest, AcceptValueOfTheProtocolsOwnExample) {
    // The key goes into the hash as its Base64 text, not as the decoded bytes, and the result is a
    // 20-byte SHA-1 digest in Base64, hence 28 characters.
    EXPECT_EQ(WebSocketAcceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketHandshakeTest, KeysAreSixteenFreshBytes) {
    const std::string first = MakeWebSocketKey();
    const std::string second = MakeWebSocketKey();
    const auto decoded = oauth::Base64Decode(first);
    ASSERT_TRUE(decoded.has_value());
    // Sixteen bytes make 24 Base64 characters, the length the request tests below cut out of the
    // header.
    EXPECT_EQ(decoded->size(), 16u);
    EXPECT_NE(first, second);
}

TEST(WebSocketHandshakeTest, FormRequestAsksForTheUpgrade) {
    // The space in the list id shows that it is percent-encoded into the query; unescaped, it
    // would end the request target early.
    const StreamFormParts form = WebSocketForm({"http://127.0.0.1:8080", "42 x", "tok"});
    EXPECT_EQ(form.form, StreamForm::kWebSocket);
    // The expected text stops right before the key, the one part that changes from request to
    // request. It also fixes the order of the headers.
    const std::string prefix =
        "GET /api/v1/streaming?stream=list&list=42%20x HTTP/1.1\r\n"
        "Host: 127.0.0.1:8080\r\n" +
        std::string(net::UserAgentLine()) +
        "Authorization: Bearer tok\r\n"
        "Upgrade: websocket\r\n"
        "Connection: Upgrade\r\n"
        "Sec-WebSocket-Key: ";
    // Has to be fatal, because the offsets below are counted from the end of this prefix.
    ASSERT_TRUE(form.request.starts_with(prefix)) << form.request;
    const std::string key = form.request.substr(prefix.size(), 24);
    // Comparing the whole remainder shows that nothing else follows the version header.
    EXPECT_EQ(form.request.substr(prefix.size() + 24), "\r\nSec-WebSocket-Version: 13\r\n\r\n");
    // The check proves the key this request sent, and no other.
    const std::string answer =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
        "Connection: Upgrade\r\nSec-WebSocket-Accept: ";
    const auto check = [&](const std::string& accept) {
        const std::string head = answer + accept + "\r\n\r\n";
        const net::SplitAnswer split = net::Split(head);
        return form.checkHead({split.statusLine, split.headers}).verdict;
    };
    EXPECT_EQ(check(WebSocketAcceptFor(key)), HeadVerdict::kAccepted);
    // This accept value is well formed but belongs to another key, so a check of its shape alone
    // would let it through.
    EXPECT_EQ(check(WebSocketAcceptFor(MakeWebSocketKey())), HeadVerdict::kRefused);
    // A token that could end a header line is never written.
    EXPECT_TRUE(WebSocketForm({"http://127.0.0.1:8080", "42", "tok\r\nX: y"}).request.empty());
}

// Servers that read the stream's token only as the WebSocket subprotocol:
// the token goes there and nowhere else, and the answer may name it back.
TEST(WebSocketHandshakeTest, TokenAsTheSubprotocol) {
    // The token uses a hyphen, an underscore, a dot and both letter cases, which an HTTP token
    // allows, so it can stand in the header without encoding.
    StreamTarget target{"https://127.0.0.1:8443", "7", "Tok-en_1.x"};
    target.tokenAsProtocol = true;
    const StreamFormParts form = WebSocketForm(target);
    EXPECT_EQ(form.form, StreamForm::kWebSocketTokenAsProtocol);
    EXPECT_NE(form.request.find("\r\nSec-WebSocket-Protocol: Tok-en_1.x\r\n"), std::string::npos);
    EXPECT_EQ(form.request.find("Authorization"), std::string::npos) << form.request;
    // The first and last places found are the same only if there is one occurrence. Both would
    // also match if the token were absent, which the search for the full header line above rules
    // out.
    EXPECT_EQ(form.request.find("Tok-en_1.x"), form.request.rfind("Tok-en_1.x"));  // once
    EXPECT_TRUE(form.request.ends_with("\r\n\r\n"));

    // 19 is the length of "Sec-WebSocket-Key: ", so keyAt points at the first character of the
    // key.
    const size_t keyAt = form.request.find("Sec-WebSocket-Key: ") + 19;
    const std::string accept = WebSocketAcceptFor(form.request.substr(keyAt, 24));
    // Each protocolLine brings its own line end, so an empty one leaves just the blank line that
    // closes the head.
    const auto check = [&](const std::string& protocolLine) {
        const std::string head =
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
            accept + "\r\n" + protocolLine + "\r\n";
        const net::SplitAnswer split = net::Split(head);
        return form.checkHead({split.statusLine, split.headers}).verdict;
    };
    EXPECT_EQ(check("Sec-WebSocket-Protocol: Tok-en_1.x\r\n"), HeadVerdict::kAccepted);
    // A server may leave the subprotocol out of its answer; naming a different one is what gets it
    // refused.
    EXPECT_EQ(check(""), HeadVerdict::kAccepted);
    EXPECT_EQ(check("Sec-WebSocket-Protocol: other\r\n"), HeadVerdict::kRefused);

    // A token that is not one HTTP token cannot be a subprotocol's name.
    for (const char* bad : {"a,b", "a/b", "a=b", ""}) {
        // The target still has tokenAsProtocol set. A comma would turn the value into a list of
        // two names, a slash and an equals sign are not token characters, and an empty name is no
        // token; each gives an empty request instead of a malformed one.
        target.bearerToken = bad;
        EXPECT_TRUE(WebSocketForm(target).request.empty()) << bad;
    }
}

TEST(WebSocketHandshakeTest, AnswerChecks) {
    // The same key and accept value as in the protocol's example above, so these cases depend on
    // no random key.
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    const std::string good =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
        "Connection: Upgrade\r\nSec-WebSocket-Accept: "
        "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
    struct Case {
        std::string head;
        HeadVerdict verdict;
    };
    // Header names, "websocket" and "upgrade" match in any letter case, and Connection may list
    // several values. Taking two characters off good drops its closing blank line so that one more
    // header can be added; an extension or subprotocol nobody asked for is refused. 401, 403 and
    // 404 are refused for good, while 200, 429, 503 and an unreadable status line are plain
    // refusals.
    const std::vector<Case> cases = {
        {good, HeadVerdict::kAccepted},
        {"HTTP/1.1 101 Switching Protocols\r\nupgrade:WebSocket\r\nCONNECTION: keep-alive, "
         "upgrade\r\nsec-websocket-accept:  s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
         HeadVerdict::kAccepted},
        {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOA\r\n\r\n",
         HeadVerdict::kRefused},
        {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: S3PPLMBITXAQ9KYGZZHZRBK+XOO=\r\n\r\n",
         HeadVerdict::kRefused},  // the accept value is compared exactly
        {"HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
         HeadVerdict::kRefused},
        {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: close\r\n"
         "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
         HeadVerdict::kRefused},
        {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
         HeadVerdict::kRefused},
        {good.substr(0, good.size() - 2) + "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n",
         HeadVerdict::kRefused},
        {good.substr(0, good.size() - 2) + "Sec-WebSocket-Protocol: chat\r\n\r\n",
         HeadVerdict::kRefused},
        {"HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\n\r\n",
         HeadVerdict::kRefusedForGood},
        {"HTTP/1.1 403 Forbidden\r\n\r\n", HeadVerdict::kRefusedForGood},
        {"HTTP/1.1 404 Not Found\r\n\r\n", HeadVerdict::kRefusedForGood},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n", HeadVerdict::kRefused},
        {"HTTP/1.1 503 Service Unavailable\r\n\r\n", HeadVerdict::kRefused},
        {"HTTP/1.1 429 Too Many Requests\r\n\r\n", HeadVerdict::kRefused},
        {"garbage\r\n\r\n", HeadVerdict::kRefused},
    };
    for (const Case& item : cases) {
        const net::SplitAnswer split = net::Split(item.head);
        // No subprotocol is passed in, which is why the answer naming "chat" must be refused.
        const HeadCheck check = CheckUpgradeAnswer({split.statusLine, split.headers}, key);
        EXPECT_EQ(check.verdict, item.verdict) << item.head;
        // The reader exists exactly when the answer is accepted, so callers must look at the
        // verdict before using it. The reason is the reverse: filled in for each refusal and empty
        // on success.
        EXPECT_EQ(check.reader != nullptr, item.verdict == HeadVerdict::kAccepted) << item.head;
        EXPECT_EQ(check.reason.empty(), item.verdict == HeadVerdict::kAccepted) << item.head;
    }
}

}  // namespace
