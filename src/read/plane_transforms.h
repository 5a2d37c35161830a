// The planes the second chances read in place of the loop's: a darkness
// plane in, the same plane turned over, with its small holes closed,
// smoothed, or enlarged (whole, or a window of it) out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "picture/pixel_plane.h"
#include "read/read_image.h"

namespace glim {

// The plane turned over into `out` (the plane's size; may be the plane's own
// pixels): light on dark becomes dark on light, each byte v becoming 255 - v.
void invert_plane(const PlaneView& plane, std::uint8_t* out);

// The AVX2 form of invert_plane's loop (plane_transforms_avx2.cpp), called
// only when avx2_kernels() is true: bytes 0 .. size - 1 of `in` complemented
// into `out`, 64 at a time; returns the first byte left (a multiple of 64).
#if defined(__x86_64__)
[[nodiscard]] std::size_t complement_bytes_avx2(const std::uint8_t* in, std::uint8_t* out,
                                                std::size_t size);
#endif

// A two-level plane with its small light holes closed, into `out` (the
// plane's size): a light pixel in a light run of one or two pixels between
// dark ones both along its row and along its column takes the dark level.
// The row marks go to the workspace's BinaryImage (one bit a pixel, which the
// binarization's copy of its rows then no longer matches) before the
// binarization overwrites them. True when some pixel closed.
bool close_holes(const PlaneView& plane, std::uint8_t* out, ReadWorkspace& workspace);

// A two-level plane smoothed by the 3 x 3 binomial kernel (1 2 1 along the
// rows, then down the columns, each stroke divided by 4 and rounded; the edge
// pixels stand in for those past the plane), as a grey plane in `out`. The
// writer's 2 x 2 watermark holes in modules of 3 pixels leave those modules
// dark grey rather than cut in two, so the slices' thresholds see the
// modules whole again. `work` and `out` hold the plane's size each.
[[nodiscard]] PlaneView smooth_plane(const PlaneView& plane, std::uint8_t* work, std::uint8_t* out);

// The plane enlarged `factor` times by nearest neighbour into `out`: each
// pixel becomes a factor x factor square, so a two-level plane stays
// two-level. The caller has checked that the result fits 1920 x 1280.
[[nodiscard]] PlaneView enlarge_plane(const PlaneView& plane, std::uint16_t factor,
                                      std::uint8_t* out);

// The window of `plane` at (left, top), width x height, enlarged `factor`
// times by nearest neighbour into `out`; the caller has checked that it lies
// inside the plane and that the result fits 1920 x 1280. Inline, so that a
// caller's constant factor makes each pixel's few bytes plain stores.
[[nodiscard]] inline PlaneView enlarge_window(const PlaneView& plane, std::uint16_t left,
                                              std::uint16_t top, std::uint16_t width,
                                              std::uint16_t height, std::uint16_t factor,
                                              std::uint8_t* out) {
    const std::size_t out_width = std::size_t{width} * factor;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* const in = plane.pixels + (top + y) * plane.width + left;
        std::uint8_t* const row = out + y * factor * out_width;
        for (std::size_t x = 0; x < width; ++x) std::memset(row + x * factor, in[x], factor);
        for (std::uint16_t k = 1; k < factor; ++k) std::memcpy(row + k * out_width, row, out_width);
    }
    return {out, static_cast<std::uint16_t>(out_width), static_cast<std::uint16_t>(height * factor),
            plane.two_level};
}

// The window as enlarge_window takes it, enlarged by bilinear interpolation
// between pixel centres (clamped at the plane's edges): modules whose edges
// fall between pixels keep their grey edges as a ramp rather than a step,
// which the finder search and the sampling take as one edge. The result is
// a grey plane.
[[nodiscard]] PlaneView enlarge_window_smooth(const PlaneView& plane, std::uint16_t left,
                                              std::uint16_t top, std::uint16_t width,
                                              std::uint16_t height, std::uint16_t factor,
                                              std::uint8_t* out);

}  // namespace glim
