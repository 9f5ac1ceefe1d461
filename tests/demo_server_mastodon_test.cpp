// The bundled server's Mastodon client API against real loopback sockets:
// the sign-in with PKCE (the challenge computed here with OpenSSL), lists,
// members over Link pages, the list timeline's max_id / since_id / min_id
// paging, a burst caught up with min_id, bearer tokens, rate limits, forced
// failures, chunked answers and the control side.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/net/http.h"
#include "core/text/ascii.h"
#include "demo_server.h"

namespace {

using demo::DemoServer;
using demo::Failure;

// The server's clock is pinned here and moves only when a test calls SetNow, so expected times can
// be written out. As UTC it ends at 22:13:20, which puts kNow + 5 at 22:13:25 and the end of the
// running five-minute window, kNow + 100, at 22:15:00.
constexpr int64_t kNow = 1700000000;
// The out-of-band redirect address: there is no callback to visit, so the code is shown on the
// authorize page and AuthorizeCode can pick it out of the HTML.
constexpr char kOob[] = "urn:ietf:wg:oauth:2.0:oob";
// 43 characters, the shortest length PKCE allows, all from the unreserved set, so Form sends it
// without escaping.
constexpr char kVerifier[] = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";

// One parsed answer that owns its strings, so it outlives the exchange it came from. When failed
// is set, the other fields stay empty and a status line comparison in the test fails.
struct Reply {
    bool failed = false;
    std::string statusLine;
    std::vector<std::string> headers;
    std::string body;  // de-chunked when the answer was chunked
    std::string raw;

    // Looks a header up without regard to case and gives the first match. An absent header is
    // nullopt, which lets tests tell a missing Link from an empty one.
    std::optional<std::string> Header(std::string_view name) const {
        for (const std::string& line : headers) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos &&
                EqualsIgnoringAsciiCase(std::string_view(line).substr(0, colon), name)) {
                // Skips the colon and the single space that follows it, so the value compares
                // equal to plain text.
                return line.substr(colon + 2);
            }
        }
        return std::nullopt;
    }
    // A body that is not JSON gives a null document, whose array() and object() are empty. Lookups
    // then return default values and the expectations fail instead of the test crashing.
    QJsonDocument Json() const { return QJsonDocument::fromJson(QByteArray::fromStdString(body)); }
    QJsonArray Array() const { return Json().array(); }
    QJsonObject Object() const { return Json().object(); }
};

// "a=b&c=d" with each value escaped as a form field.
std::string Form(const std::vector<std::pair<std::string, std::string>>& fields) {
    // Only the values are escaped; names go out as given and have to be plain. The redirect
    // address kOob becomes urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob.
    std::string out;
    for (const auto& [name, value] : fields) {
        out += (out.empty() ? "" : "&") + name + "=";
        // The unsigned type matters twice: isalnum is undefined for negative values, and a
        // sign-extended byte would print more than two hex digits.
        for (const unsigned char c : value) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                out += static_cast<char>(c);
            } else {
                // Room for the percent sign, two digits and the terminating zero. A space becomes
                // %20, not a plus sign.
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
    }
    return out;
}

// The PKCE challenge for a verifier: SHA-256 over its characters, then base64 in the URL alphabet.
// The 32 digest bytes would encode to 44 characters with one trailing equals sign; without the
// padding, 43 remain.
std::string S256(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    const QByteArray encoded =
        QByteArray(reinterpret_cast<const char*>(digest), sizeof digest)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return encoded.toStdString();
}

// The address inside <...> of a Link header's entry with this rel.
std::string LinkTarget(const Reply& reply, const std::string& rel) {
    // Kept in a variable for the whole function because the match results point into this string.
    const std::optional<std::string> link = reply.Header("Link");
    if (!link) {
        return {};
    }
    // The class [^>]* cannot run past a closing bracket, so the address always belongs to the same
    // entry as the rel. The rel is pasted into the pattern unescaped and must be a plain word such
    // as next or prev. No header or no such entry gives an empty string, which the member paging
    // loop takes as the end.
    std::smatch match;
    const std::regex entry("<([^>]*)>; rel=\"" + rel + "\"");
    return std::regex_search(*link, match, entry) ? match[1].str() : std::string();
}

// The ids in the order of the answer, which the paging tests compare directly. An item without a
// string id contributes an empty string and does not shorten the result.
std::vector<std::string> Ids(const QJsonArray& array) {
    std::vector<std::string> ids;
    for (const auto& item : array) {
        ids.push_back(item.toObject()["id"].toString().toStdString());
    }
    return ids;
}

// googletest builds a new fixture for each test, so every test starts with its own server, clock,
// clients, tokens and statuses. Helpers go from raw requests (Call, Get, Post) through the sign-in
// steps (Register, AuthorizeCode, ExchangeCode, SignIn) to timeline paging. A test usually signs
// in first and passes the token to Get.
class MastodonServerTest : public ::testing::Test {
  protected:
    MastodonServerTest() {
        // The clock and the show start are set before SetUp starts the server, so no request is
        // answered with another time.
        server.SetNow(kNow);
        server.SetShowStart(kNow + 100);  // before the show: the Start is out, the show is not
    }
    // The start is checked here and not in the constructor because ASSERT_TRUE returns from its
    // function, which a constructor does not allow; a failure here also skips the test body.
    void SetUp() override { ASSERT_TRUE(server.Start()); }

    // Sends one request on a connection of its own and parses the answer. Extra headers are pasted
    // in as they are, so each of them has to end with its own CRLF.
    Reply Call(std::string_view method, std::string_view target, std::string_view headers = "",
               std::string_view body = "",
               std::string_view contentType = "application/x-www-form-urlencoded") {
        std::string request = std::string(method) + " " + std::string(target) +
                              " HTTP/1.1\r\nConnection: close\r\nHost: " + server.HostAndPort() +
                              "\r\n" + std::string(headers);
        // An empty body sends neither Content-Type nor Content-Length; a POST without fields, such
        // as the revoke_tokens call, goes out as headers alone.
        if (!body.empty()) {
            request += "Content-Type: " + std::string(contentType) +
                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        }
        request += "\r\n" + std::string(body);
        const net::Answer answer = net::Exchange(server.HostAndPort(), request);
        Reply reply;
        reply.failed = answer.receiveFailed;
        if (reply.failed) {
            return reply;
        }
        // The answer and its split are local to this function, so everything the caller may look
        // at is turned into strings of the reply.
        reply.raw = std::string(answer.Bytes());
        const net::SplitAnswer split = net::Split(answer);
        reply.statusLine = std::string(split.statusLine);
        for (const auto header : split.headers) {
            reply.headers.emplace_back(header);
        }
        // The core's exchange undoes a chunked transfer encoding.
        reply.body = std::string(split.body);
        return reply;
    }
    Reply Get(std::string_view target, const std::string& token) {
        // An empty token leaves the Authorization header out altogether, which is how tests ask
        // without signing in. The joined string is a temporary that lives until Call has returned,
        // long enough for the view passed to it.
        return Call("GET", target, token.empty() ? "" : "Authorization: Bearer " + token + "\r\n");
    }
    Reply Post(std::string_view target, const std::string& body) {
        return Call("POST", target, "", body);
    }

