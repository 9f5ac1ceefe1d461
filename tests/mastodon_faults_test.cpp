// A broken or hostile Mastodon server, one fault at a time, against the
// bundled server with the player on its manual clock: at the first load and
// mid-run (a poll of Real-Time mode), each fault leaves the list
// asking again (no request before the wait the pane tells has passed, one
// when it has), the pane says the state, and once the server answers again
// the stage fills. Faults another test already plays at the same point are
// left out here: a 503 at the first load and an nginx 502 mid-run
// (mastodon_playback: AServerFailureAtTheFirstLoadAndMidRunIsTriedAgain),
// a members 500 at the list's start (AFailedMembersReadIsReadAgainAndTheListStarts).
#include "mastodon_html.h"
#include "oauth/get_code_token_dlg.h"
#include "platform/ui_text.h"
#include "support/player_fixture.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

namespace {

using service::ServiceKind;

constexpr char kTimeline[] = "/api/v1/timelines/list/";
constexpr char kMembers[] = "/api/v1/lists/";

enum class Phase { kFirstLoad, kMidRun };

// What the pane says and how long the list waits.
enum class Said {
    kServerError,      // "server error, again in 30 s"
    kUntilReset,       // the rate limit's wait until the reset the server gave
    kRateLimitBackOff, // the rate limit's wait, the back-off's 30 s (no usable reset)
    kSignedOut,        // the token was refused: box, token dropped, sign-in offered
    kMembers,          // the members could not be read, again in 30 s
};

struct FaultRow {
    const char* name;
    Phase phase;
    const char* path;  // the requests the fault is injected into
    // The fault, for a request the server answers at `unixNow`.
    std::function<demo::Failure(int64_t unixNow)> fault;
    Said said;
};

std::string RateLimitAnswer(const std::string& resetLine) {
    const std::string body = "{\"error\":\"Too many requests\"}";
    return "HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\n"
           "X-RateLimit-Limit: 300\r\nX-RateLimit-Remaining: 0\r\n" +
           resetLine + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A reset on a whole minute, one to two minutes ahead.
int64_t ResetAhead(int64_t unixNow) {
    return (unixNow / 60 + 2) * 60;
}

demo::Failure Fault(const std::string& bytes) {
    return demo::Failure::Raw(bytes);
}

std::string NotStatuses() {
    return "[{\"statuses\":[{\"id\":\"1\",\"content\":\"<p>x</p>\"}]}]";
}

void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << (row.phase == Phase::kFirstLoad ? "first load, " : "mid-run, ") << row.name;
}

std::vector<FaultRow> Rows() {
    using F = demo::Failure;
    const auto constant = [](F failure) {
        return [failure](int64_t) { return failure; };
    };
    std::vector<FaultRow> rows;
    for (const Phase phase : {Phase::kFirstLoad, Phase::kMidRun}) {
        const bool first = phase == Phase::kFirstLoad;
        if (first) {
            rows.push_back({"nginx502", phase, kTimeline, constant(F::MastodonError(502)),
                            Said::kServerError});
        } else {
            rows.push_back({"unavailable503", phase, kTimeline, constant(F::MastodonError(503)),
                            Said::kServerError});
            rows.push_back({"members500", phase, kMembers, constant(F::MastodonError(500)),
                            Said::kMembers});
        }
        rows.push_back({"html200", phase, kTimeline, constant(F::Html()), Said::kServerError});
        rows.push_back({"notJson200", phase, kTimeline,
                        constant(F::Json("<statuses>none</statuses>")), Said::kServerError});
        rows.push_back({"wrappedStatuses200", phase, kTimeline, constant(F::Json(NotStatuses())),
                        Said::kServerError});
        rows.push_back({"rateLimitResetAhead", phase, kTimeline,
                        [](int64_t now) {
                            return Fault(RateLimitAnswer("X-RateLimit-Reset: " +
                                                         demo::IsoTimeMillis(ResetAhead(now)) +
                                                         "\r\n"));
                        },
                        Said::kUntilReset});
        rows.push_back({"rateLimitResetPast", phase, kTimeline,
                        [](int64_t now) {
                            return Fault(RateLimitAnswer(
                                "X-RateLimit-Reset: " + demo::IsoTimeMillis(now - 600) + "\r\n"));
                        },
                        Said::kRateLimitBackOff});
        rows.push_back({"rateLimitResetFarOff", phase, kTimeline,
                        [](int64_t now) {
                            return Fault(RateLimitAnswer("X-RateLimit-Reset: " +
                                                         demo::IsoTimeMillis(now + 86400) + "\r\n"));
                        },
                        Said::kRateLimitBackOff});
        rows.push_back({"rateLimitResetMalformed", phase, kTimeline,
                        constant(Fault(RateLimitAnswer("X-RateLimit-Reset: in a while\r\n"))),
                        Said::kRateLimitBackOff});
        rows.push_back({"rateLimitNoReset", phase, kTimeline,
                        constant(Fault(RateLimitAnswer(""))), Said::kRateLimitBackOff});
        rows.push_back({"invalidToken401", phase, kTimeline,
                        constant(F::MastodonError(401)), Said::kSignedOut});
    }
    return rows;
}

// The minute by which a wait ending at `unixSeconds` is over, as the pane
// shows it.
QString ShownMinute(int64_t unixSeconds) {
    return QDateTime::fromSecsSinceEpoch((unixSeconds + 59) / 60 * 60)
        .toString(QStringLiteral("HH:mm"));
}

QString ServerErrorLine(int seconds) {
    return UiText::tr("サーバーエラー。%1 秒後に再試行します").arg(seconds);
}

QString SignedOutLine() {
    return UiText::tr("サーバーがアクセストークンを拒否しました。もう一度サインインしてください。");
}

class MastodonFaults : public ::testing::TestWithParam<FaultRow> {
  protected:
    MastodonFaults() : m_player(-120, demo::DefaultScenario(), {}, ServiceKind::kMastodon) {
        QObject::connect(&m_player.GetPlayer(), &Player::MessagePaneChanged,
                         [this](const QString& text) { m_panes.append(text); });
        m_player.Ui().AnswerDialogs([this](QDialog& dialog) {
            m_signInsOffered += dynamic_cast<CGetCodeTokenDLG*>(&dialog) != nullptr ? 1 : 0;
            return int(QDialog::Rejected);
        });
    }

