#include "core/stream/stream_session.h"

#include "core/net/answer_length.h"
#include "core/net/endpoint.h"
#include "core/net/http.h"
#include "core/net/tls_session.h"
#include "core/net/transport.h"
#include "core/net/wait.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

namespace stream {
namespace {

// The most one read takes, not a bound on an event: the reader joins an event that spans several
// blocks.
constexpr size_t kReadBlock = 16 * 1024;

SessionResult Ended(SessionEnd end, std::string reason) {
    SessionResult result;
    result.end = end;
    result.reason = std::move(reason);
    return result;
}

// A stop wins over whatever failure it caused.
SessionResult DroppedOrStopped(const net::ExchangeLimits& limits, std::string reason) {
    // A stop can surface as a failed connect, send or receive, so the flag is asked before the
    // failure is reported as a drop.
    return net::StopRequested(limits) ? Ended(SessionEnd::kStopped, "stopped")
                                      : Ended(SessionEnd::kDropped, std::move(reason));
}

// A null transport means the connect failed, and only then is `failure` looked at; it may be empty
// even so, and the caller puts in a general reason.
struct Connection {
    std::unique_ptr<net::Transport> transport;
    std::string failure;
};

// A plain socket, or a TLS session for an "https://" address.
Connection Connect(const std::string& address, const net::ExchangeLimits& limits) {
    Connection connection;
    const std::optional<net::Endpoint> endpoint = net::ParseEndpoint(address);
    if (!endpoint) {
        connection.failure = "bad host address";
        return connection;
    }
    net::Socket socket = net::ConnectToHost(address, limits, &connection.failure);
    if (!socket.Valid()) {
        return connection;
    }
    if (!endpoint->tls) {
        // The socket moves into the transport, so the Connection alone owns it and must outlive
        // whatever holds a reference to the transport.
        connection.transport = std::make_unique<net::Socket>(std::move(socket));
        return connection;
    }
    net::StreamFailure failure;
    connection.transport = net::StartClientTls(std::move(socket), endpoint->host, limits, &failure);
    connection.failure = std::move(failure.reason);
    return connection;
}

struct HeadRead {
    std::string bytes;      // the head block and whatever body bytes came with it
    size_t headLength = 0;  // where the body starts; 0 when no whole head came
    std::optional<SessionResult> failed;
};

// Reads until the head block is whole, within the receive timeout for each
// wait and the answer deadline for the whole head.
HeadRead ReadHead(net::Transport& transport, const net::ExchangeLimits& limits) {
    HeadRead head;
    const auto headDeadline = net::DeadlineAfter(limits.answerDeadlineMs);
    std::array<char, kReadBlock> block{};
    size_t scanFrom = 0;
    while (true) {
        // The earlier bound wins: a server that sends a byte now and then renews the receive
        // timeout each time, but cannot push the head past headDeadline.
        const auto deadline = std::min(headDeadline, net::DeadlineAfter(limits.receiveTimeoutMs));
        const net::IoResult read =
            net::ReadWaiting(transport, block.data(), block.size(), deadline, limits);
        switch (read.status) {
            case net::IoStatus::kDone:
                break;
            case net::IoStatus::kStopped:
                head.failed = Ended(SessionEnd::kStopped, "stopped");
                return head;
            case net::IoStatus::kTimedOut:
                head.failed = Ended(SessionEnd::kDropped, "no answer");
                return head;
            case net::IoStatus::kClosed:
                head.failed = Ended(SessionEnd::kDropped, "closed before the answer");
                return head;
            default:
                head.failed = DroppedOrStopped(limits, transport.Failure().reason.empty()
                                                           ? "receive failed"
                                                           : transport.Failure().reason);
                return head;
        }
        head.bytes.append(block.data(), read.bytes);
        // Looked for before the size test, because the same read may bring body bytes: a whole
        // head is taken even when those bytes carry the total over kMaxHeadBytes.
        if (const std::optional<size_t> end = net::HeaderBlockEnd(head.bytes, scanFrom)) {
            head.headLength = *end;
            return head;
        }
        if (head.bytes.size() > kMaxHeadBytes) {
            head.failed = Ended(SessionEnd::kRefused, "answer head too large");
            return head;
        }
        // The blank line that ends a head is four bytes, CR LF CR LF, and may be cut between two
        // reads. Going back three bytes finds it without scanning everything again: after 100
        // bytes the next scan starts at 97.
        scanFrom = head.bytes.size() < 3 ? 0 : head.bytes.size() - 3;
    }
}

// The open stream: the reader's work from the first body bytes to the end.
class OpenStream {
  public:
    // Keeps references only, so the transport, reader, input and sink must all outlive this
    // object; in RunConnection they do.
    OpenStream(net::Transport& transport, StreamReader& reader, const StreamSessionInput& input,
               const MessageSink& onMessage)
        : m_transport(transport), m_reader(reader), m_input(input), m_onMessage(onMessage) {}

