// The status store played through the player against the bundled server's
// Mastodon API: for the same server content a list start from the store
// gives the same modes and the same stage as one without it (the stored
// cards on the stage before any request, the load asking with min_id only
// for what is newer); offline the stored stage shows with the pane saying
// so, and what the server has meanwhile merges in once; forgetting the list,
// or signing out of the instance, removes what was kept.
#include "core/store/status_store.h"
#include "core/text/utf8.h"
#include "platform/ui_text.h"
#include "support/player_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A list of a clock member and ten players: `history` statuses long before
// the show, then, when `start`, the clock's Start (its time: the show's
// start) and `afterStart` statuses, and, when `end`, the clock's End; all of
// them out long before the rig's clock, so the content stays the same while
// a load runs. `news` statuses come out at `newsAt` (seconds from the show's
// start), ten a second.
demo::Scenario ListScenario(int history, bool start, int afterStart, bool end, int news = 0,
                            int64_t newsAt = 0) {
    std::string text = "kalvex-scenario 1\nmember | clock | the_clock | Clock | Clock of the show\n";
    for (int m = 0; m < 10; ++m) {
        const std::string n = std::to_string(m);
        text += "member | m" + n + " | player_" + n + " | Player " + n + " | plays\n";
    }
    text += "list | kalvex | kept | kept | a kept list | *\n";
    for (int i = 0; i < history; ++i) {
        text += "status | " + std::to_string(-900000 + i * 100) + " | m" + std::to_string(i % 10) +
                " | history " + std::to_string(i) + "\n";
    }
    if (start) {
        text += "status | -50000 | clock | Start [{start}] the show\n";
    }
    for (int i = 0; i < afterStart; ++i) {
        text += "status | " + std::to_string(-40000 + i) + " | m" + std::to_string(i % 10) +
                " | live " + std::to_string(i) + "\n";
    }
    if (end) {
        text += "status | -20000 | clock | End of the show\n";
    }
    for (int i = 0; i < news; ++i) {
        text += "status | " + std::to_string(newsAt + i / 10) + " | m" + std::to_string(i % 10) +
                " | news " + std::to_string(i) + "\n";
    }
    demo::ScenarioParse parsed = demo::ParseScenario(text);
    EXPECT_TRUE(parsed.scenario.has_value()) << parsed.error;
    return parsed.scenario.value_or(demo::Scenario{});
}

struct Session {
    std::vector<UpdateMode> modes;  // the mode at start and after each run, repeats folded
    QStringList modeTexts;          // as the mode pane was given them
    std::vector<std::u16string> stage;  // the cards' texts, oldest first
    std::vector<StatusLinks> links;     // where each card leads
    std::vector<std::u16string> ids;
};

std::vector<std::u16string> StageTexts(const Player& player) {
    std::vector<std::u16string> texts;
    for (const auto& status : player.StatusList()) {
        texts.push_back(status->m_text);
    }
    return texts;
}

void NoteMode(Session& session, UpdateMode mode) {
    if (session.modes.empty() || session.modes.back() != mode) {
        session.modes.push_back(mode);
    }
}

bool StartList(PlayerRig& rig, service::ServiceKind kind) {
    if (kind == service::ServiceKind::kVersion1) {
        return rig.StartVersion1List("kalvex", "kept");
    }
    return rig.StartMastodonList(rig.Server().MastodonListId("kept"),
                                 [](PlayerRuns& runs) { runs.stream = nullptr; });
}

// Runs the due fetches while the initial load lasts.
void RunLoad(PlayerRig& rig, Session& session) {
    Player& player = rig.GetPlayer();
    NoteMode(session, player.Schedule().Mode());
    for (int runs = 0; runs < 60 && player.Schedule().Mode() == UpdateMode::kInitialLoad; ++runs) {
        ASSERT_TRUE(rig.RunDueFetch());
        NoteMode(session, player.Schedule().Mode());
    }
    session.stage = StageTexts(player);
    session.ids = rig.StageIds();
    for (const auto& status : player.StatusList()) {
        session.links.push_back(status->m_links);
    }
}

// Starts the list and runs its load until the initial load has ended.
Session PlayLoad(PlayerRig& rig, service::ServiceKind kind = service::ServiceKind::kMastodon) {
    Session session;
    const QMetaObject::Connection noted =
        QObject::connect(&rig.GetPlayer(), &Player::ModeTextChanged,
                         [&session](const QString& text) { session.modeTexts.append(text); });
    EXPECT_TRUE(StartList(rig, kind));
    RunLoad(rig, session);
    QObject::disconnect(noted);
    return session;
}

