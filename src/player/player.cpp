/*
 * Plays one list at a time by feeding events to the model m_playback and carrying out the effects
 * it returns. Dispatch and Perform form that loop: commands, timer ticks and the results of
 * background runs go in as events, and the effects drive the tasks, the timer and the signals. A
 * list starts through ReadMembersAndStart, ApplyMembersRead, StartList and PrepareList, in that
 * order. The member, timeline and icon tasks copy their function out of m_runs when they start, so
 * replacing m_runs changes later runs only.
 */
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
#include <climits>
#include <random>

namespace {

QString FromUtf16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The reconnect waits are spread by a generator of the player's own.
stream::ReconnectPolicy::Random PlayerRandom() {
    // The generator is held by pointer, so copies of this function draw from one sequence instead
    // of each repeating it. The values lie in [0, 1).
    return [source = std::make_shared<std::minstd_rand>(std::random_device{}())] {
        return std::uniform_real_distribution<double>(0.0, 1.0)(*source);
    };
}

}  // namespace

// What an icon run hands back: the core run's result and the decoded icon.
struct IconFetchResult {
    IconRunResult run;
    QImage icon;  // decoded from the downloaded bytes (null when none or not an image)
};

// Members are initialised in the order the class declares them, not the order written here;
// m_clock and m_settings have to come before m_playback, which is built from both. The parameter
// settings is already moved from by then, hence m_settings.follow.
Player::Player(platform::Settings settings, QObject* parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_clock(&SystemClock()),
      m_playback(*m_clock, m_settings.follow, PlayerRandom()) {
    // One font is filed from the start, because FontOf falls back to the last entry and needs the
    // map never to be empty.
    m_fonts[m_playback.FontGeneration()] =
        std::make_shared<const CardFont>(DefaultCardFontDescription());
    // Precise: a wait of many periods must end on the period's grid, not
    // up to 5% later as a coarse timer may.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Player::TimerTick);
    // Fires once for each start, so a pending save of the reading position is done one time and
    // not repeated.
    m_positionTimer.setSingleShot(true);
    connect(&m_positionTimer, &QTimer::timeout, this, &Player::SaveReadingPosition);
}

Player::~Player() {
    Shutdown();
}

// The old runs are stopped before they are replaced. From here on m_runsGiven makes ChooseRuns
// keep the given runs, also when the server or the credentials change.
void Player::SetRuns(PlayerRuns runs) {
    StopWorkers();
    m_runs = std::move(runs);
    m_runsGiven = true;
}

void Player::ChooseRuns() {
    if (!m_runsGiven) {
        m_runs = ServiceRuns(m_settings, m_oauthToken.value_or(std::string()),
                             m_oauthTokenSecret.value_or(std::string()));
    }
}

// Stopping goes through the model so that its state follows; Perform then stops the tasks when the
// effects carry stopWork. That covers the timeline, icon and stream tasks, while the member and
// stored-stage reads are stopped by Shutdown and LeaveList themselves.
void Player::StopWorkers() {
    Dispatch(playback::WorkStopped{});
}

void Player::Shutdown() {
    StopWorkers();
    m_membersTask.Stop();
    m_storeReadTask.Stop();
    m_timer.stop();
    // At exit: the reading position, then whatever the writer still holds.
    SaveReadingPosition();
    // Cleared only after the position is saved, and the writer goes last, so that the save above
    // still finds both as they were.
    m_storeSaving = false;
    m_storeWriter.reset();
}

void Player::LeaveList(playback::LeftBecause why) {
    m_membersTask.Stop();
    m_storeReadTask.Stop();
    // The list's reading position is kept before its cards go.
    SaveReadingPosition();
    // Perform ends in FeedStore, so the flag is down before the event that ends the list goes out.
    m_storeSaving = false;
    Dispatch(playback::ListLeft{why});
}

// The old list is left while the old settings are still in place; only then are they replaced.
// What was known of the stream starts over with the new server.
void Player::UseServer(platform::Settings settings) {
    LeaveList(playback::LeftBecause::kOtherServer);
    m_storeWriter.reset();  // whatever it still holds is written first
    m_settings = std::move(settings);
    m_streamForm = stream::StreamForm::kServerSentEvents;
    m_streamingAddress.clear();
    // A token belongs to the server that issued it, so the old pair is not carried over to the new
    // one.
    UseCredentials(std::nullopt, std::nullopt);
}

// The stream's worker is not counted: it runs for as long as the stream is
// open, and nothing waits for it.
bool Player::Busy() const {
    const bool iconRuns =
        std::any_of(m_iconTasks.begin(), m_iconTasks.end(),
                    [](const std::unique_ptr<platform::BackgroundTask>& task) { return task->Running(); });
    return m_timelineTask.Running() || iconRuns || m_membersTask.Running() ||
           m_storeReadTask.Running() || m_storeForgetTask.Running();
}

// --- events in, effects performed ---------------------------------------------------

void Player::Dispatch(playback::Event event) {
    Perform(m_playback.Update(std::move(event)));
}

// Work is stopped before any is started, so one set of effects can end the old runs and begin new
// ones. Receivers connected directly run inside each emit and may call back into the player, which
// performs another set of effects before this one continues; state a signal announces is therefore
// stored before it is emitted.
void Player::Perform(playback::Effects effects) {
    if (effects.stopWork) {
        m_timelineTask.Stop();
        for (const std::unique_ptr<platform::BackgroundTask>& task : m_iconTasks) {
            task->Stop();
        }
        m_streamTask.Stop();
    }
    if (effects.closeStream) {
        m_streamTask.Stop();
    }
    // Done early, so that while a list plays the runs started further down no longer carry the
    // rejected token. UseCredentials dispatches an event of its own, whose effects are performed
    // before the rest of these; the TokenRejected signal waits until the boxes have been
    // requested.
    if (effects.tokenRejected) {
        UseCredentials(std::nullopt, std::nullopt);
    }
    if (effects.title.has_value()) {
        emit TitleChanged(FromUtf16(*effects.title) + QStringLiteral(" - Kalvex"));
    }
    // The mode and the live flag describe the arrivals being announced, so they are set before the
    // signal.
    if (effects.recordsChanged) {
        m_arrivalsMode = effects.recordsMode;
        m_arrivalsLive = effects.recordsLive;
        emit StatusesChanged();
    }
    if (effects.iconsChanged) {
        emit IconsChanged();
    }
    for (const playback::Text& pane : effects.panes) {
        emit MessagePaneChanged(Shown(pane));
    }
    if (effects.modeText != ModeText::kNone) {
        emit ModeTextChanged(FromUtf16(ModeTextString(effects.modeText)));
    }
    for (const uint32_t member : effects.startIconRuns) {
        StartIconRun(member);
    }
    if (effects.startTimeline.has_value()) {
        StartTimelineFetch(*effects.startTimeline);
    }
    // A read already running is left to finish instead of being restarted. The request is copied
    // first because ReadMembersAndStart overwrites m_membersAsked.
    if (effects.readMembersAgain && !m_membersTask.Running()) {
        MembersAsked asked = m_membersAsked;
        ReadMembersAndStart(std::move(asked.ownerUtf8), std::move(asked.listUtf8),
                            std::move(asked.title));
    }
    if (effects.openStream) {
        StartStream();
    }
    if (effects.commandsChanged) {
        emit CommandStatesChanged();
    }
    if (effects.followChanged) {
        emit FollowModeChanged(m_playback.Motion().FollowMode());
    }
    if (effects.noticeChanged) {
        const playback::StageNotice& notice = m_playback.Notice();
        m_notice.state = notice.state;
        m_notice.words = Shown(notice.text);
        // No new statuses gives an empty string instead of a line about zero. The plural argument
        // of tr is an int, so a larger count is capped at INT_MAX before the cast.
        m_notice.newStatuses =
            notice.newStatuses == 0
                ? QString()
                : UiText::tr("↓ %n 件の新しいステータス", nullptr,
                             static_cast<int>(std::min<size_t>(notice.newStatuses, INT_MAX)));
        emit StageNoticeChanged();
    }
    if (effects.paint) {
        emit RepaintRequested();
    }
    if (effects.drawAhead) {
        emit DrawAheadRequested();
    }
    // There are three cases: no decision leaves the timer as it is, a decision with a wait arms
    // it, and a decision without one stops it. Stopping whenever wakeInMs is empty would lose
    // ticks after updates that say nothing of the timer.
    if (effects.timerDecided) {
        if (effects.wakeInMs.has_value()) {
            ArmTimer(*effects.wakeInMs);
        } else {
            m_timer.stop();
        }
    }
    // Last: a box is opened without waiting for it, but whoever shows it may
    // report its closing at once (a test's recorder does).
    for (const playback::BoxRequest& box : effects.boxes) {
        emit MessageBoxRequested(Shown(box.text), box.token);
    }
    if (effects.tokenRejected) {
        emit TokenRejected();
    }
    FeedStore(effects.recordsChanged);
}

// The model hands over only an id with numbers or a raw text, and the words are chosen here. The
// switch has no default, so a compiler can warn when a new TextId is not handled; such an id would
// show as an empty string.
QString Player::Shown(const playback::Text& text) const {
    using playback::TextId;
    switch (text.id) {
        case TextId::kNone:
            return {};
        case TextId::kVerbatim:
            return FromUtf8(text.text);
        case TextId::kCoreText:
            return UiText::FromCore(text.text);
        case TextId::kCommunicationError:
            return UiText::tr("通信エラー");
        case TextId::kTokenDropped: {
            // The server's words below.
            QString shown = UiText::tr(
                "サーバーがアクセストークンを拒否しました。トークンを破棄しました。"
                "もう一度サインインしてください。");
            if (!text.text.empty()) {
                shown += QStringLiteral("\n\n") + FromUtf8(text.text);
            }
            return shown;
        }
        case TextId::kLoadProgress:
            return UiText::tr("ステータスを読み込み中… %1 / %2").arg(text.first).arg(text.second);
        case TextId::kRateLimited: {
            // By the minute, rounded up: the updates come again by the time
            // shown, never after it.
            const int64_t minute = (text.first + 59) / 60 * 60;
            // Second 120 stays 120, since 179 / 60 * 60 is 120, while 121 becomes 180.
            return UiText::tr("サーバーの利用制限のため、%1 まで更新を待ちます")
                .arg(QDateTime::fromSecsSinceEpoch(minute).toString(QStringLiteral("HH:mm")));
        }
        case TextId::kRetryConnect:
            if (text.text.empty()) {
                return UiText::tr("接続できません。%1 秒後に再試行します").arg(text.first);
            }
            // The first arg fills the lowest-numbered marker, so the seconds go to %1 although %2
            // stands before it in the sentence. The reason is put in last, so a percent marker
            // inside it is not taken for one of ours. The similar messages below keep the same
            // order.
            return UiText::tr("接続できません (%2)。%1 秒後に再試行します")
                .arg(text.first)
                .arg(UiText::FromCore(text.text));
        case TextId::kRetryServer:
            if (text.text.empty()) {
                return UiText::tr("サーバーエラー。%1 秒後に再試行します").arg(text.first);
            }
            return UiText::tr("サーバーエラー (%2)。%1 秒後に再試行します")
                .arg(text.first)
                .arg(FromUtf8(text.text));
        case TextId::kRetryMembers:
            if (text.text.empty()) {
                return UiText::tr("メンバーを読み込めません。%1 秒後に再試行します").arg(text.first);
            }
            return UiText::tr("メンバーを読み込めません (%2)。%1 秒後に再試行します")
                .arg(text.first)
                .arg(UiText::FromCore(text.text));
        case TextId::kOfflineStored:
            if (text.text.empty()) {
                return UiText::tr("オフラインです。保存したステータスを表示しています。%1 秒後に再試行します")
                    .arg(text.first);
            }
            return UiText::tr(
                       "オフラインです (%2)。保存したステータスを表示しています。%1 秒後に再試行します")
                .arg(text.first)
                .arg(UiText::FromCore(text.text));
        case TextId::kSignedOut:
            return UiText::tr("サーバーがアクセストークンを拒否しました。"
                              "もう一度サインインしてください。");
        case TextId::kPausedAfterFailure:
            if (text.text.empty()) {
                return UiText::tr("更新を止めました。F5 キーか「再開」で続けます");
            }
            return UiText::tr("%1: 更新を止めました。F5 キーか「再開」で続けます")
                .arg(FromUtf8(text.text));
        case TextId::kStreamRefused:
            return UiText::tr("サーバーがストリームを提供しないため、定期的に更新します");
        case TextId::kStreamUnreachable:
            return UiText::tr("ストリームに接続できないため、定期的に更新します");
        case TextId::kStreamInsecure:
            return UiText::tr("ストリームのアドレスが暗号化されていないため、定期的に更新します");
        case TextId::kNoFolder:
            return UiText::tr("ディレクトリーが作れませんでした。");
        case TextId::kIconAddress:
            return UiText::tr("アイコンのアドレスを扱えません。\n") + FromUtf8(text.text);
        case TextId::kFollowNotSaved:
            return UiText::tr("自動送りの設定を保存できませんでした: %1").arg(FromUtf8(text.text));
        case TextId::kStageLoading:
            return UiText::tr("読み込み中…");
        case TextId::kStageEmpty:
            return UiText::tr("このリストにはまだステータスがありません");
        case TextId::kServerGone:
            return UiText::tr("サーバーとの接続が切れました。再接続しています…");
        case TextId::kStageSignedOut:
            return UiText::tr("サインアウトしました。サインインしてリストを選ぶと再生します");
        case TextId::kStageNoList:
            return UiText::tr("再生中のリストはありません");
    }
    return {};
}

// --- the timer -------------------------------------------------------------------

void Player::TimerTick() {
    Dispatch(playback::Tick{});
}

void Player::ArmTimer(uint32_t delayMs) {
    // A test or benchmark that gives the ticks itself keeps its interval.
    const int interval = m_timerIntervalMs != 0 ? m_timerIntervalMs : static_cast<int>(delayMs);
    // Both values are compared, because with a fixed interval the wait the model asks for can
    // change while the timer's interval does not. Asking again for 1000 ms while a 1000 ms timer
    // runs changes nothing; restarting it each time would let frequent events keep putting the
    // tick off.
    const bool changed = delayMs != m_tickDelayMs || m_timer.interval() != interval;
    // Remembered even when a fixed interval overrides it, so that SetTimerInterval(0) can return
    // to it.
    m_tickDelayMs = delayMs;
    // A running timer keeps its phase unless its wait changes.
    if (!m_timer.isActive() || changed) {
        m_timer.start(interval);
    }
}

// Zero ends the override and goes back to the wait last asked for. A stopped timer is not started
// here; the interval then takes effect the next time ArmTimer runs.
void Player::SetTimerInterval(int ms) {
    m_timerIntervalMs = ms;
    if (m_timer.isActive()) {
        m_timer.start(ms != 0 ? ms : static_cast<int>(m_tickDelayMs));
    }
}

// The model returns effects from this call directly, so they are performed without passing an
// event through Dispatch.
void Player::SetNextFetchTick(uint32_t tick) {
    Perform(m_playback.SetNextFetchTick(tick));
}

// --- credentials and list start -----------------------------------------------

void Player::UseCredentials(std::optional<std::string> token,
                            std::optional<std::string> tokenSecret) {
    m_oauthToken = std::move(token);
    m_oauthTokenSecret = std::move(tokenSecret);
    // The service objects hold the credentials: the list's next runs (and
    // the next stream) carry the new ones; runs already out keep theirs.
    if (m_playback.ListPlaying()) {
        ChooseRuns();
    }
    // The model learns only whether there is a token, not the token itself.
    Dispatch(playback::CredentialsSet{m_oauthToken.has_value()});
}

void Player::ReadMembersAndStart(std::string ownerUtf8, std::string listUtf8,
                                 std::u16string title) {
    // Kept for a read that fails on a service that retries: the model asks
    // for the same list again after its back-off.
    m_membersAsked = {ownerUtf8, listUtf8, title};
    // Chosen before the run is copied into the work below, so that the read uses the current
    // settings and credentials.
    ChooseRuns();
    // The host and limits are copied for the worker, since m_settings may be replaced while the
    // read is still running.
    const std::string apiHost = m_settings.apiHost;
    const net::ExchangeLimits settingsLimits = platform::ExchangeLimitsFor(m_settings);
    auto work = [apiHost, ownerUtf8, listUtf8, settingsLimits, run = m_runs.members,
                 this](const platform::TaskControl& control) -> ListMembersRead {
        // The limits are copied for this run because the stop pointer set next belongs to this
        // task's control and must not be shared with another run.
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

// A failed connection falls back to the stored members only while m_ownerName is empty, that is
// before PrepareList has named a list; otherwise the list already set up is left as it is.
void Player::ApplyMembersRead(std::string ownerUtf8, std::string listUtf8, std::u16string title,
                              ListMembersRead read) {
    playback::Effects effects =
        m_playback.Update(playback::MembersRead{read.result, read.message, read.failureReason,
                                                read.tokenRejected, m_runs.failurePolicy});
    // Read out before the effects are moved away. They are performed before StartList, which
    // dispatches an event of its own, so effects decided for the old state never land on the new
    // list.
    const bool start = effects.startList;
    Perform(std::move(effects));
    if (start) {
        StartList(std::move(ownerUtf8), std::move(listUtf8), read.memberCount,
                  std::move(read.table), std::move(title));
    } else if (read.result == kConnectFailed && m_ownerName.empty() && m_settings.keepStatuses) {
        // Offline before any list played: the list starts with the members
        // kept, so that its stored stage shows.
        StartFromStoredMembers(std::move(ownerUtf8), std::move(listUtf8), std::move(title));
    }
}

void Player::StartList(std::string ownerUtf8, std::string listUtf8, uint32_t /*memberCount*/,
                       MemberTable members, std::u16string title) {
    // The previous list's workers are told to stop before anything they
    // were given is replaced; what they would still hand back is dropped.
    StopWorkers();
    // PrepareList calls iconAddress and iconFiles of m_runs, so the runs have to be chosen before
    // it.
    ChooseRuns();
    // The last list's position is kept before its key goes.
    SaveReadingPosition();
    m_storeSaving = false;
    m_streamingAddress.clear();  // asked of the instance once per list start
    playback::ListStarted started;
    // A failure does not return early: it travels in the event, so the model hears of the start
    // either way. The owner and list names below are set even then, because PrepareList stores
    // them before its first check.
    started.failure =
        PrepareList(std::move(ownerUtf8), std::move(listUtf8), std::move(members),
                    started.failedAddress);
    started.owner = m_ownerName;
    started.list = m_listName;
    started.title = std::move(title);
    started.memberCount = static_cast<uint32_t>(m_members.size());
    // An empty stream function means that these runs offer no stream.
    started.streams = static_cast<bool>(m_runs.stream);
    started.compareKeys = m_runs.compareKeys;
    started.failurePolicy = m_runs.failurePolicy;
    started.iconFailures = m_runs.iconFailures;
    const bool prepared =
        m_settings.keepStatuses && started.failure == playback::ListFailure::kNone;
    // The model is told in advance that a stored stage follows. The same flag starts
    // ReadStoredStage below, after the event, so the two cannot disagree.
    started.storedStageComing = prepared;
    started.iconRunsAtOnce = m_runs.iconRunsAtOnce;
    started.revealWarnings = m_settings.revealWarnings;
    Dispatch(std::move(started));
    if (prepared) {
        ReadStoredStage();
    }
}

playback::ListFailure Player::PrepareList(std::string ownerUtf8, std::string listUtf8,
                                          MemberTable members, std::u16string& failedAddress) {
    m_members = std::move(members);
    // m_members, m_memberAttrs and m_iconFiles are parallel: index i is the same member in each.
    // They are sized before the first failure can return, so a bounds check against one holds for
    // the others.
    m_memberAttrs.assign(m_members.size(), MemberAttr{});
    m_iconFiles.assign(m_members.size(), std::nullopt);
    m_ownerNameUtf8 = std::move(ownerUtf8);
    m_listNameUtf8 = std::move(listUtf8);
    m_ownerName = Utf8ToUtf16(m_ownerNameUtf8);
    m_listName = Utf8ToUtf16(m_listNameUtf8);
    // Cleared first, so that a failure to make the folder does not leave the previous list's
    // folder in use.
    m_dataFolder.clear();

    const std::optional<std::filesystem::path> folder =
        MakeListDataFolder(m_settings.folders, m_ownerName, m_listName);
    if (!folder.has_value()) {
        return playback::ListFailure::kNoFolder;
    }
    m_dataFolder = *folder;

    // Every address is rewritten before anything is attached, so that a
    // failure leaves no half-started list.
    std::vector<std::u16string> iconUrls;
    iconUrls.reserve(m_members.size());
    for (const ExListMember& member : m_members) {
        std::optional<std::u16string> rewritten = m_runs.iconAddress(member);
        if (!rewritten.has_value()) {
            // The original address is reported, as the rewriting gave none.
            failedAddress = member.m_profileImageUrl;
            return playback::ListFailure::kIconAddress;
        }
        iconUrls.push_back(std::move(*rewritten));
    }
    // The addresses are passed together, and one entry per address has to come back in the same
    // order, because the loop below indexes the result by member.
    m_iconFiles = m_runs.iconFiles(iconUrls);
    for (size_t i = 0; i < m_members.size(); ++i) {
        m_memberAttrs[i].m_iconUrl = std::move(iconUrls[i]);
        // An icon already in the cache is loaded here, so it can show before any icon run. A
        // member without file names keeps a null icon.
        if (m_iconFiles[i].has_value()) {
            m_memberAttrs[i].m_icon =
                platform::LoadBitmapFile(m_dataFolder / Utf16ToUtf8(m_iconFiles[i]->icon),
                                         kIconSize);
        }
    }
    return playback::ListFailure::kNone;
}

// --- commands ---------------------------------------------------------------------

void Player::UpdateNow() {
    Dispatch(playback::UpdateNow{});
}

void Player::StopUpdates() {
    Dispatch(playback::Stop{});
}

void Player::ResumeUpdates() {
    Dispatch(playback::Resume{});
}

void Player::Reload() {
    Dispatch(playback::Reload{});
}

void Player::SetCardFont(const QFont& font) {
    // The event goes first, because the new font is filed below under the generation the model
    // reports after it.
    Dispatch(playback::CardFontChosen{});
    // Only the fonts that records still use are kept.
    for (auto it = m_fonts.begin(); it != m_fonts.end();) {
        const uint32_t generation = it->first;
        const bool used = std::any_of(
            StatusList().begin(), StatusList().end(),
            [generation](const auto& record) { return record->m_fontGeneration == generation; });
        // erase returns the next entry, so the iterator stays valid. If the records use
        // generations 1 and 3, only the font of 2 is dropped.
        it = used ? std::next(it) : m_fonts.erase(it);
    }
    m_fonts[m_playback.FontGeneration()] = std::make_shared<const CardFont>(font);
}

const CardFont& Player::FontOf(const StatusRecord& status) const {
    const auto found = m_fonts.find(status.m_fontGeneration);
    // A generation without a font gets the last entry of the map. There is one: the constructor
    // files the first, and SetCardFont adds one after each clearing.
    return found != m_fonts.end() ? *found->second : *m_fonts.rbegin()->second;
}

bool Player::IsCommandEnabled(int commandId) const {
    switch (commandId) {
        case command::kUpdateNow:
            return m_playback.CommandEnabled(ScheduleCommand::kUpdateNow);
        case command::kStop:
            return m_playback.CommandEnabled(ScheduleCommand::kStop);
        case command::kResume:
            return m_playback.CommandEnabled(ScheduleCommand::kResume);
        // Commands that do not depend on the update schedule stay enabled.
        default:
            return true;
    }
}

void Player::MessageBoxClosed(BoxToken token) {
    // The token is the one sent with MessageBoxRequested, which tells the model which of its boxes
    // has closed.
    Dispatch(playback::BoxClosed{token});
}

// --- the stage ------------------------------------------------------------------

void Player::ScrollTo(ScrollState state) {
    Dispatch(playback::Scrolled{state});
}

// A null image stands both for a member without an icon and for a missing or out-of-range index,
// so callers need no check of their own before asking.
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
    // The pointer leads into m_members and is good only until PrepareList replaces that table for
    // the next list.
    return &m_members[static_cast<size_t>(*status.m_memberIndex)];
}

void Player::LinkStatuses(std::vector<RunStatus> statuses, bool atHead) {
    Dispatch(playback::RecordsGiven{std::move(statuses), atHead});
}

void Player::SetMemberIcon(size_t index, QImage icon) {
    if (index >= m_memberAttrs.size()) {
        return;
    }
    m_memberAttrs[index].m_icon = std::move(icon);
    // The icon is set from outside the model here, so the signal is sent directly and not through
    // its effects.
    emit IconsChanged();
}

// --- the timeline fetch ----------------------------------------------------------

void Player::StartTimelineFetch(const playback::TimelineQuery& query) {
    // The worker gets its own copy of all it needs, so the members may be replaced while it runs.
    service::TimelineQuery input;
    input.ownerUtf8 = m_ownerNameUtf8;
    input.listUtf8 = m_listNameUtf8;
    input.updateMode = query.mode;
    input.held = query.held;
    input.oldestKey = query.oldestKey;
    input.newestKey = query.newestKey;
    input.olderCursor = query.olderCursor;
    input.memberNames.reserve(m_members.size());
    input.memberKeys.reserve(m_members.size());
    // Names and keys are added in the order of m_members, so position i in both lists is member i.
    for (const ExListMember& member : m_members) {
        input.memberNames.push_back(member.m_name);
        input.memberKeys.push_back(member.m_accountId);
    }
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
        [this](TimelineRunResult result) {
            // A stopped run has its result thrown away, yet the model is still told, so that it
            // does not go on counting the run as out.
            if (result.stopped) {
                Dispatch(playback::TimelineRunDropped{});
                return;
            }
            Dispatch(playback::TimelineRunDone{std::move(result)});
        });
}

// --- icons --------------------------------------------------------------------------

void Player::StartIconRun(uint32_t member) {
    if (member >= m_memberAttrs.size()) {
        return;
    }
    IconRunInput input;
    input.iconUrl = m_memberAttrs[member].m_iconUrl;
    // Without file names both paths stay empty in the input.
    if (const std::optional<IconFiles>& files = m_iconFiles[member]) {
        input.iconFile = m_dataFolder / Utf16ToUtf8(files->icon);
        input.stampFile = m_dataFolder / Utf16ToUtf8(files->stamp);
    }
    // Taken here as a plain flag, so that the worker does not read m_memberAttrs.
    input.iconLoaded = !m_memberAttrs[member].m_icon.isNull();
    FreeIconTask().Start<IconFetchResult>(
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
                // Decoded on the worker so that the UI thread does not wait for it; the raw bytes
                // are then released and not carried back with the result.
                result.icon = platform::LoadBitmapBytes(result.run.bytes, kIconSize);
                result.run.bytes.clear();
            }
            return result;
        },
        [this, member](IconFetchResult result) { ApplyIconResult(member, std::move(result)); });
}

