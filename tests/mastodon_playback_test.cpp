// A Mastodon list played by the player against the bundled server's
// Mastodon API: the members over Link pages, the initial load paging back
// with max_id to 555 statuses, a live list waiting for its Start and then
// playing in Real-Time, a burst of new statuses fetched forwards with min_id
// (each on the stage once, in order; since_id never sent), the avatars, and
// the server's refusals (the rate limit, a revoked token) shown to the user.
#include "core/text/utf8.h"
#include "core/service/status_keys.h"
#include "platform/ui_text.h"
#include "support/player_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using service::ServiceKind;

bool Ascending(const std::vector<std::u16string>& ids) {
    return std::adjacent_find(ids.begin(), ids.end(), [](const auto& a, const auto& b) {
               return service::CompareStatusKeys(a, b) >= 0;
           }) == ids.end();
}

const std::string* Param(const demo::RecordedRequest& request, const std::string& name) {
    for (const auto& [key, value] : request.queryParams) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

// Runs due fetches while the mode is `mode` (at most `bound` runs).
void RunWhile(PlayerFixture& player, UpdateMode mode, int bound = 30) {
    for (int runs = 0; runs < bound && player.GetPlayer().Schedule().Mode() == mode; ++runs) {
        ASSERT_TRUE(player.RunDueFetch());
    }
}

TEST(MastodonPlayback, MembersOverLinkPagesThenTheInitialLoadPagesBackTo555) {
    // After the show: every status of the scenario is out.
    PlayerFixture player(-120, demo::DefaultScenario(), {}, ServiceKind::kMastodon);
    const std::string listId = player.Server().MastodonListId("Backstage Crew");
    ASSERT_FALSE(listId.empty());
    ASSERT_EQ(player.Server().AddMastodonListMembers(listId, 50).size(), 50u);
    ASSERT_TRUE(player.StartMastodonList(listId));

    // 94 members: a page of 80, then the Link's next page.
    const Player& view = player.GetPlayer();
    ASSERT_EQ(view.Members().size(), 94u);
    const auto pages = player.Requests("/api/v1/lists/" + listId + "/accounts");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(*Param(pages[0], "limit"), "80");
    EXPECT_EQ(Param(pages[0], "max_id"), nullptr);
    ASSERT_NE(Param(pages[1], "max_id"), nullptr);
    EXPECT_EQ(pages[0].Header("Authorization")->rfind("Bearer ", 0), 0u);
    EXPECT_EQ(player.Frame().m_title, QString::fromStdString("@kalvex/" + listId + " - Kalvex"));

    RunWhile(player, UpdateMode::kInitialLoad);
    EXPECT_NE(view.Schedule().Mode(), UpdateMode::kInitialLoad);
    const std::vector<std::u16string> ids = player.StageIds();
    ASSERT_EQ(ids.size(), kInitialLoadLimit);
    EXPECT_TRUE(Ascending(ids));
    // Every author found by account id (the added members wrote nothing).
    for (const auto& status : view.StatusList()) {
        ASSERT_TRUE(status->m_memberIndex.has_value()) << Utf16ToUtf8(status->m_text);
    }

    // Pages of 40, backwards: the newest page first, then each below the
    // oldest status read; 555 statuses take 14 pages.
    const std::vector<demo::RecordedRequest> timeline = player.StatusRequests();
    ASSERT_EQ(timeline.size(), 14u);
    EXPECT_EQ(Param(timeline[0], "max_id"), nullptr);
    for (size_t i = 0; i < timeline.size(); ++i) {
        SCOPED_TRACE(timeline[i].target);
        EXPECT_EQ(*Param(timeline[i], "limit"), "40");
        EXPECT_EQ(Param(timeline[i], "since_id"), nullptr);
        EXPECT_EQ(Param(timeline[i], "min_id"), nullptr);
        if (i > 0) {
            ASSERT_NE(Param(timeline[i], "max_id"), nullptr);
        }
    }
    // The last page asked for what lies below the 520th newest status.
    EXPECT_EQ(Utf8ToUtf16(*Param(timeline.back(), "max_id")), ids[ids.size() - 520]);
}

TEST(MastodonPlayback, ALiveListWaitsThenPlaysAndABurstOf100ArrivesOnceInOrder) {
    PlayerFixture player(10, demo::DefaultScenario(), {}, ServiceKind::kMastodon);
    const std::string listId = player.Server().MastodonListId("demo-stage");
    // Real-Time mode polls as it does while no stream carries the updates.
    ASSERT_TRUE(player.StartMastodonList(listId, [](PlayerRuns& runs) { runs.stream = nullptr; }));
    Player& view = player.GetPlayer();
    ASSERT_EQ(view.Members().size(), 45u);

    // The clock's Start ends the initial load: only what came after it.
    RunWhile(player, UpdateMode::kInitialLoad);
    ASSERT_EQ(view.Schedule().Mode(), UpdateMode::kWaiting);
    EXPECT_EQ(player.Frame().m_statusText, QStringLiteral("Waiting..."));
    ASSERT_FALSE(view.StatusList().empty());
    EXPECT_EQ(view.StatusList().front()->m_text.rfind(u"Start [", 0), 0u);
    RunWhile(player, UpdateMode::kWaiting);
    ASSERT_EQ(view.Schedule().Mode(), UpdateMode::kRealTime);
    EXPECT_EQ(player.Frame().m_statusText, QStringLiteral("Real-Time mode"));

    demo::MastodonPostSpec spec;
    spec.memberId = "m05";
    spec.text = "burst {n}";
    const std::vector<std::string> posted = player.Server().PostMastodonStatuses(spec, 100);
    ASSERT_EQ(posted.size(), 100u);
    const size_t before = player.StatusRequests().size();
    ASSERT_TRUE(player.RunDueFetch());

    // Each posted status once, in posting order, among whatever the show
    // released meanwhile; the whole stage stays in id order.
    const std::vector<std::u16string> ids = player.StageIds();
    EXPECT_TRUE(Ascending(ids));
    std::vector<std::u16string> burst;
    std::vector<std::u16string> burstTexts;
    for (const auto& status : view.StatusList()) {
        if (status->m_text.rfind(u"burst ", 0) == 0) {
            burst.push_back(status->m_id);
            burstTexts.push_back(status->m_text);
        }
    }
    ASSERT_EQ(burst.size(), 100u);
    for (size_t i = 0; i < posted.size(); ++i) {
        EXPECT_EQ(burst[i], Utf8ToUtf16(posted[i]));
        EXPECT_EQ(burstTexts[i], u"burst " + Utf8ToUtf16(std::to_string(i + 1)));
    }
    // The run paged forwards with min_id, each page after the newest read.
    const std::vector<demo::RecordedRequest> timeline = player.StatusRequests();
    ASSERT_GE(timeline.size(), before + 3);
    for (size_t i = before; i < timeline.size(); ++i) {
        SCOPED_TRACE(timeline[i].target);
        ASSERT_NE(Param(timeline[i], "min_id"), nullptr);
        EXPECT_EQ(Param(timeline[i], "max_id"), nullptr);
    }
    for (const demo::RecordedRequest& request : timeline) {
        EXPECT_EQ(Param(request, "since_id"), nullptr) << request.target;
    }
    // The author is the member with the account id, m05.
    const auto lastBurst =
        std::find_if(view.StatusList().begin(), view.StatusList().end(),
                     [&](const auto& status) { return status->m_id == burst.back(); });
    ASSERT_NE(lastBurst, view.StatusList().end());
    const ExListMember* author = view.MemberOf(**lastBurst);
    ASSERT_NE(author, nullptr);
    EXPECT_EQ(Utf16ToUtf8(author->m_accountId), player.Server().MastodonAccountId("m05"));
}

TEST(MastodonPlayback, AvatarsAreFetchedAndCachedByAddress) {
    PlayerFixture player(-120, demo::DefaultScenario(), {}, ServiceKind::kMastodon);
    const std::string listId = player.Server().MastodonListId("Strings");
    ASSERT_TRUE(player.StartMastodonList(listId));
    const size_t members = player.GetPlayer().Members().size();
    ASSERT_GT(members, 0u);
    // The icons are fetched once the initial load has ended.
    RunWhile(player, UpdateMode::kInitialLoad);
    player.RunIconsUntilDone();
    for (size_t i = 0; i < members; ++i) {
        EXPECT_FALSE(player.IconOf(i).isNull()) << i;
    }
    EXPECT_EQ(player.Requests("/system/accounts/avatars/").size(), members);
    EXPECT_TRUE(player.Ui().Texts().isEmpty());
    // Each avatar lies in the list's folder, named after its address.
    size_t files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(player.ListFolder("kalvex", listId))) {
        files += entry.path().extension() == ".img" ? 1 : 0;
    }
    EXPECT_EQ(files, members);
}

