#include "core/net/http.h"

#include "core/net/chunked_body.h"
#include "core/net/resolver.h"
#include "core/net/tls_session.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace net {

namespace {

// Why a wait ended without the socket becoming ready, in a few words.
const char* WaitFailure(WaitResult result, const char* timedOut) {
    // The caller words the timeout, since only it knows what was being waited for; the other
    // outcomes read the same everywhere.
    switch (result) {
        case WaitResult::kTimedOut:
            return timedOut;
        case WaitResult::kStopped:
            return "stopped";
        default:
            return "socket wait failed";
    }
}

// One non-blocking connect attempt, bounded by the deadline. The socket stays
// non-blocking: later reads and writes wait (bounded) only when told to.
Socket ConnectOne(const ResolvedAddress& address, SteadyClock::time_point deadline,
                  const ExchangeLimits& limits, std::string& reason) {
    // Non-blocking from the start, so connect() returns at once and the deadline can bound the
    // attempt. SOCK_CLOEXEC keeps the descriptor out of programs started with exec.
    Socket socket(::socket(address.family, address.socketType | SOCK_CLOEXEC | SOCK_NONBLOCK,
                           address.protocol));
    if (!socket.Valid()) {
        reason = "no socket";
        return {};
    }
    if (connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address.address), address.length) !=
        0) {
        // Both codes mean the connect goes on in the background: after EINTR it is not abandoned,
        // and calling connect() again would not restart it. Any other code is final for this
        // address.
        if (errno != EINPROGRESS && errno != EINTR) {
            reason = errno == ECONNREFUSED ? "connection refused" : "connect failed";
            return {};
        }
        const WaitResult waited = WaitFor(socket.Fd(), POLLOUT, deadline, limits);
        if (waited != WaitResult::kReady) {
            reason = WaitFailure(waited, "connect timed out");
            return {};
        }
        // Writable only means that the attempt has ended, well or badly. SO_ERROR holds its
        // outcome, so without this check a refused connection would pass as an open one.
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            reason = error == ECONNREFUSED ? "connection refused" : "connect failed";
            return {};
        }
    }
    return socket;
}

// Storage of an answer being received, with one growth rule: it starts at
// kFirstAnswerBlock bytes and doubles when full, never beyond the ceiling.
class AnswerStorage {
  public:
    AnswerStorage(Answer& answer, size_t ceiling) : m_answer(answer), m_ceiling(ceiling) {}

    // Makes sure there is free room after the received bytes; false when the
    // storage is at the ceiling or cannot be grown.
    bool EnsureRoom() {
        if (m_capacity > m_answer.received) {
            return true;
        }
        if (m_capacity >= m_ceiling) {
            return false;
        }
        // The capacity is compared with half the ceiling before doubling, so the multiplication
        // can neither overflow nor pass the ceiling. With a ceiling of 100, a capacity of 50
        // doubles to 100, while 60 goes straight to 100 instead of 120.
        const size_t target = m_capacity == 0              ? std::min(kFirstAnswerBlock, m_ceiling)
                              : m_capacity > m_ceiling / 2 ? m_ceiling
                                                           : m_capacity * 2;
        // The nothrow form turns a lack of memory into a failed answer instead of an exception.
        // The old buffer is untouched until the new one exists, so the bytes received so far
        // survive a failure.
        std::unique_ptr<char[]> grown(new (std::nothrow) char[target]);
        if (!grown) {
            return false;
        }
        if (m_answer.received > 0) {
            std::memcpy(grown.get(), m_answer.buffer.get(), m_answer.received);
        }
        // Frees the old block, so pointers and views into it end here. This is why the receive
        // loop keeps offsets between rounds and asks for Bytes() and Free() afresh.
        m_answer.buffer = std::move(grown);
        m_capacity = target;
        return true;
    }
    // Tells the two causes of a false EnsureRoom apart: at the ceiling the answer is too large,
    // below it the allocation failed.
    bool AtCeiling() const { return m_capacity >= m_ceiling; }
    char* Free() const { return m_answer.buffer.get() + m_answer.received; }
    size_t Room() const { return m_capacity - m_answer.received; }

