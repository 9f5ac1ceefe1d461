// The list stream of the demo server's Mastodon API, in both forms Mastodon's
// streaming server offers:
//
// - Server-sent events, GET /api/v1/streaming/list?list=ID: "HTTP/1.1 200
//   OK" with "Content-Type: text/event-stream" in chunked transfer encoding,
//   ":)" first, then "event: update|delete|status.update" with "data:
//   <payload>" lines, and ":thump" heartbeats.
// - WebSocket, GET /api/v1/streaming?stream=list&list=ID with an upgrade:
//   "101 Switching Protocols" with the accept value of the client's key, then
//   each event as a text frame holding {"stream":["list","ID"],"event":...,
//   "payload":"<status JSON or id>"}, and pings as heartbeats. Between rounds
//   the client's frames are read: its pongs are counted, its close is
//   answered with a close and ends the stream, and an unmasked or oversized
//   frame ends it with the close code 1002.
//
// New statuses of the list (posted, or released by the scenario's clock) go
// out as `update`, deletes and edits from the control side as `delete` and
// `status.update`. A drop from the control side ends either form by closing
// the connection with no ending (no last chunk, no close frame), and the
// heartbeat setting paces both. Either form can be turned off (answered 404,
// as a server without it does) so that a client's fallback can be tested.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "api_reply.h"
#include "client_frames.h"
#include "core/stream/websocket_frame.h"
#include "core/stream/websocket_handshake.h"
#include "core/text/ascii.h"
#include "demo_server.h"
#include "json_text.h"

