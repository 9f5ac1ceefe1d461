#include "core/playback/playback.h"

#include "core/lists/read_list_members.h"
#include "core/stage/scroll.h"
#include "core/timeline/status_ids.h"
#include "core/text/utf8.h"

#include <algorithm>
#include <utility>

namespace playback {

Playback::Playback(const Clock& clock, bool follow, stream::ReconnectPolicy::Random random)
    : m_clock(&clock), m_stream(std::move(random)), m_motion(follow) {}

Effects Playback::Update(Event event) {
    m_effects = Effects{};
    m_steps.clear();
    const bool tick = std::holds_alternative<Tick>(event);
    std::visit([this](auto& what) { On(what); }, event);
    for (size_t step = 0; step < kMaxStepsPerUpdate && !m_steps.empty(); ++step) {
        const Step next = std::move(m_steps.front());
        m_steps.pop_front();
        Handle(next);
    }
    m_steps.clear();
    RefreshNotice();
    // These events leave the timer as it is: they change nothing that ticks.
    const bool leavesTimer =
        (std::holds_alternative<MembersRead>(event) && !m_membersRetryTick.has_value()) ||
        std::holds_alternative<CredentialsSet>(event) ||
        std::holds_alternative<Reload>(event) || std::holds_alternative<StageResized>(event) ||
        std::holds_alternative<RecordsGiven>(event) ||
        std::holds_alternative<CardFontChosen>(event) ||
        std::holds_alternative<FollowNotSaved>(event);
    if (!leavesTimer) {
        DecideWake(tick);
    }
    return std::move(m_effects);
}

Effects Playback::SetNextFetchTick(uint32_t tick) {
    m_effects = Effects{};
    m_schedule.SetNextFetchTick(tick);
    RefreshNotice();
    DecideWake(false);
    return std::move(m_effects);
}

// --- the machines' actions ------------------------------------------------------------

void Playback::Take(const ScheduleActions& actions, const Text& boxText) {
    if (actions.modeText != ModeText::kNone) {
        m_effects.modeText = actions.modeText;
    }
    m_effects.startIconRuns.insert(m_effects.startIconRuns.end(), actions.startIconRuns.begin(),
                                   actions.startIconRuns.end());
    if (actions.startFetch) {
        StartTimelineRun();
    }
    if (actions.commandsChanged) {
        m_effects.commandsChanged = true;
    }
    // After every event of the fetch schedule the stream follows the mode.
    m_steps.emplace_back(StreamFollowsMode{});
    if (actions.openBox != kNoBox) {
        m_effects.boxes.push_back({boxText, actions.openBox});
    }
}

void Playback::Take(const StreamActions& actions) {
    if (actions.closeStream) {
        m_effects.closeStream = true;
        m_effects.openStream = false;  // a stream asked for before is no longer wanted
    }
    if (actions.dropHeld) {
        // The catch-up will not end: the updates held come again with the
        // next one (it asks from the stage's newest status), but removals
        // and edits would be lost, so they are applied now.
        std::vector<service::StreamItem> changes;
        for (service::StreamItem& item : m_held) {
            if (item.kind != service::StreamItem::Kind::kUpdate) {
                changes.push_back(std::move(item));
            }
        }
        m_held.clear();
        ApplyStreamItems(std::move(changes));
    }
    if (actions.applyHeld) {
        std::vector<service::StreamItem> held = std::exchange(m_held, {});
        ApplyStreamItems(std::move(held));
    }
    if (actions.openStream) {
        m_effects.openStream = true;
    }
    if (actions.holdPolls.has_value()) {
        m_steps.emplace_back(HoldPolls{*actions.holdPolls});
    }
    if (actions.withdrawCatchUp) {
        m_steps.emplace_back(WithdrawCatchUp{});
    }
    switch (actions.showGivenUpLine) {
        case StreamGivenUp::kNo:
            break;
        case StreamGivenUp::kRefused:
            Pane({TextId::kStreamRefused});
            break;
        case StreamGivenUp::kUnreachable:
            Pane({TextId::kStreamUnreachable});
            break;
        case StreamGivenUp::kInsecure:
            Pane({TextId::kStreamInsecure});
            break;
    }
    if (actions.catchUp) {
        m_steps.emplace_back(CatchUp{});
    }
}

void Playback::Take(const MotionActions& actions) {
    m_effects.followChanged = m_effects.followChanged || actions.followChanged;
    m_effects.paint = m_effects.paint || actions.paint;
    m_effects.drawAhead = m_effects.drawAhead || actions.drawAhead;
}

void Playback::Handle(const Step& step) {
    const uint32_t now = m_clock->Tick();
    if (std::holds_alternative<StreamFollowsMode>(step)) {
        Take(m_stream.OnMode(m_schedule.Mode()));
    } else if (std::holds_alternative<CatchUp>(step)) {
        Take(m_schedule.OnUpdateNow());
    } else if (const auto* hold = std::get_if<HoldPolls>(&step)) {
        m_schedule.HoldPolls(hold->held);
    } else if (const auto* streamed = std::get_if<StreamedClock>(&step)) {
        Take(m_schedule.OnStreamedEvents(streamed->events, now, m_clock->UnixSeconds()));
    } else if (const auto* ended = std::get_if<FetchEndedForStream>(&step)) {
        Take(m_stream.OnFetchEnded(ended->read, now));
    } else if (std::holds_alternative<WithdrawCatchUp>(step)) {
        m_schedule.WithdrawRequest();
    }
}

// The query is copied from the stage as it is when the run starts.
void Playback::StartTimelineRun() {
    TimelineQuery query;
    query.mode = m_schedule.Mode();
    query.held = m_records.size();
    if (!m_records.empty()) {
        query.oldestKey = m_records.front()->m_id;
        query.newestKey = NewestPageKey();
    }
    query.olderCursor = m_olderCursor;
    if (m_storedStage && query.mode == UpdateMode::kInitialLoad) {
        // The stored statuses stand for the load so far: ask, as outside
        // the initial load, for what is newer than the newest of them.
        query.mode = UpdateMode::kStored;
    }
    m_effects.startTimeline = std::move(query);
    m_stream.OnFetchStarted();
}

// The next run asks for statuses after the newest one a timeline page
// brought: a streamed status's key (which may lie far beyond anything the
// server lists) never moves that point. Without any, the stage's newest.
std::u16string Playback::NewestPageKey() const {
    for (size_t at = m_records.size(); at > 0; --at) {
        if (m_records[at - 1]->m_fromPage) {
            return m_records[at - 1]->m_id;
        }
    }
    return m_records.empty() ? std::u16string() : m_records.back()->m_id;
}

void Playback::NoteRecordsChanged() {
    if (!m_effects.recordsChanged) {
        m_effects.recordsChanged = true;
        m_effects.recordsMode = m_schedule.Mode();
        m_effects.recordsLive =
            FetchedLive(m_schedule.Mode(), m_schedule.Clock(), m_clock->UnixSeconds());
    }
}

// At rest with nothing to start before the next fetch the timer sleeps until
// the tick at which that fetch is due, instead of waking the process 50
// times a second to decide nothing. Any other event wakes it to the period;
// the tick after decides again.
void Playback::DecideWake(bool afterTick) {
    const uint32_t now = m_clock->Tick();
    std::optional<uint32_t> delay;
    if (afterTick) {
        delay = m_schedule.TickDelay(now);
        if (const std::optional<uint32_t> reconnect = m_stream.TickDelay(now)) {
            // On the period's grid, so the reconnect comes at a tick.
            const uint32_t wait =
                std::max(*reconnect / kTimerPeriodMs * kTimerPeriodMs, kTimerPeriodMs);
            delay = std::min(delay.value_or(wait), wait);
        }
        if (m_membersRetryTick.has_value()) {
            const int32_t left = static_cast<int32_t>(*m_membersRetryTick - now);
            // On the period's grid, as the reconnect.
            const uint32_t wait =
                left > static_cast<int32_t>(kTimerPeriodMs)
                    ? static_cast<uint32_t>(left) / kTimerPeriodMs * kTimerPeriodMs
                    : kTimerPeriodMs;
            delay = std::min(delay.value_or(wait), wait);
        }
        if (const std::optional<uint32_t> notice = NoticeWakeMs(now)) {
            // The stage's countdown to the next try changes its seconds.
            delay = std::min(delay.value_or(*notice), *notice);
        }
        if (m_motion.NeedsTicks(ListPlaying())) {
            delay = kTimerPeriodMs;
        }
    } else if (m_schedule.TickDelay(now).has_value() || m_stream.TickDelay(now).has_value() ||
               m_membersRetryTick.has_value() || m_motion.NeedsTicks(ListPlaying()) ||
               NoticeWakeMs(now).has_value()) {
        delay = kTimerPeriodMs;
    }
    m_effects.timerDecided = true;
    m_effects.wakeInMs = delay;
}

// --- the events --------------------------------------------------------------------

void Playback::On(MembersRead& event) {
    Pane({TextId::kNone});  // the read's progress goes
    m_membersRetryTick.reset();
    m_membersFailure.reset();
    const bool retryable = event.result == kConnectFailed || event.result == kAnswerFailed ||
                           event.result == kHtmlAnswer;
    if (event.failurePolicy == FailurePolicy::kRetryWithBackOff && retryable &&
        !event.tokenRejected) {
        // The same list is read again after the back-off; the pane says when.
        m_membersBackOffMs = NextBackOffMs(m_membersBackOffMs);
        m_membersRetryTick = m_clock->Tick() + m_membersBackOffMs;
        const int64_t seconds = m_membersBackOffMs / 1000;
        Text words = event.result == kConnectFailed
                         ? Text{TextId::kRetryConnect, event.failureReason, seconds}
                         : Text{TextId::kRetryMembers, event.message, seconds};
        m_membersFailure = words;  // the stage says it too, counting down
        Pane(std::move(words));
        return;
    }
    m_membersBackOffMs = 0;
    if (event.tokenRejected && event.failurePolicy == FailurePolicy::kRetryWithBackOff) {
        m_signedOut = true;
        Pane({TextId::kSignedOut});  // the state stays said after the box
        m_rateLimitShown = true;     // until a read answer
    }
    if (event.tokenRejected && m_tokenHeld) {
        m_tokenHeld = false;
        m_effects.boxes.push_back({{TextId::kTokenDropped, event.message}, kNoBox});
        m_effects.tokenRejected = true;
    } else if (!event.message.empty()) {
        m_effects.boxes.push_back({{TextId::kCoreText, event.message}, kNoBox});
    } else if (event.result == kConnectFailed && !event.failureReason.empty()) {
        Pane({TextId::kCoreText, event.failureReason});
    }
    // Otherwise the current list plays on untouched.
    m_effects.startList = event.result == kListLoaded;
}

void Playback::On(ListStarted& event) {
    m_left.reset();
    m_revealWarnings = event.revealWarnings;
    m_membersRetryTick.reset();
    m_membersBackOffMs = 0;
    m_waitingStart.reset();
    m_storedStage = false;
    m_membersFailure.reset();
    m_runFailure.reset();
    m_serverGone = false;
    m_newStatuses.OnListStart();
    if (m_rateLimitShown) {
        Pane({TextId::kNone});  // the last list's wait is no more
        m_rateLimitShown = false;
    }
    ClearRecords();
    m_held.clear();
    m_olderCursor.clear();
    Take(m_motion.OnListStart());
    m_compareKeys = event.compareKeys ? std::move(event.compareKeys) : KeyOrder(CompareDecimalIds);
    m_iconFailures = event.iconFailures;
    // The update-now command is offered from now on, even when the list
    // then cannot start.
    m_schedule.OnListChosen();
    m_effects.title =
        event.title.empty() ? u"@" + event.owner + u"/" + event.list : std::move(event.title);
    switch (event.failure) {
        case ListFailure::kNone:
            break;
        case ListFailure::kNoFolder:
            m_effects.boxes.push_back({{TextId::kNoFolder}, kNoBox});
            break;
        case ListFailure::kIconAddress:
            m_effects.boxes.push_back(
                {{TextId::kIconAddress, Utf16ToUtf8(event.failedAddress)}, kNoBox});
            break;
    }
    NoteRecordsChanged();
    m_effects.iconsChanged = true;
    if (event.failure == ListFailure::kNone) {
        m_waitingStart = ScheduleStart{event.streams, event.memberCount, event.failurePolicy,
                                       event.iconRunsAtOnce};
        if (!event.storedStageComing) {
            StartSchedule();
        }
    }
    m_effects.commandsChanged = true;
}

// A token given after the server refused the last one (the user signed in
// again) is tried at once: the list does not wait out its back-off.
void Playback::On(CredentialsSet& event) {
    m_tokenHeld = event.tokenHeld;
    if (m_tokenHeld && m_signedOut) {
        m_signedOut = false;
        if (ListPlaying()) {
            Take(m_schedule.OnUpdateNow());
        }
    }
}

void Playback::On(Tick& /*event*/) {
    const uint32_t now = m_clock->Tick();
    if (m_membersRetryTick.has_value() && static_cast<int32_t>(now - *m_membersRetryTick) >= 0) {
        m_membersRetryTick.reset();
        m_effects.readMembersAgain = true;
    }
    MotionTickInput input;
    input.now = now;
    input.statusCount = m_records.size();
    const ScrollState scroll = m_motion.Scroll();
    if (scroll.topIndex >= 0 && static_cast<size_t>(scroll.topIndex) < m_records.size()) {
        const StageRecord& top = *m_records[static_cast<size_t>(scroll.topIndex)];
        input.topTextUnits = top.m_text.size();
        input.topRevealsBody =
            m_revealWarnings == RevealWarnings::kFollow && HidesBody(top.m_content) &&
            !top.m_bodyToggled;
    }
    input.listPlaying = ListPlaying();
    const MotionActions motion = m_motion.OnTick(input);
    if (motion.revealTopBody && scroll.topIndex >= 0 &&
        static_cast<size_t>(scroll.topIndex) < m_records.size()) {
        ShowBody(*m_records[static_cast<size_t>(scroll.topIndex)], true);
    }
    Take(motion);
    Take(m_schedule.OnTick(now));
    Take(m_stream.OnTick(now));
}

void Playback::On(UpdateNow& /*event*/) {
    Take(m_schedule.OnUpdateNow());
}

void Playback::On(Stop& /*event*/) {
    Take(m_schedule.OnStop());
}

void Playback::On(Resume& /*event*/) {
    Take(m_schedule.OnResume(m_clock->Tick()));
}

// Drops the statuses from the top card on, so that they load again.
void Playback::On(Reload& /*event*/) {
    const std::optional<size_t> keep = ReloadKeepCount(m_motion.Scroll().topIndex, m_records.size());
    if (!keep.has_value()) {
        return;
    }
    EraseRecords(*keep, m_records.size());
    NoteRecordsChanged();
}

void Playback::On(Follow& event) {
    Take(m_motion.OnFollow(event.on));
    m_newStatuses.OnFollow(event.on);
}

void Playback::On(FollowNotSaved& event) {
    Pane({TextId::kFollowNotSaved, std::move(event.path)});
}

void Playback::On(Scrolled& event) {
    Take(m_motion.OnScroll(event.state));
}

void Playback::On(StageResized& event) {
    m_motion.OnStageHeight(event.height);
}

void Playback::On(RecordsGiven& event) {
    LinkRun(std::move(event.statuses), event.atHead);
}

void Playback::On(BodyToggled& event) {
    const std::optional<size_t> at = FindRecord(event.id);
    if (!at.has_value()) {
        return;
    }
    StageRecord& record = *m_records[*at];
    if (!record.m_content.warning.empty()) {
        record.m_bodyToggled = true;
        ShowBody(record, !record.m_content.revealed);
    }
}

void Playback::ShowBody(StageRecord& record, bool shown) {
    SetBodyShown(record, shown);
    // A new key: the stage's cache holds the other face under the old one.
    record.m_cardKey = ++m_lastCardKey;
    NoteRecordsChanged();
}

void Playback::On(CardFontChosen& /*event*/) {
    ++m_fontGeneration;
}

// A run's result, in this order: its statuses on the stage, its failure's
// pane or box, the schedule's decision, the panes of the load's progress
// and the rate limit, and then the stream: a catch-up that has ended puts
// what the stream held meanwhile after the run's statuses.
void Playback::On(TimelineRunDone& event) {
    TimelineRunResult& result = event.result;
    if (result.stopped) {
        Take(m_schedule.OnFetchDropped());
        return;
    }
    FetchReport report;
    Text boxText;
    // On a service that retries, a failure is said in the pane with the
    // next try (its seconds filled in once the schedule decided); on one
    // that pauses, the pane says how to go on.
    const bool retries = m_schedule.Policy() == FailurePolicy::kRetryWithBackOff;
    std::optional<Text> retryText;
    bool paused = false;
    // What the stage says of a failure: the pane's words (a retry's are
    // set below, with its seconds).
    std::optional<Text> failureWords;
    if (result.failure.has_value()) {
        report.failure = result.failure;
        switch (*result.failure) {
            case FetchFailure::kReceive:
                if (retries) {
                    retryText = Text{TextId::kRetryConnect};
                    break;
                }
                boxText = {TextId::kCommunicationError};
                report.wantsBox = true;
                paused = true;
                failureWords = Text{TextId::kPausedAfterFailure};
                break;
            case FetchFailure::kStatusLine:
                if (result.tokenRejected && m_tokenHeld) {
                    // The token goes, and with it the list's requests: the
                    // user signs in again. A service that retries goes on
                    // asking after the box, the pane saying why it fails.
                    m_tokenHeld = false;
                    boxText = {TextId::kTokenDropped, result.serverError};
                    m_effects.tokenRejected = true;
                    report.wantsBox = true;
                    if (retries) {
                        m_signedOut = true;
                        retryText = Text{TextId::kSignedOut};
                    }
                    break;
                }
                if (result.tokenRejected && retries) {
                    m_signedOut = true;  // no token: the same refusal until one is given
                    retryText = Text{TextId::kSignedOut};
                    break;
                }
                // A service's own error text (the server's words and the
                // HTTP status) is shown as the server gave it.
                if (retries) {
                    retryText = Text{TextId::kRetryServer, result.serverError.empty()
                                                               ? result.statusLine
                                                               : result.serverError};
                    break;
                }
                boxText = {TextId::kVerbatim,
                           result.serverError.empty() ? result.statusLine : result.serverError};
                report.wantsBox = true;
                paused = true;
                failureWords = Text{TextId::kPausedAfterFailure};
                break;
            case FetchFailure::kServerError:
                if (retries) {
                    retryText = Text{TextId::kRetryServer};
                    break;
                }
                Pane({TextId::kPausedAfterFailure, "Server error"});
                failureWords = Text{TextId::kPausedAfterFailure, "Server error"};
                break;
            case FetchFailure::kConnect:
                if (retries) {
                    retryText = Text{TextId::kRetryConnect, result.failureReason};
                    break;
                }
                if (!result.failureReason.empty() && !m_storedStage) {
                    Pane({TextId::kCoreText, result.failureReason});
                }
                failureWords = result.failureReason.empty()
                                   ? Text{TextId::kCommunicationError}
                                   : Text{TextId::kCoreText, result.failureReason};
                break;
            case FetchFailure::kNoList:
                break;
        }
    } else {
        if (!result.deferMs.has_value()) {
            m_signedOut = false;  // the server read the request as it was
        }
        report.events = std::move(result.events);
        report.deferMs = result.deferMs;
        report.deferBacksOff = result.deferBacksOff;
        report.pacingFloorMs = result.pacingFloorMs;
        if (result.atHead) {
            m_olderCursor = std::move(result.olderCursor);  // where the next older page starts
        }
        if (m_storedStage) {
            CompleteStoredStage(result, report);
        } else {
            LinkRun(std::move(result.statuses), result.atHead);
        }
    }
    const UpdateMode before = m_schedule.Mode();
    const ScheduleActions actions =
        m_schedule.OnFetchResult(report, m_clock->Tick(), m_clock->UnixSeconds());
    // During the initial load the message pane tells how far it has come;
    // the text goes when the load ends.
    const bool loadProgressShown =
        !report.failure.has_value() && before == UpdateMode::kInitialLoad;
    if (loadProgressShown) {
        Pane(m_schedule.Mode() == UpdateMode::kInitialLoad
                 ? Text{TextId::kLoadProgress, {}, static_cast<int64_t>(m_records.size()),
                        static_cast<int64_t>(kInitialLoadLimit)}
                 : Text{TextId::kNone});
    }
    if (paused) {
        Pane({TextId::kPausedAfterFailure});
    }
    if (report.failure.has_value()) {
        m_runFailure = std::move(failureWords);
    } else {
        m_runFailure.reset();  // an answer was read
        m_serverGone = false;
    }
    // No connection while the stage shows what the store kept: the pane
    // says so and when the next try is.
    const bool offline = m_storedStage && report.failure.has_value() &&
                         (*report.failure == FetchFailure::kConnect ||
                          (*report.failure == FetchFailure::kReceive && retries));
    if (offline) {
        const uint32_t waitMs =
            retries ? m_schedule.RetryWaitMs()
                    : static_cast<uint32_t>(std::max<int32_t>(
                          0, static_cast<int32_t>(m_schedule.NextFetchTick() - m_clock->Tick())));
        m_runFailure = Text{TextId::kOfflineStored, result.failureReason, waitMs / 1000};
        Pane(*m_runFailure);
        m_rateLimitShown = true;  // a read answer clears it
    } else if (retryText.has_value()) {
        retryText->first = m_schedule.RetryWaitMs() / 1000;
        m_runFailure = *retryText;
        Pane(std::move(*retryText));
        m_rateLimitShown = true;  // a read answer clears it
    } else if (result.deferBacksOff) {
        Pane({TextId::kRateLimited, {},
              m_clock->UnixSeconds() + m_schedule.RetryWaitMs() / 1000});
        m_rateLimitShown = true;
    } else if (result.rateLimitedUntil.has_value()) {
        Pane({TextId::kRateLimited, {}, *result.rateLimitedUntil});
        m_rateLimitShown = true;
    } else if (m_rateLimitShown && !report.failure.has_value()) {
        // The wait is over: its text goes (the load's progress replaced it).
        if (!loadProgressShown) {
            Pane({TextId::kNone});
        }
        m_rateLimitShown = false;
    }
    Take(actions, boxText);
    const bool read = !report.failure.has_value() && !report.deferMs.has_value();
    m_steps.emplace_back(FetchEndedForStream{read});
}

void Playback::On(TimelineRunDropped& /*event*/) {
    Take(m_schedule.OnFetchDropped());
}

void Playback::On(IconRunDone& event) {
    if (event.iconChanged) {
        m_effects.iconsChanged = true;
    }
    IconReport report;
    report.member = event.member;
    report.done = event.done;
    report.wantsNotice =
        m_iconFailures == IconFailureNotice::kBoxOnce && !event.statusLine.empty();
    Take(m_schedule.OnIconResult(report, m_clock->Tick()),
         {TextId::kVerbatim, std::move(event.statusLine)});
}

void Playback::On(IconRunDropped& event) {
    m_schedule.OnIconDropped(event.member, m_clock->Tick());
}

void Playback::On(StreamOpened& /*event*/) {
    m_serverGone = false;
    Take(m_stream.OnOpened());
}

void Playback::On(StreamItemArrived& event) {
    std::vector<service::StreamItem> one;
    one.push_back(std::move(event.item));
    TakeStreamItems(std::move(one));
}

void Playback::On(StreamItemsArrived& event) {
    TakeStreamItems(std::move(event.items));
}

void Playback::On(StreamEnded& event) {
    // A connection that could not be made (the stream never opened): the
    // server went away. A refusal or a drop of an open stream is not that.
    if (event.unreachable ||
        (event.end == stream::SessionEnd::kDropped && event.openFor.count() == 0)) {
        m_serverGone = true;
    }
    Take(m_stream.OnEnded(event.end, event.openFor, m_clock->Tick(), event.unreachable,
                          event.reason, event.refusedStatus));
}

void Playback::On(BoxClosed& event) {
    Take(m_schedule.OnBoxClosed(event.token, m_clock->Tick()));
}

// Ticks do nothing until the next list start; what the workers would still
// hand back is dropped by the runtime.
void Playback::On(WorkStopped& /*event*/) {
    m_schedule.OnWorkStopped();
    m_stream.OnWorkStopped();
    m_held.clear();
    m_waitingStart.reset();
    m_runFailure.reset();
    m_serverGone = false;
    m_effects.stopWork = true;
}

// The list's cards go with it: the stage shows no card of a list the user
// left, only why nothing plays (when a list had been chosen).
void Playback::On(ListLeft& event) {
    const bool hadList = m_schedule.ListChosen();
    WorkStopped stopped;
    On(stopped);
    m_schedule.OnListLeft();
    m_storedStage = false;
    m_membersRetryTick.reset();
    m_membersBackOffMs = 0;
    m_membersFailure.reset();
    m_signedOut = false;
    if (m_rateLimitShown) {
        Pane({TextId::kNone});  // the left list's wait is no more
        m_rateLimitShown = false;
    }
    ClearRecords();
    m_olderCursor.clear();
    Take(m_motion.OnListStart());
    m_newStatuses.OnListStart();
    NoteRecordsChanged();
    if (hadList) {
        m_left = event.why;
    }
    m_effects.commandsChanged = true;
}

}  // namespace playback