    struct App {
        std::string clientId;
        std::string clientSecret;
    };
    // Registers a client for the read scope only. The authorize test depends on that: asking for
    // write with this client has to be refused.
    App Register() {
        const QJsonObject app =
            Post("/api/v1/apps",
                 Form({{"client_name", "Kalvex"}, {"redirect_uris", kOob}, {"scopes", "read"}}))
                .Object();
        return {app["client_id"].toString().toStdString(),
                app["client_secret"].toString().toStdString()};
    }
    // The authorize page, as the browser shows it; the code is read off it.
    std::string AuthorizeCode(const App& app, const std::string& challenge) {
        // Sends every parameter of the authorize request in the query, each escaped by Form. Only
        // the challenge goes out here; the verifier is first seen by the server in ExchangeCode.
        const Reply page =
            Call("GET", "/oauth/authorize?" + Form({{"response_type", "code"},
                                                    {"client_id", app.clientId},
                                                    {"redirect_uri", kOob},
                                                    {"scope", "read"},
                                                    {"code_challenge", challenge},
                                                    {"code_challenge_method", "S256"},
                                                    {"state", "s7"}}));
        std::smatch match;
        // The pattern needs the class before the value inside one tag, since [^>]* stops at the
        // tag's end. A refused page has no such field, so the caller gets an empty code.
        const std::regex code("class=\"oauth-code\"[^>]*value=\"([^\"]+)\"");
        return std::regex_search(page.body, match, code) ? match[1].str() : std::string();
    }
    Reply ExchangeCode(const App& app, const std::string& code, const std::string& verifier) {
        std::vector<std::pair<std::string, std::string>> fields = {
            {"grant_type", "authorization_code"},
            {"code", code},
            {"client_id", app.clientId},
            {"client_secret", app.clientSecret},
            {"redirect_uri", kOob}};
        // An empty verifier leaves the field out instead of sending it empty. The two are
        // different errors: a missing verifier is invalid_request, a wrong one invalid_grant.
        if (!verifier.empty()) {
            fields.emplace_back("code_verifier", verifier);
        }
        return Post("/oauth/token", Form(fields));
    }
    // Runs the whole sign-in and returns the viewer's token. Each call registers another client,
    // so the token does not belong to an App the test registered earlier; the revoke check relies
    // on this.
    std::string SignIn() {
        const App app = Register();
        return ExchangeCode(app, AuthorizeCode(app, S256(kVerifier)), kVerifier)
            .Object()["access_token"]
            .toString()
            .toStdString();
    }
    // The path alone; callers append their query, starting with the question mark.
    std::string Timeline(const std::string& list) { return "/api/v1/timelines/list/" + list; }
    // Every id of a list's timeline, newest first, by max_id pages of 40.
    std::vector<std::string> WholeFeed(const std::string& list, const std::string& token) {
        std::vector<std::string> ids;
        std::string target = Timeline(list) + "?limit=40";
        // The bound only stops a server that never runs out of pages. A feed of 800 statuses takes
        // 20 full pages and one empty page.
        for (int page = 0; page < 100; ++page) {
            const Reply reply = Get(target, token);
            // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a
            // value. An answer without a JSON array gives no ids and ends the loop below.
            EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
            const std::vector<std::string> got = Ids(reply.Array());
            if (got.empty()) {
                EXPECT_FALSE(reply.Header("Link"));
                break;
            }
            ids.insert(ids.end(), got.begin(), got.end());
            target = Timeline(list) + "?limit=40&max_id=" + got.back();
        }
        return ids;
    }

    // A member, so it exists before the constructor body sets its clock and goes away with the
    // fixture after each test.
    DemoServer server;
};

TEST_F(MastodonServerTest, SignInWithPkceAcceptsTheRightVerifierOnly) {
    const Reply registered =
        Post("/api/v1/apps",
             Form({{"client_name", "Kalvex"}, {"redirect_uris", kOob}, {"scopes", "read"}}));
    ASSERT_EQ(registered.statusLine, "HTTP/1.1 200 OK");
    const QJsonObject app = registered.Object();
    // The id is checked as a string too: Mastodon sends ids as JSON strings, and Ids would turn a
    // number into empty text.
    for (const char* key : {"id", "name", "client_id", "client_secret", "redirect_uri"}) {
        EXPECT_TRUE(app[key].isString()) << key;
    }
    EXPECT_EQ(app["redirect_uris"].toArray(), QJsonArray{kOob});
    EXPECT_EQ(app["scopes"].toArray(), QJsonArray{"read"});
    // The fallback of -1 makes a missing or non-numeric member fail; toInt() without it would give
    // 0 and pass.
    EXPECT_EQ(app["client_secret_expires_at"].toInt(-1), 0);
    const App client{app["client_id"].toString().toStdString(),
                     app["client_secret"].toString().toStdString()};

    const std::string code = AuthorizeCode(client, S256(kVerifier));
    ASSERT_FALSE(code.empty());
    // The code on the page and the one the control side reports have to be the same, so tests may
    // use either way to obtain it.
    EXPECT_EQ(code, server.LastAuthorizationCode());

    // The two refused attempts come before the good one on purpose. They use the same code, so the
    // later success also shows that neither of them used it up.
    const Reply wrong = ExchangeCode(client, code, "the-wrong-verifier-the-wrong-verifier-000");
    EXPECT_EQ(wrong.statusLine, "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(wrong.Object()["error"].toString(), "invalid_grant");
    EXPECT_FALSE(wrong.Object()["error_description"].toString().isEmpty());
    const Reply missing = ExchangeCode(client, code, "");
    EXPECT_EQ(missing.statusLine, "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(missing.Object()["error"].toString(), "invalid_request");

    // A refused attempt leaves the code usable; the right verifier takes it.
    const Reply accepted = ExchangeCode(client, code, kVerifier);
    ASSERT_EQ(accepted.statusLine, "HTTP/1.1 200 OK");
    const QJsonObject token = accepted.Object();
    EXPECT_EQ(token["token_type"].toString(), "Bearer");
    EXPECT_EQ(token["scope"].toString(), "read");
    // The token's time comes from the server's pinned clock, not from the machine's.
    EXPECT_EQ(token["created_at"].toInteger(), kNow);
    const std::string accessToken = token["access_token"].toString().toStdString();
    EXPECT_GE(accessToken.size(), 32u);

    // A code serves once.
    EXPECT_EQ(ExchangeCode(client, code, kVerifier).Object()["error"].toString(), "invalid_grant");

    // Shows that the token works for the API and stands for a viewer; an application token would
    // be answered with 422 here as on the lists.
    const Reply me = Get("/api/v1/accounts/verify_credentials", accessToken);
    EXPECT_EQ(me.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(me.Object()["username"].toString(), "kalvex");
    EXPECT_TRUE(me.Object()["source"].isObject());

    // A code that expired (ten minutes) is refused even with its verifier.
    const std::string late = AuthorizeCode(client, S256(kVerifier));
    // The code was issued at kNow and lasts 600 seconds, so 601 is the first whole second past its
    // life.
    server.SetNow(kNow + 601);
    EXPECT_EQ(ExchangeCode(client, late, kVerifier).Object()["error"].toString(), "invalid_grant");
}

TEST_F(MastodonServerTest, RegistrationTakesJsonAndRefusesMissingFields) {
    // In JSON the redirect addresses are an array, while the form sends one string; both come back
    // as an array. The scopes are one string with a space and come back split in two.
    const Reply json = Call("POST", "/api/v1/apps", "",
                            R"({"client_name":"Kalvex","redirect_uris":[")" + std::string(kOob) +
                                R"("],"scopes":"read write"})",
                            "application/json");
    ASSERT_EQ(json.statusLine, "HTTP/1.1 200 OK");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The one-element array on the next check has no comma and needs none.
    EXPECT_EQ(json.Object()["scopes"].toArray(), (QJsonArray{"read", "write"}));
    EXPECT_EQ(json.Object()["redirect_uris"].toArray(), QJsonArray{kOob});

    struct Case {
        std::string body;
        std::string error;
    };
    // Each body leaves out or spoils one required thing. The first three have no scopes either,
    // yet the error names only the other field, because scopes may be left out.
    const Case cases[] = {
        {Form({{"redirect_uris", kOob}}), "Validation failed: Application name can't be blank"},
        {Form({{"client_name", "Kalvex"}}), "Validation failed: Redirect URI can't be blank"},
        {Form({{"client_name", "Kalvex"}, {"redirect_uris", "not a uri"}}),
         "Validation failed: Redirect URI must be an absolute URI."},
        {Form({{"client_name", "Kalvex"}, {"redirect_uris", kOob}, {"scopes", "read:nothing"}}),
         "Validation failed: Scopes are invalid"},
    };
    for (const Case& c : cases) {
        const Reply reply = Post("/api/v1/apps", c.body);
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 422 Unprocessable Content") << c.body;
        // Compares the raw bytes, not parsed JSON, so spacing and member order count as well. This
        // works because none of the texts holds a character that JSON escapes.
        EXPECT_EQ(reply.body, R"({"error":")" + c.error + "\"}") << c.body;
    }
}