    SessionResult Run(std::string_view firstBytes) {
        // Body bytes that came in with the head are already out of the socket and no later read
        // will give them again, so they are fed before the first wait.
        if (std::optional<SessionResult> end = Take(firstBytes)) {
            return *std::move(end);
        }
        std::array<char, kReadBlock> block{};
        while (true) {
            const net::IoResult read =
                net::ReadWaiting(m_transport, block.data(), block.size(),
                                 net::DeadlineAfter(m_input.silenceMs), m_input.limits);
            switch (read.status) {
                case net::IoStatus::kDone:
                    break;
                case net::IoStatus::kStopped:
                    return Ended(SessionEnd::kStopped, "stopped");
                case net::IoStatus::kTimedOut:
                    return Ended(SessionEnd::kDropped, "stream silent");
                case net::IoStatus::kClosed:
                    return Ended(SessionEnd::kDropped, "connection closed");
                default:
                    return DroppedOrStopped(m_input.limits, m_transport.Failure().reason.empty()
                                                                ? "receive failed"
                                                                : m_transport.Failure().reason);
            }
            if (std::optional<SessionResult> end = Take({block.data(), read.bytes})) {
                return *std::move(end);
            }
        }
    }

    size_t Messages() const { return m_messages; }

  private:
    // Feeds bytes to the reader and acts on what it gives; a result when the
    // stream ends here.
    std::optional<SessionResult> Take(std::string_view bytes) {
        if (bytes.empty()) {
            return std::nullopt;
        }
        // The order matters: messages are handed on first, then the reply is written, and only
        // then do a fault or a close end the stream. Events completed ahead of a fault are thus
        // still delivered, and a reply to a closing server is sent before the session ends.
        FeedResult fed = m_reader.Feed(bytes);
        for (StreamMessage& message : fed.messages) {
            // Counted even when no sink is set.
            ++m_messages;
            if (m_onMessage) {
                m_onMessage(std::move(message));
            }
        }
        if (!fed.reply.empty() && !net::SendAll(m_transport, fed.reply, m_input.limits)) {
            return DroppedOrStopped(m_input.limits, "send failed");
        }
        if (fed.fault) {
            return Ended(SessionEnd::kFaulty, *std::move(fed.fault));
        }
        if (fed.closed) {
            // An orderly close has the same end as a lost connection; only the reason tells them
            // apart.
            return Ended(SessionEnd::kDropped, "closed by the server");
        }
        return std::nullopt;
    }

    net::Transport& m_transport;
    StreamReader& m_reader;
    const StreamSessionInput& m_input;
    const MessageSink& m_onMessage;
    size_t m_messages = 0;
};

// One connection with `form`, from connect to end.
SessionResult RunConnection(const StreamSessionInput& input, const StreamFormParts& form,
                            const MessageSink& onMessage) {
    if (form.request.empty() || !form.checkHead) {
        return Ended(SessionEnd::kRefusedForGood, "unusable stream address or token");
    }
    Connection connection = Connect(input.address, input.limits);
    if (!connection.transport) {
        SessionResult failed = DroppedOrStopped(
            input.limits, connection.failure.empty() ? "connect failed" : connection.failure);
        failed.unreachable = failed.end == SessionEnd::kDropped;
        return failed;
    }
    net::Transport& transport = *connection.transport;
    if (!net::SendAll(transport, form.request, input.limits)) {
        return DroppedOrStopped(input.limits, "send failed");
    }
    HeadRead head = ReadHead(transport, input.limits);
    if (head.failed) {
        return *std::move(head.failed);
    }
    const std::string_view headBlock = std::string_view(head.bytes).substr(0, head.headLength);
    const net::SplitAnswer split = net::Split(headBlock);
    const HeadCheck check = form.checkHead({split.statusLine, split.headers});
    if (check.verdict != HeadVerdict::kAccepted || !check.reader) {
        SessionResult refused =
            Ended(check.verdict == HeadVerdict::kRefusedForGood ? SessionEnd::kRefusedForGood
                                                                : SessionEnd::kRefused,
                  check.reason);
        refused.refusedStatus = StatusCodeOf(split.statusLine);
        return refused;
    }

    const auto openedAt = net::SteadyClock::now();
    OpenStream stream(transport, *check.reader, input, onMessage);
    SessionResult result = stream.Run(std::string_view(head.bytes).substr(head.headLength));
    result.opened = true;
    result.openFor =
        std::chrono::duration_cast<std::chrono::milliseconds>(net::SteadyClock::now() - openedAt);
    result.messages = stream.Messages();
    transport.Close();
    return result;
}

}  // namespace

SessionResult RunStreamSession(const StreamSessionInput& input, StreamFormParts form,
                               const MessageSink& onMessage) {
    SessionResult result = RunConnection(input, form, onMessage);
    result.form = form.form;
    result.address = input.address;
    return result;
}

}  // namespace stream
