// Draws what the stage says besides its cards (the player's
// StageNoticeTexts): a notice card in the first card's place on an empty
// stage (the list loading, empty, failing), and a band over the bottom edge
// of the card column on a stage with cards (a failure, the server gone, the
// count of new statuses below the view). Both are drawn when a frame is
// prepared; a paint only copies them.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

// What a frame shows over or in place of the cards.
struct StageOverlay {
    QString card;      // the notice card's words; empty: no card
    QStringList band;  // the band's lines, top to bottom; empty: no band

    bool IsEmpty() const { return card.isEmpty() && band.isEmpty(); }
    bool operator==(const StageOverlay&) const = default;
};

inline constexpr int kBandLineHeight = 26;

// A card of the stage's card size: a light grey face in the cards' black
// frame, the words centred. At device pixel ratio `dpr`.
QImage DrawNoticeCard(const QString& words, qreal dpr);
// Where the band lies on a stage `height` px tall (the card column's width,
// one line's height per line, at the bottom edge); empty when no line.
QRect BandRect(int lineCount, int height);
// The band: dark blue, white words, one line per entry.
QImage DrawBand(const QStringList& lines, qreal dpr);