void PostAway(PlayerRig& rig, int count) {
    if (count == 0) {
        return;
    }
    demo::MastodonPostSpec spec;
    spec.memberId = "m3";
    spec.text = "while away {n}";
    ASSERT_EQ(rig.Server().PostMastodonStatuses(spec, count).size(), static_cast<size_t>(count));
}

const std::string* Param(const demo::RecordedRequest& request, const std::string& name) {
    for (const auto& [key, value] : request.queryParams) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

struct LoadCase {
    const char* what;
    int history;
    bool start;
    int afterStart;
    bool end;
    int64_t secondsBeforeShow;
    int news;  // statuses out between the two starts
    UpdateMode finalMode;
};

// The list's content at the second start is the same in both runs: the
// plain one moves its clock past the news before its only start; the kept
// one plays a first start, closes, moves its clock as far and starts again.
TEST(StoredStage, TheSameServerContentGivesTheSameModesAndStageWithAndWithoutTheStore) {
    const LoadCase cases[] = {
        {"a short history", 300, false, 0, false, -120, 0, UpdateMode::kStored},
        {"a short history and news", 300, false, 0, false, -120, 25, UpdateMode::kStored},
        {"a long history to the limit", 700, false, 0, false, -120, 30, UpdateMode::kStored},
        {"a show on", 200, true, 100, false, -120, 20, UpdateMode::kRealTime},
        {"a show ended", 200, true, 100, true, -120, 10, UpdateMode::kStored},
        {"a show to come", 60, true, 30, false, 8000, 5, UpdateMode::kWaiting},
        {"more news than a load keeps", 300, false, 0, false, -120, 600, UpdateMode::kStored},
    };
    constexpr int64_t kAwaySeconds = 4000;
    for (const service::ServiceKind kind :
         {service::ServiceKind::kMastodon, service::ServiceKind::kVersion1}) {
        for (const LoadCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (kind == service::ServiceKind::kMastodon ? " (Mastodon)" : " (version 1)"));
            const demo::Scenario scenario =
                ListScenario(c.history, c.start, c.afterStart, c.end, c.news,
                             -c.secondsBeforeShow + kAwaySeconds / 2);

            PlayerRig plain(c.secondsBeforeShow, scenario, /*keepStatuses=*/false, kind);
            plain.Advance(kAwaySeconds * 1000);
            const Session without = PlayLoad(plain, kind);
            ASSERT_EQ(without.modes.back(), c.finalMode);

            PlayerRig kept(c.secondsBeforeShow, scenario, /*keepStatuses=*/true, kind);
            const Session first = PlayLoad(kept, kind);
            ASSERT_EQ(first.modes.back(), c.finalMode);
            kept.RestartPlayer();
            kept.Advance(kAwaySeconds * 1000);
            const size_t requestsBefore = kept.TimelineRequestList().size();

            Session again;
            QObject::connect(&kept.GetPlayer(), &Player::ModeTextChanged,
                             [&again](const QString& text) { again.modeTexts.append(text); });
            ASSERT_TRUE(StartList(kept, kind));
            // The stored cards are on the stage before any request.
            EXPECT_EQ(kept.TimelineRequestList().size(), requestsBefore);
            EXPECT_EQ(kept.StageIds(), first.ids);
            RunLoad(kept, again);

            EXPECT_EQ(again.modes, without.modes);
            EXPECT_EQ(again.modeTexts, without.modeTexts);
            EXPECT_EQ(again.stage, without.stage);
            // A kept card leads where it led when it was read (the two
            // rigs' servers have addresses of their own, so the kept run's
            // first start is the measure).
            for (size_t at = 0; at < again.ids.size(); ++at) {
                const auto kept = std::find(first.ids.begin(), first.ids.end(), again.ids[at]);
                if (kept != first.ids.end()) {
                    EXPECT_TRUE(again.links[at] == first.links[static_cast<size_t>(
                                                       kept - first.ids.begin())])
                        << "card " << at << " leads elsewhere";
                }
            }
            if (c.news > 0) {  // the news came in, the newest last
                ASSERT_FALSE(again.stage.empty());
                EXPECT_EQ(again.stage.back(), u"news " + Utf8ToUtf16(std::to_string(c.news - 1)));
            }
            // The first request asked only for what is newer than the
            // newest kept: min_id on Mastodon, since_id on version 1.
            const std::vector<demo::RecordedRequest> requests = kept.TimelineRequestList();
            ASSERT_GT(requests.size(), requestsBefore);
            const demo::RecordedRequest& firstAsked = requests[requestsBefore];
            const char* newer = kind == service::ServiceKind::kMastodon ? "min_id" : "since_id";
            ASSERT_NE(Param(firstAsked, newer), nullptr) << firstAsked.target;
            EXPECT_EQ(Utf8ToUtf16(*Param(firstAsked, newer)), first.ids.back());
            if (kind == service::ServiceKind::kMastodon) {
                EXPECT_EQ(Param(firstAsked, "max_id"), nullptr);
            }
            if (c.news < static_cast<int>(kInitialLoadLimit)) {
                EXPECT_LE(requests.size() - requestsBefore, plain.TimelineRequestList().size());
            }
        }
    }
}

