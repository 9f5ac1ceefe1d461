// The stage's motion as a value: the scroll state (top card, anchor, the
// offset still to ease away), the cadence of the timer's frames and
// draw-aheads, and follow mode's pacing. Every input is an event with one
// function here; each returns what the owner is to do (show a frame, draw
// cards ahead, tell that follow mode changed). Qt-free; the owner's timer
// gives the ticks while NeedsTicks says so.
#pragma once

#include "core/stage/follow_pacer.h"
#include "core/stage/scroll.h"

#include <cstddef>
#include <cstdint>

struct MotionActions {
    bool paint = false;      // the stage shows something else: show a frame
    bool drawAhead = false;  // draw the coming cards before a frame needs them
    bool followChanged = false;
    bool revealTopBody = false;  // follow mode shows the top card's body now

    bool operator==(const MotionActions&) const = default;
};

// What a tick reads of the stage's records (for follow mode).
struct MotionTickInput {
    uint32_t now = 0;
    size_t statusCount = 0;
    size_t topTextUnits = 0;   // UTF-16 units of the top card's text (0 when none)
    bool listPlaying = false;  // follow mode steps only while a list plays
    bool topRevealsBody = false;  // FollowStage::topRevealsBody
};

class StageMotion {
  public:
    explicit StageMotion(bool follow = false) { m_follow.SetEnabled(follow); }

    // --- events ---------------------------------------------------------------
    // A new list: the stage starts at its first record, and the first frame
    // shows the emptied stage.
    MotionActions OnListStart();
    // The user (keys, wheel, double-click) or follow mode moved the stage;
    // the slide eases away on the frames. Follow mode's reading time of the
    // top card starts again.
    MotionActions OnScroll(ScrollState state);
    MotionActions OnFollow(bool on);
    // The record at `index` left the stage, which now holds `count`
    // records: the stage stays on the same top card, or, when that card
    // went, on the one that took its place (the newest when it was the
    // last). Follow mode's reading time starts again when the top card went.
    MotionActions OnRecordRemoved(size_t index, size_t count);
    // A record was inserted at `index` (below the newest): a top card
    // above it stays the top card.
    MotionActions OnRecordInserted(size_t index);
    // The stage's height in pixels: the first column shows height / 100
    // whole cards.
    void OnStageHeight(int32_t height) { m_stageHeight = height; }
    // One 20 ms tick: every second tick is a frame of the slide (it eases
    // one step and, when the stage moves, asks for a paint); the tick after
    // such a frame asks to draw ahead. Then follow mode may step one card.
    MotionActions OnTick(const MotionTickInput& input);

    // --- what the owner reads ------------------------------------------------
    ScrollState Scroll() const { return {m_topIndex, m_scrollOffset}; }
    int32_t AnchorIndex() const { return m_anchorIndex; }
    bool FollowMode() const { return m_follow.Enabled(); }
    int32_t StageHeight() const { return m_stageHeight; }
    // Whether the next frame shows the stage elsewhere than the last one: a
    // slide is under way or the scroll state was set since.
    bool Moves() const { return m_scrollOffset != 0 || m_stageMoved; }
    // Whether the motion needs the timer's next tick.
    bool NeedsTicks(bool listPlaying) const {
        return Moves() || m_drawAheadDue || (listPlaying && m_follow.Enabled());
    }

  private:
    void AdvanceFrame(MotionActions& actions);

    int32_t m_topIndex = 0;
    int32_t m_anchorIndex = 0;
    int32_t m_scrollOffset = 0;
    bool m_stageMoved = false;    // the scroll state changed since the last frame
    bool m_drawAheadDue = false;  // a frame moved the stage since the last draw-ahead
    int32_t m_paintToggle = 0;
    int32_t m_stageHeight = 0;
    FollowPacer m_follow;
};