TEST(MastodonPlayback, TheRateLimitIsShownAndARefusedTokenIsDropped) {
    PlayerFixture player(-120, demo::DefaultScenario(), {}, ServiceKind::kMastodon);
    const std::string listId = player.Server().MastodonListId("Strings");
    ASSERT_TRUE(player.StartMastodonList(listId));
    Player& view = player.GetPlayer();
    QStringList panes;
    QObject::connect(&view, &Player::MessagePaneChanged,
                     [&panes](const QString& text) { panes.append(text); });

    player.Server().InjectFailure("/api/v1/timelines/", demo::Failure::MastodonError(429), 1);
    ASSERT_TRUE(player.RunDueFetch());
    ASSERT_FALSE(panes.isEmpty());
    EXPECT_TRUE(panes.last().contains(
        UiText::tr("サーバーの利用制限のため、%1 まで更新を待ちます").section(u'%', 0, 0)))
        << panes.last().toStdString();
    EXPECT_TRUE(view.StatusList().empty());
    EXPECT_TRUE(player.Ui().Texts().isEmpty());
    EXPECT_EQ(view.Schedule().Mode(), UpdateMode::kInitialLoad);

    // The wait over, the load goes on and the text goes.
    RunWhile(player, UpdateMode::kInitialLoad);
    EXPECT_FALSE(view.StatusList().empty());
    EXPECT_TRUE(panes.last().isEmpty()) << panes.last().toStdString();

    player.Server().RevokeMastodonTokens();
    ASSERT_TRUE(view.Token().has_value());
    // The load ended in Stored mode (the list has no clock): update now.
    const size_t before = player.StatusRequests().size();
    view.UpdateNow();
    ASSERT_TRUE(player.WaitUntil([&] { return player.StatusRequests().size() > before; }));
    player.WaitIdle();
    ASSERT_EQ(player.Ui().Texts().size(), 1);
    const QString box = player.Ui().Texts().front();
    EXPECT_TRUE(box.contains(QStringLiteral("The access token is invalid (HTTP 401)")))
        << box.toStdString();
    EXPECT_TRUE(
        box.startsWith(UiText::tr("サーバーがアクセストークンを拒否しました。"
                                  "トークンを破棄しました。もう一度サインインしてください。")))
        << box.toStdString();
    EXPECT_FALSE(view.Token().has_value());
}

