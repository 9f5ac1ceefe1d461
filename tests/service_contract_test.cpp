// What every service behind service::ListService promises the playback, run
// over each service against the bundled server: a list's members; the first
// load paging back, older than the stage's oldest; a later poll bringing
// only newer statuses in the service's key order; a refused token; the
// server's own error text. A new service joins by one row of Services().
#include "core/service/make_list_service.h"
#include "demo_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using service::ServiceKind;

constexpr int64_t kNow = 1700000000;
constexpr char kConsumerKey[] = "contractconsumerkey00";
constexpr char kConsumerSecret[] = "contractconsumersecret0000000000000000000";

class ServerClock : public Clock {
  public:
    explicit ServerClock(const demo::DemoServer& server) : m_server(server) {}
    uint32_t Tick() const override { return 0; }
    int64_t UnixSeconds() const override { return m_server.Now(); }

  private:
    const demo::DemoServer& m_server;
};

// How one service is reached on the bundled server.
struct ServiceRow {
    const char* name;
    ServiceKind kind;
    // The API host setting for the server's "127.0.0.1:PORT".
    std::string (*apiHost)(const std::string& hostAndPort);
    // The list "demo-stage" as the service names it (owner, list).
    std::pair<std::string, std::string> (*list)(const demo::DemoServer& server);
    // A signed-in viewer's token for the service's requests.
    std::string (*signIn)(demo::DemoServer& server);
    // Makes the server refuse the viewer's token from now on.
    void (*refuseToken)(demo::DemoServer& server);
    // A refused token is dropped and the sign-in offered again.
    bool dropsRefusedToken;
    // The service's requests carry a token at all (a public list's service
    // signs nothing, and nothing can refuse it).
    bool carriesToken = true;
    // Makes the query name a list the server does not know, and what the
    // server's error text then holds.
    void (*nameUnknownList)(service::TimelineQuery& query) = [](service::TimelineQuery& query) {
        query.listUtf8 = "no-such-list";
    };
    const char* unknownListStatus = "404";
};

std::vector<ServiceRow> Services() {
    return {
        {"Version1", ServiceKind::kVersion1,
         [](const std::string& hostAndPort) { return hostAndPort; },
         [](const demo::DemoServer&) {
             return std::pair<std::string, std::string>("kalvex", "demo-stage");
         },
         [](demo::DemoServer& server) {
             server.AddAccessToken("contract-token", "contract-secret");
             return std::string("contract-token");
         },
         [](demo::DemoServer& server) { server.SetRequireSignedTimeline(true); }, false},
        {"Mastodon", ServiceKind::kMastodon,
         [](const std::string& hostAndPort) { return "http://" + hostAndPort; },
         [](const demo::DemoServer& server) {
             return std::pair<std::string, std::string>("", server.MastodonListId("demo-stage"));
         },
         [](demo::DemoServer& server) { return server.AddMastodonUserToken(); },
         [](demo::DemoServer& server) { server.RevokeMastodonTokens(); }, true},
        // Bluesky's list feed answers an unknown list with an empty feed (as
        // the AppView does): the list's creator is what the server can
        // refuse, when its handle resolves to nothing.
        {"Bluesky", ServiceKind::kBluesky,
         [](const std::string& hostAndPort) { return "http://" + hostAndPort; },
         [](const demo::DemoServer& server) {
             return std::pair<std::string, std::string>(
                 demo::DemoServer::kBlueskyOwnerHandle, server.BlueskyListKey("demo-stage"));
         },
         [](demo::DemoServer&) { return std::string(); }, [](demo::DemoServer&) {}, false, false,
         [](service::TimelineQuery& query) { query.ownerUtf8 = "nobody.kalvex.test"; }, "400"},
    };
}

class ServiceContract : public ::testing::TestWithParam<ServiceRow> {
  protected:
    void SetUp() override {
        demo::DemoServerOptions options;
        options.consumerKey = kConsumerKey;
        options.consumerSecret = kConsumerSecret;
        options.startInSeconds = 600;  // the show's Start lies ahead: no Start read yet
        m_server = std::make_unique<demo::DemoServer>(options);
        m_server->SetNow(kNow);
        ASSERT_TRUE(m_server->Start());
        m_token = GetParam().signIn(*m_server);
        m_service = ServiceWith(m_token);
        std::tie(m_owner, m_list) = GetParam().list(*m_server);
        m_limits.connectTimeoutMs = 1000;
    }

    // The service as a list start makes it: the consumer (version 1) and the
    // viewer's token are its own.
    std::shared_ptr<const service::ListService> ServiceWith(const std::string& token) const {
        return service::MakeListService(
            GetParam().kind, GetParam().apiHost(m_server->HostAndPort()),
            service::CardTexts::Source(), {kConsumerKey, kConsumerSecret, token, "contract-secret"});
    }

    ListMembersRead Members() {
        return m_service->ReadMembers({{}, {}, m_token, {}}, m_owner, m_list, {}, m_limits);
    }

    service::TimelineQuery Query(const ListMembersRead& members) {
        service::TimelineQuery query;
        query.ownerUtf8 = m_owner;
        query.listUtf8 = m_list;
        for (const ExListMember& member : members.table) {
            query.memberNames.push_back(member.m_name);
            query.memberKeys.push_back(member.m_accountId);
        }
        return query;
    }

