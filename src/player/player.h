// The player: the runtime of the list's playback. It owns the chosen list
// (names, data folder, members and their icons), the card fonts, the
// credentials, one playback model (playback::Playback: the schedule, the
// stream schedule, the stage's motion, the stage's records and the rules
// between them), one timer and the workers.
//
// The player holds no rule of its own: a command, a tick, a worker's result
// or a closed box is an event that it dispatches to the model, and it
// performs the effects the model returns (start or stop a run, emit a
// signal, arm the timer). What it does beside that is the work the model
// cannot do: files, images, fonts, translated texts. Everything here runs on
// the UI thread: a worker gets a copy of its inputs, returns a value, and
// the value is dispatched here through the process's UI queue
// (platform::BackgroundTask). A message box that the model asks for is a
// signal with a token; the box is opened without waiting for it, and
// MessageBoxClosed with that token is the event of its closing.
#pragma once

#include "core/lists/member_records.h"
#include "core/lists/read_list_members.h"
#include "core/playback/playback.h"
#include "core/stage/stage_motion.h"
#include "core/timeline/clock.h"
#include "core/timeline/fetch_schedule.h"
#include "core/timeline/icon_names.h"
#include "core/timeline/icon_run.h"
#include "core/timeline/stream_schedule.h"
#include "core/store/store_writer.h"
#include "core/timeline/timeline_run.h"
#include "platform/background_task.h"
#include "platform/settings.h"
#include "player/card_font.h"
#include "player/player_runs.h"
#include "player/status_record.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

struct IconFetchResult;
struct StoredStageResult;

// What the stage says besides its cards, translated (from the model's
// playback::StageNotice): the state's words and the band's count of new
// statuses below the view ("↓ 3 new statuses"); each empty when none.
struct StageNoticeTexts {
    playback::StageState state = playback::StageState::kNone;
    QString words;
    QString newStatuses;

    bool operator==(const StageNoticeTexts&) const = default;
};

class Player : public QObject {
    Q_OBJECT

  public:
    using Statuses = playback::StageRecords;

    // A member's display data: the larger icon's address and the icon.
    struct MemberAttr {
        std::u16string m_iconUrl;  // profile image address rewritten to "bigger"
        QImage m_icon;             // null while there is none
    };

    explicit Player(platform::Settings settings, QObject* parent = nullptr);
    ~Player() override;

    const platform::Settings& Settings() const { return m_settings; }

    // --- commands ------------------------------------------------------------
    // The credentials command's result: the access token and its secret, or
    // none (requests then go out unsigned).
    void UseCredentials(std::optional<std::string> token, std::optional<std::string> tokenSecret);
    // The list command after the selection (on Mastodon `listUtf8` is the
    // list's id, and `ownerUtf8` names the instance's folder): reads the list's members on a
    // worker ("メンバーを読み込み中… N / M" in the message pane) and, when they
    // were read, starts the list. Any message the read has is shown. A read
    // still running is stopped first. `title`, when given, names the list in
    // the window title in place of "@owner/list" (a Mastodon list's title).
    void ReadMembersAndStart(std::string ownerUtf8, std::string listUtf8,
                             std::u16string title = {});
    // Starts a list whose members were read: stops the previous list's
    // workers, drops its statuses and members, names the window, makes the
    // list's data folder, loads the cached icons and starts the playback.
    // The list plays with the members that arrived, whatever `memberCount`
    // (the count the server gave) says.
    void StartList(std::string ownerUtf8, std::string listUtf8, uint32_t memberCount,
                   MemberTable members, std::u16string title = {});
    // Update now: starts a fetch on the worker, or, while one is out, makes
    // the next fetch due as soon as that one has ended.
    void UpdateNow();
    void StopUpdates();    // Stored mode
    void ResumeUpdates();  // Real-Time mode
    // Drops the statuses from the top card on, so that they load again.
    void Reload();
    // Whether the update-now, stop and resume commands are offered (every
    // other command always is).
    bool IsCommandEnabled(int commandId) const;
    // The box opened for MessageBoxRequested's `token` was closed.
    void MessageBoxClosed(BoxToken token);