TEST_F(MastodonServerTest, AuthorizePageRefusesWhatDoesNotMatchTheClient) {
    const App app = Register();
    struct Case {
        std::string clientId, redirect, scope, method;
        std::string status;
    };
    // Each of the first four cases changes one parameter of the good request in the last one, so a
    // refusal can be traced to that parameter. An unknown client is 401; a known client with a
    // foreign redirect, an unregistered scope or the plain challenge method is 400.
    const Case cases[] = {
        {"unknown", kOob, "read", "S256", "HTTP/1.1 401 Unauthorized"},
        {app.clientId, "https://elsewhere.example/cb", "read", "S256", "HTTP/1.1 400 Bad Request"},
        {app.clientId, kOob, "write", "S256", "HTTP/1.1 400 Bad Request"},
        {app.clientId, kOob, "read", "plain", "HTTP/1.1 400 Bad Request"},
        {app.clientId, kOob, "read", "S256", "HTTP/1.1 200 OK"},
    };
    for (const Case& c : cases) {
        const Reply page =
            Call("GET", "/oauth/authorize?" + Form({{"response_type", "code"},
                                                    {"client_id", c.clientId},
                                                    {"redirect_uri", c.redirect},
                                                    {"scope", c.scope},
                                                    {"code_challenge", S256(kVerifier)},
                                                    {"code_challenge_method", c.method}}));
        EXPECT_EQ(page.statusLine, c.status) << c.clientId << " " << c.redirect << " " << c.scope;
        // Refusals are HTML pages too, since a person in a browser sees them. Header gives an
        // optional, so an absent header compares unequal and fails the check.
        EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
        // The code may appear exactly when the status is 200: both sides are true for the last
        // case and false for the other four.
        EXPECT_EQ(page.body.find("oauth-code") != std::string::npos,
                  c.status.find("200") != std::string::npos);
    }
}

