// The list's playback as one value with one update function. It owns the
// machines of the core (FetchSchedule: update mode, fetch state, due tick,
// clock fields, icon runs; StreamSchedule; StageMotion: scroll state,
// cadence, follow pacing), the stage's records and the stream's changes
// held during a catch-up, and holds the rules between them: which failure
// opens a box, shows a pane or drops the token; what the message pane
// shows; which held changes survive a catch-up that fails; where a
// streamed status goes on the stage; when the timer wakes.
//
// Update takes one event and returns the effects for the runtime to
// perform. A machine never calls another: their steps to each other (the
// catch-up the stream asks for, holding the polls, the stream following
// the mode after every event of the fetch schedule, a streamed clock Start
// or End changing the mode) are steps queued inside Update and handled in
// order after the event, never nested calls. Qt-free; one thread.
#pragma once

#include "core/timeline/status_ids.h"
#include "core/playback/effects.h"
#include "core/playback/event.h"
#include "core/playback/stage_notice.h"
#include "core/playback/stage_record.h"
#include "core/stage/new_status_count.h"
#include "core/stage/stage_motion.h"
#include "core/timeline/clock.h"
#include "core/timeline/fetch_schedule.h"
#include "core/timeline/stream_schedule.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace playback {

// The stream's changes held during one catch-up; a larger burst is cut (the
// statuses cut are on the server and come with a later run).
inline constexpr size_t kMaxHeldChanges = 4096;

// At most this many records are kept on the stage: when a link passes it,
// the oldest leave (a long show forgets its start). Well above the initial
// load (kInitialLoadLimit, 555), so only a long run or a flood of the
// stream reaches it; about 2 KB per record, so a few MB at the bound.
inline constexpr size_t kMaxStageRecords = 5000;

// At most this many steps are handled after one event; the machines ask
// each other for a few steps at most, so the bound is never reached by
// the rules as they are.
inline constexpr size_t kMaxStepsPerUpdate = 256;

class Playback {
  public:
    // `clock` gives the ticks and the time; it must outlive the value.
    // `follow`: follow mode as the settings say. `random` spreads the
    // stream's reconnect waits.
    Playback(const Clock& clock, bool follow, stream::ReconnectPolicy::Random random = {});

    Effects Update(Event event);

    // Tests and benchmarks: another clock (it must outlive the value), the
    // due tick moved by hand (the effects tell how the timer wakes).
    void SetClock(const Clock& clock) { m_clock = &clock; }
    const Clock& TickSource() const { return *m_clock; }
    Effects SetNextFetchTick(uint32_t tick);

    // --- what the runtime reads ------------------------------------------------
    const StageRecords& Records() const { return m_records; }
    const FetchSchedule& Schedule() const { return m_schedule; }
    const StreamSchedule& Stream() const { return m_stream; }
    const StageMotion& Motion() const { return m_motion; }
    size_t HeldChanges() const { return m_held.size(); }
    uint32_t FontGeneration() const { return m_fontGeneration; }
    bool CommandEnabled(ScheduleCommand command) const {
        return m_schedule.CommandEnabled(command);
    }
    bool ListPlaying() const { return m_schedule.State() != FetchState::kNoList; }
    // What the stage says besides its cards (effects.noticeChanged tells
    // when it changed): decided after every event.
    const StageNotice& Notice() const { return m_notice; }

  private:
    // The steps one machine asks of another, handled after the event in order.
    struct StreamFollowsMode {};
    struct CatchUp {};
    struct HoldPolls {
        bool held = false;
    };
    struct StreamedClock {
        BatchEvents events;
    };
    struct FetchEndedForStream {
        bool read = false;
    };
    struct WithdrawCatchUp {};
    using Step = std::variant<StreamFollowsMode, CatchUp, HoldPolls, StreamedClock,
                              FetchEndedForStream, WithdrawCatchUp>;

    // The event handlers (playback.cpp).
    void On(MembersRead& event);
    void On(ListStarted& event);
    void On(CredentialsSet& event);
    void On(Tick& event);
    void On(UpdateNow& event);
    void On(Stop& event);
    void On(Resume& event);
    void On(Reload& event);
    void On(Follow& event);
    void On(FollowNotSaved& event);
    void On(Scrolled& event);
    void On(StageResized& event);
    void On(RecordsGiven& event);
    void On(BodyToggled& event);
    void On(CardFontChosen& event);
    void On(StoredStageRead& event);
    void On(TimelineRunDone& event);
    void On(TimelineRunDropped& event);
    void On(IconRunDone& event);
    void On(IconRunDropped& event);
    void On(StreamOpened& event);
    void On(StreamItemArrived& event);
    void On(StreamItemsArrived& event);
    void On(StreamEnded& event);
    void On(BoxClosed& event);
    void On(WorkStopped& event);
    void On(ListLeft& event);
    void Handle(const Step& step);

