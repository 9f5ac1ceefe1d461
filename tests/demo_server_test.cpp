// The bundled API server against real loopback sockets: the endpoints, the
// OAuth flow with signatures computed here with OpenSSL, failure injection,
// and the bundled scenario.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/net/http.h"
#include "demo_server.h"
#include "icon_image.h"
#include "json_text.h"
#include "scenario.h"

namespace {

using demo::AuthCheck;
using demo::DemoServer;
using demo::Failure;

constexpr int64_t kNow = 1700000000;
constexpr char kConsumerKey[] = "Kq3mZ8pX2vN7wR4tY6uB1";
constexpr char kConsumerSecret[] = "h7Jd2Kf9Ls4Mx8Nc3Pv6Qb1Rz5Tw0Yg2Ue7Ia4Oo9";

struct Reply {
    bool failed = false;
    bool complete = false;
    std::string statusLine;
    std::vector<std::string> headers;
    std::string body;
    std::string raw;

    std::optional<std::string> Header(std::string_view name) const {
        for (const std::string& line : headers) {
            if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
                line[name.size()] == ':') {
                return line.substr(name.size() + 2);
            }
        }
        return std::nullopt;
    }
    QJsonDocument Json() const { return QJsonDocument::fromJson(QByteArray::fromStdString(body)); }
};

// One exchange the way the program makes it: a fresh connection, the whole
// request, the answer until the server closes.
Reply Call(const DemoServer& server, std::string_view method, std::string_view target,
           std::string_view extraHeaderLines = "", const net::ExchangeLimits& limits = {}) {
    const std::string request = std::string(method) + " " + std::string(target) +
                                " HTTP/1.1\r\nConnection: close\r\nHost: " + server.HostAndPort() +
                                "\r\n" + std::string(extraHeaderLines) + "\r\n";
    const net::Answer answer = net::Exchange(server.HostAndPort(), request, limits);
    Reply reply;
    reply.failed = answer.receiveFailed;
    if (reply.failed) {
        return reply;
    }
    reply.raw = std::string(answer.Bytes());
    const net::SplitAnswer split = net::Split(answer);
    reply.complete = split.complete;
    reply.statusLine = std::string(split.statusLine);
    for (const auto header : split.headers) {
        reply.headers.emplace_back(header);
    }
    reply.body = std::string(split.body);
    return reply;
}

// ---- OAuth signing written here from the signing rules, over OpenSSL ----

std::string Enc(std::string_view bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

using Params = std::map<std::string, std::string>;  // sorted by name

// The Authorization header line for a request; `query` holds the query
// parameters that are signed but not written in the header.
std::string AuthorizationLine(const std::string& method, const std::string& host,
                              const std::string& path, Params oauth, const Params& query,
                              const std::string& consumerSecret, const std::string& tokenSecret) {
    oauth.emplace("oauth_nonce", "zYwVGIFFFFFFFFoh");
    oauth.emplace("oauth_signature_method", "HMAC-SHA1");
    oauth.emplace("oauth_timestamp", "1300000000");
    oauth.emplace("oauth_version", "1.0");
    Params all = oauth;
    all.insert(query.begin(), query.end());
    std::string base = Enc(method) + "&" + Enc("http") + Enc("://") + Enc(host) + Enc(path) + "&";
    bool first = true;
    for (const auto& [name, value] : all) {
        base += (first ? "" : "%26") + Enc(name) + "%3D" + Enc(value);
        first = false;
    }
    const std::string key = consumerSecret + "&" + tokenSecret;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(base.data()), base.size(), digest, &length);
    unsigned char signature[64];
    const int written = EVP_EncodeBlock(signature, digest, static_cast<int>(length));
    std::string line = "Authorization: OAuth ";
    for (const auto& [name, value] : oauth) {
        line += name + "=\"" + value + "\", ";
    }
    line += "oauth_signature=\"" +
            Enc(std::string(reinterpret_cast<char*>(signature), static_cast<size_t>(written))) +
            "\"\r\n";
    return line;
}

std::map<std::string, std::string> FormFields(std::string_view body) {
    std::map<std::string, std::string> fields;
    while (!body.empty()) {
        const size_t amp = std::min(body.find('&'), body.size());
        const std::string_view item = body.substr(0, amp);
        const size_t equals = item.find('=');
        fields[std::string(item.substr(0, equals))] = std::string(item.substr(equals + 1));
        body.remove_prefix(std::min(amp + 1, body.size()));
    }
    return fields;
}

// The decimal id lowered by one, keeping its length (1000 gives 0999).
std::string LowerId(std::string id) {
    for (size_t i = id.size(); i-- > 0;) {
        if (id[i] != '0') {
            --id[i];
            break;
        }
        id[i] = '9';
    }
    return id;
}

