// Builds a JSON tree into an arena. One reader reads one tree; it keeps the
// elements of the arrays and the members of the objects still open on two
// stacks and copies each into an exactly sized table in the arena when it
// closes.
#pragma once

#include "core/json/json.h"
#include "core/json/json_arena.h"

#include <vector>

class JSONReader {
  public:
    JSONReader(JSONArena& arena, const char* end);

    // Reads the elements of `array`; the cursor stands on its opening bracket
    // and `depth` is the array's own nesting level.
    void ReadArray(JSONArray& array, const char*& cursor, int32_t depth);
    // Reads the members of `hash` likewise.
    void ReadHash(JSONHash& hash, const char*& cursor, int32_t depth);

  private:
    // One value inside a container of nesting level `depth`. Null when the
    // value is a container too deep to read: the parse then stops there.
    JSONObject* ReadValue(const char*& cursor, int32_t depth);
    JSONString* ReadString(const char*& cursor);
    // Constructs a value in the arena (the reader may use private constructors).
    template <class T, class... Args>
    T* Make(Args&&... args) {
        return new (m_arena.Allocate(sizeof(T))) T(std::forward<Args>(args)...);
    }

    JSONArena& m_arena;
    const char* m_end;  // moves back to a too-deep bracket to stop the parse
    std::vector<JSONObject*> m_openItems;
    std::vector<JSONPair> m_openPairs;
};

// Size of the first arena block for a text of `length` bytes.
size_t JSONArenaSizeFor(size_t length);