    Player& View() { return m_player.GetPlayer(); }
    size_t Asked(const char* path) { return m_player.Requests(path).size(); }
    // The Unix time at which the due fetch will be asked for.
    int64_t DueUnix() {
        const auto ahead =
            static_cast<int32_t>(View().Schedule().NextFetchTick() - m_player.Clock().Tick());
        return m_player.Clock().UnixSeconds() + std::max(ahead, 0) / 1000;
    }
    bool OnStage(const std::string& id) {
        const std::vector<std::u16string> ids = m_player.StageIds();
        return std::find(ids.begin(), ids.end(), std::u16string(id.begin(), id.end())) != ids.end();
    }

    PlayerFixture m_player;
    QStringList m_panes;
    int m_signInsOffered = 0;
};

TEST_P(MastodonFaults, TheListAsksAgainThePaneSaysWhyAndTheStageFillsOnceTheServerAnswers) {
    const FaultRow& row = GetParam();
    const std::string listId = m_player.Server().MastodonListId("Strings");
    // Signed in as the user is, with the service's own runs: they follow
    // the credentials (a dropped token goes out of the requests).
    View().UseCredentials(m_player.Server().AddMastodonUserToken(), std::nullopt);
    View().SetTimerInterval(24 * 3600 * 1000);  // the test gives every tick itself
    View().ReadMembersAndStart("kalvex", listId);
    m_player.WaitIdle();
    ASSERT_NE(View().Schedule().State(), FetchState::kNoList);
    std::string posted;
    if (row.phase == Phase::kMidRun) {
        // The list has no clock: its load ends in Stored mode, and resume
        // gives Real-Time mode. The server offers no stream, so it polls.
        for (int runs = 0; runs < 30 && View().Schedule().Mode() == UpdateMode::kInitialLoad;
             ++runs) {
            ASSERT_TRUE(m_player.RunDueFetch());
        }
        ASSERT_FALSE(View().StatusList().empty());
        m_player.Server().SetMastodonStreamForms(false, false);
        View().ResumeUpdates();
        ASSERT_TRUE(m_player.WaitUntil(
            [this] { return View().Stream().State() == StreamState::kRefused; }));
        ASSERT_TRUE(m_player.RunDueFetch());
        ASSERT_EQ(View().Schedule().Mode(), UpdateMode::kRealTime);
        demo::MastodonPostSpec spec;
        spec.memberId = "m09";
        spec.text = "after the fault";
        const std::vector<std::string> ids = m_player.Server().PostMastodonStatuses(spec, 1);
        ASSERT_EQ(ids.size(), 1u);
        posted = ids.front();
    }

    // The faulty answer, once.
    const int64_t askedAt = DueUnix();
    m_player.Server().InjectFailure(row.path, row.fault(askedAt), 1);
    const size_t before = Asked(row.path);
    if (row.said == Said::kMembers) {
        View().ReadMembersAndStart("kalvex", listId);  // the list command, mid-run
        m_player.WaitIdle();
    } else {
        ASSERT_TRUE(m_player.RunDueFetch());
    }
    ASSERT_EQ(Asked(row.path), before + 1);
    const int64_t failedAt = m_player.Clock().UnixSeconds();

    // What the pane says, and how long the list waits before it asks again.
    uint32_t waitMs = kFirstBackOffMs;
    ASSERT_FALSE(m_panes.isEmpty());
    switch (row.said) {
        case Said::kServerError:
            EXPECT_EQ(m_panes.last(), ServerErrorLine(30));
            break;
        case Said::kUntilReset:
            waitMs = static_cast<uint32_t>((ResetAhead(askedAt) - failedAt) * 1000);
            [[fallthrough]];
        case Said::kRateLimitBackOff:
            EXPECT_EQ(m_panes.last(),
                      UiText::tr("サーバーの利用制限のため、%1 まで更新を待ちます")
                          .arg(ShownMinute(failedAt + waitMs / 1000)));
            break;
        case Said::kSignedOut:
            EXPECT_EQ(m_panes.last(), SignedOutLine());
            ASSERT_EQ(m_player.Ui().Texts().size(), 1);
            EXPECT_TRUE(m_player.Ui().Texts().front().startsWith(
                UiText::tr("サーバーがアクセストークンを拒否しました。トークンを破棄しました。"
                           "もう一度サインインしてください。")));
            EXPECT_FALSE(View().Token().has_value());
            ASSERT_TRUE(m_player.WaitUntil([this] { return m_signInsOffered == 1; }));
            break;
        case Said::kMembers:
            EXPECT_TRUE(m_panes.last().endsWith(
                UiText::tr("メンバーを読み込めません (%2)。%1 秒後に再試行します")
                    .section(u'。', 1)
                    .arg(30)))
                << m_panes.last().toStdString();
            break;
    }
    if (row.said != Said::kSignedOut) {
        EXPECT_TRUE(m_player.Ui().Texts().isEmpty()) << m_player.Ui().Texts().join(u'\n').toStdString();
    }
    EXPECT_TRUE(View().Schedule().TimerRunning());

    // Not dead: nothing until the wait is over, then the next request.
    m_player.Advance(waitMs - 1000);
    m_player.Tick();
    EXPECT_EQ(Asked(row.path), before + 1);
    m_player.Advance(1000);
    m_player.Tick();
    ASSERT_TRUE(m_player.WaitUntil([&] { return Asked(row.path) > before + 1; }));
    m_player.WaitIdle();

    if (row.said == Said::kSignedOut) {
        // Without a token the server refuses the same way: no box again,
        // the pane still says so. The user signs in again: asked at once.
        EXPECT_EQ(m_panes.last(), SignedOutLine());
        EXPECT_EQ(m_player.Ui().Texts().size(), 1);
        const size_t refused = Asked(row.path);
        View().UseCredentials(m_player.Server().AddMastodonUserToken(), std::nullopt);
        ASSERT_TRUE(m_player.WaitUntil([&] { return Asked(row.path) > refused; }));
        m_player.WaitIdle();
    }
    if (row.said == Said::kMembers) {
        // The members came: the list starts again and loads.
        ASSERT_TRUE(m_player.RunDueFetch());
    }
    // The stage fills and the pane no longer says the fault.
    if (row.phase == Phase::kMidRun && row.said != Said::kMembers) {
        EXPECT_TRUE(OnStage(posted));
        EXPECT_TRUE(m_panes.last().isEmpty()) << m_panes.last().toStdString();
    } else {
        EXPECT_FALSE(View().StatusList().empty());
        EXPECT_TRUE(m_panes.last().isEmpty() ||
                    m_panes.last().startsWith(
                        UiText::tr("ステータスを読み込み中… %1 / %2").section(u'%', 0, 0)))
            << m_panes.last().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, MastodonFaults, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<FaultRow>& info) {
                             return std::string(info.param.phase == Phase::kFirstLoad
                                                    ? "FirstLoad_"
                                                    : "MidRun_") +
                                    info.param.name;
                         });

}  // namespace