    TimelineRunResult Fetch(const service::TimelineQuery& query) {
        return m_service->FetchTimeline(query, ServerClock(*m_server), m_limits);
    }

    // Keys in linking order, each newer (tail) or older (head) than the last.
    void ExpectLinkingOrder(const TimelineRunResult& run) {
        for (size_t i = 1; i < run.statuses.size(); ++i) {
            const int order = m_service->CompareKeys(run.statuses[i - 1].id, run.statuses[i].id);
            EXPECT_TRUE(run.atHead ? order > 0 : order < 0) << i;
        }
    }

    std::unique_ptr<demo::DemoServer> m_server;
    std::shared_ptr<const service::ListService> m_service;
    std::string m_token;
    std::string m_owner;
    std::string m_list;
    net::ExchangeLimits m_limits;
};

TEST_P(ServiceContract, ReadsTheListsMembers) {
    const ListMembersRead read = Members();
    ASSERT_EQ(read.result, kListLoaded) << read.message;
    EXPECT_EQ(read.table.size(), 45u);
    EXPECT_EQ(read.memberCount, 45u);
    EXPECT_FALSE(read.tokenRejected);
}

TEST_P(ServiceContract, FirstLoadPagesBackAndAPollBringsOnlyNewerStatuses) {
    const ListMembersRead members = Members();
    ASSERT_EQ(members.result, kListLoaded);
    service::TimelineQuery input = Query(members);

    // The first run of the initial load: the newest statuses, linked at the head.
    const TimelineRunResult first = Fetch(input);
    ASSERT_FALSE(first.failure.has_value())
        << static_cast<int>(*first.failure) << first.statusLine << first.failureReason;
    ASSERT_FALSE(first.statuses.empty());
    EXPECT_TRUE(first.atHead);
    ExpectLinkingOrder(first);
    for (const RunStatus& status : first.statuses) {
        EXPECT_TRUE(status.memberIndex.has_value()) << "every author is a member";
    }

    // The next run pages back from the oldest on the stage (a service that
    // pages by cursor, from where the first run said; the playback keeps it).
    input.held = first.statuses.size();
    input.olderCursor = first.olderCursor;
    input.oldestKey = first.statuses.back().id;
    input.newestKey = first.statuses.front().id;
    const TimelineRunResult older = Fetch(input);
    ASSERT_FALSE(older.failure.has_value()) << older.statusLine;
    ASSERT_FALSE(older.statuses.empty());
    EXPECT_TRUE(older.atHead);
    ExpectLinkingOrder(older);
    for (const RunStatus& status : older.statuses) {
        EXPECT_LT(m_service->CompareKeys(status.id, input.oldestKey), 0);
    }

    // Later statuses released; a Real-Time poll brings those only, oldest first.
    m_server->SetNow(kNow + 600 + 30);
    input.updateMode = UpdateMode::kRealTime;
    input.held += older.statuses.size();
    input.oldestKey = older.statuses.back().id;
    const TimelineRunResult newer = Fetch(input);
    ASSERT_FALSE(newer.failure.has_value()) << newer.statusLine;
    ASSERT_FALSE(newer.statuses.empty());
    EXPECT_FALSE(newer.atHead);
    ExpectLinkingOrder(newer);
    for (const RunStatus& status : newer.statuses) {
        EXPECT_GT(m_service->CompareKeys(status.id, input.newestKey), 0);
    }

    // Nothing new: an empty answer, not a failure.
    input.newestKey = newer.statuses.back().id;
    const TimelineRunResult none = Fetch(input);
    ASSERT_FALSE(none.failure.has_value()) << none.statusLine;
    EXPECT_TRUE(none.statuses.empty());
    EXPECT_TRUE(none.events.empty);
}

TEST_P(ServiceContract, ARefusedTokenIsAStatusLineFailure) {
    if (!GetParam().carriesToken) {
        GTEST_SKIP() << "the service sends no token";
    }
    const ListMembersRead members = Members();
    ASSERT_EQ(members.result, kListLoaded);
    GetParam().refuseToken(*m_server);
    service::TimelineQuery input = Query(members);
    m_service = ServiceWith("not-" + m_token);
    const TimelineRunResult refused = Fetch(input);
    ASSERT_EQ(refused.failure, FetchFailure::kStatusLine);
    EXPECT_NE(refused.statusLine.find("401"), std::string::npos) << refused.statusLine;
    EXPECT_TRUE(refused.statuses.empty());
    EXPECT_EQ(refused.tokenRejected, GetParam().dropsRefusedToken);
}

TEST_P(ServiceContract, AnUnknownListGivesTheServersErrorText) {
    const ListMembersRead members = Members();
    ASSERT_EQ(members.result, kListLoaded);
    service::TimelineQuery input = Query(members);
    GetParam().nameUnknownList(input);
    const TimelineRunResult missing = Fetch(input);
    ASSERT_EQ(missing.failure, FetchFailure::kStatusLine) << missing.statusLine;
    const std::string shown = missing.serverError.empty() ? missing.statusLine : missing.serverError;
    EXPECT_NE(shown.find(GetParam().unknownListStatus), std::string::npos) << shown;
    EXPECT_FALSE(missing.tokenRejected);
}

INSTANTIATE_TEST_SUITE_P(Services, ServiceContract, ::testing::ValuesIn(Services()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