  private:
    Answer& m_answer;
    size_t m_ceiling;
    size_t m_capacity = 0;
};

// The answer of an exchange that ended before reading began: it holds no received bytes, only the
// reason and whether TLS was at fault.
Answer FailedAnswer(StreamFailure failure) {
    Answer failed;
    failed.receiveFailed = true;
    failed.failureReason = std::move(failure.reason);
    failed.tlsFailed = failure.inTls;
    return failed;
}

// Tries the addresses in the order the lookup gave them and returns the first that connects. A
// reason left by an earlier address can remain after a later one succeeds, so the socket's
// validity decides, not the text. When all fail, the last attempt's reason stands.
Socket ConnectTo(const Endpoint& target, const ExchangeLimits& limits, std::string& reason) {
    Resolution resolved = ResolveWithin(target.host, target.port, limits);
    if (resolved.addresses.empty()) {
        reason = std::move(resolved.failureReason);
        return {};
    }
    // Taken after the lookup, so a slow lookup does not use up connect time. All addresses share
    // this one deadline: a first address that never answers can leave nothing for the next.
    const auto deadline = DeadlineAfter(limits.connectTimeoutMs);
    for (const ResolvedAddress& address : resolved.addresses) {
        if (StopRequested(limits)) {
            reason = "stopped";
            return {};
        }
        Socket connected = ConnectOne(address, deadline, limits, reason);
        if (connected.Valid()) {
            return connected;
        }
    }
    return {};
}

// A connected transport for `address`: a plain socket, or a TLS session for an
// "https://" address. nullptr with `failure` set on failure.
std::unique_ptr<Transport> OpenTransport(std::string_view address, const ExchangeLimits& limits,
                                         StreamFailure& failure) {
    const std::optional<Endpoint> target = ParseEndpoint(address);
    if (!target) {
        failure.reason = "bad host address";
        return nullptr;
    }
    Socket socket = ConnectTo(*target, limits, failure.reason);
    if (!socket.Valid()) {
        return nullptr;
    }
    if (!target->tls) {
        return std::make_unique<Socket>(std::move(socket));
    }
    return StartClientTls(std::move(socket), target->host, limits, &failure);
}

}  // namespace

Socket ConnectToHost(std::string_view hostAndPort, const ExchangeLimits& limits,
                     std::string* failureReason) {
    std::string reason;
    Socket socket;
    if (const std::optional<Endpoint> target = ParseEndpoint(hostAndPort)) {
        socket = ConnectTo(*target, limits, reason);
    } else {
        reason = "bad host address";
    }
    if (!socket.Valid() && failureReason != nullptr) {
        *failureReason = std::move(reason);
    }
    return socket;
}

Answer AnswerHolding(std::string_view bytes) {
    Answer answer;
    // At least one byte is allocated, so the buffer is never null, even for empty input.
    answer.buffer = std::make_unique<char[]>(std::max<size_t>(bytes.size(), 1));
    if (!bytes.empty()) {
        std::memcpy(answer.buffer.get(), bytes.data(), bytes.size());
    }
    answer.received = bytes.size();
    return answer;
}

