// The bundled API server: the subset of the version-1 REST API that Kalvex
// speaks, served from a scenario on a loopback port, with the OAuth PIN flow,
// member icons and failure injection for tests.
//
// It speaks plain HTTP, or TLS when given a certificate and key.
// Every answer is "HTTP/1.1 <code> <reason>" with Content-Type,
// Content-Length and "Connection: close", and the connection is closed after
// it. Endpoints (paths arrive %XX-escaped and are decoded per segment):
//   GET  /1/{user}/lists.json
//   GET  /1/{owner}/lists/{list}.json                  list details, "member_count"
//   GET  /1/{owner}/{list}/members.json?cursor=C       20 users a page, "next_cursor_str"
//   GET  /1/{owner}/lists/{list}/statuses.json[?max_id=N|?since_id=N]
//                                                      20 released statuses, newest first
//   GET|HEAD /icons/{member id}/{file}.png             PNG with Last-Modified
//   POST /oauth/request_token, POST /oauth/access_token, GET /oauth/authorize?oauth_token=T
// HEAD is answered for every GET endpoint with the headers only. A list is
// named by its name or its slug.
//
// Beside it, the Mastodon client API that Kalvex uses (mastodon_*.cpp; the
// list in README.md): /api/v1/apps, /oauth/authorize (with client_id),
// /oauth/token with PKCE S256, /oauth/revoke, verify_credentials, the
// viewer's lists, list members with Link paging, the list timeline with
// max_id / since_id / min_id, the list stream (server-sent events or a
// WebSocket), the instance, avatars, rate-limit headers, and a control side
// under /_demo/mastodon/. The list stream is the one answer that stays open.
//
// Threads: one acceptor thread and one thread per connection. Every wait is
// sliced so that Stop() ends them all promptly and joins them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client_frames.h"
#include "core/net/http.h"
#include "core/net/tls_session.h"
#include "dialect.h"
#include "http_request.h"
#include "mastodon_state.h"
#include "scenario.h"

namespace demo {

struct Reply;  // an answer before it is written out (api_reply.h)

enum class AuthCheck {
    kNone,     // no Authorization header
    kValid,    // signature, consumer key and token verified
    kInvalid,  // present but malformed, unknown key or token, or a wrong signature
};

struct RecordedRequest {
    std::string requestLine;  // as received
    std::string method;
    std::string target;  // escaped path and query, as received
    std::string path;    // decoded
    std::string query;   // as received
    NameValues headers;
    NameValues queryParams;  // decoded
    AuthCheck authorization = AuthCheck::kNone;
    std::string statusLine;  // the status line sent; empty when none was sent
    uint64_t sequence = 0;   // arrival number, from 0

    const std::string* Header(std::string_view name) const;
};

// A fault to answer with instead of (or on top of) the normal answer.
struct Failure {
    enum class Kind {
        kStatusLine,  // the normal answer (handler side effects included) with this status line
        kHtml,        // "HTTP/1.1 200 OK" with "Content-Type: text/html; charset=utf-8"
        kContentLengthZero,  // "HTTP/1.1 200 OK" with "Content-Length: 0" and no body
        kTruncated,          // the normal answer cut after cutAt bytes, then closed
        kCloseBeforeAnswer,  // the request is read, nothing is sent, the connection closes
        kDelay,              // the normal answer after delayMs
        kNeverAnswer,  // the connection stays open and silent until the client or Stop() ends it
        kRaw,          // exactly these bytes, then closed
        kDrip,         // the normal answer one byte at a time, delayMs before each byte
        kHoldOpen,     // the normal answer, then the connection stays open until the client leaves
        // A Mastodon error answer with this status (code): 401 as a token
        // the server does not know (invalid_token), 429 with its rate-limit
        // headers, 500 and 503 with Mastodon's JSON error bodies, 502 and
        // 504 as a proxy's HTML page; nothing of the request is done.
        kMastodonError,
    };
    Kind kind = Kind::kStatusLine;
    std::string text;  // the status line (kStatusLine) or the bytes (kRaw)
    size_t cutAt = 0;  // kTruncated: 0 cuts inside the first header line
    int delayMs = 0;   // kDelay, kDrip
    int code = 0;      // kMastodonError

