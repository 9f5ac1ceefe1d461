// The bundled server's dialects against real loopback sockets: each
// dialect's ids (written in order, read back, foreign ones refused), and
// what GoToSocial and Akkoma do differently from Mastodon: GoToSocial's 418
// for a request without a User-Agent on every route, its ULIDs through the
// control side and paging, the WebSocket-only stream and its wss:// address,
// WebP default avatars, its status HTML, boosts of listed statuses left out
// and its rate-limit headers; Akkoma's flake ids and its stream that takes
// the token only as the WebSocket's protocol, echoed in the 101 answer.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/net/http.h"
#include "core/text/ascii.h"
#include "demo_server.h"

namespace {

using demo::DemoServer;
using demo::Dialect;

// The fixed clock that DialectServer starts each server with. Tests step on from it, and the
// offsets +100 and +200 are counted from this value.
constexpr int64_t kNow = 1700000000;
// A whole header line with its line break, because Call pastes its header text into the request
// unchanged. The tests leave it out only where they check what a request without it gets.
constexpr char kAgent[] = "User-Agent: Kalvex/test\r\n";

// The one order of ids that clients may rely on: shorter first, then bytes.
bool IdBefore(const std::string& a, const std::string& b) {
    // Length decides first, so decimal ids sort by value: "9" comes before "10" although the byte
    // '9' is greater than '1'. For ULIDs and flake ids, whose length is fixed, the byte comparison
    // alone decides.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// True for an empty text as well, so this does not prove that an id has content. The read-back
// through OrdinalOf covers that for the ids checked with it.
bool AllOf(const std::string& text, std::string_view alphabet) {
    return std::all_of(text.begin(), text.end(),
                       [&](char c) { return alphabet.find(c) != std::string_view::npos; });
}

// Runs one ascending list of ordinals through each dialect and checks the form, the round trip and
// the strict order of the texts. Fixed examples then pin the exact encodings, and ids of the wrong
// form must be refused. A new ordinal has to go in at its place by value, since each id is
// compared with the one before it.
TEST(DialectIds, EachDialectWritesOrdinalsInItsFormInOrderAndReadsThemBack) {
    // Lists, accounts, the viewer, scenario statuses and posted statuses
    // between them, and the extremes.
    const std::vector<uint64_t> ordinals = {0,
                                            1,
                                            9,
                                            10,
                                            84000001,
                                            84100001,
                                            109346999999934464,
                                            109347000000000000,
                                            109347000000065536,
                                            171999999999999000,
                                            172000000000001000,
                                            172000000000001001,
                                            172000000000001999,
                                            172000000000002000,
                                            std::numeric_limits<uint64_t>::max()};
    // The expected shape of one dialect's ids: which characters may occur and how many there must
    // be.
    struct Form {
        Dialect dialect;
        size_t length;  // 0: any
        std::string_view alphabet;
    };
    // Each alphabet stands in ascending byte order. For the two fixed-length forms this is what
    // lets a plain byte comparison agree with the order of the ordinals. The ULID alphabet has no
    // I, L, O or U.
    const Form forms[] = {
        {Dialect::kMastodon, 0, "0123456789"},
        {Dialect::kGoToSocial, 26, "0123456789ABCDEFGHJKMNPQRSTVWXYZ"},
        {Dialect::kAkkoma, 18, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(std::string(demo::DialectName(form.dialect)));
        // The name and the parser must agree, so that a dialect's printed name can be given back
        // as an option.
        EXPECT_EQ(demo::ParseDialect(demo::DialectName(form.dialect)), form.dialect);
        // Starts empty for each dialect, so the first id has no predecessor and ids of two
        // dialects are never compared with each other.
        std::string previous;
        for (const uint64_t ordinal : ordinals) {
            const std::string id = demo::IdText(form.dialect, ordinal);
            SCOPED_TRACE(id);
            if (form.length != 0) {
                EXPECT_EQ(id.size(), form.length);
            }
            EXPECT_TRUE(AllOf(id, form.alphabet));
            EXPECT_EQ(demo::OrdinalOf(form.dialect, id), ordinal);
            if (!previous.empty()) {
                // Strictly before, so two neighbouring ordinals that gave the same text would fail
                // too. 172000000000001000 and 172000000000001001 differ only in their last digit
                // and test just that.
                EXPECT_TRUE(IdBefore(previous, id)) << previous;
            }
            previous = id;
        }
    }
    // In the Mastodon form the text is simply the ordinal in decimal.
    EXPECT_EQ(demo::MastodonIdText(172000000000001000), "172000000000001000");
    // The examples the server's README gives.
    EXPECT_EQ(demo::UlidIdText(172000000000001000), "01HDRX1TNN00004RRH2TTNW0Z8");
    // These literals fix the encoding itself. The round trip above would still pass if writer and
    // reader changed together, but ids quoted elsewhere would no longer match.
    EXPECT_EQ(demo::FlakeIdText(172000000000001000), "TttzwST0ChlESB2gCu");
    // A ULID's first ten characters are a millisecond time of 2023.
    const std::string ulid = demo::UlidIdText(172000000000001000);
    EXPECT_EQ(ulid.substr(0, 2), "01");
    // A name outside the known dialects gives no value rather than falling back to a default
    // dialect.
    EXPECT_FALSE(demo::ParseDialect("pleroma"));

    // Ids of another dialect or form are no ids of this one.
    const std::string flake = demo::FlakeIdText(172000000000001000);
    // The flake id has 18 characters where a ULID needs 26.
    EXPECT_FALSE(demo::OrdinalOf(Dialect::kGoToSocial, flake));
    // All these digits belong to the ULID alphabet too, so here it is the length of 18 that gives
    // the id away.
    EXPECT_FALSE(demo::OrdinalOf(Dialect::kGoToSocial, "172000000000001000"));
    EXPECT_FALSE(demo::OrdinalOf(Dialect::kAkkoma, ulid));
    // The letters rule it out: a Mastodon id consists of digits.
    EXPECT_FALSE(demo::OrdinalOf(Dialect::kMastodon, ulid));
    EXPECT_FALSE(demo::OrdinalOf(Dialect::kMastodon, ""));
    std::string lower = ulid;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    // Lower case is refused rather than folded, so that one ordinal has just one accepted text and
    // ids can be compared as strings.
    EXPECT_FALSE(demo::OrdinalOf(Dialect::kGoToSocial, lower));
    // The time part must be the one the ordinal is written with.
    std::string otherTime = ulid;
    // Index 9 is the last of the ten time characters. The conditional makes sure that the
    // character really changes: here 'N' becomes '0', while a '0' would become '1'.
    otherTime[9] = otherTime[9] == '0' ? '1' : '0';
    EXPECT_FALSE(demo::OrdinalOf(Dialect::kGoToSocial, otherTime));
}

// One HTTP answer cut into its parts by DialectServer::Call. The head includes the status line and
// ends with the line break of the last header, and the blank line belongs to neither head nor
// body. If nothing was received, all three are empty.
struct Answer {
    std::string statusLine;
    std::string head;
    std::string body;

    // A body that is no JSON gives a null document, whose object() and array() are empty. Tests
    // therefore check sizes or status lines before they rely on the contents.
    QJsonDocument Json() const { return QJsonDocument::fromJson(QByteArray::fromStdString(body)); }
    // Compares the whole line exactly, case included. The line breaks on both sides keep it from
    // matching part of a longer header, and the last header matches as well because the head keeps
    // its final line break.
    bool HasHeader(const std::string& line) const {
        return head.find("\r\n" + line + "\r\n") != std::string::npos;
    }
    // Returns the value of the first header with this name, in any letter case, without the blanks
    // around it. No such header gives nullopt, which differs from a header with an empty value.
    std::optional<std::string> Header(std::string_view name) const {
        // Here and in the loop, the position is that of the line break before the line to be read,
        // so the search starts behind the status line. It stops when nothing follows the last line
        // break.
        size_t at = head.find("\r\n");
        while (at != std::string::npos && at + 2 < head.size()) {
            const size_t end = head.find("\r\n", at + 2);
            // If the head was cut off and has no closing line break, the length wraps to a huge
            // number and substr clamps it to the rest of the text. The next position is then npos,
            // which ends the loop.
            const std::string_view line = std::string_view(head).substr(at + 2, end - at - 2);
            // The first colon separates name and value, so values with colons of their own, such
            // as a time or an address in Link, stay whole.
            const size_t colon = line.find(':');
            if (colon != std::string_view::npos &&
                EqualsIgnoringAsciiCase(line.substr(0, colon), name)) {
                return std::string(TrimSpacesAndTabs(line.substr(colon + 1)));
            }
            at = end;
        }
        return std::nullopt;
    }
};

// A running server of one dialect together with a small raw HTTP client for it. Requests are
// written by hand as bytes, so a test can leave out or spoil a header that a normal client would
// add by itself. Check Started() before using anything else.
class DialectServer {
  public:
    explicit DialectServer(Dialect dialect) : m_server(Options(dialect)) {
        // The clock and the show's start are set before Start(), so no request can see the server
        // with other times.
        m_server.SetNow(kNow);
        m_server.SetShowStart(kNow + 100);  // the clock's Start is out, the show is not
        // A constructor cannot return the result, so it is kept for Started(), which the tests
        // assert.
        m_ok = m_server.Start();
    }
    bool Started() const { return m_ok; }
    DemoServer& Server() { return m_server; }

    // One request; `headers` are whole lines. The answer whole (the server
    // closes after it), or only its head for a stream that stays open.
    Answer Call(std::string_view method, std::string_view target, std::string_view headers,
                std::string_view body = "") {
        // The given header lines must each end with a line break, since only the blank line that
        // closes the head is added after them.
        std::string request = std::string(method) + " " + std::string(target) +
                              " HTTP/1.1\r\nHost: " + m_server.HostAndPort() + "\r\n" +
                              std::string(headers);
        // Without keep-alive the server closes after its answer, which is how the read loop below
        // knows the end. An upgrade brings its own Connection line and must not get a second,
        // contradicting one.
        if (headers.find("Connection:") == std::string_view::npos) {
            request += "Connection: close\r\n";
        }
        if (!body.empty()) {
            request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n";
        }
        request += "\r\n" + std::string(body);
        // Each call opens its own connection, so nothing left over from one answer can run into
        // the next.
        net::Socket socket = net::ConnectToHost(m_server.HostAndPort());
        net::SendAll(socket, request);
        std::string bytes;
        char chunk[4096];
        // One deadline for the whole answer, set outside the loop, so a server that trickles bytes
        // cannot prolong the wait with each read.
        const auto deadline = net::DeadlineAfter(10000);
        for (;;) {
            const net::IoResult read = net::ReadWaiting(socket, chunk, sizeof chunk, deadline, {});
            // Any result other than kDone ends the reading, be it the close or the deadline. What
            // has arrived by then becomes the answer, so a failed exchange shows as an empty or
            // unexpected status line.
            if (read.status != net::IoStatus::kDone) {
                break;
            }
            bytes.append(chunk, read.bytes);
            const size_t end = bytes.find("\r\n\r\n");
            // A stream's answer never ends: its head is enough.
            if (end != std::string::npos &&
                (bytes.rfind("HTTP/1.1 101", 0) == 0 || bytes.find("text/event-stream") < end)) {
                break;
            }
        }
        Answer answer;
        const size_t end = bytes.find("\r\n\r\n");
        answer.statusLine = bytes.substr(0, bytes.find("\r\n"));
        // Adding 2 keeps the last header's line break, on which HasHeader and Header rely. The
        // body starts 4 characters on, behind the blank line.
        answer.head = bytes.substr(0, end == std::string::npos ? bytes.size() : end + 2);
        answer.body = end == std::string::npos ? "" : bytes.substr(end + 4);
        return answer;
    }
    // The ordinary signed-in request: with a User-Agent, which GoToSocial insists on, and the
    // token as bearer.
    Answer Get(std::string_view target, const std::string& token) {
        return Call("GET", target, std::string(kAgent) + "Authorization: Bearer " + token + "\r\n");
    }
    // A WebSocket upgrade for the list's stream with these extra lines.
    Answer Upgrade(const std::string& list, const std::string& lines) {
        // No token is added here, because where it travels is what the callers vary: in
        // Authorization or in Sec-WebSocket-Protocol. The key is constant, so the accept value in
        // the answer is constant too and can be compared with a literal.
        return Call("GET", "/api/v1/streaming?stream=list&list=" + list,
                    std::string(kAgent) +
                        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: "
                        "13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
                        lines);
    }
    // Keeps the order of the answer, so tests can check the order of the timeline itself. A
    // refused request gives an empty list, not an error.
    std::vector<std::string> TimelineIds(const std::string& target, const std::string& token) {
        std::vector<std::string> ids;
        for (const auto& item : Get(target, token).Json().array()) {
            ids.push_back(item.toObject()["id"].toString().toStdString());
        }
        return ids;
    }

  private:
    // Static because it runs in the constructor's initializer list, before m_server exists.
    static demo::DemoServerOptions Options(Dialect dialect) {
        demo::DemoServerOptions options;
        options.dialect = dialect;
        return options;
    }

    DemoServer m_server;
    bool m_ok = false;
};

// Sends each route three times: without the header, with an empty one and with a proper one. The
// bearer token goes along each time, so a refusal cannot be blamed on a missing sign-in.
TEST(GoToSocialDialect, ARequestWithoutAUserAgentIsRefusedOnEveryRoute) {
    DialectServer gts(Dialect::kGoToSocial);
    ASSERT_TRUE(gts.Started());
    DemoServer& server = gts.Server();
    const std::string token = server.AddMastodonUserToken();
    const std::string list = server.MastodonListId("demo-stage");
    const std::string bearer = "Authorization: Bearer " + token + "\r\n";
    const std::string avatar = "/system/accounts/avatars/m01/original/hanako_tanaka-1.png";
    struct Route {
        std::string method, target, body;
    };
    const std::vector<Route> routes = {
        {"POST", "/api/v1/apps", "client_name=Kalvex&redirect_uris=urn:ietf:wg:oauth:2.0:oob"},
        {"GET", "/api/v1/instance", ""},
        {"GET", "/api/v1/lists", ""},
        {"GET", "/api/v1/timelines/list/" + list, ""},
        {"GET", "/oauth/authorize?response_type=code&client_id=x", ""},
        {"POST", "/oauth/token", "grant_type=client_credentials"},
        {"GET", avatar, ""},
        {"GET", "/assets/default_avatars/GoToSocial_icon1.webp", ""},
        {"GET", "/api/v1/streaming?stream=list&list=" + list, ""},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.target);
        // An empty value must be treated like a missing header.
        for (const std::string agent : {"", "User-Agent: \r\n"}) {
            const Answer refused = gts.Call(route.method, route.target, agent + bearer, route.body);
            EXPECT_EQ(refused.statusLine, "HTTP/1.1 418 I'm a teapot");
            EXPECT_EQ(refused.Json().object()["error"].toString(),
                      QStringLiteral("I'm a teapot: no user-agent sent with request"));
        }
        const Answer served = gts.Call(route.method, route.target, kAgent + bearer, route.body);
        // Some of these requests are incomplete on purpose, such as the unknown client_id, and may
        // be refused for other reasons. What counts is that the User-Agent check let them through
        // and that an answer came at all.
        EXPECT_NE(served.statusLine, "HTTP/1.1 418 I'm a teapot");
        EXPECT_FALSE(served.statusLine.empty());
    }
    // The avatar is served without a token, so the User-Agent alone decides here.
    EXPECT_EQ(gts.Call("GET", avatar, kAgent).statusLine, "HTTP/1.1 200 OK");
    // The test's own control side is no route of the imitated server.
    EXPECT_EQ(gts.Call("GET", "/_demo/mastodon/last_code", "").statusLine, "HTTP/1.1 200 OK");

    // The other dialects serve a request without one.
    for (const Dialect dialect : {Dialect::kMastodon, Dialect::kAkkoma}) {
        DialectServer other(dialect);
        ASSERT_TRUE(other.Started());
        const std::string otherToken = other.Server().AddMastodonUserToken();
        EXPECT_EQ(other.Call("GET", "/api/v1/lists", "Authorization: Bearer " + otherToken + "\r\n")
                      .statusLine,
                  "HTTP/1.1 200 OK");
    }
}

// Follows ULIDs from where they are handed out, through timelines, Link headers and paging
// parameters, and back into the control side's edit and delete.
TEST(GoToSocialDialect, UlidsThroughPagingAndTheControlSideKeepTheTimelineOrder) {
    DialectServer gts(Dialect::kGoToSocial);
    ASSERT_TRUE(gts.Started());
    DemoServer& server = gts.Server();
    const std::string token = server.AddMastodonUserToken();
    const std::string list = server.MastodonListId("Backstage Crew");
    ASSERT_EQ(list.size(), 26u);
    EXPECT_EQ(server.MastodonAccountId("m01").size(), 26u);
    const QJsonArray lists = gts.Get("/api/v1/lists", token).Json().array();
    ASSERT_FALSE(lists.isEmpty());
    EXPECT_EQ(lists[0].toObject()["id"].toString().size(), 26);

    // Posted statuses fit between the released scenario statuses and the
    // next to come: newest on the timeline, and returned as ULIDs.
    demo::MastodonPostSpec spec;
    spec.memberId = "m05";
    spec.text = "posted {n}";
    const std::vector<std::string> posted = server.PostMastodonStatuses(spec, 3);
    ASSERT_EQ(posted.size(), 3u);
    const std::string timeline = "/api/v1/timelines/list/" + list;
    const std::vector<std::string> newest = gts.TimelineIds(timeline + "?limit=5", token);
    ASSERT_EQ(newest.size(), 5u);
    // The control side returns posted ids oldest first while the timeline shows the newest first,
    // hence the reversed order.
    EXPECT_EQ(std::vector<std::string>(newest.begin(), newest.begin() + 3),
              (std::vector<std::string>{posted[2], posted[1], posted[0]}));

    // max_id pages down the whole feed, newest first, in ULID order; the
    // show's statuses that come later are newer than the posted ones.
    std::vector<std::string> all;
    std::string target = timeline + "?limit=40";
    // The walk normally ends at the empty page. The cap of 40 pages, at most 1600 statuses, keeps
    // a server that ignores max_id from looping forever.
    for (int page = 0; page < 40; ++page) {
        const Answer answer = gts.Get(target, token);
        ASSERT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
        std::vector<std::string> ids;
        for (const auto& item : answer.Json().array()) {
            ids.push_back(item.toObject()["id"].toString().toStdString());
        }
        if (ids.empty()) {
            break;
        }
        const std::optional<std::string> link = answer.Header("Link");
        ASSERT_TRUE(link);
        // The server's own link to the next page must name the last id of this page, the same id
        // with which the test goes on.
        EXPECT_NE(link->find("max_id=" + ids.back()), std::string::npos);
        all.insert(all.end(), ids.begin(), ids.end());
        target = timeline + "?limit=40&max_id=" + ids.back();
    }
    // At 40 a page, more than 600 ids need at least 16 pages, so the order is really tested across
    // page borders.
    ASSERT_GT(all.size(), 600u);
    for (size_t i = 1; i < all.size(); ++i) {
        ASSERT_EQ(all[i].size(), 26u);
        // The order is strict, so a status repeated at the border of two pages fails as well as
        // one out of place.
        ASSERT_TRUE(IdBefore(all[i], all[i - 1])) << all[i] << " after " << all[i - 1];
    }
    server.SetNow(kNow + 200);  // the whole show is out
    const std::vector<std::string> later = gts.TimelineIds(timeline + "?limit=1", token);
    ASSERT_EQ(later.size(), 1u);
    // Statuses released after the posting must still sort above it, or a client that asks for
    // newer ones by its last id would miss them.
    EXPECT_TRUE(IdBefore(posted[2], later[0]));
    const std::vector<std::string> after =
        gts.TimelineIds(timeline + "?limit=40&min_id=" + posted[2], token);
    ASSERT_FALSE(after.empty());
    // A min_id page is also given newest first, so its front is the newest status of all.
    EXPECT_EQ(after.front(), later[0]);

    // The control side takes its ULIDs back; a Mastodon id is unknown here.
    EXPECT_TRUE(server.EditMastodonStatus(posted[1], "changed"));
    EXPECT_TRUE(server.DeleteMastodonStatus(posted[0]));
    EXPECT_FALSE(server.DeleteMastodonStatus("172000000000001000"));
    const std::vector<std::string> kept = gts.TimelineIds(timeline + "?limit=40", token);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), posted[0]), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), posted[1]), 1);
    // A malformed id is refused.
    EXPECT_EQ(gts.Get(timeline + "?max_id=notanid", token).statusLine, "HTTP/1.1 400 Bad Request");
}

