// The list stream in the player: one worker that holds the connection and
// posts each change through the process's UI queue. The model decides when
// the stream is opened, closed and caught up with, and what its changes do
// to the stage; this file only starts the worker and dispatches what it
// tells.
#include "platform/settings.h"
#include "player/player.h"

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
            // Each change is moved into its post and on into the model.
            events.opened = [post = control.post, this] {
                post([this] { Dispatch(playback::StreamOpened{}); });
            };
            events.change = [post = control.post, this](service::StreamItem change) {
                post([this, change = std::move(change)]() mutable {
                    Dispatch(playback::StreamItemArrived{std::move(change)});
                });
            };
            return run(input, events, limits);
        },
        [this](stream::SessionResult result) {
            if (result.opened) {
                m_streamForm = result.form;
            }
            Dispatch(playback::StreamEnded{result.end, result.openFor, result.unreachable,
                                           std::move(result.reason)});
        });
}
