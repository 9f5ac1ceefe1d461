// Feeds arbitrary bytes to the JSON reader as an array answer, as an object
// answer and as a lone value, walks every tree and decodes every string.
#include "core/json/json.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

void Walk(const JSONObject* value, size_t& units) {
    if (const JSONString* string = AsString(value)) {
        const char16_t* text = string->GetText();
        const size_t length = string->Text().size();
        if (text[length] != 0 || length > string->Raw().size()) {
            __builtin_trap();  // not terminated, or longer than its raw text
        }
        units += length;
    } else if (const JSONArray* array = AsArray(value)) {
        for (int32_t i = 0; i < array->m_count; ++i) {
            Walk(array->At(i), units);
        }
    } else if (const JSONHash* hash = AsHash(value)) {
        for (int32_t i = 0; i < hash->m_count; ++i) {
            units += hash->m_items[i].m_key.size();
            Walk(hash->m_items[i].m_value, units);
        }
        if (hash->m_count > 0) {
            units += hash->Find(hash->m_items[hash->m_count - 1].m_key) != nullptr;
        }
    } else if (const JSONNumber* number = AsNumber(value)) {
        units += NumberValue(number).has_value();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that a read past the end is caught.
    const std::vector<char> text(data, data + size);
    const char* begin = text.data();
    const char* end = begin + text.size();
    size_t units = 0;
    {
        const char* cursor = begin;
        auto root = std::make_unique<JSONArray>(cursor, end);
        if (cursor < begin || cursor > end) {
            __builtin_trap();
        }
        Walk(root.get(), units);
    }
    {
        const char* cursor = begin;
        auto root = std::make_unique<JSONHash>(cursor, end);
        Walk(root.get(), units);
    }
    {
        const char* cursor = begin;
        auto root = JSONObject::Parse(cursor, end);
        Walk(root.get(), units);
        if (JSONString* string = const_cast<JSONString*>(AsString(root.get()))) {
            string->DetachText();
        }
    }
    return units == SIZE_MAX ? 1 : 0;
}