    // Stops the playback (ticks do nothing until the next list start) and
    // its workers; what they would still hand back is dropped. A list start
    // does this first. The UI thread never waits for a worker to end.
    void StopWorkers();
    // StopWorkers, and a members read is stopped too: the player is about
    // to go (the window closes). The reading position is saved and what
    // the store's writer holds is written.
    void Shutdown();
    // The user leaves the list (signs out, or another server is chosen):
    // its work stops (a members read too) and its cards go; the stage says
    // why nothing plays until the next list start.
    void LeaveList(playback::LeftBecause why);
    // Plays from now on against the server `settings` name (another
    // service or API host): the list is left first (LeaveList), the
    // credentials are dropped (the caller signs in to the new server), and the
    // next list start makes the new service's runs.
    void UseServer(platform::Settings settings);

    // The status store (player_store.cpp): what is kept of the list playing
    // is removed, and nothing more of it is kept until it starts again;
    // signing out removes every list of the instance.
    void ForgetStoredList();
    void ForgetStoredInstance();
    // Tests: everything handed to the store's writer so far was written
    // (at most `timeoutMs`).
    bool WaitStoreWritten(int timeoutMs);
    const std::filesystem::path& StoreFile() const { return m_storeFile; }

    // --- the stage: scroll events from the view ----------------------------
    ScrollState Scroll() const { return m_playback.Motion().Scroll(); }
    // Moves the stage; the slide eases away on the timer's frames. A move
    // by the user: follow mode's reading time of the top card starts again.
    void ScrollTo(ScrollState state);
    // The stage's height in pixels (the view tells it): the first column
    // shows height / 100 whole cards.
    void SetStageHeight(int height) { Dispatch(playback::StageResized{height}); }
    // Shows or hides the body behind the warning of the status `id` (a
    // record without a warning is left as it is); the card is drawn anew.
    void ToggleBody(std::u16string id) { Dispatch(playback::BodyToggled{std::move(id)}); }

    // --- follow mode -----------------------------------------------------------
    // While follow mode is on, the stage plays by itself: at rest, the top
    // card stays for its reading time and then the stage steps one card
    // toward newer cards as the down arrow does, while the newest card is
    // not yet wholly visible in the first column. It starts as the settings
    // say; a list start and the reload command leave it as it is.
    bool FollowMode() const { return m_playback.Motion().FollowMode(); }
    void SetFollowMode(bool on);
    // The menu's follow command: sets the mode and remembers it in the
    // configuration file. When the file cannot be written the message pane
    // says so, and the mode stays as chosen for this run.
    void ChooseFollowMode(bool on);

    // --- what the view and the frame show -----------------------------------
    const Statuses& StatusList() const { return m_playback.Records(); }
    // The font the record's card is drawn with.
    const CardFont& FontOf(const StatusRecord& status) const;
    // The update mode the records that changed last came in (the stage's
    // arrival announcements read it when StatusesChanged is emitted).
    UpdateMode ArrivalsMode() const { return m_arrivalsMode; }
    // Whether the records last changed came live (announced as arrivals).
    bool ArrivalsLive() const { return m_arrivalsLive; }
    // What the stage says besides its cards (StageNoticeChanged tells when
    // it changed), as prepared when the model decided it.
    const StageNoticeTexts& StageNotice() const { return m_notice; }
    // The member's icon; null when it has none (the view shows its default).
    QImage IconOf(std::optional<int32_t> memberIndex) const;
    const ExListMember* MemberOf(const StatusRecord& status) const;
    // The playback's schedule and the stage's motion, read-only.
    const FetchSchedule& Schedule() const { return m_playback.Schedule(); }
    const StreamSchedule& Stream() const { return m_playback.Stream(); }
    const StageMotion& Motion() const { return m_playback.Motion(); }
    const playback::Playback& Model() const { return m_playback; }
    // True while any worker runs or a result waits to be applied.
    bool Busy() const;

