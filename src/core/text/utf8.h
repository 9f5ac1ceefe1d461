// The program's UTF-8 converters. Texts inside the program are UTF-16; request
// paths and names on the wire are UTF-8.
#pragma once

#include <string>
#include <string_view>

// Writes the UTF-8 bytes of the NUL-terminated `source` and a NUL byte. Each
// unit is converted on its own (a surrogate pair becomes two three-byte
// sequences), so `destination` needs 3 x (source length) + 1 bytes at most.
void Utf16ToUtf8(char* destination, const char16_t* source);

// Writes the UTF-16 units of the NUL-terminated `source` and a 0 unit;
// returns `destination`, which needs one unit per source byte plus one.
// Rules: a byte below 0x80 is one unit; 0xC0..0xDF leads a two-byte sequence,
// 0xE0..0xFF a three-byte one (0xF0 and up use their low four bits only, so
// four-byte sequences are not decoded; their fourth byte is dropped); the
// bytes after a lead are used for their low six bits without being examined;
// a continuation byte with no lead is dropped. A sequence cut short by the
// terminating NUL writes nothing and nothing past the NUL is read.
char16_t* Utf8ToUtf16(const char* source, char16_t* destination);

// The same conversions on views, with identical results for texts without a
// NUL: the end of the view is the end of the text, and a 0 unit or byte inside
// the view is converted like any other character.
std::string Utf16ToUtf8(std::u16string_view source);
std::u16string Utf8ToUtf16(std::string_view source);