class DemoServerTest : public ::testing::Test {
  protected:
    DemoServerTest() : server(Options()) {
        server.SetNow(kNow);
        server.SetShowStart(kNow + 100);  // before the show: the Start is out, the show is not
    }
    static demo::DemoServerOptions Options() {
        demo::DemoServerOptions options;
        options.consumerKey = kConsumerKey;
        options.consumerSecret = kConsumerSecret;
        return options;
    }
    void SetUp() override { ASSERT_TRUE(server.Start()); }

    std::string StatusesPath(const std::string& list) const {
        return "/1/kalvex/lists/" + list + "/statuses.json";
    }
    // Every id of a list's timeline, newest first, read by max_id paging the
    // way the initial load does it.
    std::vector<std::string> PageBackwards(const std::string& list) {
        std::vector<std::string> ids;
        std::string query;
        for (;;) {
            const Reply reply =
                Call(server, "GET", net::EscapePathBytes(StatusesPath(list)) + query);
            EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
            const QJsonArray page = reply.Json().array();
            EXPECT_LE(page.size(), 20);
            if (page.isEmpty()) {
                return ids;
            }
            for (const auto& status : page) {
                ids.push_back(status.toObject()["id_str"].toString().toStdString());
            }
            query = "?max_id=" + LowerId(ids.back());
        }
    }

    DemoServer server;
};

TEST_F(DemoServerTest, EveryAnswerIsOkJsonWithLengthAndClose) {
    const Reply reply = Call(server, "GET", "/1/kalvex/lists.json");
    ASSERT_FALSE(reply.failed);
    EXPECT_TRUE(reply.complete);
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(reply.Header("Content-Length"), std::to_string(reply.body.size()));
    EXPECT_EQ(reply.Header("Connection"), "close");
    // Non-ASCII text travels as \u escapes, as the version-1 API sent it.
    EXPECT_TRUE(std::all_of(reply.body.begin(), reply.body.end(),
                            [](char c) { return c >= 0x20 && c < 0x7F; }));
}