// Each round first asks whether the answer is already whole, and only then looks at the deadline,
// makes room and reads. An answer completed by the last read therefore succeeds even if the
// deadline has just passed. A non-empty failure.reason is what ends the loop as a failure.
Answer ReceiveAnswer(Transport& transport, const ExchangeLimits& limits, AnswerBody body) {
    Answer answer;
    const auto deadline = DeadlineAfter(limits.answerDeadlineMs);
    // One byte beyond the cap is enough to tell that the answer is too large.
    const size_t ceiling = limits.maxAnswerBytes < SIZE_MAX ? limits.maxAnswerBytes + 1 : SIZE_MAX;
    AnswerStorage storage(answer, ceiling);
    std::optional<size_t> declaredLength;
    std::optional<size_t> chunkedStart;  // where a chunked body begins
    size_t chunkedResume = 0;            // the chunk boundary its next scan starts from
    StreamFailure failure{transport.Valid() ? "" : "not connected"};
    while (failure.reason.empty()) {
        // With a 100-byte header block and a Content-Length of 20 the declared length is 120; if
        // 130 bytes came, the last 10 are cut off here.
        if (declaredLength && answer.received >= *declaredLength) {
            answer.received = *declaredLength;  // whatever came after it is not this answer's
            break;
        }
        if (chunkedStart) {
            const ChunkedScan scan =
                ScanChunkedBody(answer.Bytes().substr(*chunkedStart), chunkedResume);
            if (scan.state == ChunkedState::kComplete) {
                // Headers stay in place and only the body shrinks. After a 100-byte header block,
                // the 15 body bytes of "5", CR LF, "hello", CR LF, "0", CR LF, CR LF become the 5
                // bytes "hello", so received drops from 115 to 105.
                answer.received =
                    *chunkedStart +
                    DecodeChunkedBodyInPlace(answer.buffer.get() + *chunkedStart, scan.offset);
                break;
            }
            if (scan.state == ChunkedState::kMalformed) {
                failure.reason = "malformed chunked answer";
                break;
            }
            // Counted from the start of the chunked body, not of the answer, to match the substr
            // above.
            chunkedResume = scan.offset;
        }
        if (SteadyClock::now() >= deadline) {
            failure.reason = "answer deadline passed";  // also while bytes keep trickling in
            break;
        }
        if (!storage.EnsureRoom()) {
            failure.reason = storage.AtCeiling() ? std::string(kAnswerTooLarge) : "out of memory";
            break;
        }
        // Each wait gets a fresh receive timeout, but none runs past the whole answer's deadline.
        // When the deadline is the earlier one, waitEnd equals it, which later picks the right
        // reason text.
        const auto waitEnd = std::min(DeadlineAfter(limits.receiveTimeoutMs), deadline);
        const IoResult read =
            ReadWaiting(transport, storage.Free(), storage.Room(), waitEnd, limits);
        if (read.status == IoStatus::kDone) {
            const size_t before = answer.received;
            answer.received += read.bytes;
            // An answer of exactly the cap passes. With a cap of 10 the storage may hold 11 bytes,
            // so after 10 there is still room for the read that reports the close, and an eleventh
            // byte fails here.
            if (answer.received > limits.maxAnswerBytes) {
                failure.reason = kAnswerTooLarge;
            } else if (!declaredLength) {
                // Only the new bytes (and the three before them) can complete
                // the header block.
                const std::string_view bytes = answer.Bytes();
                if (HeaderBlockEnd(bytes, before < 3 ? 0 : before - 3)) {
                    declaredLength = DeclaredAnswerLength(bytes, body);
                    chunkedStart = ChunkedBodyStart(bytes, body);
                    if (declaredLength && *declaredLength > limits.maxAnswerBytes) {
                        failure.reason = kAnswerTooLarge;  // said by its length: not read
                    }
                }
            }
        } else if (read.status == IoStatus::kClosed) {
            // The server closed the connection: the answer is complete,
            // unless its header promised more than came.
            if ((declaredLength && answer.received < *declaredLength) || chunkedStart) {
                failure.reason = "answer cut short";  // a whole chunked body ends the loop above
            }
            break;
        } else if (read.status == IoStatus::kTimedOut) {
            failure.reason = waitEnd == deadline ? "answer deadline passed" : "receive timed out";
        } else if (read.status == IoStatus::kStopped) {
            failure.reason = "stopped";
        } else {
            failure = transport.Failure();
            // An empty reason would keep the loop running, so a transport that gives none gets a
            // general text.
            if (failure.reason.empty()) {
                failure.reason = "receive failed";
            }
        }
    }
    transport.Close();
    if (!failure.reason.empty()) {
        // Bytes that came before the failure stay in the answer, so callers must look at
        // receiveFailed before using them.
        answer.receiveFailed = true;
        answer.failureReason = std::move(failure.reason);
        answer.tlsFailed = failure.inTls;
    }
    return answer;
}

