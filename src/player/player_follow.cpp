// Follow mode: the stage plays by itself at reading pace. The pacing is the
// model's (StageMotion and its FollowPacer); this file turns the commands
// into its events.
#include "player/player.h"

#include "platform/settings.h"

void Player::SetFollowMode(bool on) {
    Dispatch(playback::Follow{on});
}

void Player::ChooseFollowMode(bool on) {
    SetFollowMode(on);
    if (!platform::SaveFollowSetting(m_settings.folders, on)) {
        Dispatch(playback::FollowNotSaved{platform::SettingsFile(m_settings.folders).string()});
    }
}
