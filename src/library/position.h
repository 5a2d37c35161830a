// Where a read symbol lies: the grid its read kept (GridRecord), taken back
// through the planes the passes made to the loaded plane, then to the
// picture's own pixels.
#pragma once

#include "glim/read.h"
#include "locate/sampling.h"
#include "picture/large_image.h"
#include "read/read_large.h"

namespace glim {

// The position fields of a successful `result` (located, corners, angle,
// module_px, mirrored, inverted) from `record`, for a loaded plane of
// plane_width x plane_height and the large picture `large` (empty when the
// picture fit the plane), read the way `way` says. Leaves `located` false
// when no grid serves.
void fill_position(const GridRecord& record, std::uint32_t plane_width, std::uint32_t plane_height,
                   const LargeImage& large, const LargeRead& way, ReadResult& result);

// The angle and module_px of a result from its corners: the direction of
// its first row and its length over the symbol's side.
void set_angle_and_module(ReadResult& result);

// The corners of the finder the slice loop located first (its 7 x 7 modules,
// clockwise from its outer corner), in the picture's pixels, for a read that
// failed; false when the loop located none.
[[nodiscard]] bool located_finder(const GridRecord& record, std::uint32_t plane_width,
                                  std::uint32_t plane_height, const LargeImage& large,
                                  std::array<PicturePoint, 4>& corners);

}  // namespace glim
