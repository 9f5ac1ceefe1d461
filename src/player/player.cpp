#include "player/player.h"

#include "core/oauth/nonce.h"
#include "core/stage/stage_plan.h"
#include "core/text/utf8.h"
#include "platform/bitmap.h"
#include "platform/ui_text.h"
#include "player/commands.h"
#include "player/data_folder.h"

#include <QDateTime>

#include <algorithm>

namespace {

QString FromUtf16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The box of a refused token (it has been dropped): the server's words below.
QString TokenDroppedText(std::string_view serverText) {
    QString text = UiText::tr(
        "サーバーがアクセストークンを拒否しました。トークンを破棄しました。"
        "もう一度サインインしてください。");
    if (!serverText.empty()) {
        text += QStringLiteral("\n\n") +
                QString::fromUtf8(serverText.data(), static_cast<qsizetype>(serverText.size()));
    }
    return text;
}

// The message pane while the server's rate limit holds the fetches back.
QString RateLimitText(int64_t untilUnixSeconds) {
    const QString until =
        QDateTime::fromSecsSinceEpoch(untilUnixSeconds).toString(QStringLiteral("HH:mm:ss"));
    return UiText::tr("サーバーの利用制限のため、%1 まで更新を待ちます").arg(until);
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
      m_font(std::make_shared<const CardFont>(DefaultCardFontDescription())),
      m_motion(m_settings.follow) {
    // Precise: a wait of many periods must end on the period's grid, not
    // up to 5% later as a coarse timer may.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Player::TimerTick);
}

Player::~Player() {
    Shutdown();
}

void Player::SetRuns(PlayerRuns runs) {
    StopWorkers();
    m_runs = std::move(runs);
    m_runsGiven = true;
}

void Player::ChooseRuns() {
    if (!m_runsGiven) {
        m_runs = ServiceRuns(m_settings, m_oauthToken.value_or(std::string()));
    }
}

void Player::StopWorkers() {
    m_schedule.OnWorkStopped();
    m_stream.OnWorkStopped();
    m_timelineTask.Stop();
    m_iconTask.Stop();
    m_streamTask.Stop();
    m_heldChanges.clear();
    WakeTimer();
}

void Player::Shutdown() {
    StopWorkers();
    m_membersTask.Stop();
    m_timer.stop();
}

// The stream's worker is not counted: it runs for as long as the stream is
// open, and nothing waits for it.
bool Player::Busy() const {
    return m_timelineTask.Running() || m_iconTask.Running() || m_membersTask.Running();
}

// --- performing what the events return ---------------------------------------------

void Player::Perform(const ScheduleActions& actions, const QString& boxText) {
    if (actions.modeText != ModeText::kNone) {
        emit ModeTextChanged(FromUtf16(ModeTextString(actions.modeText)));
    }
    if (actions.startIconRun.has_value()) {
        StartIconRun(*actions.startIconRun);
    }
    if (actions.startFetch) {
        StartTimelineFetch();
    }
    if (actions.commandsChanged) {
        emit CommandStatesChanged();
    }
    FollowModeWithStream();
    // Last: the box is opened without waiting for it, but whoever shows it
    // may report its closing at once (a test's recorder does).
    if (actions.openBox != kNoBox) {
        emit MessageBoxRequested(boxText, actions.openBox);
    }
}

void Player::Perform(const MotionActions& actions) {
    if (actions.followChanged) {
        emit FollowModeChanged(m_motion.FollowMode());
    }
    if (actions.paint) {
        emit RepaintRequested();
    }
    if (actions.drawAhead) {
        emit DrawAheadRequested();
    }
}

bool Player::ListPlaying() const {
    return m_schedule.State() != FetchState::kNoList;
}

// --- the timer -------------------------------------------------------------------

// At rest with nothing to start before the next fetch the timer sleeps until
// the tick at which that fetch is due, instead of waking the process 50
// times a second to decide nothing. Any other event wakes it to the period;
// the tick after decides again.
void Player::TimerTick() {
    const uint32_t now = m_clock->Tick();
    MotionTickInput input;
    input.now = now;
    input.statusCount = m_statuses.size();
    const ScrollState scroll = m_motion.Scroll();
    if (scroll.topIndex >= 0 && static_cast<size_t>(scroll.topIndex) < m_statuses.size()) {
        input.topTextUnits = m_statuses[static_cast<size_t>(scroll.topIndex)]->m_text.size();
    }
    input.listPlaying = ListPlaying();
    Perform(m_motion.OnTick(input));
    Perform(m_schedule.OnTick(now));
    Perform(m_stream.OnTick(now));

    const uint32_t after = m_clock->Tick();
    std::optional<uint32_t> delay = m_schedule.TickDelay(after);
    if (const std::optional<uint32_t> reconnect = m_stream.TickDelay(after)) {
        // On the period's grid, so the reconnect comes at a tick.
        const uint32_t wait =
            std::max(*reconnect / kTimerPeriodMs * kTimerPeriodMs, kTimerPeriodMs);
        delay = std::min(delay.value_or(wait), wait);
    }
    if (m_motion.NeedsTicks(ListPlaying())) {
        delay = kTimerPeriodMs;
    }
    if (!delay.has_value()) {
        m_timer.stop();
        return;
    }
    ArmTimer(*delay);
}

void Player::WakeTimer() {
    const bool needed = m_schedule.TickDelay(m_clock->Tick()).has_value() ||
                        m_stream.TickDelay(m_clock->Tick()).has_value() ||
                        m_motion.NeedsTicks(ListPlaying());
    if (!needed) {
        m_timer.stop();
        return;
    }
    ArmTimer(kTimerPeriodMs);
}

void Player::ArmTimer(uint32_t delayMs) {
    // A test or benchmark that gives the ticks itself keeps its interval.
    const int interval = m_timerIntervalMs != 0 ? m_timerIntervalMs : static_cast<int>(delayMs);
    const bool changed = delayMs != m_tickDelayMs || m_timer.interval() != interval;
    m_tickDelayMs = delayMs;
    // A running timer keeps its phase unless its wait changes.
    if (!m_timer.isActive() || changed) {
        m_timer.start(interval);
    }
}

void Player::SetTimerInterval(int ms) {
    m_timerIntervalMs = ms;
    if (m_timer.isActive()) {
        m_timer.start(ms != 0 ? ms : static_cast<int>(m_tickDelayMs));
    }
}

void Player::SetNextFetchTick(uint32_t tick) {
    m_schedule.SetNextFetchTick(tick);
    WakeTimer();
}

// --- credentials and list start -----------------------------------------------

void Player::UseCredentials(std::optional<std::string> token,
                            std::optional<std::string> tokenSecret) {
    m_oauthToken = std::move(token);
    m_oauthTokenSecret = std::move(tokenSecret);
}

void Player::ReadMembersAndStart(std::string ownerUtf8, std::string listUtf8,
                                 std::u16string title) {
    ChooseRuns();
    const std::string apiHost = m_settings.apiHost;
    const net::ExchangeLimits settingsLimits = platform::ExchangeLimitsFor(m_settings);
    auto work = [apiHost, ownerUtf8, listUtf8, settingsLimits, run = m_runs.members,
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
        return run(apiHost, ownerUtf8, listUtf8, progress, limits);
    };
    m_membersTask.Start<ListMembersRead>(
        work, [this, ownerUtf8, listUtf8, title = std::move(title)](ListMembersRead read) {
            ApplyMembersRead(ownerUtf8, listUtf8, title, std::move(read));
        });
}

void Player::ApplyMembersRead(std::string ownerUtf8, std::string listUtf8, std::u16string title,
                              ListMembersRead read) {
    emit MessagePaneChanged(QString());
    if (read.tokenRejected && m_oauthToken.has_value()) {
        UseCredentials(std::nullopt, std::nullopt);
        emit MessageBoxRequested(TokenDroppedText(read.message), kNoBox);
        emit TokenRejected();
    } else if (!read.message.empty()) {
        emit MessageBoxRequested(UiText::FromCore(read.message), kNoBox);
    } else if (read.result == kConnectFailed && !read.failureReason.empty()) {
        emit MessagePaneChanged(UiText::FromCore(read.failureReason));
    }
    if (read.result != kListLoaded) {
        return;  // the current list plays on untouched
    }
    StartList(std::move(ownerUtf8), std::move(listUtf8), read.memberCount, std::move(read.table),
              std::move(title));
}

void Player::StartList(std::string ownerUtf8, std::string listUtf8, uint32_t /*memberCount*/,
                       MemberTable members, std::u16string title) {
    // The previous list's workers are told to stop before anything they
    // were given is replaced; what they would still hand back is dropped.
    StopWorkers();
    ChooseRuns();
    if (m_rateLimitShown) {
        emit MessagePaneChanged(QString());  // the last list's wait is no more
        m_rateLimitShown = false;
    }
    m_statuses.clear();
    Perform(m_motion.OnListStart());
    const bool prepared = PrepareList(std::move(ownerUtf8), std::move(listUtf8), std::move(title),
                                      std::move(members));
    emit StatusesChanged();
    emit IconsChanged();
    if (prepared) {
        m_stream.OnListStart(static_cast<bool>(m_runs.stream));
        Perform(m_schedule.OnListStart(m_clock->Tick(), static_cast<uint32_t>(m_members.size())));
    }
    emit CommandStatesChanged();
    WakeTimer();
}

bool Player::PrepareList(std::string ownerUtf8, std::string listUtf8, std::u16string title,
                         MemberTable members) {
    m_members = std::move(members);
    m_memberAttrs.assign(m_members.size(), MemberAttr{});
    m_iconFiles.assign(m_members.size(), std::nullopt);
    m_ownerNameUtf8 = std::move(ownerUtf8);
    m_listNameUtf8 = std::move(listUtf8);
    m_ownerName = Utf8ToUtf16(m_ownerNameUtf8);
    m_listName = Utf8ToUtf16(m_listNameUtf8);
    m_dataFolder.clear();
    m_schedule.OnListChosen();
    const QString shownName = title.empty() ? QStringLiteral("@") + FromUtf16(m_ownerName) +
                                                  QStringLiteral("/") + FromUtf16(m_listName)
                                            : FromUtf16(title);
    emit TitleChanged(shownName + QStringLiteral(" - Kalvex"));

    const std::optional<std::filesystem::path> folder =
        MakeListDataFolder(m_settings.folders, m_ownerName, m_listName);
    if (!folder.has_value()) {
        emit MessageBoxRequested(UiText::tr("ディレクトリーが作れませんでした。"), kNoBox);
        return false;
    }
    m_dataFolder = *folder;

    // Every address is rewritten before anything is attached, so that a
    // failure leaves no half-started list.
    std::vector<std::u16string> iconUrls;
    iconUrls.reserve(m_members.size());
    for (const ExListMember& member : m_members) {
        std::optional<std::u16string> rewritten = m_runs.iconAddress(member);
        if (!rewritten.has_value()) {
            emit MessageBoxRequested(UiText::tr("アイコンのアドレスを扱えません。\n") +
                                         FromUtf16(member.m_profileImageUrl),
                                     kNoBox);
            return false;
        }
        iconUrls.push_back(std::move(*rewritten));
    }
    m_iconFiles = m_runs.iconFiles(iconUrls);
    for (size_t i = 0; i < m_members.size(); ++i) {
        m_memberAttrs[i].m_iconUrl = std::move(iconUrls[i]);
        if (m_iconFiles[i].has_value()) {
            m_memberAttrs[i].m_icon =
                platform::LoadBitmapFile(m_dataFolder / Utf16ToUtf8(m_iconFiles[i]->icon),
                                         kIconSize);
        }
    }
    return true;
}

// --- commands ---------------------------------------------------------------------

void Player::UpdateNow() {
    Perform(m_schedule.OnUpdateNow());
    WakeTimer();
}

void Player::StopUpdates() {
    Perform(m_schedule.OnStop());
    WakeTimer();
}

void Player::ResumeUpdates() {
    Perform(m_schedule.OnResume(m_clock->Tick()));
    WakeTimer();
}

void Player::Reload() {
    const std::optional<size_t> keep =
        ReloadKeepCount(m_motion.Scroll().topIndex, m_statuses.size());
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
            return m_schedule.CommandEnabled(ScheduleCommand::kUpdateNow);
        case command::kStop:
            return m_schedule.CommandEnabled(ScheduleCommand::kStop);
        case command::kResume:
            return m_schedule.CommandEnabled(ScheduleCommand::kResume);
        default:
            return true;
    }
}

void Player::MessageBoxClosed(BoxToken token) {
    Perform(m_schedule.OnBoxClosed(token, m_clock->Tick()));
    WakeTimer();
}

// --- the stage ------------------------------------------------------------------

void Player::ScrollTo(ScrollState state) {
    Perform(m_motion.OnScroll(state));
    WakeTimer();
}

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

// A record for a status going onto the stage: its card key is given here,
// when it is linked, never while painting.
std::unique_ptr<StatusRecord> Player::NewRecord(RunStatus status) {
    auto record = std::make_unique<StatusRecord>();
    record->m_text = std::move(status.text);
    record->m_id = std::move(status.id);
    record->m_memberIndex = status.memberIndex;
    record->m_authorName = std::move(status.authorName);
    record->m_layout = status.layout;
    record->m_font = m_font;
    record->m_cardKey = ++m_lastCardKey;
    return record;
}

void Player::LinkStatuses(std::vector<RunStatus> statuses, bool atHead) {
    if (statuses.empty()) {
        return;  // a fetch that brought nothing new changes nothing shown
    }
    for (RunStatus& status : statuses) {
        std::unique_ptr<StatusRecord> record = NewRecord(std::move(status));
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
    TimelineRunInput input;
    input.apiHost = m_settings.apiHost;
    input.consumerKey = m_settings.consumerKey;
    input.consumerSecret = m_settings.consumerSecret;
    input.token = m_oauthToken;
    input.tokenSecret = m_oauthTokenSecret.value_or(std::string());
    input.ownerUtf8 = m_ownerNameUtf8;
    input.listUtf8 = m_listNameUtf8;
    input.updateMode = m_schedule.Mode();
    input.held = m_statuses.size();
    if (!m_statuses.empty()) {
        input.oldestId = m_statuses.front()->m_id;
        input.newestId = m_statuses.back()->m_id;
    }
    input.memberNames.reserve(m_members.size());
    input.memberIds.reserve(m_members.size());
    for (const ExListMember& member : m_members) {
        input.memberNames.push_back(member.m_name);
        input.memberIds.push_back(member.m_accountId);
    }
    m_stream.OnFetchStarted();
    const Clock* clock = m_clock;
    m_timelineTask.Start<TimelineRunResult>(
        [input = std::move(input), clock, run = m_runs.timeline,
         settingsLimits =
             platform::ExchangeLimitsFor(m_settings)](const platform::TaskControl& control) {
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
        Perform(m_schedule.OnFetchDropped());
        WakeTimer();
        return;
    }
    FetchReport report;
    QString boxText;
    bool tokenDropped = false;
    if (result.failure.has_value()) {
        report.failure = result.failure;
        switch (*result.failure) {
            case FetchFailure::kReceive:
                boxText = UiText::tr("通信エラー");
                report.wantsBox = true;
                break;
            case FetchFailure::kStatusLine:
                // A service's own error text (the server's words and the
                // HTTP status) is shown as the server gave it.
                boxText = QString::fromUtf8(result.serverError.empty() ? result.statusLine
                                                                       : result.serverError);
                if (result.tokenRejected && m_oauthToken.has_value()) {
                    UseCredentials(std::nullopt, std::nullopt);
                    boxText = TokenDroppedText(result.serverError);
                    tokenDropped = true;
                }
                report.wantsBox = true;
                break;
            case FetchFailure::kServerError:
                emit MessagePaneChanged(QStringLiteral("Server error"));
                break;
            case FetchFailure::kConnect:
                if (!result.failureReason.empty()) {
                    emit MessagePaneChanged(UiText::FromCore(result.failureReason));
                }
                break;
            case FetchFailure::kNoList:
                break;
        }
    } else {
        report.events = std::move(result.events);
        report.deferMs = result.deferMs;
        report.pacingFloorMs = result.pacingFloorMs;
        LinkStatuses(std::move(result.statuses), result.atHead);
    }
    const UpdateMode before = m_schedule.Mode();
    const ScheduleActions actions =
        m_schedule.OnFetchResult(report, m_clock->Tick(), m_clock->UnixSeconds());
    // During the initial load the message pane tells how far it has come;
    // the text goes when the load ends.
    const bool loadProgressShown =
        !report.failure.has_value() && before == UpdateMode::kInitialLoad;
    if (loadProgressShown) {
        emit MessagePaneChanged(m_schedule.Mode() == UpdateMode::kInitialLoad
                                    ? UiText::tr("ステータスを読み込み中… %1 / %2")
                                          .arg(m_statuses.size())
                                          .arg(kInitialLoadLimit)
                                    : QString());
    }
    if (result.rateLimitedUntil.has_value()) {
        emit MessagePaneChanged(RateLimitText(*result.rateLimitedUntil));
        m_rateLimitShown = true;
    } else if (m_rateLimitShown && !report.failure.has_value()) {
        // The wait is over: its text goes (the load's progress replaced it).
        if (!loadProgressShown) {
            emit MessagePaneChanged(QString());
        }
        m_rateLimitShown = false;
    }
    Perform(actions, boxText);
    // A catch-up after the stream (re)opened has ended: what the stream held
    // meanwhile goes on the stage after the run's statuses.
    const bool read = !report.failure.has_value() && !report.deferMs.has_value();
    Perform(m_stream.OnFetchEnded(read, m_clock->Tick()));
    WakeTimer();
    if (tokenDropped) {
        emit TokenRejected();
    }
}

// --- icons --------------------------------------------------------------------------

void Player::StartIconRun(uint32_t member) {
    if (member >= m_memberAttrs.size()) {
        return;
    }
    IconRunInput input;
    input.iconUrl = m_memberAttrs[member].m_iconUrl;
    if (const std::optional<IconFiles>& files = m_iconFiles[member]) {
        input.iconFile = m_dataFolder / Utf16ToUtf8(files->icon);
        input.stampFile = m_dataFolder / Utf16ToUtf8(files->stamp);
    }
    input.iconLoaded = !m_memberAttrs[member].m_icon.isNull();
    m_iconTask.Start<IconFetchResult>(
        [input = std::move(input), run = m_runs.icon,
         settingsLimits =
             platform::ExchangeLimitsFor(m_settings)](const platform::TaskControl& control) {
            net::ExchangeLimits limits = settingsLimits;
            limits.stop = &control.stop;
            IconFetchResult result;
            result.run = run(input, limits);
            // The icon shown is the one in the cache: when its files could
            // not be written, the member shows the default icon.
            if (result.run.downloaded && result.run.filesWritten) {
                result.icon = platform::LoadBitmapBytes(result.run.bytes, kIconSize);
                result.run.bytes.clear();
            }
            return result;
        },
        [this, member](IconFetchResult result) { ApplyIconResult(member, std::move(result)); });
}

void Player::ApplyIconResult(uint32_t member, IconFetchResult result) {
    const IconRunResult& run = result.run;
    if (run.kind == IconRunResult::Kind::kStopped) {
        m_schedule.OnIconDropped();
        WakeTimer();
        return;
    }
    if (run.dropIcon || run.downloaded) {
        SetMemberIcon(member, std::move(result.icon));
    }
    IconReport report;
    report.member = member;
    report.done = run.kind == IconRunResult::Kind::kDone;
    report.wantsNotice = !run.statusLine.empty();
    Perform(m_schedule.OnIconResult(report, m_clock->Tick()), QString::fromUtf8(run.statusLine));
    WakeTimer();
}