    // --- for tests and benchmarks ---------------------------------------------
    // Replaces the tick source; `clock` must outlive the player.
    void SetClock(const Clock* clock) {
        m_clock = clock;
        m_playback.SetClock(*clock);
    }
    // The tick source (the view times its announcements by it).
    const Clock& TickSource() const { return *m_clock; }
    // Replaces what the workers run (the workers are stopped first); list
    // starts then keep these in place of the service's runs.
    void SetRuns(PlayerRuns runs);
    // One tick of the timer (the timer calls it; tests give ticks by hand).
    void TimerTick();
    // Holds the timer to `ms` whenever it runs (tests and benchmarks stretch
    // it to give every tick themselves).
    void SetTimerInterval(int ms);
    // The wait before the next tick as the timer was last armed.
    uint32_t NextTickDelayMs() const { return m_tickDelayMs; }
    void SetNextFetchTick(uint32_t tick);
    // The card font for statuses linked from now on (no menu item sends the
    // font command; tests choose fonts here).
    void SetCardFont(const QFont& font);
    // Links records and sets icons as the runs' results do (stage tests fill
    // the stage by hand).
    void LinkStatuses(std::vector<RunStatus> statuses, bool atHead);
    void SetMemberIcon(size_t index, QImage icon);
    // The started list's members, their display data and data folder.
    const MemberTable& Members() const { return m_members; }
    const std::vector<MemberAttr>& MemberAttrs() const { return m_memberAttrs; }
    const std::filesystem::path& DataFolder() const { return m_dataFolder; }
    // The credentials the requests are signed with (UseCredentials).
    const std::optional<std::string>& Token() const { return m_oauthToken; }
    const std::optional<std::string>& TokenSecret() const { return m_oauthTokenSecret; }

  signals:
    void ModeTextChanged(const QString& text);
    void TitleChanged(const QString& title);
    // The message pane: progress of long work or "Server error"; empty clears it.
    void MessagePaneChanged(const QString& text);
    // A message box to open without waiting for it; MessageBoxClosed(token)
    // reports its closing (kNoBox: nothing waits for it).
    void MessageBoxRequested(const QString& text, BoxToken token);
    // The server refused the token (401 on a later call): it was dropped and
    // the box saying so was asked for; the sign-in is to be done again.
    void TokenRejected();
    void StatusesChanged();
    void IconsChanged();
    // The slide moved the stage: it is to be shown.
    void RepaintRequested();
    // Between two frames: the view draws upcoming cards ahead.
    void DrawAheadRequested();
    void CommandStatesChanged();
    void FollowModeChanged(bool on);
    void StageNoticeChanged();

  private:
    // One event to the model, and its effects performed.
    void Dispatch(playback::Event event);
    void Perform(playback::Effects effects);
    // The model's text as the interface language shows it.
    QString Shown(const playback::Text& text) const;
    void ArmTimer(uint32_t delayMs);
    // At list start: the runs of the service the settings name, unless a
    // test gave its own.
    void ChooseRuns();

    void StartTimelineFetch(const playback::TimelineQuery& query);
    void StartStream();
    void StartIconRun(uint32_t member);
    // A task for one more icon run: one that runs nothing, or a new one.
    platform::BackgroundTask& FreeIconTask();
    void ApplyIconResult(uint32_t member, IconFetchResult result);

