// Sockets, threads, failure injection and the test-facing state of the
// demo server. The API answers themselves are in api_routes.cpp.
#include "demo_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "api_reply.h"
#include "core/net/tls_session.h"
#include "icon_image.h"
#include "oauth_check.h"

namespace demo {

namespace {

constexpr size_t kMaxRequestBytes = 64 * 1024;
// This budget covers the whole head, and then the whole body again, not each single read.
constexpr int kRequestTimeoutMs = 10000;
constexpr int kSliceMs = net::kStopPollMs;

using SteadyClock = std::chrono::steady_clock;

// Sleeps at most kSliceMs at a time, so that setting `stop` ends the wait within about one slice.
// The cast to milliseconds rounds down; adding 1 turns a remainder of 0.4 ms into a 1 ms sleep
// instead of a busy loop of zero-length ones.
void SleepSliced(int ms, const std::atomic<bool>& stop) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
    while (!stop.load() && SteadyClock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(
            kSliceMs,
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now())
                    .count() +
                1)));
    }
}

// The server is for this machine only: 127.0.0.0/8 or ::1.
bool IsLoopback(const sockaddr& address) {
    if (address.sa_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    if (address.sa_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        return IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
    }
    return false;
}

// The request head as read, and the bytes after it that came along.
struct RequestHead {
    std::string head;
    std::string extra;
};

// Reads the request head; nullopt when the client goes away, is too slow, or
// sends too much.
std::optional<RequestHead> ReadRequestHead(net::Transport& transport,
                                           const net::ExchangeLimits& limits) {
    std::string bytes;
    char chunk[4096];
    size_t headLength = 0;
    // Set once before the loop, so a client that sends a byte now and then cannot stretch the
    // wait.
    const auto deadline = net::DeadlineAfter(kRequestTimeoutMs);
    while ((headLength = RequestHeadLength(bytes)) == 0) {
        // Checked before each read, so the buffer can pass the limit by one chunk: at exactly
        // 65536 bytes another 4096 may still be read, 69632 in all. ReadBody() relies on this
        // bound for the bytes handed to it.
        if (bytes.size() > kMaxRequestBytes) {
            return std::nullopt;
        }
        const net::IoResult read =
            net::ReadWaiting(transport, chunk, sizeof chunk, deadline, limits);
        if (read.status != net::IoStatus::kDone) {
            return std::nullopt;
        }
        bytes.append(chunk, read.bytes);
    }
    RequestHead result;
    // Whatever followed the head in the same reads is the start of the body. It has to be copied
    // out before the resize below cuts it off.
    result.extra = bytes.substr(headLength);
    bytes.resize(headLength);
    result.head = std::move(bytes);
    return result;
}

// Reads the request body announced by Content-Length: the first
// kMaxRequestBytes are kept, the rest is read and dropped, so that closing the
// socket afterwards does not reset the connection.
std::string ReadBody(net::Transport& transport, const HttpRequest& request, std::string extra,
                     const net::ExchangeLimits& limits) {
    const std::string* length = request.Header("Content-Length");
    if (length == nullptr) {
        return {};
    }
    size_t total = 0;
    try {
        // Throws when the value does not start with a number or is too large. The request then
        // goes on with an empty body, and the bytes in `extra` are dropped.
        total = std::stoul(*length);
    } catch (...) {
        return {};
    }
    std::string body = std::move(extra);
    // More than the announced body may have arrived already: with a length of 10 and 14 bytes at
    // hand, the last 4 are cut off.
    if (body.size() >= total) {
        body.resize(total);
        return body;
    }
    // At most 131072 bytes of the body are taken in, whatever length was announced: for 200000
    // announced and 1000 at hand, 130072 remain. The subtraction cannot wrap, because the body is
    // shorter than `total` here and ReadRequestHead() hands over no more than 69632 bytes.
    size_t remaining = std::min(total, 2 * kMaxRequestBytes) - body.size();
    char chunk[4096];
    const auto deadline = net::DeadlineAfter(kRequestTimeoutMs);
    while (remaining > 0) {
        const net::IoResult read =
            net::ReadWaiting(transport, chunk, std::min(sizeof chunk, remaining), deadline, limits);
        if (read.status != net::IoStatus::kDone) {
            // A body that stops early is not an error here: the part received is returned and the
            // request is still served.
            break;
        }
        // The test also keeps the subtraction from wrapping, as `extra` alone may exceed the
        // limit. With 65000 bytes kept and 4096 read, 536 are appended and the rest is dropped,
        // while `remaining` falls by the full 4096.
        if (body.size() < kMaxRequestBytes) {
            body.append(chunk, std::min(read.bytes, kMaxRequestBytes - body.size()));
        }
        remaining -= read.bytes;
    }
    return body;
}

// Leaves `sequence` and `statusLine` at their defaults for the caller to fill in. The request body
// is not part of a record.
RecordedRequest Record(const HttpRequest& request, AuthCheck auth) {
    RecordedRequest record;
    record.requestLine = request.requestLine;
    record.method = request.method;
    record.target = request.target;
    record.path = request.path;
    record.query = request.query;
    record.headers = request.headers;
    record.queryParams = request.queryParams;
    record.authorization = auth;
    return record;
}

}  // namespace

