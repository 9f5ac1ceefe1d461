/*
 * Builds a card's name line by appending its parts in a fixed order, leaving out those whose field
 * is empty or unset.
 */
#include "stage/card_name_line.h"

#include "platform/ui_text.h"
#include "player/card_time.h"

namespace {

QString FromText(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

}  // namespace

QString CardNameLine(const QString& author, const CardContent& content, int64_t nowUnixSeconds) {
    const QString gap = QStringLiteral("  ");
    QString line;
    // Here `author` is the booster: A's status boosted by B reads "A  🔁 B".
    if (!content.boostedAuthor.empty()) {
        line = FromText(content.boostedAuthor) + gap + QString::fromUtf16(u"\U0001F501 ") + author;
    } else {
        line = author;
    }
    if (!content.replyTo.empty()) {
        line += gap + QString::fromUtf16(u"\u21A9 @") + FromText(content.replyTo);
    }
    if (content.edited) {
        line += QLatin1Char(' ') + UiText::tr("(編集済み)");
    }
    // A time of 0 or less counts as unknown and adds nothing.
    if (content.createdAt > 0) {
        line += gap + CardTimeText(content.createdAt, nowUnixSeconds);
    }
    return line;
}