namespace demo {

namespace {

using stream::WebSocketOpcode;

// How often an idle stream looks for statuses the scenario's clock released,
// for a heartbeat that is due and, for a WebSocket, for the client's frames.
// Posts, deletes, edits and drops do not wait for it: they wake the streams.
constexpr auto kReleaseCheck = std::chrono::milliseconds(100);
constexpr std::string_view kEventStreamPath = "/api/v1/streaming/list";
constexpr std::string_view kWebSocketPath = "/api/v1/streaming";
// The most bytes read from a WebSocket client in one round.
constexpr size_t kClientReadPerRound = 16 * 1024;
// The payload of every heartbeat ping; the client's pong must carry it back.
constexpr std::string_view kPingPayload = "kalvex-demo";
// Close status codes (RFC 6455, section 7.4.1).
constexpr uint16_t kCloseProtocolError = 1002;

std::string Chunk(std::string_view bytes) {
    char size[24];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + std::string(bytes) + "\r\n";
}

std::string ErrorAnswer(int code, std::string_view reason, std::string_view message) {
    Reply reply = JsonReply(JsonObject().String("error", message).Text());
    reply.statusLine = "HTTP/1.1 " + std::to_string(code) + " " + std::string(reason);
    return SerializeReply(reply);
}

std::string CloseFrame(uint16_t code) {
    const char payload[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return stream::ServerFrame(WebSocketOpcode::kClose, std::string_view(payload, 2));
}

// The first protocol a WebSocket upgrade offers: the token, where the
// client sends it that way (as browsers must, having no other header).
std::optional<std::string> OfferedProtocol(const HttpRequest& request) {
    const std::string* value = request.Header("Sec-WebSocket-Protocol");
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::string_view first =
        TrimSpacesAndTabs(std::string_view(*value).substr(0, value->find(',')));
    return first.empty() ? std::nullopt : std::optional<std::string>(first);
}

// The stream's token: Akkoma takes it on a WebSocket only as the offered
// protocol; the others from "Authorization: Bearer", access_token, or the
// offered protocol, in that order. `fromProtocol` tells the last.
std::optional<std::string> StreamToken(const HttpRequest& request, Dialect dialect, bool webSocket,
                                       bool* fromProtocol) {
    *fromProtocol = false;
    if (webSocket && dialect == Dialect::kAkkoma) {
        *fromProtocol = true;
        return OfferedProtocol(request);
    }
    if (const std::string* header = request.Header("Authorization")) {
        if (header->size() > 7 &&
            EqualsIgnoringAsciiCase(std::string_view(*header).substr(0, 7), "Bearer ")) {
            return header->substr(7);
        }
    }
    if (const std::string* token = request.QueryValue("access_token")) {
        return *token;
    }
    if (webSocket) {
        *fromProtocol = true;
        return OfferedProtocol(request);
    }
    return std::nullopt;
}

// Whether a comma-separated header value names `token` (any case).
bool HeaderHoldsToken(const std::string* value, std::string_view token) {
    std::string_view rest = value != nullptr ? std::string_view(*value) : std::string_view();
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        if (EqualsIgnoringAsciiCase(TrimSpacesAndTabs(rest.substr(0, comma)), token)) {
            return true;
        }
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return false;
}

// A refusal of a WebSocket request that is not a valid upgrade, or asks for
// another stream; "" when it may go on.
std::string UpgradeRefusal(const HttpRequest& request) {
    const std::string* version = request.Header("Sec-WebSocket-Version");
    const std::string* key = request.Header("Sec-WebSocket-Key");
    if (!HeaderHoldsToken(request.Header("Upgrade"), "websocket") ||
        !HeaderHoldsToken(request.Header("Connection"), "upgrade") || version == nullptr ||
        *version != "13" || key == nullptr || key->empty()) {
        return ErrorAnswer(400, "Bad Request", "Not a WebSocket upgrade");
    }
    const std::string* name = request.QueryValue("stream");
    if (name == nullptr || *name != "list") {
        return ErrorAnswer(400, "Bad Request", "Unknown stream type");
    }
    return {};
}

// The events of one round, written in the stream's form. The envelope names
// the list as Mastodon does (["list","ID"]) or as GoToSocial and Akkoma do
// (["list:ID"]).
std::string EncodeEvents(const std::vector<StreamEventOut>& events, bool webSocket,
                         std::string_view listId, Dialect dialect) {
    const std::string streamName =
        dialect == Dialect::kMastodon
            ? "[\"list\"," + JsonStringUtf8(listId) + "]"
            : "[" + JsonStringUtf8("list:" + std::string(listId)) + "]";
    std::string bytes;
    for (const StreamEventOut& event : events) {
        if (webSocket) {
            const std::string envelope =
                JsonObject(JsonStyle::kUtf8)
                    .Raw("stream", streamName)
                    .String("event", event.name)
                    .String("payload", event.data)
                    .Text();
            bytes += stream::ServerFrame(WebSocketOpcode::kText, envelope);
        } else {
            bytes += "event: " + event.name + "\ndata: " + event.data + "\n\n";
        }
    }
    return webSocket || bytes.empty() ? bytes : Chunk(bytes);
}

// The answer that opens a stream: the upgrade (echoing the protocol that
// carried the token, as RFC 6455 asks of a server that takes one), or the
// event stream's head and its first line.
std::string OpeningAnswer(const HttpRequest& request, bool webSocket, const std::string& protocol) {
    if (webSocket) {
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
               "Upgrade\r\nSec-WebSocket-Accept: " +
               stream::WebSocketAcceptFor(*request.Header("Sec-WebSocket-Key")) + "\r\n" +
               (protocol.empty() ? "" : "Sec-WebSocket-Protocol: " + protocol + "\r\n") + "\r\n";
    }
    return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: private, "
           "no-store\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
           Chunk(":)\n");
}

// An event-stream client sends nothing after its request: a read that
// finds the connection ended (or broken) means it left, as a real server
// notices at once, not only at its next write. What it might send is
// ignored, a bounded amount per round.
bool EventStreamClientStays(net::Transport& socket) {
    char buffer[4096];
    for (int round = 0; round < 4; ++round) {
        const net::IoResult read = socket.Read(buffer, sizeof buffer);
        if (read.status == net::IoStatus::kClosed || read.status == net::IoStatus::kFailed) {
            return false;
        }
        if (read.status != net::IoStatus::kDone) {
            return true;
        }
    }
    return true;
}

}  // namespace

void DemoServer::WakeStreamsLocked() {
    ++m_mastodon.streamChanges;
    m_streamWake.notify_all();
}

bool DemoServer::IsMastodonStream(const HttpRequest& request) const {
    return request.method == "GET" &&
           (request.path == kEventStreamPath || request.path == kWebSocketPath);
}

void DemoServer::TakeStreamEventsLocked(const MastodonList& list, const std::string& base,
                                        MastodonStreamCursor& cursor,
                                        std::vector<StreamEventOut>& events) const {
    std::vector<MastodonStatusView> feed = ListFeed(list);
    for (auto it = feed.rbegin(); it != feed.rend(); ++it) {
        if (it->id > cursor.status) {
            events.push_back({"update", StatusJson(*it, base)});
            cursor.status = it->id;
        }
    }
    std::vector<bool> inList(m_mastodon.accounts.size(), false);
    for (const size_t account : list.accounts) {
        inList[account] = true;
    }
    for (const MastodonStreamEvent& event : m_mastodon.streamEvents) {
        if (event.sequence < cursor.event || !inList[event.account]) {
            continue;
        }
        if (event.name == "delete") {
            events.push_back({"delete", IdTextOf(event.statusId)});
        } else if (const auto status = StatusById(event.statusId)) {
            events.push_back({event.name, StatusJson(*status, base)});
        }
    }
    cursor.event = m_mastodon.nextStreamEvent;
}

std::string DemoServer::StreamRefusalLocked(const HttpRequest& request, bool webSocket) const {
    if (!(webSocket ? m_mastodon.webSocketStreamServed : m_mastodon.eventStreamServed)) {
        return ErrorAnswer(404, "Not Found", "Not Found");
    }
    if (webSocket) {
        if (std::string refusal = UpgradeRefusal(request); !refusal.empty()) {
            return refusal;
        }
    }
    bool fromProtocol = false;
    const std::optional<std::string> token =
        StreamToken(request, m_options.dialect, webSocket, &fromProtocol);
    const auto found = token ? m_mastodon.tokens.find(*token) : m_mastodon.tokens.end();
    const std::string* listParam = request.QueryValue("list");
    if (!token) {
        return ErrorAnswer(401, "Unauthorized", "Missing access token");
    }
    if (found == m_mastodon.tokens.end() || !found->second.user) {
        return ErrorAnswer(401, "Unauthorized", "Invalid access token");
    }
    if (listParam == nullptr) {
        return ErrorAnswer(400, "Bad Request", "Missing list name parameter");
    }
    if (FindMastodonList(*listParam) == nullptr) {
        return ErrorAnswer(401, "Unauthorized", "Not authorized to stream this list");
    }
    return {};
}

std::string DemoServer::ServeMastodonStream(net::Transport& socket, const HttpRequest& request) {
    const bool webSocket = request.path == kWebSocketPath;
    std::string listId;  // the list is looked up again on every round: the vector may move
    MastodonStreamCursor cursor;
    uint64_t generation = 0;
    uint64_t changesSeen = 0;
    std::string refusal;
    std::string base;
    std::string protocol;  // echoed when it carried the token
    {
        std::lock_guard lock(m_mutex);
        refusal = StreamRefusalLocked(request, webSocket);
        if (refusal.empty()) {
            const MastodonList* list = FindMastodonList(*request.QueryValue("list"));
            const std::vector<MastodonStatusView> feed = ListFeed(*list);
            cursor.status = feed.empty() ? 0 : feed.front().id;
            cursor.event = m_mastodon.nextStreamEvent;
            cursor.raw = m_mastodon.nextRawStreamBytes;
            generation = m_mastodon.streamGeneration;
            changesSeen = m_mastodon.streamChanges;
            base = BaseUrl(request);
            listId = list->id;
            bool fromProtocol = false;
            const std::optional<std::string> token =
                StreamToken(request, m_options.dialect, webSocket, &fromProtocol);
            protocol = fromProtocol ? token.value_or("") : "";
        }
    }
    if (!refusal.empty()) {
        net::SendAll(socket, refusal, m_waitLimits);
        return refusal.substr(0, refusal.find('\r'));
    }
    const std::string opening = OpeningAnswer(request, webSocket, protocol);
    const std::string statusLine = opening.substr(0, opening.find('\r'));
    ClientFrameReader clientFrames;
    auto lastSent = std::chrono::steady_clock::now();
    bool open = net::SendAll(socket, opening, m_waitLimits);
    if (!open) {
        return statusLine;
    }
    {
        // Counted once its opening is on the way, so a test that sees the
        // stream open knows the client has (or is about to have) its answer.
        std::lock_guard lock(m_mutex);
        ++m_mastodon.openStreams;
    }
    while (open && !m_stopping.load()) {
        std::vector<StreamEventOut> events;
        std::string raw;  // the control side's bytes, ahead of the events
        bool dropped = false;
        bool heartbeat = false;
        {
            std::unique_lock lock(m_mutex);
            m_streamWake.wait_for(lock, kReleaseCheck, [&] {
                return m_mastodon.streamChanges != changesSeen || m_stopping.load();
            });
            changesSeen = m_mastodon.streamChanges;
            // The list may have grown (members added) since: look it up again.
            const MastodonList* current = FindMastodonList(listId);
            dropped = m_mastodon.streamGeneration != generation || current == nullptr;
            if (!dropped) {
                for (const MastodonRawStreamBytes& item : m_mastodon.rawStreamBytes) {
                    if (item.sequence >= cursor.raw && item.webSocket == webSocket) {
                        raw += item.bytes;
                    }
                }
                cursor.raw = m_mastodon.nextRawStreamBytes;
                TakeStreamEventsLocked(*current, base, cursor, events);
                const int heartbeatMs = m_mastodon.heartbeatMs;
                heartbeat = events.empty() && raw.empty() && heartbeatMs > 0 &&
                            std::chrono::steady_clock::now() - lastSent >=
                                std::chrono::milliseconds(heartbeatMs);
            }
        }
        if (dropped) {
            break;  // closed with no ending: the client sees a drop
        }
        std::string bytes = raw.empty() || webSocket ? raw : Chunk(raw);
        bytes += EncodeEvents(events, webSocket, listId, m_options.dialect);
        if (heartbeat) {
            bytes = webSocket ? stream::ServerFrame(WebSocketOpcode::kPing, kPingPayload)
                              : Chunk(":thump\n");
        }
        if (!bytes.empty()) {
            open = net::SendAll(socket, bytes, m_waitLimits);
            lastSent = std::chrono::steady_clock::now();
        }
        if (open && webSocket) {
            open = ReadWebSocketClient(socket, clientFrames);
        } else if (open) {
            open = EventStreamClientStays(socket);
        }
    }
    std::lock_guard lock(m_mutex);
    --m_mastodon.openStreams;
    return statusLine;
}

bool DemoServer::ReadWebSocketClient(net::Transport& socket, ClientFrameReader& reader) {
    char buffer[4096];
    std::vector<ReceivedFrame> frames;
    bool readable = true;
    // A bounded number of reads per round, so a chatty client cannot hold
    // the stream's events back.
    for (size_t taken = 0; readable && taken < kClientReadPerRound; taken += sizeof buffer) {
        const net::IoResult read = socket.Read(buffer, sizeof buffer);
        if (read.status == net::IoStatus::kClosed || read.status == net::IoStatus::kFailed) {
            return false;  // the client left
        }
        readable = read.status == net::IoStatus::kDone;
        if (readable && !reader.Feed(std::string_view(buffer, read.bytes), frames)) {
            net::SendAll(socket, CloseFrame(kCloseProtocolError), m_waitLimits);
            return false;
        }
    }
    for (const ReceivedFrame& frame : frames) {
        if (frame.opcode == static_cast<uint8_t>(WebSocketOpcode::kPong) &&
            frame.payload == kPingPayload) {
            std::lock_guard lock(m_mutex);
            ++m_mastodon.streamPongs;
        } else if (frame.opcode == static_cast<uint8_t>(WebSocketOpcode::kPing)) {
            net::SendAll(socket, stream::ServerFrame(WebSocketOpcode::kPong, frame.payload),
                         m_waitLimits);
        } else if (frame.opcode == static_cast<uint8_t>(WebSocketOpcode::kClose)) {
            // Answer with the client's own code, then end the stream.
            net::SendAll(socket,
                         stream::ServerFrame(WebSocketOpcode::kClose, frame.payload.substr(0, 2)),
                         m_waitLimits);
            std::lock_guard lock(m_mutex);
            ++m_mastodon.streamCloses;
            return false;
        }
    }
    return true;
}

}  // namespace demo
