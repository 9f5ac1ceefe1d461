// Feeds arbitrary bytes to the UTF-8 decoder (NUL-terminated and view forms)
// and arbitrary units to the encoder, checking the documented buffer sizes
// and that both forms agree.
#include "core/text/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Decoding: the bytes up to the first NUL, in a buffer ending at it.
    const size_t length = strnlen(reinterpret_cast<const char*>(data), size);
    auto source = std::make_unique<char[]>(length + 1);
    std::memcpy(source.get(), data, length);
    source[length] = 0;
    auto units = std::make_unique<char16_t[]>(length + 1);
    Utf8ToUtf16(source.get(), units.get());
    // An overlong form such as C0 80 decodes to a 0 unit, so compare the
    // texts up to their first 0 unit.
    const std::u16string decoded(units.get());
    const std::u16string viewed = Utf8ToUtf16(std::string_view(source.get(), length));
    if (decoded != std::u16string_view(viewed).substr(0, viewed.find(u'\0'))) {
        __builtin_trap();
    }

    // Encoding: the bytes read as units, up to the first 0 unit, into exactly
    // 3n + 1 bytes; decoding the result gives the units back.
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    auto bytes = std::make_unique<char[]>(3 * text.size() + 1);
    Utf16ToUtf8(bytes.get(), text.c_str());
    if (std::string(bytes.get()) != Utf16ToUtf8(std::u16string_view(text)) ||
        Utf8ToUtf16(std::string_view(bytes.get())) != text) {
        __builtin_trap();
    }
    return 0;
}