// The stream is offered in one way only: the event-stream route is 404, while the upgrade with the
// token in the header succeeds.
TEST(GoToSocialDialect, StreamsOverAWebSocketOnlyAndNamesWssEvenOnPlainHttp) {
    DialectServer gts(Dialect::kGoToSocial);
    ASSERT_TRUE(gts.Started());
    DemoServer& server = gts.Server();
    const std::string token = server.AddMastodonUserToken();
    const std::string list = server.MastodonListId("demo-stage");
    const QJsonObject v1 = gts.Get("/api/v1/instance", token).Json().object();
    EXPECT_EQ(v1["urls"].toObject()["streaming_api"].toString().toStdString(),
              "wss://" + server.HostAndPort());
    const QJsonObject v2 = gts.Get("/api/v2/instance", token).Json().object();
    EXPECT_EQ(
        v2["configuration"].toObject()["urls"].toObject()["streaming"].toString().toStdString(),
        "wss://" + server.HostAndPort());

    EXPECT_EQ(gts.Get("/api/v1/streaming/list?list=" + list, token).statusLine,
              "HTTP/1.1 404 Not Found");
    const Answer upgraded = gts.Upgrade(list, "Authorization: Bearer " + token + "\r\n");
    EXPECT_EQ(upgraded.statusLine, "HTTP/1.1 101 Switching Protocols");
    // No protocol was offered in this request, so the answer may not name one.
    EXPECT_FALSE(upgraded.Header("Sec-WebSocket-Protocol"));
}

