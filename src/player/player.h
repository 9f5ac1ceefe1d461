// The player: everything Kalvex knows about the list it plays, and the work
// that keeps it current. It owns the chosen list (names, data folder,
// members and their icons), the statuses on the stage (oldest first), the
// playback state (update mode, fetch state, next due tick, the clock
// member's fields, a pending update request), the scroll state, the card
// font, the credentials, the 20 ms playback timer and the workers.
//
// Commands are methods; what others show comes out as signals. Everything
// here runs on the UI thread: a worker gets a copy of its inputs, returns a
// value, and the value is applied here through the one hand-off
// (platform::BackgroundTask). A message box a result asks for is shown
// (MessageBoxRequested, which returns once the box is closed) before the
// next fetch is scheduled, with the fetch state still "fetching", so the
// timer starts no second fetch meanwhile.
#pragma once

#include "core/lists/member_records.h"
#include "core/lists/read_list_members.h"
#include "core/stage/follow_pacer.h"
#include "core/stage/playback.h"
#include "core/stage/scroll.h"
#include "core/timeline/clock.h"
#include "core/timeline/fetch_rules.h"
#include "core/timeline/icon_names.h"
#include "core/timeline/icon_run.h"
#include "core/timeline/icon_schedule.h"
#include "core/timeline/timeline_run.h"
#include "platform/background_task.h"
#include "platform/settings.h"
#include "player/card_font.h"
#include "player/status_record.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct IconFetchResult;

// What the workers run: the core's timeline and icon runs and the members
// read. Tests put stand-ins in their place to count runs without a server,
// or to change the limits a run gets (a name lookup that never answers).
struct PlayerRuns {
    std::function<TimelineRunResult(const TimelineRunInput&, const Clock&,
                                    const net::ExchangeLimits&)>
        timeline = RunTimelineFetch;
    std::function<IconRunResult(const IconRunInput&, const net::ExchangeLimits&)> icon =
        RunIconFetch;
    std::function<ListMembersRead(std::string_view apiHost, std::string_view ownerUtf8,
                                  std::string_view listUtf8, const MembersProgress& progress,
                                  const net::ExchangeLimits& limits)>
        members = ReadListMembers;
};

class Player : public QObject {
    Q_OBJECT

  public:
    using Statuses = std::deque<std::unique_ptr<StatusRecord>>;

    // A member's display data: the larger icon's address and the icon.
    struct MemberAttr {
        std::u16string m_iconUrl;  // profile image address rewritten to "bigger"
        QImage m_icon;             // null while there is none
    };

    explicit Player(platform::Settings settings, QObject* parent = nullptr);
    ~Player() override;

    const platform::Settings& Settings() const { return m_settings; }
    // Replaces the tick source; `clock` must outlive the player.
    void SetClock(const Clock* clock) { m_clock = clock; }
    const Clock& GetClock() const { return *m_clock; }
    // Replaces what the workers run (the workers are stopped first).
    void SetRuns(PlayerRuns runs);

    // --- commands ------------------------------------------------------------
    // The credentials command's result: the access token and its secret, or
    // none (requests then go out unsigned).
    void UseCredentials(std::optional<std::string> token, std::optional<std::string> tokenSecret);
    // The list command after the selection: reads the list's members on a
    // worker ("メンバーを読み込み中… N / M" in the message pane) and, when they
    // were read, starts the list. Any message the read has is shown. A read
    // still running is stopped first.
    void ReadMembersAndStart(std::string ownerUtf8, std::string listUtf8);
    // Starts a list whose members were read: stops the previous list's
    // workers, drops its statuses and members, names the window, makes the
    // list's data folder, loads the cached icons and starts the playback.
    void StartList(std::string ownerUtf8, std::string listUtf8, uint32_t memberCount,
                   MemberTable members);
    // Update now: starts a fetch on the worker, or, while one runs, makes the
    // next fetch due as soon as that one has ended.
    void UpdateNow();
    void StopUpdates();    // Stored mode
    void ResumeUpdates();  // Real-Time mode
    // Drops the statuses from the top card on, so that they load again.
    void Reload();
    // The card font for statuses made from now on.
    void SetCardFont(const QFont& font);
    // Whether the update-now, stop and resume commands are offered (every
    // other command always is).
    bool IsCommandEnabled(int commandId) const;