Answer Exchange(std::string_view hostAndPort, std::string_view requestText,
                const ExchangeLimits& limits, bool* connectFailed) {
    if (connectFailed != nullptr) {
        *connectFailed = false;
    }
    StreamFailure failure;
    const std::unique_ptr<Transport> transport = OpenTransport(hostAndPort, limits, failure);
    if (!transport) {
        // True covers everything up to a ready transport: a bad address, the lookup, the connect
        // and the TLS handshake. A failed send or receive leaves it false and shows only in the
        // Answer.
        if (connectFailed != nullptr) {
            *connectFailed = true;
        }
        return FailedAnswer(std::move(failure));
    }
    if (!SendAll(*transport, requestText, limits)) {
        return FailedAnswer({StopRequested(limits) ? "stopped" : "send failed"});
    }
    // An answer to HEAD has no body, whatever its Content-Length says.
    const AnswerBody body =
        requestText.starts_with("HEAD ") ? AnswerBody::kNone : AnswerBody::kAsDeclared;
    return ReceiveAnswer(*transport, limits, body);
}

// Returns the text up to the next CR and moves past the line end: in "A", CR LF, "B" the CR is at
// 1, so "A" comes back and the cursor goes to 3. Without a further CR the cursor stays put. When
// the CR is the very last byte, the min keeps the cursor from passing the end.
std::optional<std::string_view> AnswerReader::NextLine() {
    const size_t cr = m_bytes.find('\r', m_cursor);
    if (cr == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view line = m_bytes.substr(m_cursor, cr - m_cursor);
    // The byte after the CR is taken to be the LF without looking at it.
    m_cursor = std::min(cr + 2, m_bytes.size());
    return line;
}

bool IsStatusOk(std::string_view line) {
    return line == "HTTP/1.1 200 OK";
}

bool IsHtmlAnswer(std::string_view line) {
    // "Content-Type:" fills positions 0 to 12, position 13 is skipped unread, and "text/html"
    // fills 14 to 22, hence the 23. The size test comes first because substr throws when its start
    // lies past the end. Text after the type, such as a charset, does not matter.
    return line.size() >= 23 && line.substr(0, 13) == "Content-Type:" &&
           line.substr(14, 9) == "text/html";
}

bool IsContentLengthZero(std::string_view line) {
    return line.substr(0, 17) == "Content-Length: 0";
}

std::optional<std::string_view> LastModifiedValue(std::string_view line) {
    if (line.substr(0, 13) != "Last-Modified") {
        return std::nullopt;
    }
    // The value starts at 15, after the 13-letter name, the colon and the space. A line with
    // nothing there gives an empty value, which differs from nullopt, the result for another
    // header.
    return line.size() > 15 ? line.substr(15) : std::string_view();
}

// When the bytes end early, the status line and the headers read so far are still returned with
// complete left unset, so a caller can judge the status of a cut answer.
SplitAnswer Split(std::string_view bytes) {
    SplitAnswer split;
    AnswerReader reader(bytes);
    const auto status = reader.NextLine();
    if (!status) {
        return split;  // cut inside the status line: no CR anywhere
    }
    split.statusLine = *status;
    for (;;) {
        const auto line = reader.NextLine();
        if (!line) {
            return split;  // the header block never ended
        }
        if (line->empty()) {
            break;
        }
        split.headers.push_back(*line);
    }
    split.complete = true;
    split.body = reader.Body();
    return split;
}

std::string EscapePathBytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(bytes.size());
    for (const char c : bytes) {
        // Plain char may be signed; without the cast a byte such as 0xC3 could be negative,
        // failing the range test and giving a bad index into kHex.
        const auto byte = static_cast<unsigned char>(c);
        // Covers control bytes, the space, 0x7F and all bytes of non-ASCII characters: "é" (C3 A9)
        // becomes "%C3%A9". Escaping "%" itself keeps a name that contains "%41" from being read
        // as "A".
        if (byte < 0x21 || byte >= 0x7F || c == '%' || c == '?' || c == '#') {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// One leading minus is allowed because paging starts at "-1". An empty text, a lone "-" and "--1"
// all fail. The length is not limited and no number is computed, so nothing can overflow.
bool IsDecimalCursor(std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace net