uint32_t DueIn(PlayerFixture& player) {
    return player.GetPlayer().Schedule().NextFetchTick() - player.Clock().Tick();
}

// A 503 at the first load is tried again after 30 s, then 60 s, said in the
// pane, with no box and the timer running; then the stage fills. Mid-run an
// nginx page (502) is tried again after 30 s (the read answers reset the
// back-off) and the next try brings the new status.
TEST(MastodonPlayback, AServerFailureAtTheFirstLoadAndMidRunIsTriedAgain) {
    PlayerFixture player(-120, demo::DefaultScenario(), {}, ServiceKind::kMastodon);
    const std::string listId = player.Server().MastodonListId("Strings");
    ASSERT_TRUE(player.StartMastodonList(listId, [](PlayerRuns& runs) { runs.stream = nullptr; }));
    Player& view = player.GetPlayer();
    QStringList panes;
    QObject::connect(&view, &Player::MessagePaneChanged,
                     [&panes](const QString& text) { panes.append(text); });

    player.Server().InjectFailure("/api/v1/timelines/", demo::Failure::MastodonError(503), 2);
    for (const uint32_t wait : {30000u, 60000u}) {
        SCOPED_TRACE(wait);
        ASSERT_TRUE(player.RunDueFetch());
        EXPECT_EQ(DueIn(player), wait);
        EXPECT_TRUE(view.Schedule().TimerRunning());
        ASSERT_FALSE(panes.isEmpty());
        EXPECT_EQ(panes.last(),
                  UiText::tr("サーバーエラー。%1 秒後に再試行します").arg(wait / 1000));
        EXPECT_TRUE(view.StatusList().empty());
    }
    EXPECT_TRUE(player.Ui().Texts().isEmpty());
    RunWhile(player, UpdateMode::kInitialLoad);
    const size_t loaded = view.StatusList().size();
    EXPECT_GT(loaded, 0u);
    EXPECT_EQ(view.Schedule().Mode(), UpdateMode::kStored);

    player.Server().InjectFailure("/api/v1/timelines/", demo::Failure::MastodonError(502), 1);
    view.UpdateNow();
    player.WaitIdle();
    EXPECT_EQ(DueIn(player), 30000u);
    EXPECT_EQ(panes.last(), UiText::tr("サーバーエラー。%1 秒後に再試行します").arg(30));
    demo::MastodonPostSpec spec;
    spec.memberId = "m09";
    spec.text = "after the failure";
    ASSERT_EQ(player.Server().PostMastodonStatuses(spec, 1).size(), 1u);
    ASSERT_TRUE(player.RunDueFetch());
    EXPECT_EQ(view.StatusList().size(), loaded + 1);
    EXPECT_TRUE(player.Ui().Texts().isEmpty());
}

