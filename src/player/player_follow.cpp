// Follow mode: the player steps the stage to newer cards by itself at
// reading pace. The pacing rules are FollowPacer's; this file feeds it the
// stage's state on every tick and steps as the down-arrow key does.
#include "player/player.h"

#include "core/stage/scroll.h"
#include "platform/settings.h"
#include "platform/ui_text.h"

void Player::SetFollowMode(bool on) {
    if (on == m_follow.Enabled()) {
        return;
    }
    m_follow.SetEnabled(on);
    WakeTimer();   // follow mode looks at the stage every tick
    KeepSliding();  // with the playback timer stopped, follow mode needs the slide timer's ticks
    emit FollowModeChanged(on);
}

void Player::ChooseFollowMode(bool on) {
    SetFollowMode(on);
    if (!platform::SaveFollowSetting(m_settings.folders, on)) {
        emit MessagePaneChanged(
            UiText::tr("自動送りの設定を保存できませんでした: %1")
                .arg(QString::fromStdString(platform::SettingsFile(m_settings.folders).string())));
    }
}

bool Player::FollowNeedsTicks() const {
    return m_follow.Enabled() && m_fetchState != FetchState::kNoList;
}

void Player::AdvanceFollow() {
    FollowStage stage;
    stage.atRest = m_scrollOffset == 0;
    stage.topIndex = m_topIndex;
    stage.statusCount = m_statuses.size();
    if (m_topIndex >= 0 && static_cast<size_t>(m_topIndex) < m_statuses.size()) {
        stage.topTextUnits = m_statuses[static_cast<size_t>(m_topIndex)]->m_text.size();
    }
    stage.wholeRowsInFirstColumn = m_stageHeight / kCardHeight;
    if (!m_follow.Tick(m_clock->Tick(), stage)) {
        return;
    }
    // The down-arrow key's step: the same move and the same eased slide.
    ScrollTo(StepTowardNewer(Scroll(), m_statuses.size()));
    emit DrawAheadRequested();
}
