// The Mastodon playback over each dialect of the bundled server (Mastodon,
// GoToSocial, Akkoma): the sign-in through the token dialog, the members
// over Link pages, the initial load paging back with max_id, Waiting and
// Real-Time, the stream with posts, an edit, a delete, a drop and the
// catch-up of a burst, and the clock's End switching to Stored mode with the
// stream closed. GoToSocial names a wss:// streaming address whatever it
// runs on, so its stream rows run over TLS (a certificate authority made
// here with openssl), as its users meet it; on plain http its stream cannot
// open and polling must deliver. Akkoma's row streams over the WebSocket,
// whose upgrade takes the token only as its protocol. No request of
// Kalvex's lacks a User-Agent (GoToSocial would answer 418).
#include "core/service/status_keys.h"
#include "core/text/utf8.h"
#include "oauth/get_code_token_dlg.h"
#include "platform/ui_text.h"
#include "support/browser_page.h"
#include "support/loopback_certificates.h"
#include "support/player_fixture.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using demo::Dialect;
using service::ServiceKind;

constexpr int kWaitMs = 20000;  // a bound for the test's own waits


std::string NameOf(Dialect dialect) {
    switch (dialect) {
        case Dialect::kGoToSocial:
            return "GoToSocial";
        case Dialect::kAkkoma:
            return "Akkoma";
        case Dialect::kMastodon:
            break;
    }
    return "Mastodon";
}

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

// The code the authorize page shows, read as a user reads it.
std::string CodeFromPage(const QString& address) {
    const std::string page = OpenPage(address).value_or(std::string());
    const size_t input = page.find("class=\"oauth-code\"");
    const size_t value = input == std::string::npos ? input : page.find("value=\"", input);
    const size_t end = value == std::string::npos ? value : page.find('"', value + 7);
    if (end == std::string::npos) {
        ADD_FAILURE() << "no code on the page: " << page;
        return {};
    }
    return page.substr(value + 7, end - value - 7);
}

class DialectPlayback : public ::testing::TestWithParam<Dialect> {
  protected:
    // The player against the server in the test's dialect; over TLS when
    // `tls` (GoToSocial's stream needs it).
    void Make(int64_t secondsBeforeShow, bool tls) {
        demo::DemoServerOptions options;
        options.dialect = GetParam();
        std::string caFile;
        if (tls) {
            const LoopbackCertificates& made = LoopbackCertificates::Get();
            ASSERT_TRUE(made.ok) << "openssl could not make certificates";
            options.tlsCertificateFile = made.certificate;
            options.tlsKeyFile = made.key;
            caFile = made.authority;
        }
        m_player = std::make_unique<PlayerFixture>(secondsBeforeShow, demo::DefaultScenario(),
                                                   options, ServiceKind::kMastodon, caFile);
    }
    // "demo-stage" before its show: the initial load, Waiting, then
    // Real-Time mode with the stream asked for.
    void ReachRealTime() {
        Make(10, StreamsOverTls());
        if (GetParam() == Dialect::kAkkoma) {
            // Its streams are WebSockets: the upgrade takes the token only as
            // its protocol.
            F().Server().SetMastodonStreamForms(/*eventStream=*/false, /*webSocket=*/true);
        }
        ASSERT_TRUE(F().StartMastodonList(F().Server().MastodonListId("demo-stage")));
        ASSERT_EQ(P().Members().size(), 45u);
        RunWhile(UpdateMode::kInitialLoad);
        ASSERT_EQ(P().Schedule().Mode(), UpdateMode::kWaiting);
        EXPECT_EQ(F().Frame().m_statusText, QStringLiteral("Waiting..."));
        RunWhile(UpdateMode::kWaiting);
        ASSERT_EQ(P().Schedule().Mode(), UpdateMode::kRealTime);
        EXPECT_EQ(F().Frame().m_statusText, QStringLiteral("Real-Time mode"));
    }
    bool StreamsOverTls() const { return GetParam() == Dialect::kGoToSocial; }

    PlayerFixture& F() { return *m_player; }
    Player& P() { return m_player->GetPlayer(); }