    static Failure StatusLine(std::string line) { return Make(Kind::kStatusLine, std::move(line)); }
    static Failure Html() { return Make(Kind::kHtml); }
    static Failure ContentLengthZero() { return Make(Kind::kContentLengthZero); }
    static Failure Truncated(size_t cutAt = 0) {
        Failure failure = Make(Kind::kTruncated);
        failure.cutAt = cutAt;
        return failure;
    }
    static Failure CloseBeforeAnswer() { return Make(Kind::kCloseBeforeAnswer); }
    static Failure Delay(int ms) {
        Failure failure = Make(Kind::kDelay);
        failure.delayMs = ms;
        return failure;
    }
    static Failure NeverAnswer() { return Make(Kind::kNeverAnswer); }
    static Failure Raw(std::string bytes) { return Make(Kind::kRaw, std::move(bytes)); }
    // "200 OK" with this JSON body in place of the route's own answer.
    static Failure Json(const std::string& body) {
        return Raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    static Failure Drip(int msPerByte) {
        Failure failure = Make(Kind::kDrip);
        failure.delayMs = msPerByte;
        return failure;
    }
    static Failure HoldOpen() { return Make(Kind::kHoldOpen); }
    static Failure MastodonError(int code) {
        Failure failure = Make(Kind::kMastodonError);
        failure.code = code;
        return failure;
    }

  private:
    static Failure Make(Kind kind, std::string text = {}) {
        Failure failure;
        failure.kind = kind;
        failure.text = std::move(text);
        return failure;
    }
};

struct DemoServerOptions {
    // The consumer the OAuth endpoints accept. Empty: every signed request
    // is refused (the unsigned API still works).
    std::string consumerKey;
    std::string consumerSecret;
    // Refuse timeline requests without a valid Authorization header.
    bool requireSignedTimeline = false;
    // Seconds from Start() to the show start; default: the scenario's.
    std::optional<int> startInSeconds;
    // A numeric loopback address (127.0.0.0/8 or ::1); others are refused.
    std::string bindAddress = "127.0.0.1";
    // The user an access token is issued to.
    std::string viewerScreenName = "kalvex_viewer";
    std::string viewerUserId = "1000001";
    // Called on the connection's thread after each request was answered (or
    // dropped), e.g. for a request log. Must not call back into the server's
    // Stop().
    std::function<void(const RecordedRequest&)> onRequest;
    // PEM files of a certificate (chain) and its key: when both are given,
    // every connection speaks TLS (and signatures are checked over
    // "https://"). Start() fails when they cannot be loaded.
    std::string tlsCertificateFile;
    std::string tlsKeyFile;
    // The account that signs in through the Mastodon API: its lists are the
    // scenario's lists of this owner.
    std::string mastodonOwner = "kalvex";
    // Adds a second Mastodon list with the title of the owner's last list
    // (for the bundled scenario "Strings") holding every other of its
    // members, so that a title can name two lists.
    bool mastodonDuplicateTitle = true;
    // The server software the Mastodon client API imitates (dialect.h): its
    // ids, stream forms, refusals, avatars and status HTML.
    Dialect dialect = Dialect::kMastodon;
};

class DemoServer {
  public:
    explicit DemoServer(DemoServerOptions options = {}, Scenario scenario = DefaultScenario());
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Listens on the bind address and `port` (0: an ephemeral port). False
    // when the address is not a loopback one, the port cannot be bound, or
    // the server already runs. Fixes the
    // show start (now + start delay) unless SetShowStart() was called.
    bool Start(uint16_t port = 0);
    // Closes the listening socket, ends every connection and joins all
    // threads. Safe to call more than once.
    void Stop();
    uint16_t Port() const { return m_port; }
    std::string HostAndPort() const;  // "127.0.0.1:N" or "[::1]:N"
    const Scenario& GetScenario() const { return m_scenario; }

    // Every request read so far, in arrival order (a malformed one with its
    // first line and the 400 status line only).
    std::vector<RecordedRequest> Requests() const;
    void ClearRequests();