TEST_F(DemoServerTest, ListsOfAUser) {
    const Reply abc = Call(server, "GET", "/1/mika_k/lists.json");
    std::vector<std::string> names;
    for (const auto& list : abc.Json()["lists"].toArray()) {
        names.push_back(list.toObject()["name"].toString().toStdString());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c"}));

    const Reply kalvex = Call(server, "GET", "/1/kalvex/lists.json");
    std::set<std::string> kalvexNames;
    for (const auto& list : kalvex.Json()["lists"].toArray()) {
        kalvexNames.insert(list.toObject()["name"].toString().toStdString());
    }
    EXPECT_TRUE(kalvexNames.count("demo-stage") && kalvexNames.count("Backstage Crew") &&
                kalvexNames.count("日本の歌"));

    const Reply member = Call(server, "GET", "/1/hanako_tanaka/lists.json");
    EXPECT_EQ(member.statusLine, "HTTP/1.1 200 OK");
    EXPECT_TRUE(member.Json()["lists"].toArray().isEmpty());
    EXPECT_EQ(Call(server, "GET", "/1/nobody_here/lists.json").statusLine,
              "HTTP/1.1 404 Not Found");
}

TEST_F(DemoServerTest, ListDetailsByEscapedNameOrSlug) {
    const std::pair<std::string, int> cases[] = {
        {"demo-stage", 45}, {"Backstage Crew", 44}, {"backstage-crew", 44}, {"日本の歌", 14}};
    for (const auto& [name, count] : cases) {
        SCOPED_TRACE(name);
        const Reply reply =
            Call(server, "GET", net::EscapePathBytes("/1/kalvex/lists/" + name + ".json"));
        ASSERT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(reply.Json()["member_count"].toInt(-1), count);
    }
    EXPECT_EQ(Call(server, "GET", "/1/kalvex/lists/Backstage%20Crew%0D%0AX.json").statusLine,
              "HTTP/1.1 404 Not Found");
    const auto& recorded = server.Requests();
    EXPECT_EQ(recorded[1].target, "/1/kalvex/lists/Backstage%20Crew.json");
    EXPECT_EQ(recorded[1].path, "/1/kalvex/lists/Backstage Crew.json");
    EXPECT_EQ(recorded[3].path, "/1/kalvex/lists/日本の歌.json");
}

TEST_F(DemoServerTest, MembersComeInPagesOfTwentyFollowingTheCursors) {
    std::vector<std::string> cursors = {"-1"};
    std::vector<std::string> screenNames;
    for (;;) {
        const Reply reply =
            Call(server, "GET", "/1/kalvex/demo-stage/members.json?cursor=" + cursors.back());
        ASSERT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
        const QJsonObject page = reply.Json().object();
        for (const auto& user : page["users"].toArray()) {
            const QJsonObject object = user.toObject();
            screenNames.push_back(object["screen_name"].toString().toStdString());
            EXPECT_FALSE(object["name"].toString().isEmpty());
            EXPECT_TRUE(object["description"].isString());
            EXPECT_TRUE(object["profile_image_url"].toString().startsWith(
                QString::fromStdString("http://" + server.HostAndPort() + "/icons/")));
            EXPECT_TRUE(object["profile_image_url"].toString().endsWith("_normal.png"));
        }
        const std::string next = page["next_cursor_str"].toString().toStdString();
        ASSERT_TRUE(net::IsDecimalCursor(next)) << next;
        if (next == "0") {
            break;
        }
        cursors.push_back(next);
        ASSERT_LT(cursors.size(), 10u);
    }
    EXPECT_EQ(cursors.size(), 3u);
    EXPECT_EQ(screenNames.size(), 45u);
    EXPECT_EQ(std::set<std::string>(screenNames.begin(), screenNames.end()).size(), 45u);
    EXPECT_EQ(screenNames.front(), "kalvex_clock");

    for (const char* bad : {"abc", "12345", "-2"}) {
        EXPECT_EQ(
            Call(server, "GET", std::string("/1/kalvex/demo-stage/members.json?cursor=") + bad)
                .statusLine,
            "HTTP/1.1 400 Bad Request")
            << bad;
    }
}

TEST_F(DemoServerTest, StatusesPageBackwardsWithMaxIdNewestFirst) {
    const std::vector<std::string> ids = PageBackwards("demo-stage");
    // Every released status of the list's members, each once, newest first.
    size_t released = 0;
    for (const demo::ScenarioStatus& status : server.GetScenario().statuses) {
        released += server.IsReleased(status) ? 1 : 0;
    }
    EXPECT_EQ(ids.size(), released);
    EXPECT_GT(ids.size(), 600u);
    for (size_t i = 1; i < ids.size(); ++i) {
        ASSERT_GT(std::stoull(ids[i - 1]), std::stoull(ids[i]));
    }
    // The page before the show: its newest status is older than the show.
    const Reply newest = Call(server, "GET", StatusesPath("demo-stage"));
    const QJsonArray page = newest.Json().array();
    ASSERT_EQ(page.size(), 20);
    for (const auto& status : page) {
        const QJsonObject object = status.toObject();
        EXPECT_FALSE(object["text"].toString().isEmpty());
        EXPECT_FALSE(object["user"].toObject()["name"].toString().isEmpty());
        EXPECT_TRUE(object["user"].toObject()["description"].isString());
    }
}

TEST_F(DemoServerTest, AListWithoutTheClockHoldsMoreThan555Statuses) {
    const std::vector<std::string> ids = PageBackwards("Backstage Crew");
    EXPECT_GT(ids.size(), 555u);
}

TEST_F(DemoServerTest, TheClockAnnouncesTheShowAndStatusesAreReleasedOverTime) {
    // Before the show the clock's Start is out and names the start time.
    const std::string start = std::to_string(server.ShowStart());
    const Reply before = Call(server, "GET", StatusesPath("demo-stage"));
    const std::string newestBeforeShow =
        before.Json().array()[0].toObject()["id_str"].toString().toStdString();
    bool sawStart = false;
    std::string query;
    while (!sawStart) {
        const QJsonArray page =
            Call(server, "GET", StatusesPath("demo-stage") + query).Json().array();
        ASSERT_FALSE(page.isEmpty());
        for (const auto& status : page) {
            const QJsonObject object = status.toObject();
            const QString text = object["text"].toString();
            if (object["user"].toObject()["description"].toString().startsWith("Clock") &&
                text.startsWith("Start")) {
                EXPECT_TRUE(text.contains(QString::fromStdString("[" + start + "]")))
                    << text.toStdString();
                sawStart = true;
            }
            EXPECT_FALSE(text.startsWith("End"));
        }
        query = "?max_id=" + LowerId(page.last().toObject()["id_str"].toString().toStdString());
    }

    // Ten seconds into the show: only what was released by then is new.
    server.SetNow(server.ShowStart() + 10);
    const Reply during =
        Call(server, "GET", StatusesPath("demo-stage") + "?since_id=" + newestBeforeShow);
    const QJsonArray fresh = during.Json().array();
    size_t expected = 0;
    for (const demo::ScenarioStatus& status : server.GetScenario().statuses) {
        expected += status.offset > -100 && status.offset <= 10 ? 1 : 0;
    }
    EXPECT_EQ(static_cast<size_t>(fresh.size()), expected);
    EXPECT_GT(expected, 3u);

    // After the show the clock's End is the newest status.
    server.SetNow(server.ShowStart() + 3600);
    const QJsonArray after = Call(server, "GET", StatusesPath("demo-stage")).Json().array();
    const QJsonObject end = after[0].toObject();
    EXPECT_TRUE(end["text"].toString().startsWith("End"));
    EXPECT_TRUE(end["user"].toObject()["description"].toString().startsWith("Clock"));
    // since_id the End: nothing new.
    EXPECT_TRUE(
        Call(server, "GET",
             StatusesPath("demo-stage") + "?since_id=" + end["id_str"].toString().toStdString())
            .Json()
            .array()
            .isEmpty());
}

TEST_F(DemoServerTest, IconsCarryLastModifiedAndHeadSendsHeadersOnly) {
    const std::string path = "/icons/m01/hanako_tanaka_bigger.png";
    const Reply head = Call(server, "HEAD", path);
    EXPECT_EQ(head.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.Header("Last-Modified"), "Tue, 15 Nov 2011 08:12:31 GMT");

    const Reply get = Call(server, "GET", path);
    EXPECT_EQ(get.Header("Content-Type"), "image/png");
    EXPECT_EQ(head.Header("Content-Length"), std::to_string(get.body.size()));
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(get.body), "PNG"));
    EXPECT_EQ(image.size(), QSize(73, 73));
    EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, server.GetScenario().FindMember("m01")->iconColor);

    server.SetIconLastModified("m01", "Wed, 16 Nov 2011 09:00:00 GMT");
    EXPECT_EQ(Call(server, "HEAD", path).Header("Last-Modified"), "Wed, 16 Nov 2011 09:00:00 GMT");
    EXPECT_EQ(Call(server, "HEAD", "/icons/m02/kenji_sato_bigger.png").Header("Last-Modified"),
              "Tue, 15 Nov 2011 08:12:31 GMT");
    server.SetIconLastModified("m01", "");
    EXPECT_EQ(Call(server, "HEAD", path).Header("Last-Modified"), std::nullopt);
    server.SetIconBytes("m01", "not an image");
    EXPECT_EQ(Call(server, "GET", path).body, "not an image");

    EXPECT_EQ(Call(server, "GET", "/icons/nobody/x_bigger.png").statusLine,
              "HTTP/1.1 404 Not Found");
    EXPECT_EQ(Call(server, "GET", "/icons/m01/hanako_tanaka_bigger.gif").statusLine,
              "HTTP/1.1 404 Not Found");
}

