// One status on the stage (CChildView::Status): the playback model's record.
// Its card font is named by a generation; Player::FontOf gives the font.
#pragma once

#include "core/playback/stage_record.h"

using StatusRecord = playback::StageRecord;