    // Runs due fetches while the mode is `mode` (at most `bound` runs).
    void RunWhile(UpdateMode mode, int bound = 40) {
        for (int runs = 0; runs < bound && P().Schedule().Mode() == mode; ++runs) {
            ASSERT_TRUE(F().RunDueFetch());
        }
    }
    bool OnStage(const std::string& id) {
        const std::vector<std::u16string> ids = F().StageIds();
        return std::find(ids.begin(), ids.end(), Utf8ToUtf16(id)) != ids.end();
    }
    std::vector<std::string> Post(const std::string& text, int count = 1) {
        demo::MastodonPostSpec spec;
        spec.memberId = "m05";
        spec.text = text;
        return F().Server().PostMastodonStatuses(spec, count);
    }
    void TickThrough(uint32_t ms) {
        for (uint32_t done = 0; done < ms; done += 1000) {
            F().Advance(1000);
            F().Tick();
        }
    }
    bool WaitForStream(StreamState state, int timeoutMs = kWaitMs) {
        return F().WaitUntil([&] { return P().Stream().State() == state; }, timeoutMs);
    }
    // Every request the program made said who it is, and none was refused
    // for the lack of it.
    void ExpectEveryRequestHasAUserAgent() {
        for (const demo::RecordedRequest& request : F().Server().Requests()) {
            const std::string* agent = request.Header("User-Agent");
            // The authorize page is the browser's, which says who it is too.
            const std::string expected =
                request.path == "/oauth/authorize" ? "Mozilla/" : "Kalvex/";
            EXPECT_TRUE(agent != nullptr && agent->rfind(expected, 0) == 0) << request.requestLine;
            EXPECT_NE(request.statusLine, "HTTP/1.1 418 I'm a teapot") << request.requestLine;
        }
    }

    std::unique_ptr<PlayerFixture> m_player;
};

TEST_P(DialectPlayback, SignsInThroughTheTokenDialog) {
    Make(-120, false);
    RecordingUiServices& ui = F().Ui();
    int dialogs = 0;
    ui.AnswerDialogs([&](QDialog& dialog) {
        auto* codeDialog = dynamic_cast<CGetCodeTokenDLG*>(&dialog);
        if (codeDialog == nullptr) {
            ADD_FAILURE() << "not the code token dialog";
            return int(QDialog::Rejected);
        }
        ++dialogs;
        QTimer::singleShot(0, codeDialog, [&ui, codeDialog] {
            if (!QTest::qWaitFor([&] { return !ui.BrowserAddresses().isEmpty(); }, kWaitMs)) {
                ADD_FAILURE() << "no authorize page";
                codeDialog->reject();
                return;
            }
            QTest::keyClicks(codeDialog->CodeBox(),
                             QString::fromStdString(CodeFromPage(ui.BrowserAddresses().back())));
            QTest::keyClick(codeDialog->CodeBox(), Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !codeDialog->Exchanging(); }, kWaitMs));
            if (codeDialog->isVisible()) {
                codeDialog->reject();
            }
        });
        return codeDialog->exec();
    });
    bool answered = false;
    F().Frame().OnOAuth([&answered] { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 3 * kWaitMs));
    EXPECT_EQ(dialogs, 1);
    ASSERT_TRUE(P().Token().has_value());
    EXPECT_TRUE(ui.Texts().isEmpty()) << ui.Texts().join(u'\n').toStdString();
    EXPECT_EQ(F().Requests("/api/v1/apps").size(), 1u);
    EXPECT_EQ(F().Requests("/oauth/token").size(), 1u);
    ExpectEveryRequestHasAUserAgent();
}

