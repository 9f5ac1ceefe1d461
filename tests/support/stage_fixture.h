// A stage view over a player filled by hand: members with real PNG icons,
// statuses made the way a fetch hands them over, and pixel helpers for
// reading real paints. The player plays (its timer's ticks come from the
// test) but fetches nothing.
#pragma once

#include "platform/bitmap.h"
#include "player/player.h"
#include "stage/child_view.h"
#include "support/recording_ui_services.h"

#include <QImage>

#include <memory>
#include <optional>
#include <string>

class StageFixture {
  public:
    // A view of `width` x `height` with four members: "Red" (red icon),
    // "Green" (green icon), "Framed" (80 x 80 icon, blue top-left 73 x 73
    // inside a yellow border) and "Plain" (no icon).
    StageFixture(int width, int height);

    enum Member { kRed = 0, kGreen = 1, kFramed = 2, kPlain = 3 };

    CChildView& View() { return *m_view; }
    // What the view asked of the desktop (browser addresses).
    RecordingUiServices& Ui() { return m_ui; }
    Player& GetPlayer() { return *m_player; }

    // Appends a status by `member` (none: an author outside the list, shown
    // as `authorName`) leading to `links`, with `content` (a warning's card
    // shows the warning, not `text`). Returns its index.
    int AddStatus(const std::u16string& text, std::optional<int32_t> member,
                  const std::u16string& authorName = u"", StatusLinks links = {},
                  CardContent content = {});
    // Appends `count` statuses with distinct texts, authors cycling through
    // the members.
    void AddStatuses(int count);

    // One real paint of the whole view, read back as pixels.
    QImage Paint();
    // Two ticks of the player's timer (one eased step of a slide and the
    // draw-ahead tick), then a paint.
    QImage Slide();

    // The card the stage should show for status `index`, drawn on its own.
    QImage ExpectedCard(int index);

    // Pixels of `shot` at `at` that differ from `expected`, not counting
    // `skip` (in `expected`'s coordinates, e.g. the icon area).
    static int Mismatches(const QImage& shot, QPoint at, const QImage& expected, QRect skip);

    static QRgb Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

  private:
    RecordingUiServices m_ui;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<CChildView> m_view;
};