    // Requests whose decoded path begins with pathPrefix get the failure,
    // `times` times (-1: always). The first matching injection wins.
    void InjectFailure(std::string pathPrefix, Failure failure, int times = -1);
    void ClearFailures();

    // The Last-Modified value of a member's icon; "" sends no Last-Modified
    // line; nullopt returns to the scenario's value.
    void SetIconLastModified(std::string_view memberId, std::optional<std::string> value);
    // Replaces the bytes served as a member's icon.
    void SetIconBytes(std::string_view memberId, std::string bytes);
    std::string IconBytes(std::string_view memberId) const;

    // The server's clock in Unix seconds: the system's, or a fixed value.
    void SetNow(int64_t unixSeconds);
    void UseSystemTime();
    int64_t Now() const;
    void SetShowStart(int64_t unixSeconds);
    int64_t ShowStart() const;

    // OAuth state for tests.
    std::string PinFor(std::string_view requestToken) const;  // "" when unknown
    std::string LastRequestToken() const;
    void AddAccessToken(std::string token, std::string secret);
    void SetRequireSignedTimeline(bool require);
    // A hostile timeline: every answer to a since_id request is a full page
    // of made-up statuses just below its max_id (or far above everything),
    // so following the pages down never reaches since_id.
    void SetEndlessSinceIdPages(bool endless);

    // A status is released once Now() reaches the show start plus its offset.
    bool IsReleased(const ScenarioStatus& status) const;

    // ---- Bluesky's AppView (bluesky_routes.cpp), over the Mastodon lists ----
    // The handle of the lists' creator, and the record key of the first
    // list with this title ("" when none).
    static constexpr const char* kBlueskyOwnerHandle = "lists.kalvex.test";
    std::string BlueskyListKey(std::string_view title) const;

    // ---- The Mastodon client API: state and controls for tests ----
    // The id of the first Mastodon list with this title; "" when none.
    std::string MastodonListId(std::string_view title) const;
    // The Mastodon account id of a scenario member or added account; "" when unknown.
    std::string MastodonAccountId(std::string_view memberId) const;
    // Posts `count` statuses at once (now, in order), each newer than every
    // status served so far; returns their ids in posting order. Fewer (or
    // none) when the author is unknown, a boosted id is unknown, or the ids
    // between two released scenario statuses (999) are used up.
    std::vector<std::string> PostMastodonStatuses(const MastodonPostSpec& spec, int count = 1);
    // Takes a status (posted or from the scenario) off every timeline.
    bool DeleteMastodonStatus(std::string_view id);
    // Replaces a status's text and sets its edited_at to now.
    bool EditMastodonStatus(std::string_view id, std::string text);
    // Adds `count` new accounts ("extra_0001", ...) to a list; returns their
    // member ids (as PostMastodonStatuses takes them).
    std::vector<std::string> AddMastodonListMembers(std::string_view listId, int count);
    // A new list of the owner; member ids as in the scenario. Returns its id.
    std::string AddMastodonList(std::string title, const std::vector<std::string>& memberIds);
    // The code the last authorize page showed; "" when none was shown.
    std::string LastAuthorizationCode() const;
    // A user token issued directly, as if signed in with these scopes.
    std::string AddMastodonUserToken(std::string scopes = "read");
    // Every token stops working (the API answers 401 invalid_token).
    void RevokeMastodonTokens();
    // The server forgets every registered application, its codes and
    // tokens (the token endpoint answers 401 invalid_client).
    void ForgetMastodonClients();
    // New bytes for a member's avatar; its address changes with them.
    bool ReplaceMastodonAvatar(std::string_view memberId, std::string pngBytes);
    void SetMastodonRateLimits(MastodonRateLimits limits);
    // Every answer in chunked transfer encoding in place of Content-Length.
    void SetChunkedAnswers(bool chunked);
    // The list stream, as server-sent events (GET
    // /api/v1/streaming/list?list=ID) or over a WebSocket (GET
    // /api/v1/streaming?stream=list&list=ID): every open stream of either
    // form ends at once, with no ending (no last chunk, no close frame).
    void DropMastodonStreams();
    // The time between heartbeats, ":thump" lines or pings (15 s by
    // default); 0 sends none.
    void SetMastodonHeartbeat(int milliseconds);
    // Which forms of the stream are served; a form not served answers 404
    // (as a server without it does). Both are served by default.
    void SetMastodonStreamForms(bool eventStream, bool webSocket);
    // Bytes of a broken or hostile server: written once, as they are, to
    // every stream of the form (`webSocket` or the event stream) open now,
    // ahead of the events of the same round; in the event stream's body as
    // one chunk, on a WebSocket as they stand (so they may be frames of any
    // shape, masked or with any length). Statuses posted after this call
    // go out after these bytes.
    void SendRawMastodonStreamBytes(bool webSocket, std::string bytes);
    // Streams of either form whose opening answer (200 or 101) has been sent
    // and that have not ended yet.
    int OpenMastodonStreams() const;
    // Pongs that answered the heartbeat's pings, and close frames, received
    // from WebSocket clients so far.
    int MastodonStreamPongs() const;
    int MastodonStreamCloses() const;

