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
// first frame. A missing or unreadable file gives a null image.
Bitmap LoadBitmapFile(const std::filesystem::path& file);

// The same for an image file's bytes held in memory. Safe on any thread.
Bitmap LoadBitmapBytes(std::string_view bytes);

}  // namespace platform
