// Pixels as an application holds them (grey, RGB or RGBA bytes, rows top
// first, any row stride) turned into the darkness plane, by the same rule as
// a bitmap's colours.
#pragma once

#include "glim/read.h"
#include "glim/status.h"
#include "picture/large_image.h"
#include "picture/pixel_plane.h"

namespace glim {

// Fills `plane` with the darkness of each pixel: grey 255 - value, colours
// as pixel_darkness after alpha is composited on white (as in PNG files); a
// buffer beyond the plane (up to MAX_PICTURE_SIDE a side) fills `large` when it
// is given. SUCCESS; IMAGE_SIZE_INVALID for a width or height of 0 or above
// what is taken, a layout outside the three, a row_bytes below a row's
// pixels, or bytes short of the last row; FILE_SIZE_OVER when a large
// buffer's darkness block cannot be had.
[[nodiscard]] ReadStatus load_pixel_buffer(const Pixels& pixels, PixelPlane& plane,
                                           LargeImage* large = nullptr);

}  // namespace glim
