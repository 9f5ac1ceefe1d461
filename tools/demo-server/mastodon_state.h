// What the demo server keeps for its Mastodon client API: registered
// applications, authorization codes, access tokens, the viewer's lists, the
// statuses posted and changed through the control side, and the rate-limit
// windows. Guarded by the server's mutex.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "scenario.h"

namespace demo {

// A status posted through the control side (DemoServer::PostMastodonStatuses).
struct MastodonPostSpec {
    std::string memberId;  // the author: a scenario member id or an added account's
    // The text; "{n}" becomes the status's number within the batch (from 1).
    std::string text;
    std::string spoilerText;  // a content warning; "" for none
    std::string reblogOf;     // the id of the boosted status (a boost wrapper); "" for none
    std::string mediaType;    // one attachment of this type (image, gifv, video, audio); "" none
};

// The request budgets: each is counted in a window aligned to its period.
struct MastodonRateLimits {
    int perToken = 300;         // every API request with a token, per 5 minutes
    int paging = 300;           // requests with max_id, min_id or since_id, per 15 minutes
    int unauthenticated = 300;  // API requests without a token, per 5 minutes
    int appRegistrations = 5;   // POST /api/v1/apps, per 10 minutes
};

struct MastodonClient {
    std::string id;  // "1", "2", ... in registration order
    std::string name;
    std::string website;
    std::vector<std::string> redirectUris;
    std::vector<std::string> scopes;
    std::string clientId;
    std::string clientSecret;
};

struct MastodonCode {
    std::string clientId;
    std::string redirectUri;
    std::vector<std::string> scopes;
    std::string challenge;  // S256 code challenge; "" without PKCE
    int64_t expiresAt = 0;  // Unix seconds
};

struct MastodonToken {
    std::string clientId;
    std::vector<std::string> scopes;
    bool user = false;  // issued through a code (for the viewer), else an application token
    int64_t createdAt = 0;
};

struct MastodonList {
    std::string id;
    std::string title;
    std::vector<size_t> accounts;  // indexes into MastodonState::accounts
};

struct MastodonPost {
    uint64_t id = 0;
    size_t account = 0;
    int64_t createdAt = 0;
    std::string text;
    std::string spoilerText;
    uint64_t reblogOf = 0;  // 0: not a boost
    std::string mediaType;
};

// A status as the timeline serves it: from the scenario or posted, with its
// edit applied.
struct MastodonStatusView {
    uint64_t id = 0;
    size_t account = 0;
    int64_t createdAt = 0;
    std::string text;
    std::string spoilerText;
    uint64_t reblogOf = 0;
    std::string mediaType;
    int64_t editedAt = 0;  // 0: never edited
};

struct MastodonEdit {
    std::string text;
    int64_t editedAt = 0;
};

// A change that the list stream tells: "delete" or "status.update".
struct MastodonStreamEvent {
    uint64_t sequence = 0;
    std::string name;
    uint64_t statusId = 0;
    size_t account = 0;  // the author: the event goes to the lists holding it
};

// Where one open list stream stands: the newest status it sent and the next
// change (MastodonStreamEvent::sequence) it has yet to send.
struct MastodonStreamCursor {
    uint64_t status = 0;
    uint64_t event = 0;
    uint64_t raw = 0;  // the next MastodonRawStreamBytes::sequence to write
};

// Bytes the control side writes into the open streams of one form as they are.
struct MastodonRawStreamBytes {
    uint64_t sequence = 0;
    bool webSocket = false;
    std::string bytes;
};

// One event of a list stream before it is written in the stream's form.
struct StreamEventOut {
    std::string name;  // "update", "delete", "status.update"
    std::string data;  // the status's JSON, or the id for "delete"
};

struct RateWindow {
    int64_t start = 0;
    int used = 0;
};

struct MastodonState {
    // The scenario's members first (same indexes), then accounts added for tests.
    std::vector<ScenarioMember> accounts;
    std::vector<int> avatarVersions;  // per account; a new version is a new avatar address
    std::vector<MastodonList> lists;
    std::vector<MastodonPost> posts;  // in id order
    std::map<uint64_t, MastodonEdit> edits;
    std::set<uint64_t> deleted;
    std::map<std::string, MastodonClient, std::less<>> clients;  // by client_id
    std::map<std::string, MastodonCode, std::less<>> codes;
    std::map<std::string, MastodonToken, std::less<>> tokens;
    std::string lastCode;
    int nextClientNumber = 1;
    int nextListNumber = 1;
    MastodonRateLimits limits;
    std::map<std::string, RateWindow, std::less<>> windows;
    bool chunked = false;
    std::vector<MastodonStreamEvent> streamEvents;  // the newest kMaxStreamEvents
    uint64_t nextStreamEvent = 1;
    std::vector<MastodonRawStreamBytes> rawStreamBytes;  // the newest kMaxRawStreamBytes
    uint64_t nextRawStreamBytes = 1;
    uint64_t streamGeneration = 0;      // raised to drop every open stream
    uint64_t streamChanges = 0;         // raised with each change the open streams look at
    int heartbeatMs = 15000;            // 0: no heartbeats
    int openStreams = 0;                // of both forms
    bool eventStreamServed = true;      // false: the server-sent events form answers 404
    bool webSocketStreamServed = true;  // false: the WebSocket form answers 404
    int streamPongs = 0;                // pongs to the heartbeat's pings, from WebSocket clients
    int streamCloses = 0;               // close frames from WebSocket clients
};

inline constexpr size_t kMaxStreamEvents = 10000;
inline constexpr size_t kMaxRawStreamBytes = 64;

}  // namespace demo
