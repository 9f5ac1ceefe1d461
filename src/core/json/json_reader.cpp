#include "core/json/json_reader.h"

#include "core/json/json_scan.h"

#include <algorithm>

using json_scan::SkipSpace;

size_t JSONArenaSizeFor(size_t length) {
    // A tree of typical answers takes somewhat more memory than the text it
    // was read from; a first block of that size serves most of them alone.
    return std::clamp<size_t>(length + length / 2, 1024, size_t{16} << 20);
}

JSONReader::JSONReader(JSONArena& arena, const char* end) : m_arena(arena), m_end(end) {
    m_open.reserve(256);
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
                m_end = cursor;  // stop the whole parse on this bracket
                return nullptr;
            }
            if (*cursor == '[') {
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
    const size_t base = m_open.size();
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
        m_open.push_back(value);
        if (p == start) {
            ++p;  // a character that starts no value: step over it
        }
    }
    cursor = p;
    const size_t count = m_open.size() - base;
    auto** items = static_cast<JSONObject**>(m_arena.Allocate(count * sizeof(JSONObject*)));
    for (size_t i = 0; i < count; ++i) {
        items[i] = static_cast<JSONObject*>(m_open[base + i]);
    }
    m_open.resize(base);
    array.m_items = items;
    array.m_count = static_cast<int32_t>(count);
}

void JSONReader::ReadHash(JSONHash& hash, const char*& cursor, int32_t depth) {
    const size_t base = m_open.size();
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
        // The key always consumes at least its opening character, so every
        // member step advances.
        JSONString* key = ReadString(p);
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
        m_open.push_back(key);
        m_open.push_back(value);
    }
    cursor = p;
    const size_t count = (m_open.size() - base) / 2;
    auto* items = static_cast<JSONPair*>(m_arena.Allocate(count * sizeof(JSONPair)));
    for (size_t i = 0; i < count; ++i) {
        items[i].m_key = static_cast<JSONString*>(m_open[base + 2 * i]);
        items[i].m_value = static_cast<JSONObject*>(m_open[base + 2 * i + 1]);
    }
    m_open.resize(base);
    hash.m_items = items;
    hash.m_count = static_cast<int32_t>(count);
}
