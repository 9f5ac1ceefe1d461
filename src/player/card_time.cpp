/*
 * Both times are turned into local time before anything is compared, because the date is left out
 * by local calendar day, not by the hours between them.
 */
#include "player/card_time.h"

#include <QDateTime>

QString CardTimeText(int64_t unixSeconds, int64_t nowUnixSeconds, bool timeOfDayToo) {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(unixSeconds).toLocalTime();
    const QDateTime now = QDateTime::fromSecsSinceEpoch(nowUnixSeconds).toLocalTime();
    const QString time = when.toString(QStringLiteral("HH:mm"));
    if (when.date() == now.date()) {
        return time;
    }
    const QString date = when.toString(QStringLiteral("yyyy-MM-dd"));
    return timeOfDayToo ? date + QLatin1Char(' ') + time : date;
}
