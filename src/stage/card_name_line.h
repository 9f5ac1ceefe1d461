// A card's name line: the author's name, and after it what the record's
// content says of the status. A boost shows the original author's name and
// "🔁 <booster>" (the card's icon stays the booster's, a list member: an
// author outside the list has no icon fetched); a reply "↩ @acct"; an edit
// "(編集済み)"; last the status's local time ("HH:MM", the date when not
// today). UI thread only.
#pragma once

#include "core/stage/card_content.h"

#include <QString>

#include <cstdint>

QString CardNameLine(const QString& author, const CardContent& content, int64_t nowUnixSeconds);