  private:
    struct Injection {
        std::string prefix;
        Failure failure;
        int times;
    };
    struct RequestToken {
        std::string secret;
        std::string pin;
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void AcceptLoop();
    void Serve(net::Socket socket);
    void HoldUntilClientLeaves(net::Transport& socket) const;
    std::optional<Failure> TakeFailure(const std::string& path);
    AuthCheck CheckAuthorization(const HttpRequest& request) const;
    Reply Route(const HttpRequest& request, AuthCheck auth);
    Reply ListsOfUser(const HttpRequest& request, const std::string& user) const;
    Reply ListDetails(const std::string& owner, const std::string& list) const;
    Reply MembersPage(const HttpRequest& request, const std::string& owner,
                      const std::string& list) const;
    Reply Statuses(const HttpRequest& request, const std::string& owner, const std::string& list,
                   AuthCheck auth) const;
    Reply Icon(const HttpRequest& request) const;
    Reply RequestTokenReply(const HttpRequest& request, AuthCheck auth);
    Reply AccessTokenReply(const HttpRequest& request, AuthCheck auth);
    Reply AuthorizePage(const HttpRequest& request);
    std::string UserJson(size_t memberIndex, const HttpRequest& request) const;
    std::string StatusText(const ScenarioStatus& status) const;
    int64_t NowLocked() const;
    // The bytes served as `member`'s icon: made from its colour and name the
    // first time they are asked for, unless replaced before.
    const std::string& IconBytesLocked(const ScenarioMember& member) const;