    // Stops the playback (timers, fetch state "no list") and its workers
    // without waiting for them; their results are dropped. A list start does
    // this first.
    void StopWorkers();
    // StopWorkers, and a members read is stopped too: the player is about
    // to go (the window closes).
    void Shutdown();

    // --- the playback timer --------------------------------------------------
    // One tick of the 20 ms timer: every second tick advances the slide one
    // eased step and, while the stage moves, asks for a paint; the tick
    // after such a paint asks to draw ahead. A stage at rest is not painted.
    // Starts a due fetch or, in the quiet time, one icon run.
    void TimerTick();
    bool IsTimerRunning() const { return m_timer.isActive(); }
    // The wait before the next tick: the 20 ms period, or, at rest with
    // nothing due sooner, the whole periods up to the next fetch's tick.
    uint32_t NextTickDelayMs() const { return m_tickDelayMs; }
    // Holds the timer to `ms` whatever NextTickDelayMs says (tests and
    // benchmarks stretch it to give every tick themselves).
    void SetTimerInterval(int ms);

    // --- scrolling (the view's input) ---------------------------------------
    ScrollState Scroll() const { return {m_topIndex, m_scrollOffset}; }
    int32_t AnchorIndex() const { return m_anchorIndex; }
    // Moves the stage; the slide eases away on the timer's paints. A move
    // by the user: follow mode's reading time of the top card starts again.
    void ScrollTo(ScrollState state);
    // The stage's height in pixels (the view tells it): the first column
    // shows height / 100 whole cards.
    void SetStageHeight(int height) { m_stageHeight = height; }

    // --- follow mode (player_follow.cpp) ---------------------------------------
    // While follow mode is on, the stage plays by itself: at rest, the top
    // card stays for its reading time and then the stage steps one card
    // toward newer cards as the down arrow does, while the newest card is
    // not yet wholly visible in the first column. It starts as the settings
    // say; a list start and the reload command leave it as it is.
    bool FollowMode() const { return m_follow.Enabled(); }
    void SetFollowMode(bool on);
    // The menu's follow command: sets the mode and remembers it in the
    // configuration file. When the file cannot be written the message pane
    // says so, and the mode stays as chosen for this run.
    void ChooseFollowMode(bool on);

    // --- what the view and the frame show -----------------------------------
    const Statuses& StatusList() const { return m_statuses; }
    const MemberTable& Members() const { return m_members; }
    const std::vector<MemberAttr>& MemberAttrs() const { return m_memberAttrs; }
    // The member's icon; null when it has none (the view shows its default).
    QImage IconOf(std::optional<int32_t> memberIndex) const;
    const ExListMember* MemberOf(const StatusRecord& status) const;
    CardFontHandle CurrentCardFont() const { return m_font; }
    // Adds complete records to the stage: each at the head (older ones) or
    // at the tail (newer ones), with the current card font.
    void LinkStatuses(std::vector<RunStatus> statuses, bool atHead);
    // Replaces member `index`'s icon.
    void SetMemberIcon(size_t index, QImage icon);

    // State for the frame and for inspection.
    const std::optional<std::string>& Token() const { return m_oauthToken; }
    const std::optional<std::string>& TokenSecret() const { return m_oauthTokenSecret; }
    const std::u16string& OwnerName() const { return m_ownerName; }
    const std::u16string& ListName() const { return m_listName; }
    const std::filesystem::path& DataFolder() const { return m_dataFolder; }
    uint32_t MemberCount() const { return m_memberCount; }
    UpdateMode GetUpdateMode() const { return m_updateMode; }
    FetchState GetFetchState() const { return m_fetchState; }
    uint32_t NextFetchTick() const { return m_nextFetchTick; }
    void SetNextFetchTick(uint32_t tick);
    bool FetchRequested() const { return m_fetchRequested; }
    const ClockFields& ClockState() const { return m_clockFields; }
    uint32_t NextIconMember() const { return m_nextIconMember; }
    bool IconRunning() const { return m_iconRunning; }
    bool ReadingMembers() const { return m_membersTask.Running(); }
    // True while any worker runs or a result waits to be applied.
    bool Busy() const;

