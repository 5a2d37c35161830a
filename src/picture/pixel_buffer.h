// Pixels as an application holds them (grey, RGB or RGBA bytes, rows top
// first) turned into the darkness plane, by the same rule as a bitmap's colours.
#pragma once

#include <cstdint>
#include <span>

#include "picture/large_image.h"
#include "picture/pixel_plane.h"
#include "symbol/status.h"

namespace glim {

// Bytes of one pixel: 1 grey (0 black .. 255 white), 3 red, green, blue, 4 the
// same and alpha (0 transparent .. 255 opaque).
enum class BufferLayout : std::uint16_t { GREY = 1, RGB = 3, RGBA = 4 };

// Width x height pixels of `layout`, rows of width x channels bytes.
struct PixelBuffer {
    std::span<const std::uint8_t> bytes;
    std::uint16_t width;
    std::uint16_t height;
    BufferLayout layout;
    bool two_level;  // only two values (as from a 1-bit picture): one slice reads it
};

// Fills `plane` with the darkness of each pixel: grey 255 - value, colours
// as pixel_darkness after alpha is composited on white (as in PNG files); a
// buffer beyond the plane (up to MAX_LARGE_SIDE a side) fills `large` when it
// is given. Status 0; 41 for a width or height of 0 or above what is taken,
// a layout outside the three or bytes shorter than the pixels; 122 when a
// large buffer's darkness block cannot be had.
[[nodiscard]] Status load_pixel_buffer(const PixelBuffer& pixels, PixelPlane& plane,
                                       LargeImage* large = nullptr);

}  // namespace glim