TEST_P(DialectPlayback, MembersOverLinkPagesThenTheInitialLoadPagesBackWithMaxId) {
    Make(-120, false);
    const std::string listId = F().Server().MastodonListId("Backstage Crew");
    ASSERT_FALSE(listId.empty());
    ASSERT_EQ(F().Server().AddMastodonListMembers(listId, 50).size(), 50u);
    ASSERT_TRUE(F().StartMastodonList(listId));
    ASSERT_EQ(P().Members().size(), 94u);
    const auto pages = F().Requests("/api/v1/lists/" + listId + "/accounts");
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_NE(Param(pages[1], "max_id"), nullptr);
    EXPECT_EQ(Utf8ToUtf16(*Param(pages[1], "max_id")).size(),
              Utf8ToUtf16(F().Server().MastodonAccountId("m01")).size());

    RunWhile(UpdateMode::kInitialLoad);
    EXPECT_NE(P().Schedule().Mode(), UpdateMode::kInitialLoad);
    const std::vector<std::u16string> ids = F().StageIds();
    ASSERT_EQ(ids.size(), kInitialLoadLimit);
    EXPECT_TRUE(Ascending(ids));
    for (const auto& status : P().StatusList()) {
        ASSERT_TRUE(status->m_memberIndex.has_value()) << Utf16ToUtf8(status->m_text);
    }
    const std::vector<demo::RecordedRequest> timeline = F().StatusRequests();
    ASSERT_EQ(timeline.size(), 14u);
    EXPECT_EQ(Param(timeline[0], "max_id"), nullptr);
    for (size_t i = 1; i < timeline.size(); ++i) {
        ASSERT_NE(Param(timeline[i], "max_id"), nullptr) << timeline[i].target;
    }
    // The last page asked for what lies below the 520th newest status.
    EXPECT_EQ(Utf8ToUtf16(*Param(timeline.back(), "max_id")), ids[ids.size() - 520]);
    ExpectEveryRequestHasAUserAgent();
}

TEST_P(DialectPlayback, ALiveListStreamsPostsAnEditADeleteAndABurstAfterADrop) {
    ASSERT_NO_FATAL_FAILURE(ReachRealTime());
    // The stream opens and carries a post: no timeline request for it.
    ASSERT_TRUE(WaitForStream(StreamState::kLive));
    const size_t polls = F().StatusRequests().size();
    const std::vector<std::string> posted = Post("streamed {n}", 3);
    ASSERT_EQ(posted.size(), 3u);
    ASSERT_TRUE(F().WaitUntil([&] { return OnStage(posted[2]); }));
    EXPECT_EQ(F().StatusRequests().size(), polls);

    // An edit changes the card; a delete takes it off.
    ASSERT_TRUE(F().Server().EditMastodonStatus(posted[1], "streamed, corrected"));
    ASSERT_TRUE(F().WaitUntil([&] {
        const auto& list = P().StatusList();
        return std::any_of(list.begin(), list.end(), [&](const auto& status) {
            return status->m_id == Utf8ToUtf16(posted[1]) &&
                   status->m_text == u"streamed, corrected";
        });
    }));
    ASSERT_TRUE(F().Server().DeleteMastodonStatus(posted[0]));
    ASSERT_TRUE(F().WaitUntil([&] { return !OnStage(posted[0]); }));

    // A drop; a burst posted meanwhile arrives once each, in order, by the
    // catch-up after the reconnect.
    F().Server().DropMastodonStreams();
    ASSERT_TRUE(WaitForStream(StreamState::kWaiting));
    const std::vector<std::string> burst = Post("burst {n}", 50);
    ASSERT_EQ(burst.size(), 50u);
    TickThrough(1000);
    ASSERT_TRUE(WaitForStream(StreamState::kLive));
    ASSERT_TRUE(F().WaitUntil([&] { return OnStage(burst.back()); }));
    std::vector<std::u16string> arrived;
    for (const auto& status : P().StatusList()) {
        if (status->m_text.rfind(u"burst ", 0) == 0) {
            arrived.push_back(status->m_id);
        }
    }
    ASSERT_EQ(arrived.size(), 50u);
    for (size_t i = 0; i < burst.size(); ++i) {
        EXPECT_EQ(arrived[i], Utf8ToUtf16(burst[i])) << i;
    }
    EXPECT_TRUE(Ascending(F().StageIds()));
    const std::vector<std::string> after = Post("after {n}", 2);
    ASSERT_TRUE(F().WaitUntil([&] { return OnStage(after[1]); }));

    ExpectEveryRequestHasAUserAgent();
}

