// The stage view: the main window's client. It paints the player's
// statuses as a column of cards with a scaled preview column beside it, and
// turns the wheel, the arrow keys and double-clicks into the player's scroll
// state. It owns the card caches and the default icon; all list state lives
// in the player. Each change the player reports prepares one frame (cards
// drawn, the changed columns asked for); a paint copies that frame and
// changes nothing. UI thread only.
#pragma once

#include "core/stage/stage_plan.h"
#include "player/player.h"
#include "stage/stage_painter.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <vector>

class CChildView : public QWidget {
    Q_OBJECT

  public:
    explicit CChildView(Player& player, QWidget* parent = nullptr);

    Player& GetPlayer() { return m_player; }
    // The stage's painter with its caches (for inspection).
    const StagePainter& Stage() const { return m_stage; }
    // How many paints the view has handled (for inspection).
    uint64_t PaintCount() const { return m_paintCount; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void ConfigureStage();
    // Prepares the frame of the player's current stage and asks for a paint
    // of the columns that changed.
    void ShowFrame();
    // Draws the cards of the current frame and of the resting stage a step
    // of one card leads to, with a few more on either side of each column,
    // before a paint needs them.
    void DrawAhead();
    StageEntry EntryFor(const CardPlacement& placement) const;

    Player& m_player;
    QImage m_defaultIcon;
    StagePainter m_stage;
    uint64_t m_paintCount = 0;
    std::vector<CardPlacement> m_plan;
    std::vector<StageEntry> m_entries;
};
