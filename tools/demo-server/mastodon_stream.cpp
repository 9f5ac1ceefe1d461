// The list stream of the demo server's Mastodon API, as server-sent events
// the way Mastodon's streaming server writes them: "HTTP/1.1 200 OK" with
// "Content-Type: text/event-stream" in chunked transfer encoding, ":)" first,
// then "event: update|delete|status.update" with "data: <payload>" lines, and
// ":thump" heartbeats. New statuses of the list (posted, or released by the
// scenario's clock) go out as `update`, deletes and edits from the control
// side as `delete` and `status.update`.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "api_reply.h"
#include "core/text/ascii.h"
#include "demo_server.h"
#include "json_text.h"

namespace demo {

namespace {

// How often an idle stream looks for statuses the scenario's clock released.
constexpr auto kReleaseCheck = std::chrono::milliseconds(100);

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

std::optional<std::string> StreamToken(const HttpRequest& request) {
    if (const std::string* header = request.Header("Authorization")) {
        if (header->size() > 7 &&
            EqualsIgnoringAsciiCase(std::string_view(*header).substr(0, 7), "Bearer ")) {
            return header->substr(7);
        }
    }
    if (const std::string* token = request.QueryValue("access_token")) {
        return *token;
    }
    return std::nullopt;
}

}  // namespace

bool DemoServer::IsMastodonStream(const HttpRequest& request) const {
    return request.method == "GET" && request.path == "/api/v1/streaming/list";
}

std::string DemoServer::ServeMastodonStream(net::Transport& socket, const HttpRequest& request) {
    const MastodonList* list = nullptr;
    std::string listId;  // the list is looked up again on every round: the vector may move
    uint64_t cursor = 0;
    uint64_t eventCursor = 0;
    uint64_t generation = 0;
    std::string refusal;
    std::string base;
    {
        std::lock_guard lock(m_mutex);
        const std::optional<std::string> token = StreamToken(request);
        const auto found = token ? m_mastodon.tokens.find(*token) : m_mastodon.tokens.end();
        const std::string* listParam = request.QueryValue("list");
        if (!token) {
            refusal = ErrorAnswer(401, "Unauthorized", "Missing access token");
        } else if (found == m_mastodon.tokens.end() || !found->second.user) {
            refusal = ErrorAnswer(401, "Unauthorized", "Invalid access token");
        } else if (listParam == nullptr) {
            refusal = ErrorAnswer(400, "Bad Request", "Missing list name parameter");
        } else if ((list = FindMastodonList(*listParam)) == nullptr) {
            refusal = ErrorAnswer(401, "Unauthorized", "Not authorized to stream this list");
        } else {
            const std::vector<MastodonStatusView> feed = ListFeed(*list);
            cursor = feed.empty() ? 0 : feed.front().id;
            eventCursor = m_mastodon.nextStreamEvent;
            generation = m_mastodon.streamGeneration;
            base = BaseUrl(request);
            listId = list->id;
            ++m_mastodon.openStreams;
        }
    }
    if (!refusal.empty()) {
        net::SendAll(socket, refusal, m_waitLimits);
        return refusal.substr(0, refusal.find('\r'));
    }
    const std::string statusLine = "HTTP/1.1 200 OK";
    std::string bytes = statusLine +
                        "\r\nContent-Type: text/event-stream\r\nCache-Control: private, "
                        "no-store\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                        Chunk(":)\n");
    auto lastSent = std::chrono::steady_clock::now();
    bool open = net::SendAll(socket, bytes, m_waitLimits);
    while (open && !m_stopping.load()) {
        std::string events;
        bool dropped = false;
        {
            std::unique_lock lock(m_mutex);
            m_streamWake.wait_for(lock, kReleaseCheck);
            // The list may have grown (members added) since: look it up again.
            const MastodonList* current = FindMastodonList(listId);
            dropped = m_mastodon.streamGeneration != generation || current == nullptr;
            if (!dropped) {
                std::vector<MastodonStatusView> feed = ListFeed(*current);
                for (auto it = feed.rbegin(); it != feed.rend(); ++it) {
                    if (it->id > cursor) {
                        events += "event: update\ndata: " + StatusJson(*it, base) + "\n\n";
                        cursor = it->id;
                    }
                }
                std::vector<bool> inList(m_mastodon.accounts.size(), false);
                for (const size_t account : current->accounts) {
                    inList[account] = true;
                }
                for (const MastodonStreamEvent& event : m_mastodon.streamEvents) {
                    if (event.sequence < eventCursor || !inList[event.account]) {
                        continue;
                    }
                    if (event.name == "delete") {
                        events += "event: delete\ndata: " + std::to_string(event.statusId) + "\n\n";
                    } else if (const auto status = StatusById(event.statusId)) {
                        events += "event: " + event.name + "\ndata: " + StatusJson(*status, base) +
                                  "\n\n";
                    }
                }
                eventCursor = m_mastodon.nextStreamEvent;
                const int heartbeatMs = m_mastodon.heartbeatMs;
                if (events.empty() && heartbeatMs > 0 &&
                    std::chrono::steady_clock::now() - lastSent >=
                        std::chrono::milliseconds(heartbeatMs)) {
                    events = ":thump\n";
                }
            }
        }
        if (dropped) {
            break;  // closed without the last chunk: the client sees a drop
        }
        if (!events.empty()) {
            open = net::SendAll(socket, Chunk(events), m_waitLimits);
            lastSent = std::chrono::steady_clock::now();
        }
    }
    std::lock_guard lock(m_mutex);
    --m_mastodon.openStreams;
    return statusLine;
}

}  // namespace demo