TEST(GoToSocialDialect, DefaultAvatarsAreWebpAndStatusHtmlEscapesOnlyTheLessThanSign) {
    DialectServer gts(Dialect::kGoToSocial);
    ASSERT_TRUE(gts.Started());
    DemoServer& server = gts.Server();
    const std::string token = server.AddMastodonUserToken();
    const std::string list = server.MastodonListId("demo-stage");

    // Every second member uploaded no avatar: both addresses name the WebP.
    int defaults = 0, uploaded = 0;
    std::string webpAddress;
    for (const auto& item :
         gts.Get("/api/v1/lists/" + list + "/accounts?limit=80", token).Json().array()) {
        const QJsonObject account = item.toObject();
        const QString avatar = account["avatar"].toString();
        EXPECT_EQ(account["avatar_static"].toString(), avatar);
        if (avatar.endsWith(QStringLiteral("/assets/default_avatars/GoToSocial_icon1.webp"))) {
            ++defaults;
            webpAddress = avatar.toStdString();
        } else {
            EXPECT_TRUE(avatar.endsWith(QStringLiteral(".png"))) << avatar.toStdString();
            ++uploaded;
        }
    }
    // Both kinds must occur in number, otherwise an empty list or a single kind of avatar would
    // pass the loop unnoticed.
    EXPECT_GT(defaults, 10);
    EXPECT_GT(uploaded, 10);
    // Account avatars are absolute addresses, and Call wants a path, so scheme and host are cut
    // off.
    const Answer webp = gts.Call("GET", webpAddress.substr(webpAddress.find("/assets/")), kAgent);
    ASSERT_EQ(webp.statusLine, "HTTP/1.1 200 OK");
    EXPECT_TRUE(webp.HasHeader("Content-Type: image/webp"));
    // The RIFF header takes 12 bytes: "RIFF", four bytes of size, then "WEBP". The length is
    // asserted first because the checks below cut at those places.
    ASSERT_GE(webp.body.size(), 12u);
    EXPECT_EQ(webp.body.substr(0, 4), "RIFF");
    EXPECT_EQ(webp.body.substr(8, 4), "WEBP");
    // A real WebP file: Qt's reader (qt6-image-formats-plugins) takes it.
    const QImage image = QImage::fromData(QByteArray::fromStdString(webp.body), "WEBP");
    // If the data cannot be read, or the plugin is not installed, the image is null and its size 0
    // by 0.
    EXPECT_EQ(image.size(), QSize(96, 96));

    demo::MastodonPostSpec spec;
    spec.memberId = "m04";
    spec.text = "<b>not bold</b> & \"quotes\" 'too'\nsecond line\n\nthird";
    const std::vector<std::string> posted = server.PostMastodonStatuses(spec, 1);
    ASSERT_EQ(posted.size(), 1u);
    const QJsonArray page =
        gts.Get("/api/v1/timelines/list/" + list + "?limit=1", token).Json().array();
    ASSERT_EQ(page.size(), 1);
    // Each line break becomes one <br>, so the empty line gives two and no new paragraph. Of the
    // special characters only '<' is replaced; '>', '&' and both quotes stay as typed.
    EXPECT_EQ(page[0].toObject()["content"].toString().toStdString(),
              "<p>&lt;b>not bold&lt;/b> & \"quotes\" 'too'<br>second line<br><br>third</p>");
}

