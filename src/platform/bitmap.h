// Bitmaps: cards and icons are QImages.
#pragma once

#include <QImage>

#include <filesystem>
#include <string_view>

namespace platform {

using Bitmap = QImage;

// Decodes an image file (any format Qt reads: PNG, JPEG, GIF, and WebP with
// the image-format plugins) and composes it over white, so transparent
// pixels show white. The format is taken from the bytes, never from the
// name: a cache file named ".png" may hold a WebP. An animation gives its
// first frame. A missing or unreadable file gives a null image. With
// `largestSide`, an image wider or taller than that is scaled down (smoothly,
// keeping its proportions) to fit a square of that side: a server's 400 x 400
// avatar shows whole in the card's icon box; a smaller one stays as it is.
Bitmap LoadBitmapFile(const std::filesystem::path& file, int largestSide = 0);

// The same for an image file's bytes held in memory. Safe on any thread.
Bitmap LoadBitmapBytes(std::string_view bytes, int largestSide = 0);

}  // namespace platform
