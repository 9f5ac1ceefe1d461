/*
 * Turns JSON text into values that point back into that text, so the text has to outlive the tree.
 * ReadValue picks a type from the first character, and the constructors move the caller's cursor
 * past what they took; containers and ReadValue call each other for nested levels. Malformed input
 * raises no error: a container closes with what it has read so far.
 */
#include "core/json/json_reader.h"

#include "core/json/json_scan.h"

#include <algorithm>
#include <memory>

using json_scan::SkipSpace;

// The value constructors live beside the reader so that it can inline them.

JSONNumber::JSONNumber(const char*& cursor, const char* end)
    : JSONObject(kNumber),
      m_numberText(cursor),
      m_numberEnd(json_scan::FindNumberEnd(cursor, end)) {
    // A character that cannot begin a number gives empty text and leaves the cursor in place;
    // ReadArray checks for that.
    cursor = m_numberEnd;
}

// The first letter alone selects this type: `tru` still becomes this value, with one letter
// consumed. The cursor must be before the end.
JSONTrue::JSONTrue(const char*& cursor, const char* end) : JSONObject(kTrue) {
    cursor = json_scan::SkipLiteral(cursor, end, "true", 4);
}

JSONFalse::JSONFalse(const char*& cursor, const char* end) : JSONObject(kFalse) {
    cursor = json_scan::SkipLiteral(cursor, end, "false", 5);
}

JSONNull::JSONNull(const char*& cursor, const char* end) : JSONObject(kNull) {
    cursor = json_scan::SkipLiteral(cursor, end, "null", 4);
}

JSONString::JSONString(const char*& cursor, const char* end) : JSONString(cursor, end, nullptr) {}

// With a null arena the decoded text goes on the heap and the destructor frees it; otherwise it
// comes from the arena, where destructors do not run.
JSONString::JSONString(const char*& cursor, const char* end, JSONArena* arena)
    : JSONObject(kString), m_arena(arena) {
    if (cursor >= end) {
        m_begin = m_end = cursor;
        return;
    }
    // The opening quote is skipped untested. For `"ab",` the range covers ab and the cursor lands
    // on the comma; without a closing quote the range runs to the end.
    m_begin = cursor + 1;
    m_end = json_scan::FindStringEnd(m_begin, end);
    cursor = m_end < end ? m_end + 1 : m_end;
}

size_t JSONArenaSizeFor(size_t length) {
    // A tree of typical answers takes somewhat more memory than the text it
    // was read from; a first block of that size serves most of them alone.
    return std::clamp<size_t>(length + length / 2, 1024, size_t{16} << 20);
}

JSONReader::JSONReader(JSONArena& arena, const char* end) : m_arena(arena), m_end(end) {
    m_openItems.reserve(256);
    m_openPairs.reserve(256);
}

JSONString* JSONReader::ReadString(const char*& cursor) {
    return Make<JSONString>(cursor, m_end, &m_arena);
}

JSONObject* JSONReader::ReadValue(const char*& cursor, int32_t depth) {
    switch (*cursor) {
        case '"':
            return ReadString(cursor);
        case '[':
        case '{': {
            if (depth >= kJSONMaxDepth) {
                // The enclosing containers then find their position at m_end and close with the
                // values they already hold.
                m_end = cursor;  // stop the whole parse on this bracket
                return nullptr;
            }
            if (*cursor == '[') {
                // Nested containers get no arena of their own, since their destructors will not
                // run to release it.
                JSONArray* array = Make<JSONArray>();
                ReadArray(*array, cursor, depth + 1);
                return array;
            }
            JSONHash* hash = Make<JSONHash>();
            ReadHash(*hash, cursor, depth + 1);
            return hash;
        }
        case 't':
            return Make<JSONTrue>(cursor, m_end);
        case 'f':
            return Make<JSONFalse>(cursor, m_end);
        case 'n':
            return Make<JSONNull>(cursor, m_end);
        default:
            return Make<JSONNumber>(cursor, m_end);
    }
}

void JSONReader::ReadArray(JSONArray& array, const char*& cursor, int32_t depth) {
    // Open arrays share one stack, and an index stays valid when it regrows. In `[1,[2,3],4]` the
    // inner array has base 1, copies two items and cuts the stack back to 1; the outer one then
    // pushes it and 4 and copies three.
    const size_t base = m_openItems.size();
    const char* p = cursor + 1;
    for (;;) {
        p = SkipSpace<true>(p, m_end);
        if (p >= m_end) {
            break;
        }
        if (*p == ']') {
            ++p;
            break;
        }
        const char* start = p;
        JSONObject* value = ReadValue(p, depth);
        if (!value) {
            break;
        }
        m_openItems.push_back(value);
        if (p == start) {
            ++p;  // a character that starts no value: step over it
        }
    }
    cursor = p;
    const size_t count = m_openItems.size() - base;
    auto** items = static_cast<JSONObject**>(m_arena.Allocate(count * sizeof(JSONObject*)));
    std::copy(m_openItems.begin() + static_cast<ptrdiff_t>(base), m_openItems.end(), items);
    m_openItems.resize(base);
    array.m_items = items;
    array.m_count = static_cast<int32_t>(count);
}

void JSONReader::ReadHash(JSONHash& hash, const char*& cursor, int32_t depth) {
    const size_t base = m_openPairs.size();
    const char* p = cursor + 1;
    for (;;) {
        p = SkipSpace<true>(p, m_end);
        if (p >= m_end) {
            break;
        }
        if (*p == '}') {
            ++p;
            break;
        }
        // The character here is taken as the key's opening quote; reading the
        // key consumes at least it, so every member step advances.
        const char* keyBegin = p + 1 < m_end ? p + 1 : m_end;
        const char* keyEnd = json_scan::FindStringEnd(keyBegin, m_end);
        p = keyEnd < m_end ? keyEnd + 1 : keyEnd;
        p = SkipSpace<false>(p, m_end);
        if (p >= m_end || *p != ':') {
            break;  // the object ends here; the cursor stays on this character
        }
        p = SkipSpace<false>(p + 1, m_end);
        if (p >= m_end) {
            break;
        }
        JSONObject* value = ReadValue(p, depth);
        if (!value) {
            break;
        }
        // The key keeps its raw spelling, escapes undecoded, and a repeated key is stored again.
        m_openPairs.push_back(JSONPair{{keyBegin, static_cast<size_t>(keyEnd - keyBegin)}, value});
    }
    cursor = p;
    const size_t count = m_openPairs.size() - base;
    auto* items = static_cast<JSONPair*>(m_arena.Allocate(count * sizeof(JSONPair)));
    std::uninitialized_copy(m_openPairs.begin() + static_cast<ptrdiff_t>(base), m_openPairs.end(),
                            items);
    m_openPairs.resize(base);
    hash.m_items = items;
    hash.m_count = static_cast<int32_t>(count);
}