const std::string* RecordedRequest::Header(std::string_view name) const {
    return FindHeader(headers, name);
}

DemoServer::DemoServer(DemoServerOptions options, Scenario scenario)
    : m_options(std::move(options)), m_scenario(std::move(scenario)) {
    // The limits hold a pointer into this object, which stays good because the server can be
    // neither copied nor assigned.
    m_waitLimits.stop = &m_stopping;
    m_requireSignedTimeline = m_options.requireSignedTimeline;
    // Called without the mutex, which is fine only because no other thread can know the object
    // yet.
    InitMastodonLocked();
}

// Needed even when the caller forgot Stop(): destroying a std::thread that is still joinable
// terminates the program.
DemoServer::~DemoServer() {
    Stop();
}

bool DemoServer::Start(uint16_t port) {
    // A joinable acceptor means the server runs. Stop() joins it, so Start() may be called again
    // afterwards.
    if (m_acceptor.joinable()) {
        return false;
    }
    // One file name is enough to choose TLS, so giving only the certificate or only the key goes
    // to Load() and does not quietly fall back to plain HTTP.
    if (!m_options.tlsCertificateFile.empty() || !m_options.tlsKeyFile.empty()) {
        std::string error;
        m_tls =
            net::TlsServerContext::Load(m_options.tlsCertificateFile, m_options.tlsKeyFile, &error);
        if (!m_tls) {
            return false;
        }
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST rules out name lookups, so "localhost" fails here and only a written-out
    // address gets through.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(m_options.bindAddress.c_str(), std::to_string(port).c_str(), &hints, &found) !=
        0) {
        return false;
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> address(found, &freeaddrinfo);
    if (!IsLoopback(*found->ai_addr)) {
        return false;
    }
    // Held in a local until the last step that can fail has passed, so m_listener is set only by a
    // successful Start().
    net::Socket listener(
        ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol));
    // SO_REUSEADDR lets a restarted server bind its port again while old connections on it are
    // still in TIME_WAIT.
    const int yes = 1;
    if (!listener.Valid() ||
        setsockopt(listener.Fd(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        bind(listener.Fd(), found->ai_addr, found->ai_addrlen) != 0 ||
        listen(listener.Fd(), 64) != 0) {
        return false;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // Asks the socket for its real address, since with port 0 the system picks the port only at
    // bind time.
    getsockname(listener.Fd(), reinterpret_cast<sockaddr*>(&bound), &length);
    m_v6 = bound.ss_family == AF_INET6;
    m_port = ntohs(m_v6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    {
        std::lock_guard lock(m_mutex);
        // Fixed once: a value from SetShowStart() or from an earlier Start() is kept. Starting at
        // second 1000 with a delay of 30 gives 1030.
        if (!m_showStart) {
            m_showStart =
                NowLocked() + m_options.startInSeconds.value_or(m_scenario.startInSeconds);
        }
    }
    // Stop() wakes the accept loop through this pair, so that an idle
    // server sleeps in poll() instead of waking up to look at a flag.
    int wake[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wake) != 0) {
        return false;
    }
    m_wakeReader = net::Socket(wake[0]);
    m_wakeWriter = net::Socket(wake[1]);
    m_listener = std::move(listener);
    // Stop() leaves this true, so it must be cleared before the thread starts, or AcceptLoop()
    // would return at once on a restart.
    m_stopping = false;
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void DemoServer::Stop() {
    // Must come before the wake-ups below: a thread woken while the flag is still false would go
    // back to waiting.
    m_stopping = true;
    {
        // The flag is atomic, yet the mutex is taken as well: a thread that tests the flag under
        // the mutex and then waits on m_streamWake cannot miss a notification sent between the
        // two.
        std::lock_guard lock(m_mutex);
        m_streamWake.notify_all();  // the streams end now, not at their next round
    }
    // Not valid before the first successful Start() or after an earlier Stop(), which is what
    // makes repeated calls harmless.
    if (m_wakeWriter.Valid()) {
        m_wakeWriter.Write(std::string_view("x", 1));
    }
    if (m_acceptor.joinable()) {
        m_acceptor.join();
    }
    // Closed only after the join, because the accept loop polls these descriptors until it ends.
    m_listener.Close();
    m_wakeWriter.Close();
    m_wakeReader.Close();
}

std::string DemoServer::HostAndPort() const {
    const std::string port = std::to_string(m_port);
    // An IPv6 address needs brackets so that its own colons are not taken for the one before the
    // port.
    return m_v6 ? "[" + m_options.bindAddress + "]:" + port : m_options.bindAddress + ":" + port;
}

// Owns the connection threads: `workers` is local, so no lock guards it. Each thread raises its
// `done` flag as its last step, and the loop joins finished ones whenever poll() returns. On the
// way out it joins them all, so once Stop() has joined this thread no connection is left.
void DemoServer::AcceptLoop() {
    std::vector<Worker> workers;
    auto reap = [&workers](bool all) {
        for (auto it = workers.begin(); it != workers.end();) {
            // With `all` false only threads that have set their flag are joined, so the join
            // hardly waits and new connections are not held up.
            if (all || it->done->load()) {
                it->thread.join();
                it = workers.erase(it);
            } else {
                ++it;
            }
        }
    };
    while (!m_stopping.load()) {
        // Waits for a connection or for Stop(), which writes to the wake pair.
        pollfd entries[2] = {{m_listener.Fd(), POLLIN, 0}, {m_wakeReader.Fd(), POLLIN, 0}};
        const int ready = poll(entries, 2, -1);
        reap(false);
        // A wake-up from Stop() alone lands here too. The byte is never read, as the loop
        // condition then sees m_stopping and ends the loop.
        if (ready <= 0 || (entries[0].revents & POLLIN) == 0) {
            continue;
        }
        // Non-blocking, as a TLS session needs it; every wait is sliced.
        net::Socket client(
            accept4(m_listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        // The connection not accepted keeps the listener readable, so without the pause poll()
        // would return at once and the loop would spin.
        if (!client.Valid()) {
            // Out of descriptors, for instance: let connections end first.
            SleepSliced(kSliceMs, m_stopping);
            continue;
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The thread takes over the socket and a copy of the `done` pointer. The lambda is mutable
        // because the captured socket is moved on into Serve().
        std::thread thread([this, done, socket = std::move(client)]() mutable {
            Serve(std::move(socket));
            done->store(true);
        });
        workers.push_back({std::move(thread), std::move(done)});
    }
    reap(true);
}

// Returns the failure due for this path and uses up one of its turns. Injections are tried in the
// order they were added, and an empty prefix matches every path.
std::optional<Failure> DemoServer::TakeFailure(const std::string& path) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_injections.begin(); it != m_injections.end(); ++it) {
        if (path.rfind(it->prefix, 0) != 0) {
            continue;
        }
        // Copied first, because erasing the injection would destroy it.
        Failure failure = it->failure;
        // A count of 2 goes to 1 and then to 0, which removes the entry on its second use. A
        // negative count is never touched and so lasts until ClearFailures().
        if (it->times > 0 && --it->times == 0) {
            m_injections.erase(it);
        }
        return failure;
    }
    return std::nullopt;
}

// Handles one connection on its own thread: optional TLS handshake, head, body, record, then a
// refusal, a failure, a stream or a normal answer. The mutex is held only to read or change shared
// state and never by this method while it reads or sends, so one slow client does not stall the
// others.
void DemoServer::Serve(net::Socket client) {
    std::unique_ptr<net::Transport> transport;
    if (m_tls) {
        transport = m_tls->Accept(std::move(client), m_waitLimits);
        if (!transport) {
            return;  // the handshake failed, e.g. a client that refused our certificate
        }
    } else {
        transport = std::make_unique<net::Socket>(std::move(client));
    }
    net::Transport& socket = *transport;
    const std::optional<RequestHead> head = ReadRequestHead(socket, m_waitLimits);
    if (!head) {
        return;
    }
    std::optional<HttpRequest> request = ParseRequestHead(head->head);
    if (request) {
        request->overTls = m_tls != nullptr;
    }
    // A malformed request is recorded but uses up no injected failure and does not reach
    // onRequest.
    if (!request) {
        const Reply reply = ErrorReply(400, "Bad Request");
        RecordedRequest record;
        record.requestLine = head->head.substr(0, head->head.find_first_of("\r\n"));
        record.statusLine = reply.statusLine;
        {
            // Recorded before the answer goes out: a client that has its
            // answer finds the record.
            std::lock_guard lock(m_mutex);
            record.sequence = m_nextSequence++;
            m_requests.push_back(std::move(record));
        }
        net::SendAll(socket, SerializeReply(reply), m_waitLimits);
        return;
    }
    // Read before the request is recorded, so a request shows up in Requests() only once its body
    // has been taken in.
    request->body = ReadBody(socket, *request, head->extra, m_waitLimits);
    uint64_t sequence = 0;
    AuthCheck auth = AuthCheck::kNone;
    {
        // Numbering and appending under one lock keep m_requests in sequence order.
        std::lock_guard lock(m_mutex);
        auth = CheckAuthorization(*request);
        sequence = m_nextSequence++;
        m_requests.push_back(Record(*request, auth));
        m_requests.back().sequence = sequence;
    }
    // The status line is recorded before the answer goes out (a client that
    // has its whole answer may look at the record at once); onRequest hears
    // of the request after it was answered.
    const auto recordStatus = [&](std::string_view statusLine) {
        std::lock_guard lock(m_mutex);
        // ClearRequests() may have dropped the record meanwhile.
        for (RecordedRequest& recorded : m_requests) {
            // Found by number, since other threads may append to the vector and move its elements
            // at any time, so a saved reference would not last.
            if (recorded.sequence == sequence) {
                recorded.statusLine = std::string(statusLine);
            }
        }
    };
    // The copy is built from the request, not from m_requests, whose entry may be gone. The
    // callback runs after recordStatus() has released the mutex, so it may call methods that lock
    // it, such as Requests(). Recording here again matters for the paths that have not recorded a
    // status line themselves.
    const auto finish = [&](std::string_view statusLine) {
        recordStatus(statusLine);
        if (m_options.onRequest) {
            RecordedRequest copy = Record(*request, auth);
            copy.sequence = sequence;
            copy.statusLine = std::string(statusLine);
            m_options.onRequest(copy);
        }
    };

    // GoToSocial refuses a request without a User-Agent before anything else.
    if (const std::string teapot = MissingUserAgentRefusal(*request); !teapot.empty()) {
        const std::string statusLine = teapot.substr(0, teapot.find('\r'));
        recordStatus(statusLine);
        net::SendAll(socket, teapot, m_waitLimits);
        finish(statusLine);
        return;
    }
    // Taken after the User-Agent check, so a request refused there does not use up a turn.
    std::optional<Failure> failure = TakeFailure(request->path);
    if (failure) {
        switch (failure->kind) {
            case Failure::Kind::kCloseBeforeAnswer:
                finish("");
                return;
            case Failure::Kind::kNeverAnswer:
                // Called before the hold, so onRequest hears of the request at once and not when
                // the client gives up.
                finish("");
                HoldUntilClientLeaves(socket);
                return;
            case Failure::Kind::kRaw:
                // The status line is the text up to the first carriage return, or all of the text
                // when there is none.
                recordStatus(failure->text.substr(0, failure->text.find('\r')));
                net::SendAll(socket, failure->text, m_waitLimits);
                finish(failure->text.substr(0, failure->text.find('\r')));
                return;
            case Failure::Kind::kHtml: {
                Reply reply = TextReply("text/html; charset=utf-8",
                                        "<html><body><h1>Over capacity</h1></body></html>");
                recordStatus(reply.statusLine);
                net::SendAll(socket, SerializeReply(reply), m_waitLimits);
                finish(reply.statusLine);
                return;
            }
            case Failure::Kind::kContentLengthZero: {
                const Reply reply = TextReply("application/json; charset=utf-8", "");
                recordStatus(reply.statusLine);
                net::SendAll(socket, SerializeReply(reply), m_waitLimits);
                finish(reply.statusLine);
                return;
            }
            case Failure::Kind::kDelay:
                // The request is routed after the sleep, so the answer reflects the state and the
                // clock at that later moment.
                SleepSliced(failure->delayMs, m_stopping);
                break;
            case Failure::Kind::kMastodonError:
            case Failure::Kind::kStatusLine:
            case Failure::Kind::kTruncated:
            case Failure::Kind::kDrip:
            case Failure::Kind::kHoldOpen:
                // These kinds do not end the request here; they change how the answer below is
                // built or sent.
                break;
        }
    }

    // Only a request with no injected failure gets the live stream. The failures that come this
    // far work on a complete Reply, so such a request goes on below.
    if (IsMastodonStream(*request) && !failure) {
        finish(ServeMastodonStream(socket, *request));
        return;
    }

    Reply reply;
    {
        // Routing reads and changes shared state, so it runs under the mutex; serializing and
        // sending come after its release.
        std::lock_guard lock(m_mutex);
        reply = failure && failure->kind == Failure::Kind::kMastodonError
                    ? MastodonFailureReply(*request, failure->code)
                    : Route(*request, auth);
        reply.chunked = m_mastodon.chunked;
        reply.headOnly = request->method == "HEAD";
    }
    // Replaced only after routing, so whatever the handler changed has already taken effect.
    if (failure && failure->kind == Failure::Kind::kStatusLine) {
        reply.statusLine = failure->text;
    }
    std::string bytes = SerializeReply(reply);
    if (failure && failure->kind == Failure::Kind::kTruncated) {
        // By default cut inside the first header line, before the header
        // block can end.
        const size_t cut = failure->cutAt != 0 ? failure->cutAt : reply.statusLine.size() + 2 + 5;
        // For "HTTP/1.1 200 OK" the default is 15 + 2 + 5 = 22 bytes. The minimum matters because
        // resizing past the end would pad the answer with zero bytes.
        bytes.resize(std::min(cut, bytes.size()));
    }
    recordStatus(reply.statusLine);
    if (failure && failure->kind == Failure::Kind::kDrip) {
        // Checked for each byte, as a long answer could otherwise go on well after Stop().
        for (size_t at = 0; at < bytes.size() && !m_stopping.load(); ++at) {
            SleepSliced(failure->delayMs, m_stopping);
            if (!net::SendAll(socket, std::string_view(bytes).substr(at, 1), m_waitLimits)) {
                break;  // the client left
            }
        }
    } else {
        net::SendAll(socket, bytes, m_waitLimits);
    }
    finish(reply.statusLine);
    if (failure && failure->kind == Failure::Kind::kHoldOpen) {
        HoldUntilClientLeaves(socket);
    }
    // Closing the socket (when it goes out of scope) ends the answer.
}

void DemoServer::HoldUntilClientLeaves(net::Transport& socket) const {
    char drain[256];
    for (;;) {
        // About 12 days, in effect no limit: the wait ends when the client leaves or when
        // m_waitLimits sees the stop flag. Anything the client still sends is read and dropped.
        const net::IoResult read = net::ReadWaiting(socket, drain, sizeof drain,
                                                    net::DeadlineAfter(1 << 30), m_waitLimits);
        if (read.status != net::IoStatus::kDone) {
            return;  // the client left, or the server stops
        }
    }
}

std::vector<RecordedRequest> DemoServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void DemoServer::ClearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void DemoServer::InjectFailure(std::string pathPrefix, Failure failure, int times) {
    // TakeFailure() counts down only positive values, so a stored 0 would act as "always" instead
    // of "not at all".
    if (times == 0) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_injections.push_back({std::move(pathPrefix), std::move(failure), times});
}

void DemoServer::ClearFailures() {
    std::lock_guard lock(m_mutex);
    m_injections.clear();
}

void DemoServer::SetIconLastModified(std::string_view memberId, std::optional<std::string> value) {
    std::lock_guard lock(m_mutex);
    // An empty string is stored like any other value and so stays distinct from nullopt, which
    // removes the override.
    if (value) {
        m_iconLastModified[std::string(memberId)] = std::move(*value);
    } else {
        m_iconLastModified.erase(std::string(memberId));
    }
}

void DemoServer::SetIconBytes(std::string_view memberId, std::string bytes) {
    std::lock_guard lock(m_mutex);
    m_iconBytes[std::string(memberId)] = std::move(bytes);
}

std::string DemoServer::IconBytes(std::string_view memberId) const {
    std::lock_guard lock(m_mutex);
    // Looked up before the scenario, so bytes set for an id the scenario does not have are
    // returned too.
    const auto found = m_iconBytes.find(memberId);
    if (found != m_iconBytes.end()) {
        return found->second;
    }
    const ScenarioMember* member = m_scenario.FindMember(memberId);
    return member == nullptr ? std::string() : IconBytesLocked(*member);
}

// Needs m_mutex held. The reference points into the map, and SetIconBytes() can change the string
// behind it once the mutex is released, so callers copy it or finish with it under the lock.
const std::string& DemoServer::IconBytesLocked(const ScenarioMember& member) const {
    auto found = m_iconBytes.find(member.id);
    if (found == m_iconBytes.end()) {
        found = m_iconBytes.emplace(member.id, MakeIconPng(member.iconColor, member.screenName))
                    .first;
    }
    return found->second;
}

void DemoServer::SetNow(int64_t unixSeconds) {
    std::lock_guard lock(m_mutex);
    m_fixedNow = unixSeconds;
}

void DemoServer::UseSystemTime() {
    std::lock_guard lock(m_mutex);
    m_fixedNow.reset();
}

int64_t DemoServer::Now() const {
    std::lock_guard lock(m_mutex);
    return NowLocked();
}

// For callers that already hold m_mutex; calling Now() there would lock the same non-recursive
// mutex twice.
int64_t DemoServer::NowLocked() const {
    return m_fixedNow ? *m_fixedNow : static_cast<int64_t>(std::time(nullptr));
}

void DemoServer::SetShowStart(int64_t unixSeconds) {
    std::lock_guard lock(m_mutex);
    m_showStart = unixSeconds;
}

int64_t DemoServer::ShowStart() const {
    std::lock_guard lock(m_mutex);
    // Until the start is fixed, the result moves along with the clock.
    return m_showStart.value_or(NowLocked() +
                                m_options.startInSeconds.value_or(m_scenario.startInSeconds));
}

bool DemoServer::IsReleased(const ScenarioStatus& status) const {
    std::lock_guard lock(m_mutex);
    // Worked out here and not through ShowStart(), which would lock the mutex again. With a start
    // of 1000 and an offset of 60, the status is released from second 1060 on, that second
    // included.
    const int64_t start = m_showStart.value_or(
        NowLocked() + m_options.startInSeconds.value_or(m_scenario.startInSeconds));
    return start + status.offset <= NowLocked();
}

std::string DemoServer::PinFor(std::string_view requestToken) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_requestTokens.find(requestToken);
    return found == m_requestTokens.end() ? std::string() : found->second.pin;
}

std::string DemoServer::LastRequestToken() const {
    std::lock_guard lock(m_mutex);
    return m_lastRequestToken;
}

void DemoServer::AddAccessToken(std::string token, std::string secret) {
    std::lock_guard lock(m_mutex);
    // Adds the token, or replaces the secret of one already known.
    m_accessTokens[std::move(token)] = std::move(secret);
}

void DemoServer::SetRequireSignedTimeline(bool require) {
    std::lock_guard lock(m_mutex);
    m_requireSignedTimeline = require;
}

void DemoServer::SetEndlessSinceIdPages(bool endless) {
    std::lock_guard lock(m_mutex);
    m_endlessSinceIdPages = endless;
}

// Reads the token maps, so the caller must hold m_mutex, as Serve() does. The cheap checks on the
// parameters come first, then the token lookup that yields the signing secret, and last the
// signature itself.
AuthCheck DemoServer::CheckAuthorization(const HttpRequest& request) const {
    const std::string* value = request.Header("Authorization");
    if (value == nullptr) {
        return AuthCheck::kNone;
    }
    const std::optional<OAuthHeader> header = ParseOAuthHeader(*value);
    if (!header || m_options.consumerKey.empty()) {
        return AuthCheck::kInvalid;
    }
    const auto param = [&](std::string_view name) -> const std::string* {
        const auto found = header->params.find(name);
        return found == header->params.end() ? nullptr : &found->second;
    };
    const std::string* key = param("oauth_consumer_key");
    const std::string* method = param("oauth_signature_method");
    const std::string* version = param("oauth_version");
    // oauth_version may be left out, but if present it must be "1.0"; the other parameters are
    // required.
    if (key == nullptr || *key != m_options.consumerKey || method == nullptr ||
        *method != "HMAC-SHA1" || param("oauth_timestamp") == nullptr ||
        param("oauth_nonce") == nullptr || (version != nullptr && *version != "1.0")) {
        return AuthCheck::kInvalid;
    }
    // The token secret that signs: none for a request token, the request
    // token's for an access token, the access token's for everything else.
    std::string tokenSecret;
    const std::string* token = param("oauth_token");
    if (request.path == "/oauth/request_token") {
        // No token exists yet at this first step, so a request that names one is refused, and the
        // signature is checked with an empty token secret.
        if (token != nullptr) {
            return AuthCheck::kInvalid;
        }
    } else if (token == nullptr) {
        return AuthCheck::kInvalid;
    } else if (request.path == "/oauth/access_token") {
        const auto found = m_requestTokens.find(*token);
        if (found == m_requestTokens.end()) {
            return AuthCheck::kInvalid;
        }
        tokenSecret = found->second.secret;
    } else {
        const auto found = m_accessTokens.find(*token);
        if (found == m_accessTokens.end()) {
            return AuthCheck::kInvalid;
        }
        tokenSecret = found->second;
    }
    return SignatureMatches(request, *header, m_options.consumerSecret, tokenSecret)
               ? AuthCheck::kValid
               : AuthCheck::kInvalid;
}

}  // namespace demo
