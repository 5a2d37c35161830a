// Loads a bitmap, from a BMP file or from the clipboard's CF_DIB block, into
// the PixelPlane: one darkness byte per pixel (0 white .. 255 black), top row first.
#pragma once

#include <array>
#include <cstdint>

#include "image/pixel_plane.h"
#include "symbology/symbol_parameters.h"

namespace glim {

// Reader statuses of image acquisition.
constexpr Status FILE_NAME_ERROR = 121;
constexpr Status FILE_SIZE_OVER = 122;
constexpr Status CLIPBOARD_ERROR = 131;
constexpr Status SYSTEM_ERROR = 151;

// Darkness of a colour: ((255 - b) + (255 - r)) x 33 + (255 - g) x 34, over 100.
[[nodiscard]] std::uint8_t pixel_darkness(std::uint8_t blue, std::uint8_t green, std::uint8_t red);

// Status 0, 121 (cannot open, not an accepted bitmap), 122 (too large, data too
// short), 151 (no memory for the data block).
[[nodiscard]] Status load_bmp_file(const char* name, PixelPlane& plane);

// Status 0, 131 (clipboard unusable, no accepted bitmap), 122 (too large or the
// block shorter than its rows).
[[nodiscard]] Status load_clipboard_dib(PixelPlane& plane);

}  // namespace glim