TEST_F(MastodonServerTest, ClientsAndTokensThatTheServerNoLongerKnowsAreRefused) {
    const App app = Register();
    // SignIn registers a second client, so this token is not owned by the app above.
    const std::string token = SignIn();
    const std::string lists = "/api/v1/lists";
    ASSERT_EQ(Get(lists, token).statusLine, "HTTP/1.1 200 OK");

    // An application token (client_credentials) is not the viewer's.
    const Reply appToken = Post("/oauth/token", Form({{"grant_type", "client_credentials"},
                                                      {"client_id", app.clientId},
                                                      {"client_secret", app.clientSecret},
                                                      {"scope", "read"}}));
    ASSERT_EQ(appToken.statusLine, "HTTP/1.1 200 OK");
    // The token is valid but has no user behind it, hence 422 with its own message and not the 401
    // of an unknown token.
    const Reply asApp = Get(lists, appToken.Object()["access_token"].toString().toStdString());
    EXPECT_EQ(asApp.statusLine, "HTTP/1.1 422 Unprocessable Content");
    EXPECT_EQ(asApp.body, R"({"error":"This method requires an authenticated user"})");

    const Reply wrongSecret = Post("/oauth/token", Form({{"grant_type", "client_credentials"},
                                                         {"client_id", app.clientId},
                                                         {"client_secret", "nope"}}));
    // A wrong secret gets the same invalid_client as a client the server has forgotten, further
    // down.
    EXPECT_EQ(wrongSecret.statusLine, "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(wrongSecret.Object()["error"].toString(), "invalid_client");

    // Revoked: the API answers 401 invalid_token, as recorded.
    server.RevokeMastodonTokens();
    // The same token that was good for this path a moment ago, so the 401 can come only from the
    // revocation.
    const Reply revoked = Get(lists, token);
    EXPECT_EQ(revoked.statusLine, "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(revoked.body, R"({"error":"The access token is invalid"})");
    EXPECT_NE(revoked.Header("WWW-Authenticate")->find("error=\"invalid_token\""),
              std::string::npos);

    // Through the revoke endpoint: only the client's own token goes.
    const std::string again = SignIn();
    // The new sign-in works although all earlier tokens were revoked. Its token belongs to the
    // client SignIn made, so app may not revoke it: the answer is 403, and the next check shows
    // the token still alive.
    EXPECT_EQ(Post("/oauth/revoke", Form({{"client_id", app.clientId},
                                          {"client_secret", app.clientSecret},
                                          {"token", again}}))
                  .statusLine,
              "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(Get(lists, again).statusLine, "HTTP/1.1 200 OK");

    // A forgotten client: invalid_client at the token endpoint.
    server.ForgetMastodonClients();
    const Reply forgotten = Post("/oauth/token", Form({{"grant_type", "client_credentials"},
                                                       {"client_id", app.clientId},
                                                       {"client_secret", app.clientSecret}}));
    EXPECT_EQ(forgotten.statusLine, "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(forgotten.Object()["error"].toString(), "invalid_client");
    // Forgetting the clients takes their tokens along: this one was never revoked itself and
    // worked before.
    EXPECT_EQ(Get(lists, again).statusLine, "HTTP/1.1 401 Unauthorized");
}

TEST_F(MastodonServerTest, ListsNeedTheBearerTokenAndTitlesMayRepeat) {
    // Ids are written out here because nobody has signed in yet; 84000001 is the demo-stage list,
    // as the lookup below confirms. The list exists, so the 401 comes from the token and not from
    // a missing record.
    for (const std::string target :
         {"/api/v1/lists", "/api/v1/lists/84000001/accounts", "/api/v1/timelines/list/84000001",
          "/api/v1/accounts/verify_credentials"}) {
        const Reply reply = Get(target, "");
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 401 Unauthorized") << target;
        EXPECT_EQ(reply.body, R"({"error":"The access token is invalid"})") << target;
        // A token the server never issued is refused just like a missing header.
        EXPECT_EQ(Get(target, "made-up").statusLine, "HTTP/1.1 401 Unauthorized") << target;
    }
    const std::string token = SignIn();
    const Reply reply = Get("/api/v1/lists", token);
    EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8");
    // A multimap, since two lists may share a title; a plain map would drop one of them and hide
    // the case being tested.
    std::multimap<std::string, std::string> byTitle;
    for (const auto& item : reply.Array()) {
        const QJsonObject list = item.toObject();
        byTitle.emplace(list["title"].toString().toStdString(),
                        list["id"].toString().toStdString());
        EXPECT_EQ(list["replies_policy"].toString(), "list");
        EXPECT_TRUE(list["exclusive"].isBool());
    }
    EXPECT_EQ(byTitle.count("demo-stage"), 1u);
    EXPECT_EQ(byTitle.count("日本の歌"), 1u);  // UTF-8 as it is
    // ASSERT, because the lines below step to the second entry of the range, which must exist.
    ASSERT_EQ(byTitle.count("Strings"), 2u);
    const auto strings = byTitle.equal_range("Strings");
    // With equal titles the id is all that tells the two lists apart, so clients have to key on
    // it.
    EXPECT_NE(strings.first->second, std::next(strings.first)->second);
    EXPECT_EQ(server.MastodonListId("demo-stage"), byTitle.find("demo-stage")->second);

    EXPECT_EQ(Get("/api/v1/lists/84000001", token).Object()["title"].toString(), "demo-stage");
    // With a good token an unknown list is 404, both for the list itself and for its timeline.
    const Reply missing = Get("/api/v1/lists/99", token);
    EXPECT_EQ(missing.statusLine, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(missing.body, R"({"error":"Record not found"})");
    EXPECT_EQ(Get("/api/v1/timelines/list/99", token).statusLine, "HTTP/1.1 404 Not Found");
}

TEST_F(MastodonServerTest, MembersComeInLinkPagesAndCarryNotesAndAvatars) {
    const std::string token = SignIn();
    const std::string list = server.MastodonListId("demo-stage");
    // The list begins with 45 members; 60 more make 105, enough to overflow one page of 80 and
    // leave 25 for the second.
    const std::vector<std::string> added = server.AddMastodonListMembers(list, 60);
    ASSERT_EQ(added.size(), 60u);

    std::vector<std::string> ids;
    std::string target = "/api/v1/lists/" + list + "/accounts?limit=80";
    std::vector<size_t> pageSizes;
    std::map<std::string, QJsonObject> accounts;
    // Ends when a page has no next link; the bound of five keeps a link that points to itself from
    // looping forever.
    for (int page = 0; page < 5 && !target.empty(); ++page) {
        const Reply reply = Get(target, token);
        ASSERT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
        pageSizes.push_back(reply.Array().size());
        for (const auto& item : reply.Array()) {
            // Keyed by id, so an account served on both pages would be stored once and the total
            // below would fall short of 105.
            accounts[item.toObject()["id"].toString().toStdString()] = item.toObject();
        }
        const std::vector<std::string> got = Ids(reply.Array());
        ids.insert(ids.end(), got.begin(), got.end());
        // For members the prev link carries since_id, unlike the timeline, whose prev link carries
        // min_id.
        EXPECT_NE(LinkTarget(reply, "prev").find("since_id=" + got.front()), std::string::npos);
        target = LinkTarget(reply, "next");
        if (!target.empty()) {
            EXPECT_NE(target.find("limit=80&max_id=" + got.back()), std::string::npos);
            // Link targets are absolute addresses, while Call takes a path, so the scheme and the
            // host are cut off before the next request.
            target = target.substr(target.find("/api/"));
        }
    }
    EXPECT_EQ(pageSizes, (std::vector<size_t>{80, 25}));
    EXPECT_EQ(accounts.size(), 105u);  // 45 members and 60 added, each once

    // The clock member's note begins with "Clock" as text.
    int clocks = 0;
    for (const auto& [id, account] : accounts) {
        for (const char* key :
             {"username", "acct", "display_name", "note", "avatar", "avatar_static"}) {
            EXPECT_TRUE(account[key].isString()) << key;
        }
        // The note is HTML, so its first word comes after the opening paragraph tag.
        clocks += account["note"].toString().startsWith("<p>Clock") ? 1 : 0;
    }
    EXPECT_EQ(clocks, 1);

    // limit=0 gives every member without Link; the default is 40.
    const Reply all = Get("/api/v1/lists/" + list + "/accounts?limit=0", token);
    EXPECT_EQ(all.Array().size(), 105);
    EXPECT_FALSE(all.Header("Link"));
    EXPECT_EQ(Get("/api/v1/lists/" + list + "/accounts", token).Array().size(), 40);

    // Avatars: PNG with Last-Modified, HEAD with the headers only; a new
    // avatar has a new address.
    const std::string accountId = server.MastodonAccountId("m01");
    // The avatar address comes from the account collected while paging; the path is then cut out
    // of it because Call wants no host.
    const std::string avatar = accounts[accountId]["avatar_static"].toString().toStdString();
    const std::string avatarPath = avatar.substr(avatar.find("/system/"));
    const Reply head = Call("HEAD", avatarPath);
    EXPECT_EQ(head.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.Header("Last-Modified"), "Tue, 15 Nov 2011 08:12:31 GMT");
    const Reply png = Call("GET", avatarPath);
    EXPECT_EQ(png.Header("Content-Type"), "image/png");
    // A HEAD answer has no body, yet announces the length that a GET of the same path delivers.
    EXPECT_EQ(head.Header("Content-Length"), std::to_string(png.body.size()));
    QImage image;
    EXPECT_TRUE(image.loadFromData(QByteArray::fromStdString(png.body), "PNG"));
    // The same picture is uploaded again. The address has to change all the same, so a client that
    // caches by address fetches it anew even when the bytes are equal.
    ASSERT_TRUE(server.ReplaceMastodonAvatar("m01", png.body));
    // Fetched with limit=0 so that the account is found wherever it stands among the 105 members.
    const Reply after = Get("/api/v1/lists/" + list + "/accounts?limit=0", token);
    std::string newAvatar;
    for (const auto& item : after.Array()) {
        if (item.toObject()["id"].toString().toStdString() == accountId) {
            newAvatar = item.toObject()["avatar_static"].toString().toStdString();
        }
    }
    EXPECT_NE(newAvatar, avatar);
    EXPECT_EQ(Call("GET", newAvatar.substr(newAvatar.find("/system/"))).statusLine,
              "HTTP/1.1 200 OK");
    // The old address stops working once the avatar is replaced, so a stored one must be refreshed
    // from the account.
    EXPECT_EQ(Call("GET", avatarPath).statusLine, "HTTP/1.1 404 Not Found");
}

TEST_F(MastodonServerTest, TimelinePagingFollowsMastodonsMaxSinceAndMinId) {
    const std::string token = SignIn();
    const std::string list = server.MastodonListId("demo-stage");
    // The feed read once in full is the yardstick: the cases below are expected to be ranges of
    // it. The clock does not move, so no status of the show shifts the positions.
    const std::vector<std::string> feed = WholeFeed(list, token);
    ASSERT_GE(feed.size(), 600u);
    EXPECT_LE(feed.size(), 800u);  // a list feed keeps its newest 800
    // Ids are decimal text, so the longer one is the larger and only equal lengths compare
    // character by character; plain text order would put 9 above 10. The order asked for is
    // falling, newest first.
    EXPECT_TRUE(
        std::is_sorted(feed.begin(), feed.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() > b.size() : a > b;
        }));
    // is_sorted accepts equal neighbours, so repeated ids need this check of their own.
    EXPECT_EQ(std::set<std::string>(feed.begin(), feed.end()).size(), feed.size());

    // The range is half open, and index 0 is the newest status: slice(11, 31) is the 20 statuses
    // just older than feed[10].
    const auto slice = [&](size_t from, size_t to) {
        return std::vector<std::string>(feed.begin() + static_cast<long>(from),
                                        feed.begin() + static_cast<long>(to));
    };
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    // The default page is 20, a negative limit counts by its size and a limit above 40 is cut to
    // 40. All bounds exclude the id given. Above feed[30] the nearest five are 25 to 29; with
    // max_id at feed[27] only 28 and 29 lie between. When min_id and since_id come together,
    // since_id does not narrow the page. Nothing lies above the newest id or below the oldest, so
    // those pages are empty.
    const Case cases[] = {
        {"", slice(0, 20)},
        {"?limit=5", slice(0, 5)},
        {"?limit=-3", slice(0, 3)},
        {"?limit=100", slice(0, 40)},
        {"?max_id=" + feed[10], slice(11, 31)},
        // since_id: the newest page above it (the older ones are skipped).
        {"?limit=5&since_id=" + feed[30], slice(0, 5)},
        // min_id: the page right above it, still newest first.
        {"?limit=5&min_id=" + feed[30], slice(25, 30)},
        {"?limit=5&min_id=" + feed[30] + "&max_id=" + feed[27], slice(28, 30)},
        {"?limit=5&min_id=" + feed[30] + "&since_id=" + feed[2], slice(25, 30)},
        {"?since_id=" + feed[0], {}},
        {"?min_id=" + feed[0], {}},
        {"?max_id=" + feed.back(), {}},
    };
    for (const Case& c : cases) {
        const Reply reply = Get(Timeline(list) + c.query, token);
        ASSERT_EQ(reply.statusLine, "HTTP/1.1 200 OK") << c.query;
        EXPECT_EQ(Ids(reply.Array()), c.expected) << c.query;
        // Link only on a page that is not empty: next below its last, prev
        // above its first, keeping the limit.
        if (c.expected.empty()) {
            EXPECT_FALSE(reply.Header("Link")) << c.query;
            continue;
        }
        // The links keep the limit as it was sent and drop the cursors of the request:
        // ?limit=5&min_id=X becomes ?limit=5&, and ?limit=100 stays 100 though the page holds 40.
        // With no ampersand, find gives npos and substr keeps the whole query. A request without a
        // limit gets links without one.
        const std::string base =
            "http://" + server.HostAndPort() + Timeline(list) +
            (c.query.rfind("?limit=", 0) == 0 ? c.query.substr(0, c.query.find('&')) + "&" : "?");
        EXPECT_EQ(LinkTarget(reply, "next"), base + "max_id=" + c.expected.back()) << c.query;
        EXPECT_EQ(LinkTarget(reply, "prev"), base + "min_id=" + c.expected.front()) << c.query;
    }
}

TEST_F(MastodonServerTest, ABurstOfHundredIsCaughtUpOnceInOrderWithMinId) {
    const std::string token = SignIn();
    const std::string list = server.MastodonListId("demo-stage");
    // The newest id before the burst, as a client would have stored it; everything posted
    // afterwards lies above it.
    const std::string cursor = Ids(Get(Timeline(list) + "?limit=1", token).Array()).at(0);

    demo::MastodonPostSpec spec;
    spec.memberId = "m05";
    // The server replaces {n} with the number of the post, counting from 1, which later proves the
    // order.
    spec.text = "burst {n}";
    const std::vector<std::string> posted = server.PostMastodonStatuses(spec, 100);
    ASSERT_EQ(posted.size(), 100u);

    // since_id would skip 60 of them.
    EXPECT_EQ(Get(Timeline(list) + "?limit=40&since_id=" + cursor, token).Array().size(), 40);
    // The ids in posted run from oldest to newest. The newest 40 are posts 61 to 100, so the last
    // on the page is posted[60], and posts 1 to 60 are the ones this way never shows.
    EXPECT_EQ(Ids(Get(Timeline(list) + "?limit=40&since_id=" + cursor, token).Array()).back(),
              posted[60]);

    // min_id pages, each reversed to oldest first, following prev links.
    std::vector<std::string> texts;
    // Starts right above the cursor and moves upward; each prev link carries the newest id of its
    // page as the next min_id.
    std::string target = Timeline(list) + "?limit=40&min_id=" + cursor;
    std::vector<int> pageSizes;
    for (int page = 0; page < 10; ++page) {
        const Reply reply = Get(target, token);
        const QJsonArray statuses = reply.Array();
        pageSizes.push_back(statuses.size());
        // Leaves before the link is looked up, since an empty page has no Link header. The empty
        // page is also the sign that the client has caught up.
        if (statuses.isEmpty()) {
            break;
        }
        // A page is newest first even with min_id, so it is walked backwards to append oldest
        // first. The index is signed because the loop ends by passing below zero.
        for (int i = statuses.size() - 1; i >= 0; --i) {
            texts.push_back(statuses[i].toObject()["content"].toString().toStdString());
        }
        const std::string prev = LinkTarget(reply, "prev");
        target = prev.substr(prev.find("/api/"));
    }
    // 100 posts at 40 a page are 40, 40 and 20, then the empty page. The third page is short, but
    // the loop still asks once more.
    EXPECT_EQ(pageSizes, (std::vector<int>{40, 40, 20, 0}));
    ASSERT_EQ(texts.size(), 100u);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i], "<p>burst " + std::to_string(i + 1) + "</p>");
    }
}

TEST_F(MastodonServerTest, TheLivePerformanceAppearsInTheTimelineAsTimeGoesOn) {
    const std::string token = SignIn();
    const std::string list = server.MastodonListId("demo-stage");
    const std::string clockId = server.MastodonAccountId("clock");
    // Asks the server again on each call and keeps only the clock member's statuses among the
    // newest 40.
    const auto clockTexts = [&] {
        std::vector<std::string> texts;
        // Array() returns by value, so the loop keeps the array alive although the reply it was
        // made from is already gone.
        for (const auto& item : Get(Timeline(list) + "?limit=40", token).Array()) {
            if (item.toObject()["account"].toObject()["id"].toString().toStdString() == clockId) {
                texts.push_back(item.toObject()["content"].toString().toStdString());
            }
        }
        return texts;
    };
    // Before the show: the Start with the start time, nothing of the show.
    const std::vector<std::string> before = clockTexts();
    ASSERT_EQ(before.size(), 1u);
    // rfind with position 0 tests for a beginning: the text has to open with Start and the show's
    // start time in seconds, here 1700000100.
    EXPECT_EQ(before[0].rfind("<p>Start [" + std::to_string(kNow + 100) + "]", 0), 0u) << before[0];
    const std::string newestBefore = Ids(Get(Timeline(list) + "?limit=1", token).Array()).at(0);

    // Twenty seconds into the show: new statuses above, caught with min_id.
    server.SetNow(kNow + 120);
    // The show started at kNow + 100, so setting the clock to kNow + 120 is enough to bring out
    // its first 20 seconds. Asking above the newest earlier id leaves out what was there before.
    const QJsonArray during =
        Get(Timeline(list) + "?limit=40&min_id=" + newestBefore, token).Array();
    EXPECT_GE(during.size(), 5);
    // Fewer than the limit, so this single page held everything new.
    EXPECT_LT(during.size(), 40);

    // After the show: the End is the newest status.
    server.SetNow(kNow + 100 + 70);
    const QJsonObject newest = Get(Timeline(list) + "?limit=1", token).Array().at(0).toObject();
    EXPECT_EQ(newest["account"].toObject()["id"].toString().toStdString(), clockId);
    EXPECT_TRUE(newest["content"].toString().startsWith("<p>End"));
    // The clock counts whole seconds, so the milliseconds are zeros; they still have to be
    // written.
    EXPECT_TRUE(newest["created_at"].toString().endsWith(".000Z"));
}

TEST_F(MastodonServerTest, StatusesCarryMastodonsShapes) {
    const std::string token = SignIn();
    const std::string list = server.MastodonListId("demo-stage");
    demo::MastodonPostSpec plain;
    plain.memberId = "m01";
    // One text with every case of the formatting: a mention, a hashtag with a capital, characters
    // that HTML must escape, a single line break, an address too long to show in full and a blank
    // line.
    plain.text =
        "Hi @kenji_sato & #Moon night's <end>\nsee https://example.com/a/very/long/path/"
        "that/goes/on\n\nnext";
    const std::string plainId = server.PostMastodonStatuses(plain).at(0);
    demo::MastodonPostSpec warned;
    warned.memberId = "m02";
    warned.text = "hidden";
    warned.spoilerText = "spoilers";
    warned.mediaType = "image";
    const std::string warnedId = server.PostMastodonStatuses(warned).at(0);
    demo::MastodonPostSpec boost;
    boost.memberId = "m03";
    // The boost names an existing status and has no text of its own.
    boost.reblogOf = plainId;
    const std::string boostId = server.PostMastodonStatuses(boost).at(0);

    const QJsonArray page = Get(Timeline(list) + "?limit=3", token).Array();
    // Newest first. The three were posted within the same second of the pinned clock, so the order
    // rests on the ids rising with each post.
    ASSERT_EQ(Ids(page), (std::vector<std::string>{boostId, warnedId, plainId}));
    const QJsonObject first = page[2].toObject();
    // The break becomes a br tag and the blank line a new paragraph. The hashtag's link is lower
    // case while its visible text keeps the capital. The full address stays in href, but its text
    // is cut in three: the scheme is hidden, the next 30 characters, up to path/t, are shown with
    // an ellipsis, and the rest is hidden.
    EXPECT_EQ(first["content"].toString().toStdString(),
              "<p>Hi <span class=\"h-card\" translate=\"no\"><a href=\"http://" +
                  server.HostAndPort() +
                  "/@kenji_sato\" class=\"u-url mention\">@<span>kenji_sato</span></a></span> "
                  "&amp; <a href=\"http://" +
                  server.HostAndPort() +
                  "/tags/moon\" class=\"mention hashtag\" rel=\"tag\">#<span>Moon</span></a> "
                  "night&#39;s &lt;end&gt;<br />see <a href=\"https://example.com/a/very/long/"
                  "path/that/goes/on\" target=\"_blank\" rel=\"nofollow noopener\" "
                  "translate=\"no\"><span class=\"invisible\">https://</span><span "
                  "class=\"ellipsis\">example.com/a/very/long/path/t</span><span "
                  "class=\"invisible\">hat/goes/on</span></a></p><p>next</p>");
    EXPECT_EQ(first["mentions"].toArray().at(0).toObject()["username"].toString(), "kenji_sato");
    EXPECT_EQ(first["tags"].toArray().at(0).toObject()["name"].toString(), "moon");
    EXPECT_TRUE(first["reblog"].isNull());
    EXPECT_EQ(first["spoiler_text"].toString(), "");
    EXPECT_TRUE(first["edited_at"].isNull());

    const QJsonObject second = page[1].toObject();
    EXPECT_EQ(second["spoiler_text"].toString(), "spoilers");
    // The post was given a spoiler and an image but no flag for this; the server has to mark it
    // sensitive by itself.
    EXPECT_TRUE(second["sensitive"].toBool());
    EXPECT_EQ(second["media_attachments"].toArray().at(0).toObject()["type"].toString(), "image");

    const QJsonObject wrapper = page[0].toObject();
    // The outer status of a boost is empty and belongs to the member who boosted, m03. Text and
    // author have to be taken from the inner status, which is still that of m01.
    EXPECT_EQ(wrapper["content"].toString(), "");
    EXPECT_EQ(wrapper["reblog"].toObject()["id"].toString().toStdString(), plainId);
    EXPECT_EQ(wrapper["reblog"].toObject()["account"].toObject()["username"].toString(),
              "hanako_tanaka");
    EXPECT_EQ(wrapper["account"].toObject()["id"].toString().toStdString(),
              server.MastodonAccountId("m03"));

    // Edited, then deleted (the boost goes with the boosted status).
    server.SetNow(kNow + 5);
    ASSERT_TRUE(server.EditMastodonStatus(plainId, "changed"));
    // Asking for one status below warnedId finds the edited one, so an edit keeps the id and the
    // place in the feed.
    const QJsonObject edited =
        Get(Timeline(list) + "?limit=1&max_id=" + warnedId, token).Array().at(0).toObject();
    EXPECT_EQ(edited["content"].toString(), "<p>changed</p>");
    EXPECT_EQ(edited["edited_at"].toString(), "2023-11-14T22:13:25.000Z");
    ASSERT_TRUE(server.DeleteMastodonStatus(plainId));
    // With the status and its boost both gone, warnedId is the newest again.
    const std::vector<std::string> left = Ids(Get(Timeline(list) + "?limit=3", token).Array());
    EXPECT_EQ(left.at(0), warnedId);
    EXPECT_EQ(std::count(left.begin(), left.end(), plainId), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), boostId), 0);
    // Deleting an id that is already gone reports false, so the control side can tell it from a
    // deletion that happened.
    EXPECT_FALSE(server.DeleteMastodonStatus(plainId));
}