    // The machines' actions taken into the effects; the steps they ask of
    // another machine are queued.
    void Take(const ScheduleActions& actions, const Text& boxText = {});
    void Take(const StreamActions& actions);
    void Take(const MotionActions& actions);
    void StartTimelineRun();
    std::u16string NewestPageKey() const;
    void Pane(Text text) {
        m_paneShows = text;
        m_effects.panes.push_back(std::move(text));
    }
    void NoteRecordsChanged();
    // Shows or hides the record's body and gives its card a new key.
    void ShowBody(StageRecord& record, bool shown);
    // The timer's wait after a tick (`afterTick`) or after any other event.
    void DecideWake(bool afterTick);
    // The stage's notice as the state is now (stage_notice.cpp); a failure's
    // next try counts down in whole seconds on the ticks.
    void RefreshNotice();
    StageNotice DecideNotice(uint32_t now) const;
    // The tick of the next try the notice counts down to, when it does.
    std::optional<uint32_t> NoticeRetryTick() const;
    // The wait until the notice's seconds change, when it counts down.
    std::optional<uint32_t> NoticeWakeMs(uint32_t now) const;
    StageView CurrentView() const;

    // The stored stage (stored_stage.cpp): the schedule's start once the
    // stored stage was read, and the first read answer completing it as
    // the initial load.
    void StartSchedule();
    void CompleteStoredStage(TimelineRunResult& result, FetchReport& report);

    // The stage's changes (stage_changes.cpp).
    std::unique_ptr<StageRecord> NewRecord(RunStatus status);
    void LinkRun(std::vector<RunStatus> statuses, bool atHead);
    void TakeStreamItems(std::vector<service::StreamItem> items);
    // Merged by key with the stage as it is now; a clock member's Start or
    // End among them is queued for the fetch schedule.
    void ApplyStreamItems(std::vector<service::StreamItem> items);
    bool ApplyStreamChange(service::StreamItem change);
    bool LinkStreamed(RunStatus status);
    void LinkPageStatusInOrder(RunStatus status);
    bool RemoveRecord(std::u16string_view id);
    bool ReplaceRecord(RunStatus status);
    // Every change of m_records goes through these, which keep m_keys.
    void InsertRecord(size_t at, std::unique_ptr<StageRecord> record);
    void EraseRecords(size_t from, size_t to);
    void ClearRecords();
    bool OnStage(std::u16string_view id) const;
    // The index of the record with key `id`, if it is on the stage.
    std::optional<size_t> FindRecord(std::u16string_view id) const;
    // `added` records newer than the stage's were linked: counted as new
    // statuses below the view (unless they are in view or follow mode is on).
    void NoteNewerLinked(size_t added);
    // The oldest records leave while more than kMaxStageRecords are kept;
    // the scroll state stays on the same card.
    void DropOldestBeyondBound();

    const Clock* m_clock;
    FetchSchedule m_schedule;
    StreamSchedule m_stream;
    StageMotion m_motion;

    StageRecords m_records;
    // How many records on the stage have each key: a streamed change finds
    // whether its status is on the stage without scanning the records.
    std::unordered_map<std::u16string, uint32_t> m_keys;
    uint64_t m_lastCardKey = 0;
    RevealWarnings m_revealWarnings = RevealWarnings::kFollow;  // the list's start gives it
    uint32_t m_fontGeneration = 0;
    KeyOrder m_compareKeys = CompareDecimalIds;
    IconFailureNotice m_iconFailures = IconFailureNotice::kBoxOnce;
    std::string m_olderCursor;  // the last backwards run's, for a service that pages by cursor
    bool m_tokenHeld = false;
    // On a service that retries, the server refused the token, or refused
    // the list's requests for want of one: a token given from now on is
    // tried at once.
    bool m_signedOut = false;
    // The message pane says the server's rate limit waits, or when a failed
    // run is tried again: a read answer clears it.
    bool m_rateLimitShown = false;
    // A members read that failed on a service that retries: read again at
    // this tick, after a back-off that doubles with each failure.
    std::optional<uint32_t> m_membersRetryTick;
    uint32_t m_membersBackOffMs = 0;
    // A list start waiting for its stored stage (ListStarted::storedStageComing).
    struct ScheduleStart {
        bool streams = false;
        uint32_t memberCount = 0;
        FailurePolicy policy = FailurePolicy::kPauseUntilUserActs;
        uint32_t iconRunsAtOnce = 1;
    };
    std::optional<ScheduleStart> m_waitingStart;
    // The stage holds stored statuses that no read answer has completed yet:
    // the next run asks for what is newer, and its answer with them is
    // taken as the initial load's.
    bool m_storedStage = false;
    // The stream's changes held while the catch-up after a (re)connect
    // runs, in arrival order (at most kMaxHeldChanges).
    std::vector<service::StreamItem> m_held;

    // What the stage says: the new statuses below the view, the last
    // failure's words until an answer is read (a run's, a members read's),
    // and whether the stream's server went away in Real-Time mode.
    NewStatusCount m_newStatuses;
    std::optional<Text> m_runFailure;
    std::optional<Text> m_membersFailure;
    bool m_serverGone = false;
    // The user left the list that played (until the next list start).
    std::optional<LeftBecause> m_left;
    StageNotice m_notice;
    // The message pane's last text, so that a failure's seconds count down there
    // as on the stage.
    Text m_paneShows;

    // While an update runs: its effects and the steps still to handle.
    Effects m_effects;
    std::deque<Step> m_steps;
};

}  // namespace playback
