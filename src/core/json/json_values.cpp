/*
 * Creates the root of a tree and answers lookups on the finished values. A root array or object
 * owns the arena that holds everything below it, and a temporary JSONReader fills it starting at
 * depth 1. Numbers stay as text until NumberValue converts them.
 */
#include "core/json/json.h"
#include "core/json/json_arena.h"
#include "core/json/json_reader.h"

#include <limits>

// Leading whitespace is not skipped: it yields an empty number and an unmoved cursor, as does
// empty input, so the result is not null.
std::unique_ptr<JSONObject> JSONObject::Parse(const char*& cursor, const char* end) {
    if (cursor >= end) {
        return std::make_unique<JSONNumber>(cursor, end);
    }
    switch (*cursor) {
        case '"':
            return std::make_unique<JSONString>(cursor, end);
        case '[':
            return std::make_unique<JSONArray>(cursor, end);
        case '{':
            return std::make_unique<JSONHash>(cursor, end);
        case 't':
            return std::make_unique<JSONTrue>(cursor, end);
        case 'f':
            return std::make_unique<JSONFalse>(cursor, end);
        case 'n':
            return std::make_unique<JSONNull>(cursor, end);
        default:
            return std::make_unique<JSONNumber>(cursor, end);
    }
}

JSONArray::JSONArray() : JSONObject(kArray) {}
JSONArray::~JSONArray() = default;

JSONArray::JSONArray(const char*& cursor, const char* end) : JSONObject(kArray) {
    if (cursor >= end) {
        return;
    }
    m_arena = std::make_unique<JSONArena>(JSONArenaSizeFor(static_cast<size_t>(end - cursor)));
    JSONReader(*m_arena, end).ReadArray(*this, cursor, 1);
}

JSONHash::JSONHash() : JSONObject(kHash) {}
JSONHash::~JSONHash() = default;

JSONHash::JSONHash(const char*& cursor, const char* end) : JSONObject(kHash) {
    if (cursor >= end) {
        return;
    }
    m_arena = std::make_unique<JSONArena>(JSONArenaSizeFor(static_cast<size_t>(end - cursor)));
    JSONReader(*m_arena, end).ReadHash(*this, cursor, 1);
}

const JSONObject* JSONHash::Find(const char* name) const {
    return Find(std::string_view(name));
}

const JSONObject* JSONHash::Find(std::string_view name) const {
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_items[i].m_key == name) {
            return m_items[i].m_value;
        }
    }
    return nullptr;
}

std::optional<int64_t> NumberValue(const JSONNumber* number) {
    if (!number) {
        return std::nullopt;
    }
    const char* p = number->m_numberText;
    const char* end = number->m_numberEnd;
    const bool negative = p < end && *p == '-';
    if (negative) {
        ++p;
    }
    // Accumulate the magnitude; the negative range reaches one further.
    const uint64_t limit =
        static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    uint64_t magnitude = 0;
    const char* digits = p;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        // Tests before multiplying, so nothing wraps. With limit 9223372036854775807 and magnitude
        // 922337203685477580, a digit 7 passes and an 8 is refused; for a negative number the 8
        // passes too.
        if (magnitude > (limit - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    // No digit was read, as in `-` or `.5`. Text after the digits is ignored, so `12.5` gives 12.
    if (p == digits) {
        return std::nullopt;
    }
    if (negative) {
        // The magnitude of the minimum does not fit int64_t, so it cannot be cast and then
        // negated.
        return magnitude == limit ? std::numeric_limits<int64_t>::min()
                                  : -static_cast<int64_t>(magnitude);
    }
    return static_cast<int64_t>(magnitude);
}