TEST_F(MastodonServerTest, RateLimitHeadersOnEveryAnswerAndForcedFailures) {
    const std::string token = SignIn();
    const std::string list = server.MastodonListId("demo-stage");
    const Reply first = Get("/api/v1/lists", token);
    const Reply second = Get("/api/v1/lists", token);
    EXPECT_EQ(first.Header("X-RateLimit-Limit"), "300");
    // Two requests in a row with the same token have to differ by exactly one, whatever the
    // sign-in has used before.
    EXPECT_EQ(std::stoi(*first.Header("X-RateLimit-Remaining")) - 1,
              std::stoi(*second.Header("X-RateLimit-Remaining")));
    // The end of the five-minute window, in ISO 8601 with microseconds.
    EXPECT_EQ(first.Header("X-RateLimit-Reset"), "2023-11-14T22:15:00.000000Z");
    // Without a token the answer is a refusal, yet it carries the headers too.
    EXPECT_TRUE(Get("/api/v1/lists", "").Header("X-RateLimit-Remaining"));

    // Paging requests have their own, smaller budget.
    demo::MastodonRateLimits limits;
    // A budget of two keeps the test short: the first request leaves 1, the second uses the last
    // and still succeeds, the third is refused.
    limits.paging = 2;
    server.SetMastodonRateLimits(limits);
    // The cursor is what makes this a paging request; the same timeline without one is counted
    // elsewhere and still answers 200 after the limit is hit.
    const std::string paging = Timeline(list) + "?min_id=1";
    EXPECT_EQ(Get(paging, token).Header("X-RateLimit-Remaining"), "1");
    EXPECT_EQ(Get(paging, token).statusLine, "HTTP/1.1 200 OK");
    const Reply limited = Get(paging, token);
    EXPECT_EQ(limited.statusLine, "HTTP/1.1 429 Too Many Requests");
    EXPECT_EQ(limited.body, R"({"error":"Too many requests"})");
    EXPECT_EQ(limited.Header("X-RateLimit-Remaining"), "0");
    // Windows end on multiples of 300 seconds, not 300 seconds after the first request: from kNow
    // the end is just 100 seconds away.
    EXPECT_EQ(limited.Header("X-RateLimit-Reset"), "2023-11-14T22:15:00.000000Z");
    EXPECT_EQ(Get(Timeline(list), token).statusLine, "HTTP/1.1 200 OK");
    // A new window, a new budget.
    server.SetNow(kNow + 900);
    // 900 seconds on is well past the reset at kNow + 100, so the budget of two is full again.
    EXPECT_EQ(Get(paging, token).statusLine, "HTTP/1.1 200 OK");

    struct Case {
        int code;
        std::string status;
        std::string contentType;
    };
    // The 502 answers with HTML, as a proxy in front of the server would, so a client cannot count
    // on JSON for every error.
    const Case cases[] = {
        {429, "HTTP/1.1 429 Too Many Requests", "application/json; charset=utf-8"},
        {500, "HTTP/1.1 500 Internal Server Error", "application/json; charset=utf-8"},
        {503, "HTTP/1.1 503 Service Unavailable", "application/json; charset=utf-8"},
        {502, "HTTP/1.1 502 Bad Gateway", "text/html"},
    };
    for (const Case& c : cases) {
        // Armed for one request, and the path given covers the longer list target. The check at
        // the end of the loop shows that the next request is answered normally.
        server.InjectFailure("/api/v1/timelines/", Failure::MastodonError(c.code), 1);
        const Reply failed = Get(Timeline(list), token);
        EXPECT_EQ(failed.statusLine, c.status);
        EXPECT_EQ(failed.Header("Content-Type"), c.contentType);
        if (c.contentType.rfind("application/json", 0) == 0) {
            EXPECT_FALSE(failed.Object()["error"].toString().isEmpty()) << c.code;
        }
        EXPECT_EQ(Get(Timeline(list), token).statusLine, "HTTP/1.1 200 OK");
    }
}

