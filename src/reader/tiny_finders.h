// The search for finder patterns of one-pixel modules on the grey plane, which
// the slice loop's binarization despeckles away: candidate spots for the
// small-modules pass's enlarged windows.
#pragma once

#include <cstdint>
#include <span>

#include "image/pixel_plane.h"
#include "reader/read_image.h"

namespace glim {

// Spots where a finder of 1-pixel modules may sit: a row through its core
// reads dark, light, dark x3, light, dark, the column through the same pixel
// alike, and the 9 x 9 pixels round it hold the whole pattern in its light
// frame (quiet zone and separator) with few misfits. Rows are scanned in
// steps of two, so one of each core's three rows is met. The spots land in
// `spots` (centre, width 7): distinct ones, at most 8, those of the
// strongest contrast kept, in no particular order; the count is returned.
[[nodiscard]] std::uint16_t find_tiny_finders(const PlaneView& plane, std::span<FinderSpot> spots);

}  // namespace glim
