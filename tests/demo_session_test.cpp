// Demo mode on Bluesky: the session's settings talk to its own server's
// AppView with no sign-in and no consumer key, and the list it starts is
// named as a Bluesky list (creator and record key) that the service reads.
#include "app/demo_session.h"
#include "core/service/make_list_service.h"

#include <gtest/gtest.h>

namespace {

TEST(DemoSession, BlueskyPlaysTheServersListWithNoSignIn) {
    QString error;
    const std::unique_ptr<DemoSession> demo =
        DemoSession::Start(&error, service::ServiceKind::kBluesky);
    ASSERT_TRUE(demo) << error.toStdString();
    const platform::Settings& settings = demo->Settings();
    EXPECT_EQ(settings.service, service::ServiceKind::kBluesky);
    EXPECT_TRUE(settings.consumerKey.empty());
    EXPECT_FALSE(demo->SignsInWithCode());
    const ListChoice list = demo->ListToStart();
    EXPECT_EQ(list.owner, QStringLiteral("lists.kalvex.test"));
    EXPECT_TRUE(list.idOrTitle.isEmpty());

    const auto service =
        service::MakeListService(settings.service, settings.apiHost, service::CardTexts::Source());
    net::ExchangeLimits limits;
    limits.connectTimeoutMs = 1000;
    const ListMembersRead read =
        service->ReadMembers({}, list.owner.toStdString(), list.list.toStdString(), {}, limits);
    ASSERT_EQ(read.result, kListLoaded) << read.message;
    EXPECT_EQ(read.table.size(), 45u);
}

}  // namespace