    // The status store (player_store.cpp).
    store::ListKey StoreListKey() const;
    void ReadStoredStage();
    void ApplyStoredStage(StoredStageResult result);
    // Offline at list start: the list starts with the members kept.
    void StartFromStoredMembers(std::string ownerUtf8, std::string listUtf8, std::u16string title);
    void FeedStore(bool recordsChanged);
    void SaveReadingPosition();
    void StoreFailed(store::WriteResult result);
    // Forgets through the writer, or, before it was made, on a worker of
    // its own that opens the file.
    void Forget(std::optional<store::ListKey> list);
    // The list the last members read was asked for.
    struct MembersAsked {
        std::string ownerUtf8;
        std::string listUtf8;
        std::u16string title;
    };
    void ApplyMembersRead(std::string ownerUtf8, std::string listUtf8, std::u16string title,
                          ListMembersRead read);
    // Names, folder and icons of a list whose members were read: why the
    // list cannot start, if it cannot.
    playback::ListFailure PrepareList(std::string ownerUtf8, std::string listUtf8,
                                      MemberTable members, std::u16string& failedAddress);

    platform::Settings m_settings;  // replaced only by UseServer
    const Clock* m_clock;
    PlayerRuns m_runs;
    bool m_runsGiven = false;  // SetRuns was called
    MembersAsked m_membersAsked;

    std::optional<std::string> m_oauthToken;
    std::optional<std::string> m_oauthTokenSecret;

    // The chosen list.
    std::u16string m_ownerName;  // empty: no list started yet
    std::u16string m_listName;
    std::string m_ownerNameUtf8;
    std::string m_listNameUtf8;
    std::filesystem::path m_dataFolder;
    MemberTable m_members;
    std::vector<MemberAttr> m_memberAttrs;  // one per member
    std::vector<std::optional<IconFiles>> m_iconFiles;

    // The card fonts by generation: the current one and those records use.
    std::map<uint32_t, CardFontHandle> m_fonts;
    UpdateMode m_arrivalsMode = UpdateMode::kInitialLoad;
    bool m_arrivalsLive = false;
    StageNoticeTexts m_notice;

    playback::Playback m_playback;
    QTimer m_timer;                           // the 20 ms timer: playback and the slide's frames
    uint32_t m_tickDelayMs = kTimerPeriodMs;  // the wait before the next tick
    int m_timerIntervalMs = 0;                // held by SetTimerInterval; 0: none

    platform::BackgroundTask m_timelineTask;
    // The icon runs out at once, one task each: as many as the model lets
    // out (a free one is taken, another made while none is free).
    std::vector<std::unique_ptr<platform::BackgroundTask>> m_iconTasks;
    platform::BackgroundTask m_membersTask;
    platform::BackgroundTask m_streamTask;

    // The status store: the file, its one writer (made once the first read
    // has checked the file), what of the stage it holds, the position.
    std::filesystem::path m_storeFile;
    std::unique_ptr<store::StoreWriter> m_storeWriter;
    platform::BackgroundTask m_storeReadTask;
    platform::BackgroundTask m_storeForgetTask;  // a forget before the writer was made
    bool m_storeChecked = false;  // the file was opened and checked once
    bool m_storeSaving = false;   // the list playing is being kept
    bool m_storeFailShown = false;
    std::unordered_set<uint64_t> m_storedCards;  // card keys written (or read back)
    std::unordered_set<std::u16string> m_storedKeys;
    std::u16string m_savedTopKey;
    std::u16string m_restingTopKey;  // the top card the position timer waits on
    QTimer m_positionTimer;  // the top card's key is saved once it rests
    // Watched by the writer's failure report posted to the UI thread.
    std::shared_ptr<uint64_t> m_storeGuard = std::make_shared<uint64_t>(1);
    // The stream form that last opened on this instance: later connections
    // try it first.
    stream::StreamForm m_streamForm = stream::StreamForm::kServerSentEvents;
    // The streaming host the list's last stream opened on: later
    // connections go there without asking the instance again. Empty (the
    // instance is asked) at every list start and after a connection that
    // did not open (the host may have moved).
    std::string m_streamingAddress;
};
