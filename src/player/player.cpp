#include "player/player.h"

#include "core/oauth/nonce.h"
#include "core/text/utf8.h"
#include "platform/bitmap.h"
#include "platform/ui_text.h"
#include "player/commands.h"
#include "player/data_folder.h"

namespace {

QString FromUtf16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// What an icon run hands back: the core run's result and the decoded icon.
struct IconFetchResult {
    IconRunResult run;
    QImage icon;  // decoded from the downloaded bytes (null when none or not an image)
};

Player::Player(platform::Settings settings, QObject* parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_clock(&SystemClock()),
      m_font(std::make_shared<const CardFont>(DefaultCardFontDescription())) {
    // Precise: a wait of many periods must end on the period's grid, not
    // up to 5% later as a coarse timer may.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(static_cast<int>(kTimerPeriodMs));
    connect(&m_timer, &QTimer::timeout, this, &Player::TimerTick);
    m_slideTimer.setInterval(static_cast<int>(2 * kTimerPeriodMs));
    connect(&m_slideTimer, &QTimer::timeout, this, &Player::OnSlideTimer);
    m_follow.SetEnabled(m_settings.follow);
}

Player::~Player() {
    Shutdown();
}

void Player::SetRuns(PlayerRuns runs) {
    StopWorkers();
    m_runs = std::move(runs);
}

void Player::StopWorkers() {
    m_timer.stop();
    m_slideTimer.stop();
    m_fetchState = FetchState::kNoList;
    m_timelineTask.Stop();
    m_iconTask.Stop();
    m_iconRunning = false;
}

void Player::Shutdown() {
    StopWorkers();
    m_membersTask.Stop();
}

bool Player::Busy() const {
    return m_timelineTask.Running() || m_iconTask.Running() || m_membersTask.Running();
}

// --- credentials and list start -----------------------------------------------

void Player::UseCredentials(std::optional<std::string> token,
                            std::optional<std::string> tokenSecret) {
    m_oauthToken = std::move(token);
    m_oauthTokenSecret = std::move(tokenSecret);
}

void Player::ReadMembersAndStart(std::string ownerUtf8, std::string listUtf8) {
    const std::string apiHost = m_settings.apiHost;
    const net::ExchangeLimits settingsLimits = platform::ExchangeLimitsFor(m_settings);
    auto work = [apiHost, ownerUtf8, listUtf8, settingsLimits,
                 this](const platform::TaskControl& control) -> ListMembersRead {
        net::ExchangeLimits limits = settingsLimits;
        limits.stop = &control.stop;
        // Progress texts reach the message pane on the UI thread.
        auto progress = [post = control.post, this](uint32_t usersRead, uint32_t memberCount) {
            post([this, usersRead, memberCount] {
                emit MessagePaneChanged(
                    UiText::tr("メンバーを読み込み中… %1 / %2").arg(usersRead).arg(memberCount));
            });
        };
        return ReadListMembers(apiHost, ownerUtf8, listUtf8, progress, limits);
    };
    m_membersTask.Start<ListMembersRead>(work, [this, ownerUtf8, listUtf8](ListMembersRead read) {
        ApplyMembersRead(ownerUtf8, listUtf8, std::move(read));
    });
}

void Player::ApplyMembersRead(std::string ownerUtf8, std::string listUtf8, ListMembersRead read) {
    emit MessagePaneChanged(QString());
    if (!read.message.empty()) {
        ShowMessageBox(UiText::FromCore(read.message));
    } else if (read.result == kConnectFailed && !read.failureReason.empty()) {
        emit MessagePaneChanged(QString::fromStdString(read.failureReason));
    }
    if (read.result != kListLoaded) {
        return;  // the current list plays on untouched
    }
    StartList(std::move(ownerUtf8), std::move(listUtf8), read.memberCount, std::move(read.table));
}

void Player::StartList(std::string ownerUtf8, std::string listUtf8, uint32_t memberCount,
                       MemberTable members) {
    // The previous list's workers end before anything they were given is
    // replaced; what they would still have handed back is dropped.
    StopWorkers();
    m_statuses.clear();
    m_members = std::move(members);
    m_memberAttrs.assign(m_members.size(), MemberAttr{});
    m_iconFiles.assign(m_members.size(), std::nullopt);
    m_iconSchedule = IconSchedule(0);
    m_memberCount = memberCount;
    m_ownerNameUtf8 = std::move(ownerUtf8);
    m_listNameUtf8 = std::move(listUtf8);
    m_ownerName = Utf8ToUtf16(m_ownerNameUtf8);
    m_listName = Utf8ToUtf16(m_listNameUtf8);
    m_dataFolder.clear();
    m_clockFields = {};
    m_nextIconMember = 0;
    m_iconRunning = false;
    m_topIndex = 0;
    m_anchorIndex = 0;
    m_scrollOffset = 0;
    emit StatusesChanged();
    emit CommandStatesChanged();
    emit TitleChanged(QStringLiteral("@") + FromUtf16(m_ownerName) + QStringLiteral("/") +
                      FromUtf16(m_listName) + QStringLiteral(" - Kalvex"));

    const std::optional<std::filesystem::path> folder =
        MakeListDataFolder(m_settings.folders, m_ownerName, m_listName);
    if (!folder.has_value()) {
        ShowMessageBox(UiText::tr("ディレクトリーが作れませんでした。"));
        return;
    }
    m_dataFolder = *folder;

    // Every address is rewritten before anything is attached, so that a
    // failure leaves no half-started list.
    std::vector<std::u16string> iconUrls;
    iconUrls.reserve(m_members.size());
    for (const ExListMember& member : m_members) {
        std::optional<std::u16string> rewritten = RewriteToBiggerIcon(member.m_profileImageUrl);
        if (!rewritten.has_value()) {
            ShowMessageBox(UiText::tr("アイコンのアドレスを扱えません。\n") +
                           FromUtf16(member.m_profileImageUrl));
            return;
        }
        iconUrls.push_back(std::move(*rewritten));
    }
    m_iconFiles = NameIconFiles(iconUrls);
    for (size_t i = 0; i < m_members.size(); ++i) {
        m_memberAttrs[i].m_iconUrl = std::move(iconUrls[i]);
        if (m_iconFiles[i].has_value()) {
            m_memberAttrs[i].m_icon =
                platform::LoadBitmapFile(m_dataFolder / Utf16ToUtf8(m_iconFiles[i]->icon));
        }
    }
    m_iconSchedule = IconSchedule(static_cast<uint32_t>(m_members.size()));
    emit IconsChanged();
    ResetPlayback();
}

void Player::ResetPlayback() {
    m_updateMode = UpdateMode::kInitialLoad;
    m_fetchState = FetchState::kIdle;
    // Due at once. The current tick rather than 0: a wrap-safe comparison
    // would take 0 for a time far in the future once the tick count has
    // passed 2^31.
    m_nextFetchTick = m_clock->Tick();
    m_fetchRequested = false;
    m_topIndex = 0;
    m_anchorIndex = 0;
    m_scrollOffset = 0;
    m_stageMoved = true;  // the first frame shows the emptied stage
    m_follow.Restart();  // the top card is a new one
    SetTimerRunning(true);
    m_paintToggle = 0;
    m_nextIconMember = 0;
    emit CommandStatesChanged();
}

// --- the timer -------------------------------------------------------------------

void Player::SetTimerRunning(bool run) {
    if (run) {
        m_tickDelayMs = kTimerPeriodMs;
        if (m_timerIntervalMs == 0) {
            m_timer.setInterval(static_cast<int>(kTimerPeriodMs));
        }
        m_timer.start();  // a running timer starts its period again
        m_slideTimer.stop();
    } else {
        m_timer.stop();
        KeepSliding();
    }
}

void Player::TimerTick() {
    if (m_fetchState == FetchState::kNoList) {
        return;
    }
    // Every second tick is a frame of the slide; the ticks between draw the
    // coming cards ahead. A stage at rest asks for neither: what it shows
    // changes only by a list start, new or dropped records, an icon or a
    // resize, and each of those asks for its own paint.
    m_paintToggle ^= 1;
    if (m_paintToggle == 1) {
        AdvanceSlideFrame();
    } else if (m_drawAheadDue) {
        m_drawAheadDue = false;
        emit DrawAheadRequested();
    }
    AdvanceFollow();
    const TickDecision decision = DecideTick(CurrentPlaybackFields(), m_clock->Tick());
    if (decision.startIconFetch) {
        StartIconFetch();
    }
    if (decision.startTimelineFetch) {
        StartTimelineFetch();
    }
    ScheduleNextTick();
}

PlaybackFields Player::CurrentPlaybackFields() const {
    PlaybackFields fields;
    fields.fetchState = m_fetchState;
    fields.nextFetchTick = m_nextFetchTick;
    fields.nextIconMember = m_nextIconMember;
    fields.memberCount = m_memberCount;
    fields.iconRunning = m_iconRunning;
    fields.fetchRequested = m_fetchRequested;
    return fields;
}

// A stage at rest with nothing to start before the next fetch lets the
// timer sleep until the tick at which that fetch is due, instead of waking
// the process 50 times a second to decide nothing. Whatever could make an
// earlier tick matter (a scroll, a fetch or icon run started, follow mode,
// a new due tick) wakes it first.
void Player::ScheduleNextTick() {
    uint32_t delay = kTimerPeriodMs;
    if (m_timer.isActive() && !StageMoves() && !FollowNeedsTicks()) {
        delay = NextTickDelay(CurrentPlaybackFields(), m_clock->Tick(), kTimerPeriodMs);
    }
    SetTickDelay(delay);
}

void Player::WakeTimer() {
    SetTickDelay(kTimerPeriodMs);
}

void Player::SetTickDelay(uint32_t delayMs) {
    if (delayMs == m_tickDelayMs) {
        return;
    }
    m_tickDelayMs = delayMs;
    // A test or benchmark that gives the ticks itself keeps its interval.
    if (m_timerIntervalMs == 0 && m_timer.isActive()) {
        m_timer.start(static_cast<int>(delayMs));
    }
}

void Player::SetTimerInterval(int ms) {
    m_timerIntervalMs = ms;
    m_timer.setInterval(ms);
}

void Player::SetNextFetchTick(uint32_t tick) {
    m_nextFetchTick = tick;
    WakeTimer();
}

// --- commands ---------------------------------------------------------------------

// Two fetches must never change the stage at once: while one runs, the
// command makes the next fetch due as soon as that one has ended (the timer
// starts it at its first tick after); otherwise a fetch starts now.
void Player::UpdateNow() {
    if (m_ownerName.empty() || m_fetchState == FetchState::kNoList) {
        return;
    }
    if (m_fetchState == FetchState::kFetching) {
        m_fetchRequested = true;
        return;
    }
    StartTimelineFetch();
}

void Player::StopUpdates() {
    m_updateMode = UpdateMode::kStored;
    ShowModeText(ModeText::kStored);
}

void Player::ResumeUpdates() {
    m_updateMode = UpdateMode::kRealTime;
    ShowModeText(ModeText::kRealTime);
    if (!m_timer.isActive()) {
        SetTimerRunning(true);
        m_nextFetchTick = ResumeFetchTick(m_clock->Tick());
    }
}

void Player::Reload() {
    const std::optional<size_t> keep = ReloadKeepCount(m_topIndex, m_statuses.size());
    if (!keep.has_value()) {
        return;
    }
    m_statuses.erase(m_statuses.begin() + static_cast<std::ptrdiff_t>(*keep), m_statuses.end());
    emit StatusesChanged();
}

void Player::SetCardFont(const QFont& font) {
    m_font = std::make_shared<const CardFont>(font);
}

bool Player::IsCommandEnabled(int commandId) const {
    switch (commandId) {
        case command::kUpdateNow:
            return !m_ownerName.empty();
        case command::kStop:
            return m_updateMode == UpdateMode::kRealTime;
        case command::kResume:
            return m_updateMode != UpdateMode::kRealTime;
        default:
            return true;
    }
}

void Player::ShowModeText(ModeText text) {
    emit ModeTextChanged(FromUtf16(ModeTextString(text)));
    emit CommandStatesChanged();
}

void Player::ShowMessageBox(const QString& text) {
    emit MessageBoxRequested(text);
}

// --- scrolling ------------------------------------------------------------------

void Player::ScrollTo(ScrollState state) {
    WakeTimer();
    m_follow.Restart();
    if (state.topIndex != m_topIndex || state.scrollOffset != m_scrollOffset) {
        m_stageMoved = true;
    }
    m_topIndex = state.topIndex;
    m_scrollOffset = state.scrollOffset;
    KeepSliding();
}

void Player::EaseScroll() {
    if (m_scrollOffset == 0) {
        m_anchorIndex = m_topIndex;
    } else {
        m_scrollOffset = NextScrollOffset(m_scrollOffset);
    }
}

bool Player::StageMoves() const {
    return m_scrollOffset != 0 || m_stageMoved;
}

void Player::AdvanceSlideFrame() {
    const bool moves = StageMoves();
    m_stageMoved = false;
    EaseScroll();
    if (moves) {
        m_drawAheadDue = true;
        emit RepaintRequested();
    }
}

// The playback timer paints the slide; while it is stopped the slide timer
// does, and gives follow mode its ticks.
void Player::KeepSliding() {
    if (!TimerPaints() && (StageMoves() || FollowNeedsTicks()) && !m_slideTimer.isActive()) {
        m_slideTimer.start();
    }
}

bool Player::TimerPaints() const {
    return m_timer.isActive() && m_fetchState != FetchState::kNoList;
}

void Player::OnSlideTimer() {
    if (TimerPaints() || (!StageMoves() && !FollowNeedsTicks())) {
        m_slideTimer.stop();
        return;
    }
    AdvanceSlideFrame();
    AdvanceFollow();
}

// --- the stage's content -----------------------------------------------------------

QImage Player::IconOf(std::optional<int32_t> memberIndex) const {
    if (!memberIndex.has_value() || *memberIndex < 0 ||
        static_cast<size_t>(*memberIndex) >= m_memberAttrs.size()) {
        return {};
    }
    return m_memberAttrs[static_cast<size_t>(*memberIndex)].m_icon;
}

const ExListMember* Player::MemberOf(const StatusRecord& status) const {
    if (!status.m_memberIndex.has_value() || *status.m_memberIndex < 0 ||
        static_cast<size_t>(*status.m_memberIndex) >= m_members.size()) {
        return nullptr;
    }
    return &m_members[static_cast<size_t>(*status.m_memberIndex)];
}

void Player::LinkStatuses(std::vector<RunStatus> statuses, bool atHead) {
    if (statuses.empty()) {
        return;  // a fetch that brought nothing new changes nothing shown
    }
    for (RunStatus& status : statuses) {
        auto record = std::make_unique<StatusRecord>();
        record->m_text = std::move(status.text);
        record->m_id = std::move(status.id);
        record->m_memberIndex = status.memberIndex;
        record->m_authorName = std::move(status.authorName);
        record->m_layout = status.layout;
        record->m_font = m_font;
        if (atHead) {
            m_statuses.push_front(std::move(record));
        } else {
            m_statuses.push_back(std::move(record));
        }
    }
    emit StatusesChanged();
}

void Player::SetMemberIcon(size_t index, QImage icon) {
    if (index >= m_memberAttrs.size()) {
        return;
    }
    m_memberAttrs[index].m_icon = std::move(icon);
    emit IconsChanged();
}

// --- the timeline fetch ----------------------------------------------------------

void Player::StartTimelineFetch() {
    WakeTimer();
    m_fetchRequested = false;
    m_fetchState = FetchState::kFetching;
    TimelineRunInput input;
    input.apiHost = m_settings.apiHost;
    input.consumerKey = m_settings.consumerKey;
    input.consumerSecret = m_settings.consumerSecret;
    input.token = m_oauthToken;
    input.tokenSecret = m_oauthTokenSecret.value_or(std::string());
    input.ownerUtf8 = m_ownerNameUtf8;
    input.listUtf8 = m_listNameUtf8;
    input.updateMode = m_updateMode;
    input.clock = m_clockFields;
    input.held = m_statuses.size();
    if (!m_statuses.empty()) {
        input.oldestId = m_statuses.front()->m_id;
        input.newestId = m_statuses.back()->m_id;
    }
    input.memberNames.reserve(m_members.size());
    for (const ExListMember& member : m_members) {
        input.memberNames.push_back(member.m_name);
    }
    const Clock* clock = m_clock;
    m_timelineTask.Start<TimelineRunResult>(
        [input = std::move(input), clock, run = m_runs.timeline,
         settingsLimits = platform::ExchangeLimitsFor(m_settings)](
            const platform::TaskControl& control) {
            // Two signed requests within one second must not carry one nonce.
            SeedNonceGeneratorFromRandomSource();
            net::ExchangeLimits limits = settingsLimits;
            limits.stop = &control.stop;
            return run(input, *clock, limits);
        },
        [this](TimelineRunResult result) { ApplyTimelineResult(std::move(result)); });
}

void Player::ApplyTimelineResult(TimelineRunResult result) {
    if (result.stopped) {
        FinishFetch();
        return;
    }
    if (result.failure.has_value()) {
        if (result.outcome.timer == TimerChange::kStop) {
            SetTimerRunning(false);
        }
        switch (*result.failure) {
            case FetchFailure::kReceive:
                ShowMessageBox(UiText::tr("通信エラー"));
                break;
            case FetchFailure::kStatusLine:
                ShowMessageBox(QString::fromUtf8(result.statusLine));
                break;
            case FetchFailure::kServerError:
                emit MessagePaneChanged(QStringLiteral("Server error"));
                break;
            case FetchFailure::kConnect:
                if (!result.failureReason.empty()) {
                    emit MessagePaneChanged(QString::fromStdString(result.failureReason));
                }
                break;
            case FetchFailure::kNoList:
                break;
        }
        // Scheduled only now: the pause runs from when the box was closed.
        m_nextFetchTick = m_clock->Tick() + *result.outcome.delayMs;
        FinishFetch();
        return;
    }

    const UpdateMode before = m_updateMode;
    const size_t added = result.statuses.size();
    LinkStatuses(std::move(result.statuses), result.atHead);
    ApplyOutcome(result.outcome);
    // During the initial load the message pane tells how far it has come;
    // the text goes when the load ends.
    if (before == UpdateMode::kInitialLoad) {
        emit MessagePaneChanged(m_updateMode == UpdateMode::kInitialLoad
                                    ? UiText::tr("ステータスを読み込み中… %1 / %2")
                                          .arg(m_statuses.size())
                                          .arg(kInitialLoadLimit)
                                    : QString());
    }
    (void)added;
    emit CommandStatesChanged();
    FinishFetch();
}

void Player::ApplyOutcome(const RunOutcome& outcome) {
    switch (outcome.timer) {
        case TimerChange::kStop:
            SetTimerRunning(false);
            break;
        case TimerChange::kStartIfStopped:
            if (!m_timer.isActive()) {
                SetTimerRunning(true);
            }
            break;
        case TimerChange::kKeep:
            break;
    }
    m_clockFields = outcome.clock;
    m_updateMode = outcome.updateMode;
    if (outcome.modeText != ModeText::kNone) {
        ShowModeText(outcome.modeText);
    }
    if (outcome.delayMs.has_value()) {
        m_nextFetchTick = m_clock->Tick() + *outcome.delayMs;
    }
}

void Player::FinishFetch() {
    // The user asked for a fetch while this one ran: it is due at the next
    // tick, so the timer must run even when this run's outcome stopped it.
    if (m_fetchRequested) {
        SetTimerRunning(true);
    }
    m_fetchState = FetchState::kIdle;
    ContinueIconsWithoutTimer();
}

// --- icons --------------------------------------------------------------------------

// While the playback timer is stopped (an initial load that ran out of
// statuses, a failed fetch) nothing else starts icon runs: the icons of the
// list are still brought in, one run after the other.
void Player::ContinueIconsWithoutTimer() {
    if (m_timer.isActive() || m_fetchState != FetchState::kIdle || m_iconRunning ||
        m_nextIconMember >= m_memberCount) {
        return;
    }
    StartIconFetch();
}

void Player::StartIconFetch() {
    const std::optional<uint32_t> member = m_iconSchedule.NextDue(m_clock->Tick());
    if (!member.has_value() || *member >= m_memberAttrs.size()) {
        return;  // nothing is due now
    }
    WakeTimer();
    m_iconRunning = true;
    IconRunInput input;
    input.iconUrl = m_memberAttrs[*member].m_iconUrl;
    if (const std::optional<IconFiles>& files = m_iconFiles[*member]) {
        input.iconFile = m_dataFolder / Utf16ToUtf8(files->icon);
        input.stampFile = m_dataFolder / Utf16ToUtf8(files->stamp);
    }
    input.iconLoaded = !m_memberAttrs[*member].m_icon.isNull();
    m_iconTask.Start<IconFetchResult>(
        [input = std::move(input), run = m_runs.icon,
         settingsLimits = platform::ExchangeLimitsFor(m_settings)](
            const platform::TaskControl& control) {
            net::ExchangeLimits limits = settingsLimits;
            limits.stop = &control.stop;
            IconFetchResult result;
            result.run = run(input, limits);
            // The icon shown is the one in the cache: when its files could
            // not be written, the member shows the default icon.
            if (result.run.downloaded && result.run.filesWritten) {
                result.icon = platform::LoadBitmapBytes(result.run.bytes);
                result.run.bytes.clear();
            }
            return result;
        },
        [this, index = *member](IconFetchResult result) {
            ApplyIconResult(index, std::move(result));
        });
}

void Player::ApplyIconResult(uint32_t member, IconFetchResult result) {
    const IconRunResult& run = result.run;
    if (run.kind == IconRunResult::Kind::kStopped) {
        m_iconRunning = false;
        return;
    }
    if (run.dropIcon || run.downloaded) {
        SetMemberIcon(member, std::move(result.icon));
    }
    bool showStatusLine = false;
    if (run.kind == IconRunResult::Kind::kDone) {
        m_iconSchedule.MarkDone(member);
    } else {
        m_iconSchedule.MarkFailed(member, m_clock->Tick());
        showStatusLine = !run.statusLine.empty() && m_iconSchedule.TakeStatusLineNotice(member);
    }
    m_nextIconMember = m_iconSchedule.FirstPending();
    if (showStatusLine) {
        ShowMessageBox(QString::fromUtf8(run.statusLine));
    }
    m_iconRunning = false;
    ContinueIconsWithoutTimer();
}
