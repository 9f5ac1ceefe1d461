#include "core/net/http.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <new>

namespace net {

namespace {

using SteadyClock = std::chrono::steady_clock;

enum class WaitResult { kReady, kTimedOut, kStopped, kFailed };

bool StopRequested(const ExchangeLimits& limits) {
    return limits.stop != nullptr && limits.stop->load(std::memory_order_relaxed);
}

// Waits until fd reports one of `events`, the deadline passes or the stop flag
// is set. The stop flag is looked at every kStopPollMs.
WaitResult WaitFor(int fd, short events, SteadyClock::time_point deadline,
                   const ExchangeLimits& limits) {
    for (;;) {
        if (StopRequested(limits)) {
            return WaitResult::kStopped;
        }
        const auto now = SteadyClock::now();
        if (now >= deadline) {
            return WaitResult::kTimedOut;
        }
        auto sliceMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        if (limits.stop != nullptr) {
            sliceMs = std::min<long long>(sliceMs, kStopPollMs);
        }
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, static_cast<int>(std::min<long long>(sliceMs, 1 << 30)));
        if (ready > 0) {
            return WaitResult::kReady;  // errors and hang-ups show in the next call
        }
        if (ready < 0 && errno != EINTR) {
            return WaitResult::kFailed;
        }
    }
}

SteadyClock::time_point DeadlineAfter(int ms) {
    return SteadyClock::now() + std::chrono::milliseconds(std::max(ms, 0));
}

struct HostPort {
    std::string host;
    std::string port;
};

// "host", "host:port", "[v6]" or "[v6]:port". A name with several colons and
// no brackets is taken whole as an IPv6 address on port 80.
std::optional<HostPort> ParseHostAndPort(std::string_view text) {
    HostPort result{std::string(text), "80"};
    std::string_view portText;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        result.host = std::string(text.substr(1, close - 1));
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            portText = rest.substr(1);
            if (portText.empty()) {
                return std::nullopt;
            }
        }
    } else {
        const size_t colon = text.find(':');
        if (colon != std::string_view::npos &&
            text.find(':', colon + 1) == std::string_view::npos) {
            result.host = std::string(text.substr(0, colon));
            portText = text.substr(colon + 1);
            if (portText.empty()) {
                return std::nullopt;
            }
        }
    }
    if (result.host.empty()) {
        return std::nullopt;
    }
    if (!portText.empty()) {
        unsigned port = 0;
        const auto [end, error] =
            std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (error != std::errc() || end != portText.data() + portText.size() || port == 0 ||
            port > 65535) {
            return std::nullopt;
        }
        result.port = std::to_string(port);
    }
    return result;
}

// Why a wait ended without the socket becoming ready, in a few words.
const char* WaitFailure(WaitResult result, const char* timedOut) {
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
// non-blocking: every later call waits with poll() first.
Socket ConnectOne(const addrinfo& address, SteadyClock::time_point deadline,
                  const ExchangeLimits& limits, std::string& reason) {
    Socket socket(::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                           address.ai_protocol));
    if (!socket.Valid()) {
        reason = "no socket";
        return {};
    }
    if (connect(socket.Fd(), address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            reason = errno == ECONNREFUSED ? "connection refused" : "connect failed";
            return {};
        }
        const WaitResult waited = WaitFor(socket.Fd(), POLLOUT, deadline, limits);
        if (waited != WaitResult::kReady) {
            reason = WaitFailure(waited, "connect timed out");
            return {};
        }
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
        const size_t target = m_capacity == 0              ? std::min(kFirstAnswerBlock, m_ceiling)
                              : m_capacity > m_ceiling / 2 ? m_ceiling
                                                           : m_capacity * 2;
        std::unique_ptr<char[]> grown(new (std::nothrow) char[target]);
        if (!grown) {
            return false;
        }
        if (m_answer.received > 0) {
            std::memcpy(grown.get(), m_answer.buffer.get(), m_answer.received);
        }
        m_answer.buffer = std::move(grown);
        m_capacity = target;
        return true;
    }
    bool AtCeiling() const { return m_capacity >= m_ceiling; }
    char* Free() const { return m_answer.buffer.get() + m_answer.received; }
    size_t Room() const { return m_capacity - m_answer.received; }

  private:
    Answer& m_answer;
    size_t m_ceiling;
    size_t m_capacity = 0;
};

Answer FailedAnswer(std::string reason) {
    Answer failed;
    failed.receiveFailed = true;
    failed.failureReason = std::move(reason);
    return failed;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.Release();
    }
    return *this;
}

int Socket::Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void Socket::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