TEST_F(MastodonServerTest, ChunkedAnswersCarryTheSameBodies) {
    const std::string token = SignIn();
    const std::string target = Timeline(server.MastodonListId("demo-stage")) + "?limit=40";
    const Reply plain = Get(target, token);
    // Taken before chunking is switched on, as the reference body. The clock stands still between
    // the two requests, so the timeline is the same both times.
    ASSERT_EQ(plain.Header("Content-Length"), std::to_string(plain.body.size()));
    server.SetChunkedAnswers(true);
    const Reply chunked = Get(target, token);
    EXPECT_EQ(chunked.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(chunked.Header("Transfer-Encoding"), "chunked");
    // A chunked answer must not state a length as well; HTTP allows only one way to mark the end
    // of the body.
    EXPECT_FALSE(chunked.Header("Content-Length"));
    // The body was joined from its chunks by the exchange, so the comparison shows that no byte is
    // lost or doubled at a chunk border.
    EXPECT_EQ(chunked.body, plain.body);
    EXPECT_GT(plain.body.size(), 10000u);  // many chunks
}

TEST_F(MastodonServerTest, InstanceNamesTheStreamingAddress) {
    // Asked without a token: a client needs the streaming address before it has signed in.
    const Reply v2 = Get("/api/v2/instance", "");
    EXPECT_EQ(v2.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(v2.Object()["configuration"]
                  .toObject()["urls"]
                  .toObject()["streaming"]
                  .toString()
                  .toStdString(),
              "ws://" + server.HostAndPort());
    // The older version has the same address under another name, urls.streaming_api, and directly
    // at the top level.
    const Reply v1 = Get("/api/v1/instance", "");
    EXPECT_EQ(v1.Object()["urls"].toObject()["streaming_api"].toString().toStdString(),
              "ws://" + server.HostAndPort());
    // The at sign marks a Unix time, unlike the written-out date in Last-Modified.
    EXPECT_EQ(v1.Header("Deprecation"), "@1668384000");
    // An unknown path has its own error text even without a token, distinct from Record not found
    // for an unknown id.
    EXPECT_EQ(Get("/api/v1/unknown", "").body, R"({"error":"Not Found"})");
}

TEST_F(MastodonServerTest, TheControlSideAnswersOverHttpToo) {
    const std::string token = SignIn();
    const std::string list = server.MastodonListId("demo-stage");
    const Reply posted = Post("/_demo/mastodon/statuses",
                              Form({{"member", "m07"}, {"text", "over http {n}"}, {"count", "3"}}));
    ASSERT_EQ(posted.statusLine, "HTTP/1.1 200 OK");
    const QJsonArray ids = posted.Object()["ids"].toArray();
    ASSERT_EQ(ids.size(), 3);
    // The control side lists ids in the order of posting and the timeline is newest first, so the
    // three are expected in reverse.
    EXPECT_EQ(
        Ids(Get(Timeline(list) + "?limit=3", token).Array()),
        (std::vector<std::string>{ids[2].toString().toStdString(), ids[1].toString().toStdString(),
                                  ids[0].toString().toStdString()}));
    EXPECT_EQ(
        Post("/_demo/mastodon/statuses/delete", Form({{"id", ids[2].toString().toStdString()}}))
            .statusLine,
        "HTTP/1.1 200 OK");
    EXPECT_EQ(Post("/_demo/mastodon/statuses/edit",
                   Form({{"id", ids[1].toString().toStdString()}, {"text", "edited"}}))
                  .statusLine,
              "HTTP/1.1 200 OK");
    // The third post has just been deleted, so the second one is now on top and shows its new
    // text.
    EXPECT_EQ(
        Get(Timeline(list) + "?limit=1", token).Array().at(0).toObject()["content"].toString(),
        "<p>edited</p>");
    EXPECT_EQ(Call("GET", "/_demo/mastodon/last_code").Object()["code"].toString().toStdString(),
              server.LastAuthorizationCode());
    EXPECT_EQ(Post("/_demo/mastodon/failure", Form({{"path", "/api/v1/lists"}, {"status", "503"}}))
                  .statusLine,
              "HTTP/1.1 200 OK");
    EXPECT_EQ(Get("/api/v1/lists", token).statusLine, "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(Post("/_demo/mastodon/revoke_tokens", "").statusLine, "HTTP/1.1 200 OK");
    // 401 and not 503: the forced failure was spent on the request before, and the tokens are
    // gone.
    EXPECT_EQ(Get("/api/v1/lists", token).statusLine, "HTTP/1.1 401 Unauthorized");
}

// A list stream read as it arrives, over a plain socket.
class StreamReader {
  public:
    // Connects and sends the request without waiting for an answer; ReadUntil does the waiting.
    // Connection: close is left out because the stream is meant to stay open.
    StreamReader(const DemoServer& server, const std::string& target) {
        m_socket = net::ConnectToHost(server.HostAndPort());
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + server.HostAndPort() +
                                    "\r\nAccept: text/event-stream\r\n\r\n";
        net::SendAll(m_socket, request);
    }
    // Reads until `text` has arrived (or 10 s, or the server closes); true
    // when it did. Everything read so far stays in Bytes().
    bool ReadUntil(std::string_view text) {
        // One deadline for the whole call, so a server that keeps sending heartbeats cannot
        // stretch the wait.
        const auto deadline = net::DeadlineAfter(10000);
        char chunk[4096];
        // Searches everything since the connection opened, so text that came earlier matches at
        // once and text split over two reads is found too. The bytes are raw, chunk sizes
        // included: the text searched for has to lie within one chunk.
        while (m_bytes.find(text) == std::string::npos) {
            const net::IoResult read =
                net::ReadWaiting(m_socket, chunk, sizeof chunk, deadline, {});
            if (read.status != net::IoStatus::kDone) {
                // Tells a close by the server from a timeout; both return false, and only Closed()
                // shows which it was.
                m_closed = read.status == net::IoStatus::kClosed;
                return false;
            }
            m_bytes.append(chunk, read.bytes);
        }
        return true;
    }
    // Holds the status line, headers and chunk framing as well as the events, so tests can look
    // for any of them.
    const std::string& Bytes() const { return m_bytes; }
    bool Closed() const { return m_closed; }

  private:
    net::Socket m_socket;
    std::string m_bytes;
    bool m_closed = false;
};

// Every member of a recorded answer is in the server's, with the same JSON
// type where neither is null; `newer` names members of Mastodon versions
// after the one the server reports (4.3).
void ExpectShapeOf(const QJsonObject& recorded, const QJsonObject& served,
                   const std::set<QString>& newer, const std::string& what) {
    // Runs over the recorded members only, so extra members in the server's answer are accepted.
    // It compares one level: nested objects such as a status's account need a call of their own.
    for (auto it = recorded.begin(); it != recorded.end(); ++it) {
        if (newer.count(it.key()) != 0) {
            continue;
        }
        // ASSERT leaves only this function, which returns void; the calling test goes on with its
        // next shape.
        ASSERT_TRUE(served.contains(it.key())) << what << ": " << it.key().toStdString();
        const QJsonValue mine = served[it.key()];
        // A null says nothing about the type the member has otherwise, for instance edited_at on a
        // status never edited, so such pairs are not compared.
        if (!it.value().isNull() && !mine.isNull()) {
            EXPECT_EQ(mine.type(), it.value().type()) << what << ": " << it.key().toStdString();
        }
    }
}

QJsonDocument Recorded(const std::string& name) {
    // The directory is a macro the build has to define as a string literal, which is joined with
    // the rest of the path here.
    std::ifstream file(std::string(KALVEX_TEST_DATA_DIR) + "/demo_server_mastodon/" + name,
                       std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return QJsonDocument::fromJson(QByteArray::fromStdString(text.str()));
}

TEST_F(MastodonServerTest, TheListStreamSendsUpdatesDeletesEditsAndHeartbeats) {
    const std::string token = SignIn();
    const std::string list = server.MastodonListId("demo-stage");
    // A low interval, so the first heartbeat comes soon and the wait below stays short.
    server.SetMastodonHeartbeat(50);
    StreamReader stream(server, "/api/v1/streaming/list?list=" + list + "&access_token=" + token);
    // Waiting for a heartbeat means the headers and the greeting can be looked up in Bytes() and
    // that the stream is counted as open.
    ASSERT_TRUE(stream.ReadUntil(":thump\n"));
    EXPECT_EQ(stream.Bytes().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(stream.Bytes().find("Content-Type: text/event-stream\r\n"), std::string::npos);
    EXPECT_NE(stream.Bytes().find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    // Lines that begin with a colon are comments in an event stream; a client ignores them, but
    // they show that the connection is alive.
    EXPECT_NE(stream.Bytes().find(":)\n"), std::string::npos);
    EXPECT_EQ(server.OpenMastodonStreams(), 1);

    demo::MastodonPostSpec spec;
    spec.memberId = "m04";
    spec.text = "streamed {n}";
    const std::vector<std::string> ids = server.PostMastodonStatuses(spec, 3);
    // The last of the three is awaited because they arrive in id order, so the first two are in
    // the buffer by then.
    ASSERT_TRUE(stream.ReadUntil("streamed 3"));
    // Matches the event name together with the start of the JSON, where id is the first member. A
    // text search for the id alone could hit another field.
    const size_t first = stream.Bytes().find("event: update\ndata: {\"id\":\"" + ids[0] + "\"");
    const size_t third = stream.Bytes().find("event: update\ndata: {\"id\":\"" + ids[2] + "\"");
    EXPECT_NE(first, std::string::npos);
    EXPECT_LT(first, third);  // in id order

    ASSERT_TRUE(server.EditMastodonStatus(ids[1], "changed on stage"));
    ASSERT_TRUE(stream.ReadUntil("changed on stage"));
    // An edit has an event type of its own, so a client can replace the status instead of adding
    // it again.
    EXPECT_NE(stream.Bytes().find("event: status.update\ndata: {\"id\":\"" + ids[1] + "\""),
              std::string::npos);
    ASSERT_TRUE(server.DeleteMastodonStatus(ids[0]));
    // The data of a delete event is the bare id, not JSON, and the blank line ends the event.
    EXPECT_TRUE(stream.ReadUntil("event: delete\ndata: " + ids[0] + "\n\n"));

    // The clock's statuses arrive as the show goes on.
    server.SetNow(kNow + 100 + 70);
    // Moving the clock past the show is enough to push its statuses into a stream that is already
    // open.
    EXPECT_TRUE(stream.ReadUntil("<p>End"));

    // A drop closes the connection without the closing chunk.
    server.DropMastodonStreams();
    EXPECT_FALSE(stream.ReadUntil("never sent"));
    // The call above must have ended because the server closed, not because ten seconds went by.
    EXPECT_TRUE(stream.Closed());
    // A chunked body that ends properly closes with a chunk of size zero. Its absence is how a
    // client knows the stream was cut off.
    EXPECT_EQ(stream.Bytes().find("\r\n0\r\n\r\n"), std::string::npos);

    // Refused: no token, an unknown token, an unknown list.
    for (const std::string& query : {"?list=" + list, "?list=" + list + "&access_token=nope",
                                    "?list=99&access_token=" + token}) {
        // The unknown list is 401 here although the timeline answers 404 for the same id, so a
        // streaming client cannot tell it from a bad token by the status.
        StreamReader refused(server, "/api/v1/streaming/list" + query);
        // The text never comes, so this reads until the server closes the refused connection and
        // the whole answer is in Bytes().
        EXPECT_FALSE(refused.ReadUntil("never sent"));
        EXPECT_EQ(refused.Bytes().rfind("HTTP/1.1 401 Unauthorized\r\n", 0), 0u) << query;
    }
}

TEST_F(MastodonServerTest, AnswersHaveTheShapesOfRecordedMastodonAnswers) {
    // Members that the recordings have and the server may lack. Each set goes to the kind of
    // object it belongs to, so a name excused for a profile is still required in a status.
    const std::set<QString> quotes = {"quotes_count", "tagged_collections", "quote",
                                      "quote_approval"};
    const std::set<QString> profile = {
        "show_media",         "show_media_replies", "show_featured",    "feature_approval",
        "avatar_description", "header_description", "hide_collections", "noindex"};
    const std::set<QString> instance = {"icon", "api_versions", "wrapstodon"};
    // Registers without scopes, which the server accepts, and allows no member to be missing.
    ExpectShapeOf(
        Recorded("01_app_registration.json").object(),
        Post("/api/v1/apps", Form({{"client_name", "Kalvex"}, {"redirect_uris", kOob}})).Object(),
        {}, "app");
    const std::string token = SignIn();
    const std::string list = server.MastodonListId("demo-stage");
    const QJsonObject status = Get(Timeline(list) + "?limit=1", token).Array().at(0).toObject();
    const QJsonObject recordedStatus =
        Recorded("12_list_timeline_page.json").array().at(0).toObject();
    ExpectShapeOf(recordedStatus, status, quotes, "status");
    // The account inside the status is compared separately because the shape check does not
    // descend into nested objects.
    ExpectShapeOf(recordedStatus["account"].toObject(), status["account"].toObject(), profile,
                  "status account");
    ExpectShapeOf(Recorded("10_list_accounts_page.json").array().at(0).toObject(),
                  Get("/api/v1/lists/" + list + "/accounts", token).Array().at(0).toObject(),
                  profile, "member");
    ExpectShapeOf(Recorded("07_lists_index.json").array().at(0).toObject(),
                  Get("/api/v1/lists", token).Array().at(0).toObject(), {}, "list");
    ExpectShapeOf(Recorded("05_verify_credentials_note_fields_avatar.json").object(),
                  Get("/api/v1/accounts/verify_credentials", token).Object(), profile, "viewer");
    ExpectShapeOf(Recorded("20_instance_v2_urls_streaming.json").object(),
                  Get("/api/v2/instance", "").Object(), instance, "instance v2");
    ExpectShapeOf(Recorded("21_instance_v1_urls_streaming_api.json").object(),
                  Get("/api/v1/instance", "").Object(), {}, "instance v1");
}

}  // namespace
