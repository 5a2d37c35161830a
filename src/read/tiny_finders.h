// The search for finder patterns of 1- and 2-pixel modules on the grey plane,
// which the slice loop's binarization despeckles or its finder search blurs
// together with the clutter round them: candidate spots for the
// small-modules pass's enlarged windows.
#pragma once

#include <cstdint>
#include <span>

#include "picture/pixel_plane.h"
#include "locate/binarize.h"
#include "read/read_image.h"

namespace glim {

// Spots where a finder of `module` pixels a module (1 or 2; else none) may
// sit: a row through its core samples, a module apart, dark, light, dark x3,
// light, dark, the column through the same pixel alike, and the 9 x 9
// modules round it hold the whole pattern in its light frame (quiet zone
// and separator) with few misfits. Rows are scanned three modules apart, so
// one row through each core is met. The spots land in `spots` (centre, width
// 7 modules): distinct ones, at most 8, those of the strongest contrast
// kept, in no particular order; the count is returned. PORTABLE scans with
// the vectors every processor has, for the checks that both scans agree.
[[nodiscard]] std::uint16_t find_tiny_finders(const PlaneView& plane, std::uint16_t module,
                                              std::span<FinderSpot> spots,
                                              BinarizeLanes lanes = BinarizeLanes::FASTEST);

}  // namespace glim