Socket ConnectToHost(std::string_view hostAndPort, const ExchangeLimits& limits,
                     std::string* failureReason) {
    std::string reason;
    Socket socket = [&]() -> Socket {
        const auto target = ParseHostAndPort(hostAndPort);
        if (!target) {
            reason = "bad host address";
            return {};
        }
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
        addrinfo* found = nullptr;
        int status = getaddrinfo(target->host.c_str(), target->port.c_str(), &hints, &found);
        if (status == EAI_NONAME || status == EAI_ADDRFAMILY) {
            // AI_ADDRCONFIG hides loopback-only families on hosts without other
            // interfaces; ask once more without it.
            hints.ai_flags = AI_NUMERICSERV;
            status = getaddrinfo(target->host.c_str(), target->port.c_str(), &hints, &found);
        }
        if (status != 0) {
            reason = "host name not found";
            return {};
        }
        std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);
        const auto deadline = DeadlineAfter(limits.connectTimeoutMs);
        for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
            if (StopRequested(limits)) {
                reason = "stopped";
                return {};
            }
            Socket connected = ConnectOne(*address, deadline, limits, reason);
            if (connected.Valid()) {
                return connected;
            }
        }
        return {};
    }();
    if (!socket.Valid() && failureReason != nullptr) {
        *failureReason = std::move(reason);
    }
    return socket;
}

bool SendAll(Socket& socket, std::string_view bytes, const ExchangeLimits& limits) {
    if (!socket.Valid()) {
        return false;
    }
    while (!bytes.empty()) {
        if (StopRequested(limits)) {
            return false;
        }
        const ssize_t sent =
            send(socket.Fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (WaitFor(socket.Fd(), POLLOUT, DeadlineAfter(limits.receiveTimeoutMs), limits) !=
                WaitResult::kReady) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

Answer AnswerHolding(std::string_view bytes) {
    Answer answer;
    answer.buffer = std::make_unique<char[]>(std::max<size_t>(bytes.size(), 1));
    if (!bytes.empty()) {
        std::memcpy(answer.buffer.get(), bytes.data(), bytes.size());
    }
    answer.received = bytes.size();
    return answer;
}

Answer ReceiveAnswer(Socket socket, const ExchangeLimits& limits, AnswerBody body) {
    Answer answer;
    const auto deadline = DeadlineAfter(limits.answerDeadlineMs);
    // One byte beyond the cap is enough to tell that the answer is too large.
    const size_t ceiling = limits.maxAnswerBytes < SIZE_MAX ? limits.maxAnswerBytes + 1 : SIZE_MAX;
    AnswerStorage storage(answer, ceiling);
    std::optional<size_t> declaredLength;
    const char* failure = socket.Valid() ? nullptr : "not connected";
    while (failure == nullptr) {
        if (StopRequested(limits)) {
            failure = "stopped";
            break;
        }
        if (declaredLength && answer.received >= *declaredLength) {
            answer.received = *declaredLength;  // whatever came after it is not this answer's
            break;
        }
        if (SteadyClock::now() >= deadline) {
            failure = "answer deadline passed";  // also while bytes keep trickling in
            break;
        }
        if (!storage.EnsureRoom()) {
            failure = storage.AtCeiling() ? "answer too large" : "out of memory";
            break;
        }
        // Read first and wait only when nothing is there: one system call
        // per read while data streams in.
        const ssize_t n = recv(socket.Fd(), storage.Free(), storage.Room(), MSG_DONTWAIT);
        if (n == 0) {
            // The server closed the connection: the answer is complete,
            // unless its header promised more than came.
            if (declaredLength && answer.received < *declaredLength) {
                failure = "answer cut short";
            }
            break;
        }
        if (n > 0) {
            const size_t before = answer.received;
            answer.received += static_cast<size_t>(n);
            if (answer.received > limits.maxAnswerBytes) {
                failure = "answer too large";
            } else if (!declaredLength) {
                // Only the new bytes (and the three before them) can complete
                // the header block.
                const std::string_view bytes = answer.Bytes();
                if (HeaderBlockEnd(bytes, before < 3 ? 0 : before - 3)) {
                    declaredLength = DeclaredAnswerLength(bytes, body);
                }
            }
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            failure = errno == ECONNRESET ? "connection reset" : "receive failed";
            break;
        }
        const auto waitEnd = std::min(DeadlineAfter(limits.receiveTimeoutMs), deadline);
        const WaitResult waited = WaitFor(socket.Fd(), POLLIN, waitEnd, limits);
        if (waited != WaitResult::kReady) {
            failure = WaitFailure(
                waited, waitEnd == deadline ? "answer deadline passed" : "receive timed out");
        }
    }
    socket.Close();
    if (failure != nullptr) {
        answer.receiveFailed = true;
        answer.failureReason = failure;
    }
    return answer;
}

Answer Exchange(std::string_view hostAndPort, std::string_view requestText,
                const ExchangeLimits& limits, bool* connectFailed) {
    if (connectFailed != nullptr) {
        *connectFailed = false;
    }
    std::string reason;
    Socket socket = ConnectToHost(hostAndPort, limits, &reason);
    if (!socket.Valid()) {
        if (connectFailed != nullptr) {
            *connectFailed = true;
        }
        return FailedAnswer(std::move(reason));
    }
    if (!SendAll(socket, requestText, limits)) {
        return FailedAnswer(StopRequested(limits) ? "stopped" : "send failed");
    }
    // An answer to HEAD has no body, whatever its Content-Length says.
    const AnswerBody body =
        requestText.starts_with("HEAD ") ? AnswerBody::kNone : AnswerBody::kAsDeclared;
    return ReceiveAnswer(std::move(socket), limits, body);
}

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
    return line.size() > 15 ? line.substr(15) : std::string_view();
}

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
        const auto byte = static_cast<unsigned char>(c);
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

bool IsDecimalCursor(std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace net
