// How a card writes a time in the local time zone: the time of day
// ("HH:MM") when it falls on the local date of `now`, else the date
// ("YYYY-MM-DD"), with the time of day after it when `timeOfDayToo` (a
// poll's end). Reentrant: the workers call it while they read statuses.
#pragma once

#include <QString>

#include <cstdint>

QString CardTimeText(int64_t unixSeconds, int64_t nowUnixSeconds, bool timeOfDayToo = false);