TEST(GoToSocialDialect, AMembersBoostOfAListedStatusIsLeftOutAndTheRateLimitIsPerAddress) {
    DialectServer gts(Dialect::kGoToSocial);
    ASSERT_TRUE(gts.Started());
    DemoServer& server = gts.Server();
    const std::string token = server.AddMastodonUserToken();
    // Backstage Crew lacks the clock member: a boost of the clock's status
    // shows there; a boost of a member's status does not.
    const std::string crew = server.MastodonListId("Backstage Crew");
    const std::string stage = server.MastodonListId("demo-stage");
    demo::MastodonPostSpec spec;
    spec.memberId = "m01";
    spec.text = "original";
    const std::string original = server.PostMastodonStatuses(spec, 1).at(0);
    std::string clockStatus;
    // The clock member is found by its description, as its id is not fixed here. The spec is
    // reused, so from this point it posts as the clock.
    for (const demo::ScenarioMember& member : server.GetScenario().members) {
        if (member.description.rfind("Clock", 0) == 0) {
            spec.memberId = member.id;
        }
    }
    clockStatus = server.PostMastodonStatuses(spec, 1).at(0);
    // Both boosts are by m05 and differ only in whose status they repeat. They are posted last, so
    // any boost that is shown stands above both originals.
    spec.memberId = "m05";
    spec.reblogOf = original;
    const std::string memberBoost = server.PostMastodonStatuses(spec, 1).at(0);
    spec.reblogOf = clockStatus;
    const std::string outsiderBoost = server.PostMastodonStatuses(spec, 1).at(0);

    const std::vector<std::string> crewIds =
        gts.TimelineIds("/api/v1/timelines/list/" + crew + "?limit=5", token);
    EXPECT_EQ(crewIds.at(0), outsiderBoost);
    EXPECT_EQ(std::count(crewIds.begin(), crewIds.end(), memberBoost), 0);
    EXPECT_EQ(std::count(crewIds.begin(), crewIds.end(), original), 1);
    // In demo-stage the clock is a member: both boosts are left out.
    const std::vector<std::string> stageIds =
        gts.TimelineIds("/api/v1/timelines/list/" + stage + "?limit=5", token);
    // Both boosts are newer than the clock's status, so finding it on top proves that neither is
    // shown.
    EXPECT_EQ(stageIds.at(0), clockStatus);
    EXPECT_EQ(std::count(stageIds.begin(), stageIds.end(), outsiderBoost), 0);

    // One budget of 300 per five minutes, its reset as an ISO time.
    const Answer answer = gts.Get("/api/v1/lists", token);
    EXPECT_EQ(answer.Header("X-Ratelimit-Limit"), "300");
    const std::optional<std::string> reset = answer.Header("X-Ratelimit-Reset");
    ASSERT_TRUE(reset);
    // The seconds are fixed at 00: the reset is given as a whole minute.
    EXPECT_TRUE(std::regex_match(*reset, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:00Z)"))) << *reset;
    demo::MastodonRateLimits limits;
    // The three requests before this one must not count against the new limit. Of the next three,
    // one carries no token, yet together they use up the budget of 3, and the fourth, again
    // without a token, gets the 429. With a budget per token it would have passed.
    limits.perToken = 3;
    server.SetMastodonRateLimits(limits);
    EXPECT_EQ(gts.Call("GET", "/api/v1/instance", kAgent).statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(gts.Get("/api/v1/lists", token).statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(gts.Get("/api/v1/lists", token).Header("X-Ratelimit-Remaining"), "0");
    EXPECT_EQ(gts.Call("GET", "/api/v1/instance", kAgent).statusLine,
              "HTTP/1.1 429 Too Many Requests");
}

// Tries the token in each place a client might put it. Only the protocol header may open Akkoma's
// WebSocket, and a Mastodon server beside it shows the difference.
TEST(AkkomaDialect, FlakeIdsAndAStreamThatTakesTheTokenOnlyAsItsProtocol) {
    DialectServer akkoma(Dialect::kAkkoma);
    ASSERT_TRUE(akkoma.Started());
    DemoServer& server = akkoma.Server();
    const std::string token = server.AddMastodonUserToken();
    const std::string list = server.MastodonListId("demo-stage");
    EXPECT_EQ(list.size(), 18u);
    const std::vector<std::string> ids =
        akkoma.TimelineIds("/api/v1/timelines/list/" + list + "?limit=40", token);
    ASSERT_EQ(ids.size(), 40u);
    for (size_t i = 1; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i].size(), 18u);
        EXPECT_TRUE(IdBefore(ids[i], ids[i - 1])) << ids[i];
    }

    // The header, or the query, is not taken on the WebSocket.
    EXPECT_EQ(akkoma.Upgrade(list, "Authorization: Bearer " + token + "\r\n").statusLine,
              "HTTP/1.1 401 Unauthorized");
    // The upgrade is written out here because the token has to go into the query.
    EXPECT_EQ(
        akkoma
            .Call("GET", "/api/v1/streaming?stream=list&list=" + list + "&access_token=" + token,
                  std::string(kAgent) +
                      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: "
                      "13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n")
            .statusLine,
        "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(akkoma.Upgrade(list, "Sec-WebSocket-Protocol: wrong\r\n").statusLine,
              "HTTP/1.1 401 Unauthorized");
    const Answer upgraded = akkoma.Upgrade(list, "Sec-WebSocket-Protocol: " + token + "\r\n");
    EXPECT_EQ(upgraded.statusLine, "HTTP/1.1 101 Switching Protocols");
    // A WebSocket client that offers a protocol expects the server to name the chosen one, so the
    // token comes back in the answer.
    EXPECT_EQ(upgraded.Header("Sec-WebSocket-Protocol"), token);
    // The value follows from the constant key in Upgrade by the WebSocket handshake's rule and
    // does not depend on the token.
    EXPECT_EQ(upgraded.Header("Sec-WebSocket-Accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

    // The event stream stays as Mastodon's, with the header.
    EXPECT_EQ(akkoma.Get("/api/v1/streaming/list?list=" + list, token).statusLine,
              "HTTP/1.1 200 OK");
    // The other dialects take the header on the WebSocket, and the protocol
    // too (echoed).
    DialectServer mastodon(Dialect::kMastodon);
    // Tokens and list ids belong to one server, so the second server needs its own of both.
    ASSERT_TRUE(mastodon.Started());
    const std::string mastodonToken = mastodon.Server().AddMastodonUserToken();
    const std::string mastodonList = mastodon.Server().MastodonListId("demo-stage");
    EXPECT_EQ(mastodon.Upgrade(mastodonList, "Authorization: Bearer " + mastodonToken + "\r\n")
                  .statusLine,
              "HTTP/1.1 101 Switching Protocols");
    const Answer byProtocol =
        mastodon.Upgrade(mastodonList, "Sec-WebSocket-Protocol: " + mastodonToken + "\r\n");
    EXPECT_EQ(byProtocol.statusLine, "HTTP/1.1 101 Switching Protocols");
    EXPECT_EQ(byProtocol.Header("Sec-WebSocket-Protocol"), mastodonToken);
}

}  // namespace