// Idle tasks are used again and a new one is added only when all are running, so the pool grows to
// the largest number of runs out at once. The limit on that number is not set here. Holding the
// tasks by pointer keeps their addresses when the vector grows.
platform::BackgroundTask& Player::FreeIconTask() {
    for (const std::unique_ptr<platform::BackgroundTask>& task : m_iconTasks) {
        if (!task->Running()) {
            return *task;
        }
    }
    return *m_iconTasks.emplace_back(std::make_unique<platform::BackgroundTask>());
}

void Player::ApplyIconResult(uint32_t member, IconFetchResult result) {
    IconRunResult& run = result.run;
    // A stopped run leaves the icon as it is, and the member is still reported so that the model
    // can close the run.
    if (run.kind == IconRunResult::Kind::kStopped) {
        Dispatch(playback::IconRunDropped{member});
        return;
    }
    // A run that neither dropped nor downloaded an icon keeps the one shown. In the other cases
    // result.icon is assigned even when it is null, which clears the icon after a drop or when the
    // cache files could not be written.
    const bool iconChanged = (run.dropIcon || run.downloaded) && member < m_memberAttrs.size();
    if (iconChanged) {
        m_memberAttrs[member].m_icon = std::move(result.icon);
    }
    // Whether the icon changed is passed to the model, and IconsChanged is emitted from its
    // effects instead of here. The new icon is already in place by then, so a receiver that
    // redraws finds it.
    Dispatch(playback::IconRunDone{member, run.kind == IconRunResult::Kind::kDone,
                                   std::move(run.statusLine), iconChanged});
}
