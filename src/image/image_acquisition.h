// Loads a bitmap, from a BMP file or from a packed DIB in memory, into the
// PixelPlane: one darkness byte per pixel (0 white .. 255 black), top row first.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "image/pixel_plane.h"
#include "symbology/symbol_parameters.h"
#include "symbology/reader_status.h"

namespace glim {

// Reader statuses of image acquisition.

// Darkness of a colour: ((255 - b) + (255 - r)) x 33 + (255 - g) x 34, over 100.
[[nodiscard]] std::uint8_t pixel_darkness(std::uint8_t blue, std::uint8_t green, std::uint8_t red);

// Status 0, 121 (cannot open, not an accepted bitmap), 122 (too large, data too
// short), 151 (no memory for the data block).
[[nodiscard]] Status load_bmp_file(const char* name, PixelPlane& plane);

// A packed DIB in memory (info header, colour table, rows), as the
// clipboard's CF_DIB block holds one. Status 0, `not_accepted` (too short for
// its header, or a bit count, compression or header size not accepted), 122
// (too large, or the block shorter than its rows).
[[nodiscard]] Status load_dib_block(std::span<const std::uint8_t> dib, Status not_accepted,
                                    PixelPlane& plane);

}  // namespace glim
