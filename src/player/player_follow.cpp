// Follow mode: the stage plays by itself at reading pace. The pacing is the
// motion's (StageMotion and its FollowPacer); this file turns the commands
// into its events.
#include "player/player.h"

#include "platform/settings.h"
#include "platform/ui_text.h"

void Player::SetFollowMode(bool on) {
    Perform(m_motion.OnFollow(on));
    WakeTimer();  // follow mode looks at the stage every tick
}

void Player::ChooseFollowMode(bool on) {
    SetFollowMode(on);
    if (!platform::SaveFollowSetting(m_settings.folders, on)) {
        emit MessagePaneChanged(
            UiText::tr("自動送りの設定を保存できませんでした: %1")
                .arg(QString::fromStdString(platform::SettingsFile(m_settings.folders).string())));
    }
}
