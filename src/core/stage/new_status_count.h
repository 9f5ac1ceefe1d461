// How many new statuses wait below the stage's view: the count the stage's
// band shows ("↓ 3 new statuses") while follow mode is off. New statuses
// are always the newest records (a run links them at the tail, the stream
// in key order, mostly at the tail), so the value is one number: the newest `Count()`
// records came after the user last saw the stage's end and are still below
// the whole cards of the first column. It grows as newer records are
// linked, falls as they come into view (a scroll, a larger stage) or leave
// the stage, and is cleared by follow mode (which walks to them itself) and
// a list start. Qt-free; the playback model owns it.
#pragma once

#include <cstddef>
#include <cstdint>

// What the count reads of the stage after a change.
struct StageView {
    size_t count = 0;        // records on the stage
    int32_t topIndex = 0;    // the top card's record (the scroll's target)
    int32_t wholeCards = 1;  // whole cards the first column shows (at least 1)

    bool operator==(const StageView&) const = default;
};

// Records after the last whole card of the first column.
size_t RecordsBelowView(const StageView& view);

class NewStatusCount {
  public:
    void OnListStart() { m_count = 0; }
    // Follow mode on: the stage walks to the new statuses by itself, and
    // none is counted while it is on.
    void OnFollow(bool on);
    // `added` newer records were linked (not a page of older ones at the
    // head); counted only while follow mode is off and they lie below the view.
    void OnLinkedNewer(size_t added, bool follow, const StageView& after);
    // One streamed record was linked at `index` (`after` is the stage with
    // it): counted when it joins the newest records counted (or is the
    // newest), not when it lands among records already seen.
    void OnLinkedAt(size_t index, bool follow, const StageView& after);
    // The record at `index` left the stage (`after` is the stage without it).
    void OnRemoved(size_t index, const StageView& after);
    // The stage moved or changed size, or records left it: new records
    // that came into view are seen.
    void OnView(const StageView& view);

    size_t Count() const { return m_count; }

  private:
    size_t m_count = 0;
};