  signals:
    void ModeTextChanged(const QString& text);
    void TitleChanged(const QString& title);
    // The message pane: progress of long work or "Server error"; empty clears it.
    void MessagePaneChanged(const QString& text);
    // A message box to show; returns once it was closed (UI thread).
    void MessageBoxRequested(const QString& text);
    void StatusesChanged();
    void IconsChanged();
    // The slide moved the stage: it is to be painted.
    void RepaintRequested();
    // The tick between two paints: the view draws upcoming cards ahead.
    void DrawAheadRequested();
    void CommandStatesChanged();
    void FollowModeChanged(bool on);

  private:
    void ResetPlayback();
    void SetTimerRunning(bool run);
    void ShowModeText(ModeText text);
    void ShowMessageBox(const QString& text);
    void EaseScroll();
    // Whether the next frame shows the stage elsewhere than the last one:
    // a slide is under way or the scroll state was set since.
    bool StageMoves() const;
    // One frame: eases the slide a step and, when the stage moves, asks the
    // view for a paint (and for drawing ahead at the next tick).
    void AdvanceSlideFrame();
    PlaybackFields CurrentPlaybackFields() const;
    void ScheduleNextTick();
    // Back to a tick every period (something may matter at the next one).
    void WakeTimer();
    void SetTickDelay(uint32_t delayMs);
    void KeepSliding();
    bool TimerPaints() const;
    void OnSlideTimer();
    // One follow-mode check at the current tick; steps when the pacer says so.
    void AdvanceFollow();
    // Follow mode needs ticks even while the playback timer is stopped.
    bool FollowNeedsTicks() const;

    void StartTimelineFetch();
    void ApplyTimelineResult(TimelineRunResult result);
    void ApplyOutcome(const RunOutcome& outcome);
    void FinishFetch();
    void StartIconFetch();
    void ApplyIconResult(uint32_t member, IconFetchResult result);
    void ContinueIconsWithoutTimer();
    void ApplyMembersRead(std::string ownerUtf8, std::string listUtf8, ListMembersRead read);

    const platform::Settings m_settings;
    const Clock* m_clock;
    PlayerRuns m_runs;

    std::optional<std::string> m_oauthToken;
    std::optional<std::string> m_oauthTokenSecret;

    // The chosen list.
    std::u16string m_ownerName;  // empty: no list started yet
    std::u16string m_listName;
    std::string m_ownerNameUtf8;
    std::string m_listNameUtf8;
    std::filesystem::path m_dataFolder;
    uint32_t m_memberCount = 0;
    MemberTable m_members;
    std::vector<MemberAttr> m_memberAttrs;  // one per member
    std::vector<std::optional<IconFiles>> m_iconFiles;
    IconSchedule m_iconSchedule;
    uint32_t m_nextIconMember = 0;
    bool m_iconRunning = false;

    Statuses m_statuses;
    CardFontHandle m_font;

    // Playback.
    UpdateMode m_updateMode = UpdateMode::kInitialLoad;
    FetchState m_fetchState = FetchState::kNoList;
    uint32_t m_nextFetchTick = 0;
    ClockFields m_clockFields;  // m_clockStartTime, m_clockEndId
    bool m_fetchRequested = false;
    int32_t m_paintToggle = 0;
    QTimer m_timer;  // the 20 ms playback timer
    uint32_t m_tickDelayMs = kTimerPeriodMs;  // the wait before the next tick
    int m_timerIntervalMs = 0;                // held by SetTimerInterval; 0: none
    // Paints the slide while the playback timer is stopped, one eased step
    // per 40 ms, so that a slide never sticks half way.
    QTimer m_slideTimer;

    // Scrolling.
    int32_t m_topIndex = 0;
    int32_t m_anchorIndex = 0;
    int32_t m_scrollOffset = 0;
    bool m_stageMoved = false;     // the scroll state changed since the last frame
    bool m_drawAheadDue = false;   // a frame moved the stage since the last draw-ahead
    int m_stageHeight = 0;  // px, as the view last reported it

    FollowPacer m_follow;

    platform::BackgroundTask m_timelineTask;
    platform::BackgroundTask m_iconTask;
    platform::BackgroundTask m_membersTask;
};
