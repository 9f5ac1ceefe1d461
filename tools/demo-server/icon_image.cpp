/*
 * Draws square icons as RGB pixels and wraps them in PNG files without a compression library.
 * MakeIconPng fills a pixel buffer, stamps up to two characters of the label on it and hands it to
 * EncodePng. EncodePng puts a filter byte before each row, packs the rows through ZlibStored and
 * frames the parts with PutChunk, which adds length and CRC. The compiled-in WebP avatar is served
 * separately, without any of this drawing.
 */
#include "icon_image.h"

#include <array>
#include <cctype>

namespace demo {

// Written by embed_file.cmake from data/default_avatar.webp.
extern const unsigned char kDefaultAvatarWebp[];
extern const size_t kDefaultAvatarWebpSize;

namespace {

// The table is built once, on the first call. The value is inverted on entry and on return, so
// passing an earlier result as crc continues that checksum over further bytes.
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (const char b : bytes) {
        crc = table[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

uint32_t Adler32(std::string_view bytes) {
    uint32_t a = 1, b = 0;
    for (const char c : bytes) {
        // Reducing at every step keeps both sums below 65536, so they pack into one word without
        // overlap; empty data gives 1.
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void PutBigEndian32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift & 0xFF);
    }
}

// The length field counts data alone, while the CRC covers type and data, so those two are joined
// first. The type must be four characters.
void PutChunk(std::string& png, std::string_view type, std::string_view data) {
    PutBigEndian32(png, static_cast<uint32_t>(data.size()));
    std::string typed(type);
    typed += data;
    png += typed;
    PutBigEndian32(png, Crc32(typed));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string ZlibStored(std::string_view data) {
    std::string out = {'\x78', '\x01'};
    size_t at = 0;
    // Runs at least once, so empty data still yields a final block. 70000 bytes become a block of
    // 65535, the most a 16-bit length can state, and a last one of 4465.
    do {
        const size_t length = std::min<size_t>(data.size() - at, 65535);
        const bool last = at + length == data.size();
        out += static_cast<char>(last ? 1 : 0);
        // The length goes low byte first, then again inverted: 16060 is written BC 3E 43 C1.
        out += static_cast<char>(length & 0xFF);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(~length & 0xFF);
        out += static_cast<char>(~length >> 8 & 0xFF);
        out.append(data.substr(at, length));
        at += length;
    } while (at < data.size());
    PutBigEndian32(out, Adler32(data));
    return out;
}

// 5 x 7 glyphs, one byte per row, bit 4 leftmost.
struct Glyph {
    char c;
    std::array<uint8_t, 7> rows;
};
// Capitals and digits only, so callers uppercase before looking up. The top row of 'A', 0x0E, is
// 01110: the three middle pixels.
constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
};

const Glyph* FindGlyph(char c) {
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.c == c) {
            return &glyph;
        }
    }
    return nullptr;
}

}  // namespace

// rgb must hold width * height * 3 bytes: substr throws when a row starts past the end, and a
// partly missing row is appended short.
std::string EncodePng(int width, int height, std::string_view rgb) {
    std::string png = "\x89PNG\r\n\x1A\n";
    std::string header;
    PutBigEndian32(header, static_cast<uint32_t>(width));
    PutBigEndian32(header, static_cast<uint32_t>(height));
    // Appended as a character list because the zero bytes would end a string literal early.
    header +=
        {'\x08', '\x02', '\x00', '\x00', '\x00'};  // 8 bits, RGB, deflate, no filter, no interlace
    PutChunk(png, "IHDR", header);
    std::string scanlines;
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        scanlines += '\0';  // filter type None
        scanlines.append(rgb.substr(static_cast<size_t>(y) * stride, stride));
    }
    PutChunk(png, "IDAT", ZlibStored(scanlines));
    PutChunk(png, "IEND", {});
    return png;
}

std::string MakeIconPng(uint32_t color, std::string_view label) {
    const int size = kIconSize;
    std::string rgb(static_cast<size_t>(size * size * 3), '\0');
    // Does no range check; the limit of two initials keeps the text inside the icon.
    auto put = [&](int x, int y, uint32_t c) {
        const size_t at = (static_cast<size_t>(y) * size + x) * 3;
        rgb[at] = static_cast<char>(c >> 16 & 0xFF);
        rgb[at + 1] = static_cast<char>(c >> 8 & 0xFF);
        rgb[at + 2] = static_cast<char>(c & 0xFF);
    };
    // Halves the three channels at once; the mask clears the bit each would receive from its
    // neighbour: 0x336699 shifts to 0x19B34C and becomes 0x19334C.
    const uint32_t frame = (color >> 1) & 0x7F7F7F;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool edge = x < 3 || y < 3 || x >= size - 3 || y >= size - 3;
            put(x, y, edge ? frame : color);
        }
    }
    std::string initials;
    for (const char c : label) {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Takes the first two characters that have a glyph, not the first of each word: "Demo bot"
        // gives "DE".
        if (FindGlyph(upper) != nullptr && initials.size() < 2) {
            initials += upper;
        }
    }
    constexpr int kScale = 4, kGap = 4;
    // The gap after the last character is not counted: two characters are 44 pixels wide and start
    // at x = 14, one is 20 wide and starts at 26. With none, the drawing loop does not run.
    const int textWidth = static_cast<int>(initials.size()) * (5 * kScale + kGap) - kGap;
    int left = (size - textWidth) / 2;
    const int top = (size - 7 * kScale) / 2;
    for (const char c : initials) {
        // Not null, because initials holds only characters FindGlyph has found.
        const Glyph* glyph = FindGlyph(c);
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                if ((glyph->rows[row] >> (4 - col) & 1) == 0) {
                    continue;
                }
                for (int dy = 0; dy < kScale; ++dy) {
                    for (int dx = 0; dx < kScale; ++dx) {
                        put(left + col * kScale + dx, top + row * kScale + dy, 0xFFFFFF);
                    }
                }
            }
        }
        left += 5 * kScale + kGap;
    }
    return EncodePng(size, size, rgb);
}

std::string_view DefaultAvatarWebp() {
    // A view of the compiled-in bytes, not a copy, valid for the whole run; the explicit size
    // allows zero bytes in the data.
    return {reinterpret_cast<const char*>(kDefaultAvatarWebp), kDefaultAvatarWebpSize};
}

}  // namespace demo