TEST_F(DemoServerTest, PinFlowIssuesAnAccessTokenThatSignsTimelineRequests) {
    const std::string host = server.HostAndPort();
    const Reply requestToken =
        Call(server, "POST", "/oauth/request_token",
             AuthorizationLine("POST", host, "/oauth/request_token",
                               {{"oauth_consumer_key", kConsumerKey}}, {}, kConsumerSecret, ""));
    ASSERT_EQ(requestToken.statusLine, "HTTP/1.1 200 OK");
    auto fields = FormFields(requestToken.body);
    const std::string token = fields["oauth_token"], tokenSecret = fields["oauth_token_secret"];
    ASSERT_FALSE(token.empty());
    ASSERT_FALSE(tokenSecret.empty());
    EXPECT_EQ(fields["oauth_callback_confirmed"], "true");
    EXPECT_EQ(server.LastRequestToken(), token);

    const std::string pin = server.PinFor(token);
    ASSERT_EQ(pin.size(), 7u);
    const Reply page = Call(server, "GET", "/oauth/authorize?oauth_token=" + token);
    EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page.body.find(pin), std::string::npos);
    EXPECT_EQ(Call(server, "GET", "/oauth/authorize?oauth_token=unknown").statusLine,
              "HTTP/1.1 401 Unauthorized");

    auto accessCall = [&](const std::string& verifier) {
        return Call(server, "POST", "/oauth/access_token",
                    AuthorizationLine("POST", host, "/oauth/access_token",
                                      {{"oauth_consumer_key", kConsumerKey},
                                       {"oauth_token", token},
                                       {"oauth_verifier", verifier}},
                                      {}, kConsumerSecret, tokenSecret));
    };
    EXPECT_EQ(accessCall("0000000").statusLine, "HTTP/1.1 401 Unauthorized");
    const Reply access = accessCall(pin);
    ASSERT_EQ(access.statusLine, "HTTP/1.1 200 OK");
    fields = FormFields(access.body);
    const std::string accessToken = fields["oauth_token"],
                      accessSecret = fields["oauth_token_secret"];
    EXPECT_FALSE(accessToken.empty());
    EXPECT_FALSE(accessSecret.empty());
    EXPECT_EQ(fields["user_id"], "1000001");
    EXPECT_EQ(fields["screen_name"], "kalvex_viewer");
    // A request token serves once.
    EXPECT_EQ(accessCall(pin).statusLine, "HTTP/1.1 401 Unauthorized");

    // A signed timeline request: the path is signed unescaped, the query
    // parameter is signed too, and the request line carries the path escaped.
    const std::string path = StatusesPath("Backstage Crew");
    server.SetRequireSignedTimeline(true);
    const Reply signedCall = Call(
        server, "GET", net::EscapePathBytes(path) + "?since_id=172000000000001000",
        AuthorizationLine("GET", host, path,
                          {{"oauth_consumer_key", kConsumerKey}, {"oauth_token", accessToken}},
                          {{"since_id", "172000000000001000"}}, kConsumerSecret, accessSecret));
    EXPECT_EQ(signedCall.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(server.Requests().back().authorization, AuthCheck::kValid);
    const Reply unsignedCall = Call(server, "GET", net::EscapePathBytes(path));
    EXPECT_EQ(unsignedCall.statusLine, "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(server.Requests().back().authorization, AuthCheck::kNone);
}

TEST_F(DemoServerTest, BadSignaturesUnknownTokensAndKeysAreRefused) {
    const std::string host = server.HostAndPort();
    server.AddAccessToken("1000001-known", "knownsecret");
    const std::string path = StatusesPath("demo-stage");
    struct Case {
        const char* name;
        std::string method, target, authorization;
    };
    const Params consumer = {{"oauth_consumer_key", kConsumerKey}};
    const Params known = {{"oauth_consumer_key", kConsumerKey}, {"oauth_token", "1000001-known"}};
    const Case cases[] = {
        {"wrong consumer secret", "POST", "/oauth/request_token",
         AuthorizationLine("POST", host, "/oauth/request_token", consumer, {}, "wrong", "")},
        {"unknown consumer key", "POST", "/oauth/request_token",
         AuthorizationLine("POST", host, "/oauth/request_token",
                           {{"oauth_consumer_key", "someoneelse"}}, {}, kConsumerSecret, "")},
        {"no authorization", "POST", "/oauth/request_token", ""},
        {"unknown request token", "POST", "/oauth/access_token",
         AuthorizationLine("POST", host, "/oauth/access_token",
                           {{"oauth_consumer_key", kConsumerKey},
                            {"oauth_token", "nosuchtoken"},
                            {"oauth_verifier", "1234567"}},
                           {}, kConsumerSecret, "")},
        {"wrong token secret", "GET", path,
         AuthorizationLine("GET", host, path, known, {}, kConsumerSecret, "othersecret")},
        {"signed for another path", "GET", path,
         AuthorizationLine("GET", host, "/1/kalvex/lists/strings/statuses.json", known, {},
                           kConsumerSecret, "knownsecret")},
        {"query not signed", "GET", path + "?max_id=5",
         AuthorizationLine("GET", host, path, known, {}, kConsumerSecret, "knownsecret")},
        {"unknown access token", "GET", path,
         AuthorizationLine("GET", host, path,
                           {{"oauth_consumer_key", kConsumerKey}, {"oauth_token", "1000001-x"}}, {},
                           kConsumerSecret, "knownsecret")},
        {"not an OAuth header", "GET", path, "Authorization: Basic a2FsdmV4OnNlY3JldA==\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Call(server, c.method, c.target, c.authorization).statusLine,
                  "HTTP/1.1 401 Unauthorized");
        EXPECT_EQ(server.Requests().back().authorization,
                  c.authorization.empty() ? AuthCheck::kNone : AuthCheck::kInvalid);
    }
    // The same known token with the right secret passes, Host case aside.
    const Reply good = Call(server, "GET", path + "?max_id=5",
                            AuthorizationLine("GET", host, path, known, {{"max_id", "5"}},
                                              kConsumerSecret, "knownsecret"));
    EXPECT_EQ(good.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(server.Requests().back().authorization, AuthCheck::kValid);
    // Without a header the timeline is served unless signatures are required.
    EXPECT_EQ(Call(server, "GET", path).statusLine, "HTTP/1.1 200 OK");
}

TEST_F(DemoServerTest, InjectedFailuresReachTheClientAsConfigured) {
    const std::string path = "/1/kalvex/lists.json";
    struct Case {
        const char* name;
        Failure failure;
        std::function<void(const Reply&)> check;
    };
    const Case cases[] = {
        {"status line", Failure::StatusLine("HTTP/1.1 404 Not Found"),
         [](const Reply& r) {
             EXPECT_EQ(r.statusLine, "HTTP/1.1 404 Not Found");
             EXPECT_FALSE(r.body.empty());
         }},
        {"two spaces", Failure::StatusLine("HTTP/1.1  200 OK"),
         [](const Reply& r) { EXPECT_EQ(r.statusLine, "HTTP/1.1  200 OK"); }},
        {"html", Failure::Html(),
         [](const Reply& r) {
             EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
             EXPECT_TRUE(std::any_of(r.headers.begin(), r.headers.end(),
                                     [](const std::string& h) { return net::IsHtmlAnswer(h); }));
         }},
        {"content length zero", Failure::ContentLengthZero(),
         [](const Reply& r) {
             EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
             EXPECT_TRUE(std::any_of(r.headers.begin(), r.headers.end(), [](const std::string& h) {
                 return net::IsContentLengthZero(h);
             }));
             EXPECT_EQ(r.body, "");
         }},
        {"truncated", Failure::Truncated(),
         [](const Reply& r) {
             EXPECT_FALSE(r.failed);
             EXPECT_FALSE(r.complete);
             EXPECT_GT(r.raw.size(), 0u);
         }},
        {"truncated in the status line", Failure::Truncated(9),
         [](const Reply& r) {
             EXPECT_EQ(r.raw, "HTTP/1.1 ");
             EXPECT_FALSE(r.complete);
         }},
        {"closed before answering", Failure::CloseBeforeAnswer(),
         [](const Reply& r) {
             EXPECT_FALSE(r.failed);
             EXPECT_EQ(r.raw, "");
             EXPECT_FALSE(r.complete);
         }},
        {"raw bytes", Failure::Raw("HTTP/1.0 200 OK\r\n\r\n[]"),
         [](const Reply& r) { EXPECT_EQ(r.raw, "HTTP/1.0 200 OK\r\n\r\n[]"); }},
        {"slow", Failure::Delay(300),
         [](const Reply& r) {
             EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
             EXPECT_FALSE(r.Json()["lists"].toArray().isEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.InjectFailure(path, c.failure, 1);
        c.check(Call(server, "GET", path));
        // Injected once: the next answer is normal again.
        EXPECT_EQ(Call(server, "GET", path).statusLine, "HTTP/1.1 200 OK");
    }
    // Only paths with the prefix are hit; -1 keeps hitting.
    server.InjectFailure("/1/kalvex/demo-stage/", Failure::StatusLine("HTTP/1.1 503 Busy"));
    EXPECT_EQ(Call(server, "GET", path).statusLine, "HTTP/1.1 200 OK");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Call(server, "GET", "/1/kalvex/demo-stage/members.json?cursor=-1").statusLine,
                  "HTTP/1.1 503 Busy");
    }
    server.ClearFailures();
    EXPECT_EQ(Call(server, "GET", "/1/kalvex/demo-stage/members.json?cursor=-1").statusLine,
              "HTTP/1.1 200 OK");
}

TEST_F(DemoServerTest, ASilentServerFailsTheReceiveAndStopStillEndsPromptly) {
    server.InjectFailure("/", Failure::NeverAnswer());
    net::ExchangeLimits limits;
    limits.receiveTimeoutMs = 300;
    const Reply reply = Call(server, "GET", "/1/kalvex/lists.json", "", limits);
    EXPECT_TRUE(reply.failed);
    EXPECT_EQ(server.Requests().back().statusLine, "");

    // A connection that sends nothing and one that is never answered: Stop()
    // ends both and joins every thread (a hang here fails by the test timeout).
    net::Socket idle = net::ConnectToHost(server.HostAndPort());
    ASSERT_TRUE(idle.Valid());
    net::Socket waiting = net::ConnectToHost(server.HostAndPort());
    ASSERT_TRUE(net::SendAll(waiting, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    server.Stop();
    EXPECT_FALSE(net::ConnectToHost(server.HostAndPort()).Valid());
}

TEST_F(DemoServerTest, RequestsAreRecordedAndMalformedOnesRefused) {
    Call(server, "HEAD", "/icons/m02/kenji_sato_bigger.png", "X-Test: yes\r\n");
    const demo::RecordedRequest request = server.Requests().back();
    EXPECT_EQ(request.requestLine, "HEAD /icons/m02/kenji_sato_bigger.png HTTP/1.1");
    EXPECT_EQ(request.method, "HEAD");
    ASSERT_NE(request.Header("x-test"), nullptr);
    EXPECT_EQ(*request.Header("x-test"), "yes");
    EXPECT_EQ(request.statusLine, "HTTP/1.1 200 OK");

    EXPECT_EQ(Call(server, "GET", "/nowhere").statusLine, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(Call(server, "POST", "/1/kalvex/lists.json").statusLine,
              "HTTP/1.1 405 Method Not Allowed");
    EXPECT_EQ(Call(server, "GET", "/1/kalvex/lists/bad%zz.json").statusLine,
              "HTTP/1.1 400 Bad Request");
    // A raw CR LF and space inside a name split the request line: refused.
    EXPECT_EQ(Call(server, "GET", "/1/kalvex/lists/Backstage Crew.json").statusLine,
              "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(Call(server, "GET", "/1/kalvex/lists/demo-stage/statuses.json?max_id=12x").statusLine,
              "HTTP/1.1 400 Bad Request");
    net::Socket raw = net::ConnectToHost(server.HostAndPort());
    ASSERT_TRUE(net::SendAll(raw, "garbage\r\n\r\n"));
    const net::Answer refused = net::ReceiveAnswer(std::move(raw));
    EXPECT_EQ(net::Split(refused).statusLine, "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(server.Requests().back().requestLine, "garbage");
    EXPECT_EQ(server.Requests().back().statusLine, "HTTP/1.1 400 Bad Request");

    server.ClearRequests();
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DemoServerTest, ServesManyClientsAtOnce) {
    std::vector<std::thread> clients;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i) {
        clients.emplace_back([&, i] {
            const Reply reply =
                Call(server, "GET",
                     i % 2 ? "/1/kalvex/lists.json" : "/icons/m03/emily_clark_bigger.png");
            ok += reply.statusLine == "HTTP/1.1 200 OK" ? 1 : 0;
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(ok.load(), 8);
    EXPECT_EQ(server.Requests().size(), 8u);
}

TEST(DemoServerStandaloneTest, ListensOnIpv6LoopbackAndRefusesABusyPort) {
    DemoServer first;
    ASSERT_TRUE(first.Start());
    DemoServer second;
    EXPECT_FALSE(second.Start(first.Port()));
    demo::DemoServerOptions everywhere;
    everywhere.bindAddress = "0.0.0.0";
    EXPECT_FALSE(DemoServer(everywhere).Start());  // loopback only

    demo::DemoServerOptions options;
    options.bindAddress = "::1";
    DemoServer v6(options);
    if (!v6.Start()) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    EXPECT_EQ(v6.HostAndPort(), "[::1]:" + std::to_string(v6.Port()));
    EXPECT_EQ(Call(v6, "GET", "/1/kalvex/lists.json").statusLine, "HTTP/1.1 200 OK");
}

TEST(DemoServerStandaloneTest, WithoutAConsumerEverySignedRequestIsRefused) {
    DemoServer server;
    ASSERT_TRUE(server.Start());
    const Reply reply = Call(server, "POST", "/oauth/request_token",
                             AuthorizationLine("POST", server.HostAndPort(), "/oauth/request_token",
                                               {{"oauth_consumer_key", ""}}, {}, "", ""));
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 401 Unauthorized");
}

// ---- The bundled scenario and the scenario format ----

TEST(ScenarioTest, TheBundledScenarioPlaysAShowOnAFullStage) {
    const demo::Scenario& scenario = demo::DefaultScenario();
    const demo::ScenarioList* stage = scenario.FindList("kalvex", "demo-stage");
    ASSERT_NE(stage, nullptr);
    EXPECT_GE(stage->members.size(), 40u);
    EXPECT_NE(scenario.FindList("kalvex", "Backstage Crew"), nullptr);
    EXPECT_NE(scenario.FindList("kalvex", "日本の歌"), nullptr);

    // One clock member; its Start is out before the show, its End after it.
    std::optional<size_t> clock;
    for (size_t i = 0; i < scenario.members.size(); ++i) {
        if (scenario.members[i].description.rfind("Clock", 0) == 0) {
            EXPECT_FALSE(clock.has_value());
            clock = i;
        }
    }
    ASSERT_TRUE(clock.has_value());
    const demo::ScenarioStatus* start = nullptr;
    const demo::ScenarioStatus* end = nullptr;
    size_t during = 0, olderThanStart = 0, betweenStartAndShow = 0;
    for (const demo::ScenarioStatus& status : scenario.statuses) {
        if (status.member == *clock && status.text.rfind("Start [{start}]", 0) == 0) {
            start = &status;
        } else if (status.member == *clock && status.text.rfind("End", 0) == 0) {
            end = &status;
        }
    }
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    for (const demo::ScenarioStatus& status : scenario.statuses) {
        olderThanStart += status.offset < start->offset ? 1 : 0;
        betweenStartAndShow += status.offset > start->offset && status.offset < 0 ? 1 : 0;
        during += status.offset >= 0 && status.offset < end->offset ? 1 : 0;
    }
    // Released before the server could start, whatever the start delay.
    EXPECT_LE(start->offset, -scenario.startInSeconds);
    // The initial load stops at the Start: more than a page comes before it.
    EXPECT_GT(betweenStartAndShow, 20u);
    EXPECT_GT(olderThanStart, 555u);
    EXPECT_GE(during, 20u);
    EXPECT_GT(end->offset, 0);
    for (size_t i = 1; i < scenario.statuses.size(); ++i) {
        EXPECT_LT(scenario.statuses[i - 1].id, scenario.statuses[i].id);
        EXPECT_LE(scenario.statuses[i - 1].offset, scenario.statuses[i].offset);
    }
    EXPECT_LT(demo::DefaultScenarioText().size(), 1u << 20);
}

TEST(ScenarioTest, FaultsNameTheirLine) {
    const std::string head = "kalvex-scenario 1\nmember | m1 | one | One | d\n";
    const std::pair<std::string, std::string> cases[] = {
        {"member | m1 | one | One | d\n", "line 1:"},
        {head + "bogus | x\n", "line 3: unknown keyword"},
        {head + "member | m1 | two | Two | d\n", "line 3: member id"},
        {head + "member | m2 | one | Two | d\n", "line 3: screen name"},
        {head + "member | m2 | t w | Two | d\n", "line 3: screen name"},
        {head + "member | m2 | two | Two | d | red\n", "line 3: icon colour"},
        {head + "status | 5 | m9 | hi\n", "line 3: unknown member"},
        {head + "status | soon | m1 | hi\n", "line 3: status time"},
        {head + "status | 5 | m1 | " + std::string(141, 'x') + "\n",
         "line 3: status text is longer"},
        {head + "status | 5 | m1 | bad \xC3\n", "line 3: status text must be UTF-8"},
        {head + "list | kalvex | a/b | ab | d | m1\n", "line 3: list name"},
        {head + "list | kalvex | A | a | d | m1\nlist | kalvex | a | b | d | m1\n",
         "line 4: the owner"},
        {head + "list | kalvex | A | a | d | m2\n", "line 3: unknown member"},
        {head + "start-in | -1\n", "line 3: start-in"},
    };
    for (const auto& [text, error] : cases) {
        const demo::ScenarioParse parsed = demo::ParseScenario(text);
        EXPECT_FALSE(parsed.scenario.has_value()) << text;
        EXPECT_EQ(parsed.error.rfind(error, 0), 0u) << parsed.error;
    }
}

TEST(ScenarioTest, StatusesGetIdsInReleaseOrder) {
    const demo::ScenarioParse parsed = demo::ParseScenario(
        "# comment\nkalvex-scenario 1\r\nstart-in | 3\nmember | m1 | one | 一 | d | #102030\n"
        "list | kalvex | One List | one-list | d | *\n"
        "status | 10 | m1 | later\nstatus | -5 | m1 | earlier\nstatus | 10 | m1 | last\n");
    ASSERT_TRUE(parsed.scenario.has_value()) << parsed.error;
    const demo::Scenario& s = *parsed.scenario;
    EXPECT_EQ(s.startInSeconds, 3);
    EXPECT_EQ(s.members[0].iconColor, 0x102030u);
    ASSERT_EQ(s.statuses.size(), 3u);
    EXPECT_EQ(s.statuses[0].text, "earlier");
    EXPECT_EQ(s.statuses[1].text, "later");
    EXPECT_EQ(s.statuses[2].text, "last");
    EXPECT_EQ(s.statuses[0].id, demo::StatusIdAt(0));
    EXPECT_EQ(s.FindList("kalvex", "one-list"), s.FindList("kalvex", "One List"));
    EXPECT_TRUE(s.IsKnownUser("kalvex"));
    EXPECT_TRUE(s.IsKnownUser("one"));
    EXPECT_FALSE(s.IsKnownUser("two"));
}

TEST(JsonTextTest, WritesPrintableAsciiOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c\nd\x01", "\"a\\\"b\\\\c\\nd\\u0001\""},
        {"日本", "\"\\u65e5\\u672c\""},
        {"\xF0\x9F\x8E\xB5", "\"\\ud83c\\udfb5\""},  // U+1F3B5 as a surrogate pair
        {"x\xFFy", "\"x\\ufffdy\""},
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},  // an overlong form is not UTF-8
    };
    for (const auto& [utf8, json] : cases) {
        EXPECT_EQ(demo::JsonString(utf8), json);
    }
}

TEST(IconImageTest, InitialsAreDrawnOnTheMemberColour) {
    QImage image;
    ASSERT_TRUE(
        image.loadFromData(QByteArray::fromStdString(demo::MakeIconPng(0x3B8FA0, "ab_c")), "PNG"));
    ASSERT_EQ(image.size(), QSize(demo::kIconSize, demo::kIconSize));
    EXPECT_EQ(image.pixel(8, 8) & 0xFFFFFF, 0x3B8FA0u);
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0x1D4750u);  // the darker frame
    int white = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            white += (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
        }
    }
    EXPECT_GT(white, 200);  // two letters of 4 x 4 pixel dots
}

}  // namespace
