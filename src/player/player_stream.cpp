// The list stream in the player: one worker that holds the connection and
// posts each change through the one hand-off, and the stream schedule's
// actions performed. The schedule decides when the stream is opened,
// closed and caught up with; this file only carries its actions out.
#include "platform/settings.h"
#include "platform/ui_text.h"
#include "player/player.h"

namespace {

// The changes held during one catch-up; a larger burst is cut (the
// statuses cut are on the server and come with a later run).
constexpr size_t kMaxHeldChanges = 4096;

}  // namespace

void Player::FollowModeWithStream() {
    Perform(m_stream.OnMode(m_schedule.Mode()));
}

void Player::Perform(const StreamActions& actions) {
    if (actions.closeStream) {
        m_streamTask.Stop();
    }
    if (actions.dropHeld) {
        m_heldChanges.clear();
    }
    if (actions.applyHeld) {
        std::vector<StreamChange> held = std::move(m_heldChanges);
        m_heldChanges.clear();
        for (StreamChange& change : held) {
            ApplyStreamChange(std::move(change));
        }
    }
    if (actions.openStream) {
        StartStream();
    }
    if (actions.holdPolls.has_value()) {
        m_schedule.HoldPolls(*actions.holdPolls);
    }
    if (actions.showRefusedLine) {
        emit MessagePaneChanged(
            UiText::tr("サーバーがストリームを提供しないため、定期的に更新します"));
    }
    if (actions.catchUp) {
        Perform(m_schedule.OnUpdateNow());
    }
}

void Player::StartStream() {
    if (!m_runs.stream) {
        return;
    }
    StreamRunInput input;
    input.listId = m_listNameUtf8;
    input.memberNames.reserve(m_members.size());
    input.memberIds.reserve(m_members.size());
    for (const ExListMember& member : m_members) {
        input.memberNames.push_back(member.m_name);
        input.memberIds.push_back(member.m_accountId);
    }
    m_streamTask.Start<stream::SessionResult>(
        [input = std::move(input), run = m_runs.stream, this,
         settingsLimits =
             platform::ExchangeLimitsFor(m_settings)](const platform::TaskControl& control) {
            net::ExchangeLimits limits = settingsLimits;
            limits.stop = &control.stop;
            StreamRunEvents events;
            // The posts run on the UI thread, and only while this run is
            // the player's current stream (BackgroundTask drops the rest).
            events.opened = [post = control.post, this] { post([this] { ApplyStreamOpened(); }); };
            events.change = [post = control.post, this](StreamChange change) {
                post([this, change = std::move(change)] { TakeStreamChange(change); });
            };
            return run(input, events, limits);
        },
        [this](stream::SessionResult result) { ApplyStreamEnd(result); });
}

void Player::ApplyStreamOpened() {
    Perform(m_stream.OnOpened());
    WakeTimer();
}

void Player::TakeStreamChange(StreamChange change) {
    if (!m_stream.TakesItems()) {
        return;
    }
    if (m_stream.HoldsItems()) {
        if (m_heldChanges.size() < kMaxHeldChanges) {
            m_heldChanges.push_back(std::move(change));
        }
        return;
    }
    ApplyStreamChange(std::move(change));
}

void Player::ApplyStreamChange(StreamChange change) {
    switch (change.kind) {
        case StreamChange::Kind::kAdd:
            LinkStreamed(std::move(change.status));
            break;
        case StreamChange::Kind::kRemove:
            RemoveStatus(change.status.id);
            break;
        case StreamChange::Kind::kReplace:
            ReplaceStatus(std::move(change.status));
            break;
    }
}

void Player::ApplyStreamEnd(const stream::SessionResult& result) {
    Perform(m_stream.OnEnded(result.end, m_clock->Tick(), Jitter()));
    WakeTimer();
}

double Player::Jitter() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_jitterSource);
}