    // Mastodon (mastodon_*.cpp), called with m_mutex held.
    void InitMastodonLocked();
    bool IsMastodonRequest(const HttpRequest& request) const;
    Reply RouteMastodon(const HttpRequest& request);
    // Bluesky's AppView (bluesky_routes.cpp) over the Mastodon state's lists
    // and statuses, called with m_mutex held.
    static bool IsBlueskyRequest(const HttpRequest& request);
    Reply RouteBluesky(const HttpRequest& request) const;
    Reply BlueskyList(const HttpRequest& request) const;
    Reply BlueskyListFeed(const HttpRequest& request) const;
    const MastodonList* FindBlueskyList(const std::string* uri) const;
    std::string BlueskyProfileJson(size_t account, const std::string& base, bool withNote) const;
    Reply MastodonFailureReply(const HttpRequest& request, int code);
    Reply MastodonApi(const HttpRequest& request, const NameValues& params);
    Reply RegisterApp(const HttpRequest& request, const NameValues& params);
    Reply MastodonAuthorizePage(const HttpRequest& request);
    Reply MastodonToken(const HttpRequest& request, const NameValues& params);
    Reply MastodonRevoke(const NameValues& params);
    Reply MastodonControl(const HttpRequest& request, const NameValues& params);
    Reply MastodonInstance(const HttpRequest& request, int version) const;
    Reply MastodonListAccounts(const HttpRequest& request, const MastodonList& list) const;
    Reply MastodonTimeline(const HttpRequest& request, const MastodonList& list) const;
    Reply MastodonAvatar(const HttpRequest& request) const;
    std::optional<Reply> CountRequestLocked(const HttpRequest& request, const std::string* token,
                                            Reply* withHeaders);
    std::string BaseUrl(const HttpRequest& request) const;
    std::string AccountIdText(size_t account) const;
    // GoToSocial: the account shows the default avatar (WebP).
    bool HasDefaultAvatar(size_t account) const;
    // An ordinal (status, account or list) as this dialect's id text, and back.
    std::string IdTextOf(uint64_t ordinal) const;
    std::optional<uint64_t> OrdinalOfText(std::string_view text) const;
    // GoToSocial refuses a request without a User-Agent: its whole answer,
    // or "" when the request may go on.
    std::string MissingUserAgentRefusal(const HttpRequest& request) const;
    std::optional<size_t> AccountByMemberId(std::string_view memberId) const;
    std::string AccountJson(size_t account, const std::string& base) const;
    std::string ViewerJson(const std::string& base) const;
    std::optional<MastodonStatusView> StatusById(uint64_t id) const;
    std::vector<MastodonStatusView> ListFeed(const MastodonList& list) const;
    std::string StatusJson(const MastodonStatusView& status, const std::string& base) const;
    const MastodonList* FindMastodonList(std::string_view id) const;
    std::vector<std::string> PostLocked(const MastodonPostSpec& spec, int count);
    bool DeleteLocked(std::string_view id);
    bool EditLocked(std::string_view id, std::string text);
    std::vector<std::string> AddMembersLocked(std::string_view listId, int count);
    void RecordStreamEventLocked(std::string name, uint64_t statusId);
    // Tells the open streams that something they send or obey changed: each
    // wakes at once, and a change made while a stream was busy writing is
    // seen on its next round rather than waited out.
    void WakeStreamsLocked();
    bool IsMastodonStream(const HttpRequest& request) const;
    // Serves a list stream in either form until the client leaves or closes,
    // a drop or Stop(); returns the status line sent.
    std::string ServeMastodonStream(net::Transport& socket, const HttpRequest& request);
    // The whole answer refusing a stream request; "" when it is served.
    std::string StreamRefusalLocked(const HttpRequest& request, bool webSocket) const;
    // Appends the list's events after `cursor` and moves the cursor past them.
    void TakeStreamEventsLocked(const MastodonList& list, const std::string& base,
                                MastodonStreamCursor& cursor,
                                std::vector<StreamEventOut>& events) const;
    // Reads what a WebSocket client sent without waiting: counts pongs,
    // answers pings and a close. False when the stream must end.
    bool ReadWebSocketClient(net::Transport& socket, ClientFrameReader& reader);
    std::string IssueTokenLocked(const std::string& clientId, std::vector<std::string> scopes,
                                 bool user);

    const DemoServerOptions m_options;
    const Scenario m_scenario;

    std::atomic<bool> m_stopping{false};
    net::ExchangeLimits m_waitLimits;  // slices every wait on m_stopping
    net::Socket m_listener;
    net::Socket m_wakeReader;  // readable once Stop() has begun
    net::Socket m_wakeWriter;
    std::unique_ptr<net::TlsServerContext> m_tls;  // set when the server speaks TLS
    std::thread m_acceptor;
    uint16_t m_port = 0;
    bool m_v6 = false;

    mutable std::mutex m_mutex;            // guards everything below
    std::condition_variable m_streamWake;  // a change for the list streams
    std::vector<RecordedRequest> m_requests;
    uint64_t m_nextSequence = 0;
    std::vector<Injection> m_injections;
    std::map<std::string, std::string, std::less<>> m_iconLastModified;
    // Made on first use (IconBytesLocked): a server that starts makes no icon.
    mutable std::map<std::string, std::string, std::less<>> m_iconBytes;
    std::optional<int64_t> m_fixedNow;
    std::optional<int64_t> m_showStart;
    std::map<std::string, RequestToken, std::less<>> m_requestTokens;
    std::string m_lastRequestToken;
    std::map<std::string, std::string, std::less<>> m_accessTokens;
    bool m_requireSignedTimeline = false;
    bool m_endlessSinceIdPages = false;
    MastodonState m_mastodon;
};

}  // namespace demo
