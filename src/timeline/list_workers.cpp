#include "timeline/list_workers.h"

#include "core/oauth/nonce.h"
#include "core/timeline/clock.h"
#include "platform/message_box.h"
#include "stage/child_view.h"
#include "timeline/fetch_list_timeline.h"
#include "timeline/fetch_member_icon.h"

#include <QString>

ListWorkers::ListWorkers(CChildView& view)
    : m_view(view), m_ui([this] { return m_fetchActive.load() || m_iconActive.load(); }) {}

ListWorkers::~ListWorkers() {
    Stop();
}

void ListWorkers::BeginList(std::vector<std::optional<IconFiles>> iconFiles) {
    Stop();
    {
        std::lock_guard lock(m_view.m_mutex);
        m_iconSchedule = IconSchedule(static_cast<uint32_t>(iconFiles.size()));
        m_iconFiles = std::move(iconFiles);
    }
    m_stop = false;
    m_stopped = false;
}

void ListWorkers::Stop() {
    m_stopped = true;
    m_stop = true;
    if (m_fetchThread.joinable()) {
        m_fetchThread.join();
    }
    if (m_iconThread.joinable()) {
        m_iconThread.join();
    }
    // What the stopped runs still asked of the window is dropped: a list
    // start resets the playback state itself, and at exit nothing of it
    // matters.
    m_ui.Discard();
}

RunEnvironment ListWorkers::Environment() {
    return RunEnvironment{m_view.GetClock(), m_stop, LimitsWithStop(m_stop, m_view.m_settings.caFile), m_ui};
}

void ListWorkers::StartTimelineFetch() {
    if (m_stopped) {
        m_view.m_fetchState = kIdle;
        return;
    }
    // The previous run has ended (its end set the fetch state back to idle
    // before the timer could start this one); only its thread is left.
    if (m_fetchThread.joinable()) {
        m_fetchThread.join();
    }
    m_fetchActive = true;
    m_ui.Arm();
    m_fetchThread = std::thread([this, credentials = RunCredentials::Of(m_view)] {
        // Two signed requests within one second must not carry one nonce.
        SeedNonceGeneratorFromRandomSource();
        FetchListTimeline(m_view, Environment(), credentials);
        m_ui.Post([this] { FinishFetch(); });
        m_fetchActive = false;
    });
}

void ListWorkers::FetchNow() {
    if (m_stopped) {
        m_view.m_fetchState = kIdle;
        return;
    }
    FetchListTimeline(m_view, Environment(), RunCredentials::Of(m_view));
    FinishFetch();
}

void ListWorkers::FinishFetch() {
    // The user asked for a fetch while this one ran: it is due at the next
    // tick, so the timer must run even when this run's outcome stopped it.
    if (m_view.m_fetchRequested.load() && !m_stopped) {
        m_view.RequestTimer(true);
    }
    m_view.m_fetchState = kIdle;
    ContinueIconsWithoutTimer();
}

void ListWorkers::ContinueIconsWithoutTimer() {
    if (m_stopped || m_view.IsTimerRunning() || m_view.m_fetchState.load() != kIdle ||
        m_view.m_iconThread.load() || m_view.m_nextIconMember.load() >= m_view.m_memberCount) {
        return;
    }
    m_view.m_iconThread = true;
    StartIconFetch();
}

void ListWorkers::StartIconFetch() {
    std::optional<uint32_t> member;
    if (!m_stopped) {
        std::lock_guard lock(m_view.m_mutex);
        member = m_iconSchedule.NextDue(m_view.GetClock().Tick());
    }
    if (!member.has_value()) {
        m_view.m_iconThread = false;  // nothing is due now
        return;
    }
    if (m_iconThread.joinable()) {
        m_iconThread.join();
    }
    m_iconActive = true;
    m_ui.Arm();
    m_iconThread = std::thread([this, index = *member] {
        RunIconFetch(index);
        m_ui.Post([this] {
            m_view.m_iconThread = false;
            ContinueIconsWithoutTimer();
        });
        m_iconActive = false;
    });
}

void ListWorkers::RunIconFetch(uint32_t member) {
    const RunEnvironment environment = Environment();
    std::optional<IconFiles> files;
    {
        std::lock_guard lock(m_view.m_mutex);
        if (member < m_iconFiles.size()) {
            files = m_iconFiles[member];
        }
    }
    const IconRunResult result = FetchMemberIcon(m_view, member, files, environment);
    if (result.kind == IconRunResult::Kind::kStopped) {
        return;
    }
    bool showStatusLine = false;
    {
        std::lock_guard lock(m_view.m_mutex);
        if (result.kind == IconRunResult::Kind::kDone) {
            m_iconSchedule.MarkDone(member);
        } else {
            m_iconSchedule.MarkFailed(member, environment.clock.Tick());
            showStatusLine =
                !result.statusLine.empty() && m_iconSchedule.TakeStatusLineNotice(member);
        }
        m_view.m_nextIconMember = m_iconSchedule.FirstPending();
    }
    if (showStatusLine) {
        const QString text = QString::fromUtf8(result.statusLine);
        m_ui.Call([text] { platform::ShowMessageBox(text); }, m_stop);
    }
}