// A 500 on the members page is read again after the back-off, said in the
// pane (no box); then the list starts.
TEST(MastodonPlayback, AFailedMembersReadIsReadAgainAndTheListStarts) {
    PlayerFixture player(-120, demo::DefaultScenario(), {}, ServiceKind::kMastodon);
    const std::string listId = player.Server().MastodonListId("Strings");
    Player& view = player.GetPlayer();
    QStringList panes;
    QObject::connect(&view, &Player::MessagePaneChanged,
                     [&panes](const QString& text) { panes.append(text); });
    player.Server().InjectFailure("/api/v1/lists/", demo::Failure::MastodonError(500), 1);
    EXPECT_FALSE(player.StartMastodonList(listId));
    EXPECT_TRUE(player.Ui().Texts().isEmpty());
    ASSERT_FALSE(panes.isEmpty());
    EXPECT_TRUE(panes.last().endsWith(UiText::tr("メンバーを読み込めません (%2)。%1 秒後に再試行します")
                                          .section(u'。', 1)
                                          .arg(30)))
        << panes.last().toStdString();
    player.Advance(29000);
    player.Tick();
    EXPECT_EQ(view.Schedule().State(), FetchState::kNoList);
    player.Advance(1000);
    player.Tick();
    EXPECT_NE(view.Schedule().State(), FetchState::kNoList);
    EXPECT_EQ(player.Server().MastodonListId("Strings"), listId);
    ASSERT_TRUE(player.RunDueFetch());
    EXPECT_FALSE(view.StatusList().empty());
}

}  // namespace