std::u16string KeptTopKey(const std::filesystem::path& file) {
    std::unique_ptr<store::StatusStore> reader = store::StatusStore::OpenReader(file);
    if (reader == nullptr) {
        return {};
    }
    int code = SQLITE_OK;
    const std::optional<std::string> top =
        reader->Connection().QueryText("SELECT top_key FROM lists", code);
    return Utf8ToUtf16(top.value_or(""));
}

TEST(StoredStage, TheReadingPositionIsKeptOnceTheTopCardRestsAndAtExit) {
    PlayerRig rig(-120, ListScenario(300, false, 0, false), /*keepStatuses=*/true);
    PlayLoad(rig);
    Player& first = rig.GetPlayer();
    const std::filesystem::path file = first.StoreFile();
    // While it plays: saved once the stage has rested.
    first.ScrollTo({120, 0});
    const std::u16string rested = rig.StageIds()[120];
    EXPECT_TRUE(rig.WaitUntil([&] {
        first.WaitStoreWritten(1000);
        return KeptTopKey(file) == rested;
    }, 10000));
    // At exit: saved at once.
    first.ScrollTo({200, 0});
    const std::u16string atExit = rig.StageIds()[200];
    rig.RestartPlayer();
    EXPECT_EQ(KeptTopKey(file), atExit);

    ASSERT_TRUE(StartList(rig, service::ServiceKind::kMastodon));
    const int32_t index = rig.GetPlayer().Scroll().topIndex;
    ASSERT_GE(index, 0);
    ASSERT_LT(static_cast<size_t>(index), rig.StageIds().size());
    EXPECT_EQ(rig.StageIds()[static_cast<size_t>(index)], atExit);
}

TEST(StoredStage, ADamagedStoreIsSaidOnceAndTheListPlaysOnANewOne) {
    PlayerRig rig(-120, ListScenario(50, false, 0, false), /*keepStatuses=*/true);
    // The first start makes the file; it is then damaged while closed.
    PlayLoad(rig);
    const std::filesystem::path kept = rig.GetPlayer().StoreFile();
    rig.RestartPlayer();
    {
        std::ofstream damage(kept, std::ios::binary | std::ios::trunc);
        damage << "not a database at all";
    }
    QStringList panes;
    QObject::connect(&rig.GetPlayer(), &Player::MessagePaneChanged,
                     [&panes](const QString& text) { panes.append(text); });
    const QString said = UiText::tr(
        "保存したステータスのファイルが壊れていたため、別の名前で残して新しく作りました");
    Session again = PlayLoad(rig);
    EXPECT_EQ(panes.count(said), 1);
    EXPECT_EQ(again.modes.back(), UpdateMode::kStored);
    EXPECT_EQ(again.ids.size(), 50u);
    bool asideFound = false;
    for (const auto& entry : std::filesystem::directory_iterator(kept.parent_path())) {
        asideFound = asideFound ||
                     entry.path().filename().string().rfind("statuses.sqlite3.corrupt-", 0) == 0;
    }
    EXPECT_TRUE(asideFound);
    // The new file keeps the list: the next start shows it at once, with no
    // word of damage.
    rig.RestartPlayer();
    panes.clear();
    QObject::connect(&rig.GetPlayer(), &Player::MessagePaneChanged,
                     [&panes](const QString& text) { panes.append(text); });
    ASSERT_TRUE(StartList(rig, service::ServiceKind::kMastodon));
    EXPECT_EQ(rig.StageIds(), again.ids);
    EXPECT_EQ(panes.count(said), 0);
}

// Members and timeline runs that fail to connect while `offline` holds.
void GoesOffline(PlayerRuns& runs, const std::shared_ptr<std::atomic<bool>>& offline) {
    runs.stream = nullptr;
    runs.members = [offline, members = runs.members](auto&&... args) {
        if (offline->load()) {
            ListMembersRead failed;
            failed.result = kConnectFailed;
            return failed;
        }
        return members(args...);
    };
    runs.timeline = [offline, timeline = runs.timeline](auto&&... args) {
        if (offline->load()) {
            TimelineRunResult failed;
            failed.failure = FetchFailure::kConnect;
            failed.failureReason = "Connection refused";
            return failed;
        }
        return timeline(args...);
    };
}

