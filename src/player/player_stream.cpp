// The list stream in the player: one worker that holds the connection and
// posts each change through the one hand-off, and the stream schedule's
// actions performed. The schedule decides when the stream is opened,
// closed and caught up with; this file only carries its actions out.
#include "platform/settings.h"
#include "platform/ui_text.h"
#include "player/player.h"

#include "core/service/stream_merge.h"

#include <algorithm>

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
        // The catch-up will not end: the updates held come again with the
        // next one (it asks from the stage's newest status), but removals
        // and edits would be lost, so they are applied now.
        std::vector<mastodon::StreamItem> changes;
        for (mastodon::StreamItem& item : m_heldChanges) {
            if (item.kind != mastodon::StreamItem::Kind::kUpdate) {
                changes.push_back(std::move(item));
            }
        }
        m_heldChanges.clear();
        ApplyStreamItems(std::move(changes));
    }
    if (actions.applyHeld) {
        std::vector<mastodon::StreamItem> held = std::move(m_heldChanges);
        m_heldChanges.clear();
        ApplyStreamItems(std::move(held));
    }
    if (actions.openStream) {
        StartStream();
    }
    if (actions.holdPolls.has_value()) {
        m_schedule.HoldPolls(*actions.holdPolls);
    }
    switch (actions.showGivenUpLine) {
        case StreamGivenUp::kNo:
            break;
        case StreamGivenUp::kRefused:
            emit MessagePaneChanged(
                UiText::tr("サーバーがストリームを提供しないため、定期的に更新します"));
            break;
        case StreamGivenUp::kUnreachable:
            emit MessagePaneChanged(
                UiText::tr("ストリームに接続できないため、定期的に更新します"));
            break;
        case StreamGivenUp::kInsecure:
            emit MessagePaneChanged(UiText::tr(
                "ストリームのアドレスが暗号化されていないため、定期的に更新します"));
            break;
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
    input.form = m_streamForm;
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
            events.change = [post = control.post, this](mastodon::StreamItem change) {
                post([this, change = std::move(change)] { TakeStreamItem(change); });
            };
            return run(input, events, limits);
        },
        [this](stream::SessionResult result) { ApplyStreamEnd(result); });
}

void Player::ApplyStreamOpened() {
    Perform(m_stream.OnOpened());
    WakeTimer();
}

void Player::TakeStreamItem(mastodon::StreamItem change) {
    if (!m_stream.TakesItems()) {
        return;
    }
    if (m_stream.HoldsItems()) {
        if (m_heldChanges.size() < kMaxHeldChanges) {
            m_heldChanges.push_back(std::move(change));
        }
        return;
    }
    std::vector<mastodon::StreamItem> one;
    one.push_back(std::move(change));
    ApplyStreamItems(std::move(one));
}

// Merged by id with the stage as it is now: an update that the catch-up
// brought already, or one older than the stage's newest, is not linked.
void Player::ApplyStreamItems(std::vector<mastodon::StreamItem> items) {
    const std::u16string newest = m_statuses.empty() ? std::u16string() : m_statuses.back()->m_id;
    auto onStage = [this](std::u16string_view id) {
        return std::any_of(m_statuses.rbegin(), m_statuses.rend(),
                           [id](const auto& status) { return status->m_id == id; });
    };
    // The clock member's statuses linked, newest first, as a run reads them.
    std::vector<PageStatus> clockStatuses;
    for (mastodon::StreamItem& item :
         mastodon::MergeStreamItems(std::move(items), newest, onStage)) {
        std::optional<PageStatus> clockStatus;
        if (item.kind == mastodon::StreamItem::Kind::kUpdate && item.fromClockMember) {
            clockStatus = PageStatus{item.status.text, item.status.id, {}, true};
        }
        if (ApplyStreamChange(std::move(item)) && clockStatus) {
            clockStatuses.insert(clockStatuses.begin(), std::move(*clockStatus));
        }
    }
    if (!clockStatuses.empty()) {
        const BatchPlan plan = CollectBatch(clockStatuses, m_schedule.Mode(), m_statuses.size());
        Perform(m_schedule.OnStreamedEvents(plan.events, m_clock->Tick(), m_clock->UnixSeconds()));
        WakeTimer();
    }
}

bool Player::ApplyStreamChange(mastodon::StreamItem change) {
    switch (change.kind) {
        case mastodon::StreamItem::Kind::kUpdate:
            return LinkStreamed(std::move(change.status));
        case mastodon::StreamItem::Kind::kRemove:
            return RemoveStatus(change.status.id);
        case mastodon::StreamItem::Kind::kEdit:
            return ReplaceStatus(std::move(change.status));
    }
    return false;
}

void Player::ApplyStreamEnd(const stream::SessionResult& result) {
    if (result.opened) {
        m_streamForm = result.form;
    }
    Perform(m_stream.OnEnded(result.end, result.openFor, m_clock->Tick(), result.unreachable,
                             result.reason));
    WakeTimer();
}
