// The Bluesky service's runs against the bundled server's AppView: the
// members read with its clock member and paging, a members read of an
// unknown list, the clock's posts, the feed paged back to its end, and a
// server error on a cursor the server cannot read.
#include "core/service/bluesky/bluesky_service.h"
#include "demo_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr int64_t kNow = 1700000000;

class FixedClock : public Clock {
  public:
    uint32_t Tick() const override { return 0; }
    int64_t UnixSeconds() const override { return kNow; }
};

class BlueskyRuns : public ::testing::Test {
  protected:
    void SetUp() override {
        demo::DemoServerOptions options;
        options.startInSeconds = -600;  // the show began: its Start is out
        m_server = std::make_unique<demo::DemoServer>(options);
        m_server->SetNow(kNow);
        ASSERT_TRUE(m_server->Start());
        m_service = std::make_unique<bluesky::BlueskyService>("http://" + m_server->HostAndPort(),
                                                              service::CardTexts::Source());
        m_limits.connectTimeoutMs = 1000;
    }

    std::string ListKey(const std::string& title) const { return m_server->BlueskyListKey(title); }

    std::unique_ptr<demo::DemoServer> m_server;
    std::unique_ptr<bluesky::BlueskyService> m_service;
    net::ExchangeLimits m_limits;
};

TEST_F(BlueskyRuns, MembersCarryTheClockAndAnUnknownListIsRefusedInTheServersWords) {
    // By the creator's DID (no resolveHandle) as well as by handle.
    const ListMembersRead read =
        m_service->ReadMembers({}, "did:plc:kalvexdemoowner", ListKey("demo-stage"), {}, m_limits);
    ASSERT_EQ(read.result, kListLoaded) << read.message;
    const auto clock = std::find_if(read.table.begin(), read.table.end(), [](const auto& member) {
        return member.m_accountId.ends_with(bluesky::kClockKeyMark);
    });
    ASSERT_NE(clock, read.table.end());
    EXPECT_EQ(std::count_if(read.table.begin(), read.table.end(),
                            [](const auto& member) {
                                return member.m_accountId.ends_with(bluesky::kClockKeyMark);
                            }),
              1);
    EXPECT_EQ(clock->m_screenName, u"kalvex-clock.kalvex.test");
    EXPECT_FALSE(clock->m_profileImageUrl.empty());

    const ListMembersRead missing =
        m_service->ReadMembers({}, "lists.kalvex.test", "3nosuchlist", {}, m_limits);
    EXPECT_EQ(missing.result, kAnswerFailed);
    EXPECT_EQ(missing.message, "List not found (HTTP 400)");
    const ListMembersRead nobody =
        m_service->ReadMembers({}, "nobody.kalvex.test", ListKey("demo-stage"), {}, m_limits);
    EXPECT_EQ(nobody.result, kAnswerFailed);
    EXPECT_EQ(nobody.message, "Unable to resolve handle (HTTP 400)");
}

TEST_F(BlueskyRuns, TheInitialLoadPagesBackToTheClocksStartAndStops) {
    const ListMembersRead members =
        m_service->ReadMembers({}, "lists.kalvex.test", ListKey("demo-stage"), {}, m_limits);
    ASSERT_EQ(members.result, kListLoaded);
    service::TimelineQuery query;
    query.ownerUtf8 = "lists.kalvex.test";
    query.listUtf8 = ListKey("demo-stage");
    for (const ExListMember& member : members.table) {
        query.memberNames.push_back(member.m_name);
        query.memberKeys.push_back(member.m_accountId);
    }
    TimelineRunResult run = m_service->FetchTimeline(query, FixedClock(), m_limits);
    ASSERT_FALSE(run.failure.has_value()) << run.statusLine;
    ASSERT_FALSE(run.statuses.empty());
    // The show's Start is the oldest status linked, from the clock member.
    const RunStatus& start = run.statuses.back();
    EXPECT_TRUE(start.fromClockMember);
    EXPECT_EQ(start.text.substr(0, 5), u"Start");
    EXPECT_FALSE(run.events.clock.empty());
    EXPECT_GE(run.requests, 1u);

    // A cursor the server cannot read is its error, and a failed run.
    query.held = run.statuses.size();
    query.oldestKey = run.statuses.back().id;
    query.newestKey = run.statuses.front().id;
    query.olderCursor = "garbage";
    const TimelineRunResult broken = m_service->FetchTimeline(query, FixedClock(), m_limits);
    EXPECT_EQ(broken.failure, FetchFailure::kServerError);

    // Past the feed's end (no cursor left) a backwards run asks nothing.
    query.olderCursor.clear();
    const TimelineRunResult ended = m_service->FetchTimeline(query, FixedClock(), m_limits);
    EXPECT_FALSE(ended.failure.has_value());
    EXPECT_TRUE(ended.statuses.empty());
    EXPECT_EQ(ended.requests, 0u);
    EXPECT_TRUE(ended.events.empty);
}

}  // namespace