TEST(StoredStage, OfflineTheStoredStageShowsAndTheNewsMergeInOnceWhenTheServerAnswers) {
    PlayerRig rig(-120, ListScenario(200, true, 100, false), /*keepStatuses=*/true);
    const std::string listId = rig.Server().MastodonListId("kept");
    const Session first = PlayLoad(rig);
    ASSERT_EQ(first.modes.back(), UpdateMode::kRealTime);
    rig.RestartPlayer();
    PostAway(rig, 12);

    QStringList panes;
    QObject::connect(&rig.GetPlayer(), &Player::MessagePaneChanged,
                     [&panes](const QString& text) { panes.append(text); });
    auto offline = std::make_shared<std::atomic<bool>>(true);
    ASSERT_TRUE(rig.StartMastodonList(listId, [&](PlayerRuns& runs) { GoesOffline(runs, offline); }));
    Player& player = rig.GetPlayer();
    // The members kept, and the stage kept, with no answer from the server.
    EXPECT_EQ(player.Members().size(), 11u);
    EXPECT_EQ(rig.StageIds(), first.ids);
    // The first run is due at once; it fails before any request.
    rig.Tick();
    ASSERT_FALSE(panes.isEmpty());
    const QString offlineText =
        UiText::tr("オフラインです (%2)。保存したステータスを表示しています。%1 秒後に再試行します")
            .arg(player.Schedule().RetryWaitMs() / 1000)
            .arg(QStringLiteral("Connection refused"));
    EXPECT_TRUE(panes.contains(offlineText)) << panes.join(QStringLiteral(" | ")).toStdString();
    // The stage says it too, over the kept cards.
    EXPECT_EQ(player.StageNotice().state, playback::StageState::kFailing);
    EXPECT_TRUE(player.StageNotice().words.startsWith(QStringLiteral("オフラインです")))
        << player.StageNotice().words.toStdString();
    EXPECT_EQ(rig.StageIds(), first.ids);

    offline->store(false);
    for (int runs = 0; runs < 5 && player.Schedule().Mode() == UpdateMode::kInitialLoad; ++runs) {
        ASSERT_TRUE(rig.RunDueFetch());
    }
    EXPECT_EQ(player.Schedule().Mode(), UpdateMode::kRealTime);
    const std::vector<std::u16string> ids = rig.StageIds();
    EXPECT_EQ(std::set<std::u16string>(ids.begin(), ids.end()).size(), ids.size()) << "one twice";
    ASSERT_EQ(ids.size(), first.ids.size() + 12);
    EXPECT_TRUE(std::equal(first.ids.begin(), first.ids.end(), ids.begin()));
    EXPECT_EQ(player.StatusList().back()->m_text, u"while away 12");
}

TEST(StoredStage, ForgettingTheListRemovesWhatWasKept) {
    PlayerRig rig(-120, ListScenario(50, false, 0, false), /*keepStatuses=*/true);
    const std::string listId = rig.Server().MastodonListId("kept");
    PlayLoad(rig);
    ASSERT_TRUE(rig.GetPlayer().WaitStoreWritten(10000));
    rig.GetPlayer().ForgetStoredList();
    ASSERT_TRUE(rig.GetPlayer().WaitStoreWritten(10000));
    const std::filesystem::path file = rig.GetPlayer().StoreFile();
    rig.RestartPlayer();
    {
        std::unique_ptr<store::StatusStore> reader = store::StatusStore::OpenReader(file);
        ASSERT_NE(reader, nullptr);
        int code = SQLITE_OK;
        EXPECT_EQ(reader->Connection().QueryInt("SELECT count(*) FROM statuses", code), 0);
    }
    ASSERT_TRUE(rig.StartMastodonList(listId, [](PlayerRuns& runs) { runs.stream = nullptr; }));
    EXPECT_TRUE(rig.StageIds().empty());
}

TEST(StoredStage, SigningOutForgetsTheInstanceEvenBeforeAnyListStarted) {
    PlayerRig rig(-120, ListScenario(50, false, 0, false), /*keepStatuses=*/true);
    PlayLoad(rig);
    const std::filesystem::path file = rig.GetPlayer().StoreFile();
    rig.RestartPlayer();
    // A new run with no list started yet: no writer, the forget opens the file.
    rig.GetPlayer().ForgetStoredInstance();
    rig.WaitIdle();
    std::unique_ptr<store::StatusStore> reader = store::StatusStore::OpenReader(file);
    ASSERT_NE(reader, nullptr);
    int code = SQLITE_OK;
    EXPECT_EQ(reader->Connection().QueryInt("SELECT count(*) FROM statuses", code), 0);
    EXPECT_EQ(reader->Connection().QueryInt("SELECT count(*) FROM lists", code), 0);
}

}  // namespace