// The clock's End over the stream (after the show's statuses streamed in)
// switches to Stored mode and closes the stream at once.
TEST_P(DialectPlayback, TheClocksEndOverTheStreamGivesStoredModeAndClosesTheStream) {
    ASSERT_NO_FATAL_FAILURE(ReachRealTime());
    ASSERT_TRUE(WaitForStream(StreamState::kLive));
    // The show plays out; the clock's End over the stream gives Stored mode
    // and closes the stream at once.
    for (int second = 0; second < 90 && P().Schedule().Mode() == UpdateMode::kRealTime; ++second) {
        TickThrough(1000);
        F().WaitUntil([] { return false; }, 20);
    }
    {
        const auto& list = P().StatusList();
        const bool endOnStage = std::any_of(list.begin(), list.end(), [](const auto& status) {
            return status->m_text.rfind(u"End ", 0) == 0;
        });
        EXPECT_TRUE(endOnStage) << "the clock's End never reached the stage";
    }
    ASSERT_TRUE(F().WaitUntil([&] { return P().Schedule().Mode() == UpdateMode::kStored; }, 2000));
    EXPECT_TRUE(F().WaitUntil([&] { return F().Server().OpenMastodonStreams() == 0; }, 2000))
        << "the stream stayed open after the End";
    EXPECT_EQ(P().Stream().State(), StreamState::kOff);
    EXPECT_TRUE(Ascending(F().StageIds()));
    if (GetParam() == Dialect::kAkkoma) {
        EXPECT_TRUE(F().Requests("/api/v1/streaming/list").empty() ||
                    F().Requests("/api/v1/streaming/list").front().statusLine ==
                        "HTTP/1.1 404 Not Found");
    }
    ExpectEveryRequestHasAUserAgent();
}

INSTANTIATE_TEST_SUITE_P(Dialects, DialectPlayback,
                         ::testing::Values(Dialect::kMastodon, Dialect::kGoToSocial,
                                           Dialect::kAkkoma),
                         [](const ::testing::TestParamInfo<Dialect>& info) {
                             return NameOf(info.param);
                         });

// GoToSocial on plain http names a wss:// streaming address, which cannot
// open on the plain port: after the same failure three times the stream is
// given up for the run with a line in the message pane, and Real-Time mode
// polls and delivers.
TEST(GoToSocialOnPlainHttp, PollingDeliversWhenTheStreamingAddressCannotOpen) {
    demo::DemoServerOptions options;
    options.dialect = Dialect::kGoToSocial;
    PlayerFixture player(10, demo::DefaultScenario(), options, ServiceKind::kMastodon);
    QSignalSpy panes(&player.GetPlayer(), &Player::MessagePaneChanged);
    ASSERT_TRUE(player.StartMastodonList(player.Server().MastodonListId("demo-stage")));
    Player& p = player.GetPlayer();
    for (int runs = 0; runs < 40 && p.Schedule().Mode() != UpdateMode::kRealTime; ++runs) {
        ASSERT_TRUE(player.RunDueFetch());
    }
    ASSERT_EQ(p.Schedule().Mode(), UpdateMode::kRealTime);
    // The reconnects come at growing waits: two minutes of ticks, bounded.
    for (int second = 0; second < 120 && p.Stream().State() != StreamState::kRefused; ++second) {
        player.Advance(1000);
        player.Tick();
        player.WaitUntil([&] { return p.Stream().State() != StreamState::kConnecting; }, 5000);
    }
    ASSERT_EQ(p.Stream().State(), StreamState::kRefused);
    ASSERT_FALSE(panes.isEmpty());
    EXPECT_EQ(panes.last().front().toString(),
              UiText::tr("ストリームに接続できないため、定期的に更新します"));
    demo::MastodonPostSpec spec;
    spec.memberId = "m05";
    spec.text = "polled {n}";
    // A minute of ticks and due polls: every post arrives, and the stream
    // never opens.
    for (int round = 0; round < 3; ++round) {
        const std::vector<std::string> posted = player.Server().PostMastodonStatuses(spec, 1);
        ASSERT_EQ(posted.size(), 1u);
        ASSERT_TRUE(player.RunDueFetch());
        const std::vector<std::u16string> ids = player.StageIds();
        EXPECT_NE(std::find(ids.begin(), ids.end(), Utf8ToUtf16(posted[0])), ids.end()) << round;
        EXPECT_NE(p.Stream().State(), StreamState::kLive);
    }
    EXPECT_EQ(player.Server().OpenMastodonStreams(), 0);
    for (const demo::RecordedRequest& request : player.Server().Requests()) {
        EXPECT_NE(request.statusLine, "HTTP/1.1 418 I'm a teapot") << request.requestLine;
    }
}

}  // namespace
