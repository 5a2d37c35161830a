// A read symbol's position refined from the picture's own pixels: the edges
// of the patterns every symbol has (the finder and its light separator, the
// timing patterns along row 0 and column 0, the quiet zone round them)
// measured to a fraction of a pixel and the symbol's frame fitted to them.
#pragma once

#include "glim/read.h"
#include "picture/large_image.h"
#include "picture/pixel_plane.h"

namespace glim {

// Darkness rows (0 white .. 255 black) of any size, and how their pixels
// map to the picture's: picture = rows * scale.
struct DarknessRows {
    const std::uint8_t* pixels;
    std::uint32_t width;
    std::uint32_t height;
    double scale_x;
    double scale_y;
};

// Moves the corners of a located `result` (and its angle and module_px
// with them) to the affine frame, or the slanted one, that best fits the
// fixed patterns' edges in `rows`, starting from the corners it has. Leaves the result as it was
// when too few edges are found, when they fit badly, or when the fit would
// move a corner by a module or more; and a read of the perspective or
// oblique pass unless the slanted frame fits.
void refine_position(const DarknessRows& rows, ReadResult& result);

// The same in the rows a read of the loaded `plane` (or of the large picture
// `large`, when there is one) is best measured in: the large picture's own
// rows whatever plane the read used, else the plane. Nothing when the large
// picture's rows are gone.
void refine_read_position(const PixelPlane& plane, const LargeImage& large, ReadResult& result);

}  // namespace glim
