// Member icons of the demo server: real PNG files, made at run time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace demo {

// A PNG (8-bit RGB, no interlace, stored deflate blocks) of width x height
// pixels from `rgb` (3 bytes per pixel, rows top to bottom).
std::string EncodePng(int width, int height, std::string_view rgb);

// A 73 x 73 icon: the colour 0xRRGGBB with a darker frame and up to two
// initials (letters or digits taken from `label`) in white.
std::string MakeIconPng(uint32_t color, std::string_view label);

inline constexpr int kIconSize = 73;

// The GoToSocial dialect's default avatar: a 96 x 96 WebP file
// (data/default_avatar.webp, compiled in).
std::string_view DefaultAvatarWebp();

}  // namespace demo
