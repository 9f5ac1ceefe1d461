// The stage view: the main window's client. It paints the player's
// statuses as a column of cards with a scaled preview column beside it, and
// turns the wheel, the keys (stage_keys.h: arrows, Page Up/Down, Home/End,
// and those of the current card) and double-clicks into the player's scroll
// state; "?" asks for the keyboard-shortcuts sheet. A card's context menu
// (right-click, or the Menu key and Shift+F10 for the current card) and
// keys for the current card (Return opens the status's page, Ctrl+C copies
// its text, Ctrl+Shift+C its address) do what the card offers
// (card_actions.h), through the injected UiServices. Over or in place of
// the cards it shows the player's notice (loading, empty, a failure with
// its next try, the server gone, the count of new statuses below the view
// in a band that a click or End takes the stage to). While it has the focus a
// bar beside the top card marks it as the current one. Assistive technology reads it
// as a list of the cards in view (stage_accessible.h), and hears new
// statuses of Real-Time mode through its announcer. It owns the card caches and the default icon;
// all list state lives in the player. Each change the player reports prepares one frame (cards
// drawn, the changed columns asked for); a paint copies that frame and
// changes nothing. UI thread only.
#pragma once

#include "core/stage/arrival_announcer.h"
#include "core/stage/scroll.h"
#include "core/stage/stage_plan.h"
#include "player/player.h"
#include "stage/card_actions.h"
#include "stage/stage_painter.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <vector>

class StageAnnouncer;
class UiServices;

class CChildView : public QWidget {
    Q_OBJECT

  public:
    // `ui` opens the browser for a card's actions; it outlives the view.
    CChildView(Player& player, UiServices& ui, QWidget* parent = nullptr);

    Player& GetPlayer() { return m_player; }
    // The stage's painter with its caches (for inspection).
    const StagePainter& Stage() const { return m_stage; }
    // How many paints the view has handled (for inspection).
    uint64_t PaintCount() const { return m_paintCount; }

    // --- what assistive technology reads ----------------------------------------
    // The records whose cards the first column shows at the resting position.
    CardsInView CardsShown() const;
    // The top card's record (the current item); -1 on an empty stage.
    int32_t CurrentIndex() const;
    // Record `index` of the player's list (must exist) and its card's name
    // line and text.
    const StatusRecord& Record(int32_t index) const;
    QString CardName(int32_t index) const;
    // The whole text read out and copied (WholeText: the details too, once
    // the body is shown).
    QString CardText(int32_t index) const;
    // Shows or hides the body behind the card's warning (Space, the menu,
    // the accessible action "toggle text").
    void ToggleBody(int32_t index);
    // The card's name line (CardNameLine) of a record.
    QString NameLineOf(const StatusRecord& status) const;
    // Where the card of a shown record rests in the view.
    QRect CardRect(int32_t index) const;
    StageAnnouncer& Announcer() { return *m_announcer; }
    // What the stage says besides its cards as the prepared frame shows it:
    // the notice card's words, or the band's lines one a line; empty: none.
    QString NoticeShown() const;

    // --- what a card offers -------------------------------------------------------
    // The actions of record `index` (must exist).
    std::vector<CardAction> CardActions(int32_t index) const;
    // Does the action of `kind` of record `index`, if the card offers it.
    void RunCardAction(int32_t index, CardAction::Kind kind);
    // Opens the context menu of record `index` at `globalPos` (one menu at
    // a time: an open one closes). Returns at once.
    void ShowCardMenu(int32_t index, QPoint globalPos);
    // The menu of a shown record's card, opened by the keyboard: over the
    // card, below its first line.
    void ShowCardMenuByKeyboard(int32_t index);
    // The card menu that is open; null when none.
    QMenu* OpenCardMenu() const { return m_cardMenu.data(); }

  signals:
    // The user asked for the keyboard-shortcuts sheet ("?" on the stage).
    void KeysRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void ConfigureStage();
    // Prepares the frame of the player's current stage and asks for a paint
    // of the columns that changed.
    void ShowFrame();
    StageOverlay OverlayOf(const StageNoticeTexts& notice) const;
    // Assistive technology hears that the stage's description (its notice) changed.
    void TellNotice();
    // Draws the cards of the current frame and of the resting stage a step
    // of one card leads to, with a few more on either side of each column,
    // before a paint needs them.
    void DrawAhead();
    StageEntry EntryFor(const CardPlacement& placement) const;
    // The record whose card (either column) the view shows at `at` in the
    // prepared frame; -1 where none is.
    int32_t RecordAt(QPoint at) const;
    // The stage's current item changed: the focus frame moves with it, and
    // assistive technology hears of the new item.
    void ShowCurrentItem();
    // Assistive technology hears of a new current item (the top card
    // changes at once with a scroll, before the slide's frames).
    void TellCurrentItem();
    // Statuses were linked: those at the newest end may be announced.
    void NoteArrivals();
    void Announce(size_t count);
    // Announces what waited once the gap allows, and arms the timer for it.
    void AnnounceWaiting();

    Player& m_player;
    UiServices& m_ui;
    QPointer<QMenu> m_cardMenu;  // the open card menu (a child, deleted when closed)
    QImage m_defaultIcon;
    StagePainter m_stage;
    uint64_t m_paintCount = 0;
    std::vector<CardPlacement> m_plan;
    std::vector<StageEntry> m_entries;
    QRect m_focusRect;          // the top card's frame in the prepared frame; empty: none
    uint64_t m_currentKey = 0;  // card key of the current item told to readers; 0: none
    uint64_t m_newestKey = 0;   // card key of the newest record when statuses last changed; 0: none
    ArrivalAnnouncer m_arrivals;
    QTimer m_announceTimer;
    StageAnnouncer* m_announcer;  // a child widget
};
