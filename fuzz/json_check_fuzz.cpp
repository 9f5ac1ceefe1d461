// The whole-JSON check on arbitrary bytes, beside the lenient reader: white
// space around a text does not change the verdict; a whole text followed by
// a letter is not whole, nor is a whole array or object without its closing
// bracket; and the lenient reader reads a whole text as a value of the kind
// its first byte names.
#include "core/json/json.h"
#include "core/json/json_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool whole = IsWholeJsonText(text);
    Check(whole == IsWholeJsonText(" \n" + text + "\t\r"));
    if (!whole) {
        return 0;
    }
    Check(!IsWholeJsonText(text + "x"));
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    Check(first != std::string::npos);
    const char opening = text[first];
    if (opening == '[' || opening == '{') {
        Check(!IsWholeJsonText(text.substr(0, last)));
    }
    const char* cursor = text.data() + first;
    const std::unique_ptr<JSONObject> value = JSONObject::Parse(cursor, text.data() + text.size());
    Check(value != nullptr);
    switch (opening) {
        case '[':
            Check(AsArray(value.get()) != nullptr);
            break;
        case '{':
            Check(AsHash(value.get()) != nullptr);
            break;
        case '"':
            Check(AsString(value.get()) != nullptr);
            break;
        default:
            if (opening == '-' || (opening >= '0' && opening <= '9')) {
                Check(AsNumber(value.get()) != nullptr);
            }
            break;
    }
    return 0;
}
