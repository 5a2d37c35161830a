// The second chances' own planes: the darkness turned over (portable form;
// the AVX2 form of its loop in plane_transforms_avx2.cpp), small light holes
// closed, smoothed, and enlarged whole or by the window.
#include "read/plane_transforms.h"

#include <cstring>

#include "symbol/processor.h"

namespace glim {

namespace {

// Bytes 0 .. size - 1 complemented, whole vectors of VECTOR bytes at a time,
// two a step; returns the first byte left.
template <std::size_t VECTOR>
[[gnu::always_inline]] inline std::size_t complement_bytes(const std::uint8_t* in,
                                                           std::uint8_t* out, std::size_t size) {
    typedef std::uint8_t Bytes __attribute__((vector_size(VECTOR)));
    std::size_t i = 0;
    // Both vectors are loaded before either is stored, so `in` and `out` may be the same buffer.
    // With VECTOR 16 and size 100 the steps start at 0, 32 and 64, and 96 is returned.
    for (; i + 2 * VECTOR <= size; i += 2 * VECTOR) {
        Bytes v[2];
        // Copying through memcpy puts no alignment demand on either pointer.
        std::memcpy(v, in + i, sizeof v);
        v[0] = ~v[0];
        v[1] = ~v[1];
        std::memcpy(out + i, v, sizeof v);
    }
    return i;
}

}  // namespace

// 255 - v of a byte is its complement, so whole vectors turn at once (of 32
// bytes where the processor runs the AVX2 kernels, otherwise of 16).
void invert_plane(const PlaneView& plane, std::uint8_t* out) {
    const std::size_t size = std::size_t{plane.width} * plane.height;
    std::size_t i = 0;
#if defined(__x86_64__)
    // Leaves at most 63 bytes for the steps below, or all of them when the kernel is not run. For
    // 100 bytes it returns 64, the 16-byte form takes 32 more, and the last loop turns the
    // remaining 4.
    if (avx2_kernels()) i = complement_bytes_avx2(plane.pixels, out, size);
#endif
    // The count returned is relative to the shifted start, hence added to i rather than assigned.
    i += complement_bytes<16>(plane.pixels + i, out + i, size - i);
    for (; i < size; ++i) out[i] = static_cast<std::uint8_t>(255 - plane.pixels[i]);
}

// Both scans test the source pixels and write only to `out`, so a pixel closed early never makes a
// neighbouring run look closed. `out` must therefore not be the plane's own pixels.
bool close_holes(const PlaneView& plane, std::uint8_t* out, ReadWorkspace& workspace) {
    std::uint8_t* const marks = workspace.binary_image.data();
    workspace.binarize.rows_image = nullptr;
    const std::size_t width = plane.width;
    const std::size_t height = plane.height;
    const std::size_t size = width * height;
    std::uint8_t low = 255;
    std::uint8_t high = 0;
    for (std::size_t i = 0; i < size; ++i) {
        low = plane.pixels[i] < low ? plane.pixels[i] : low;
        high = plane.pixels[i] > high ? plane.pixels[i] : high;
    }
    std::memcpy(out, plane.pixels, size);
    // With one level every pixel would count as dark, so there is no hole to look for; `out`
    // already holds the copy.
    if (low == high) return false;
    bool closed = false;
    // Dark is the plane's highest value; anything lower counts as light.
    const auto dark = [&](std::size_t i) { return plane.pixels[i] == high; };
    std::memset(marks, 0, (size + 7) / 8);
    // Along the rows: light runs of one or two pixels with dark on both sides.
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t row = y * width;
        // Starts at 1 and stops before the last column, since a run needs a dark pixel on each
        // side and x + 1 is read below.
        for (std::size_t x = 1; x + 1 < width; ++x) {
            if (dark(row + x) || !dark(row + x - 1)) continue;
            // `end` is the first pixel past the run if it is short enough. Dark at 4, light at 5
            // and 6, dark at 7: x is 5, end is 7, and 5 and 6 are marked. A run of three puts end
            // on a light pixel and is skipped.
            const std::size_t end = dark(row + x + 1) ? x + 1 : x + 2;
            // A light run reaching the row's end can give end == width, so the bound is tested
            // before the pixel.
            if (end >= width || !dark(row + end)) continue;
            for (std::size_t k = x; k < end; ++k)
                marks[(row + k) / 8] |= static_cast<std::uint8_t>(1u << ((row + k) % 8));
        }
    }
    // Down the columns, the same; only pixels marked on their row close.
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t y = 1; y + 1 < height; ++y) {
            const std::size_t i = y * width + x;
            if (dark(i) || !dark(i - width)) continue;
            const std::size_t end = dark(i + width) ? y + 1 : y + 2;
            if (end >= height || !dark(end * width + x)) continue;
            for (std::size_t k = y; k < end; ++k) {
                const std::size_t j = k * width + x;
                // A short run down the column may cross pixels whose row run is long; those carry
                // no mark and stay light.
                if ((marks[j / 8] >> (j % 8) & 1u) != 0) {
                    out[j] = high;
                    closed = true;
                }
            }
        }
    }
    return closed;
}

PlaneView smooth_plane(const PlaneView& plane, std::uint8_t* work, std::uint8_t* out) {
    const std::size_t width = plane.width;
    const std::size_t height = plane.height;
    // Adding 2 before dividing by 4 rounds to nearest: 0, 255, 0 gives 512 / 4 = 128. Three values
    // of 255 give 1022 / 4 = 255, so the result fits a byte.
    const auto mean = [](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return static_cast<std::uint8_t>((a + 2 * b + c + 2) / 4);
    };
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* const row = plane.pixels + y * width;
        std::uint8_t* const to = work + y * width;
        for (std::size_t x = 0; x < width; ++x) {
            to[x] = mean(row[x > 0 ? x - 1 : x], row[x], row[x + 1 < width ? x + 1 : x]);
        }
    }
    // The second stroke reads rows above and below from `work`, so `out` has to be a separate
    // buffer.
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* const mid = work + y * width;
        const std::uint8_t* const up = y > 0 ? mid - width : mid;
        const std::uint8_t* const down = y + 1 < height ? mid + width : mid;
        std::uint8_t* const to = out + y * width;
        for (std::size_t x = 0; x < width; ++x) to[x] = mean(up[x], mid[x], down[x]);
    }
    return {out, plane.width, plane.height, false};
}

PlaneView enlarge_plane(const PlaneView& plane, std::uint16_t factor, std::uint8_t* out) {
    const std::size_t width = plane.width;
    const std::size_t out_width = width * factor;
    for (std::size_t y = 0; y < plane.height; ++y) {
        const std::uint8_t* const in = plane.pixels + y * width;
        std::uint8_t* const row = out + y * factor * out_width;
        for (std::size_t x = 0; x < width; ++x) {
            std::memset(row + x * factor, in[x], factor);
        }
        // The first output row of each source row is built pixel by pixel, then copied for the
        // other factor - 1.
        for (std::uint16_t k = 1; k < factor; ++k) {
            std::memcpy(row + k * out_width, row, out_width);
        }
    }
    return {out, static_cast<std::uint16_t>(out_width),
            static_cast<std::uint16_t>(plane.height * factor), plane.two_level};
}

PlaneView enlarge_window_smooth(const PlaneView& plane, std::uint16_t left, std::uint16_t top,
                                std::uint16_t width, std::uint16_t height, std::uint16_t factor,
                                std::uint8_t* out) {
    const std::int32_t scale = 2 * factor;
    // Source position of output o, in 1/scale pixels: (o + 1/2) / factor - 1/2.
    const auto source = [&](std::int32_t o, std::int32_t origin, std::int32_t size,
                            std::int32_t& first, std::int32_t& weight) {
        // Counting in half output pixels keeps the centres whole numbers. With factor 3 and origin
        // 0, scale is 6: output 0 gives -2 and clamps to pixel 0, output 1 gives 0, and output 2
        // gives 2, a third of the way to pixel 1.
        const std::int32_t at = 2 * o + 1 - factor + origin * scale;
        // Division truncates towards zero, so a negative position would pass for pixel 0 with a
        // negative weight; -1 sends it to the clamp.
        first = at >= 0 ? at / scale : -1;
        weight = at - first * scale;
        if (first < 0) {
            first = 0;
            weight = 0;
        } else if (first >= size - 1) {
            // Weight 0 on the last pixel keeps the callers from reading a neighbour past the
            // plane.
            first = size - 1;
            weight = 0;
        }
    };
    const std::size_t out_width = std::size_t{width} * factor;
    const std::size_t out_height = std::size_t{height} * factor;
    for (std::size_t oy = 0; oy < out_height; ++oy) {
        std::int32_t y0 = 0;
        std::int32_t wy = 0;
        // The clamp uses the plane's size, not the window's, so the window's border blends with
        // plane pixels just outside it.
        source(static_cast<std::int32_t>(oy), top, plane.height, y0, wy);
        const std::uint8_t* const r0 = plane.pixels + static_cast<std::size_t>(y0) * plane.width;
        const std::uint8_t* const r1 = wy == 0 ? r0 : r0 + plane.width;
        std::uint8_t* const row = out + oy * out_width;
        for (std::size_t ox = 0; ox < out_width; ++ox) {
            std::int32_t x0 = 0;
            std::int32_t wx = 0;
            source(static_cast<std::int32_t>(ox), left, plane.width, x0, wx);
            const std::int32_t x1 = wx == 0 ? x0 : x0 + 1;
            const std::int32_t upper = r0[x0] * (scale - wx) + r0[x1] * wx;
            const std::int32_t lower = r1[x0] * (scale - wx) + r1[x1] * wx;
            const std::int32_t value = upper * (scale - wy) + lower * wy;
            // The four weights sum to scale * scale, so this divides them out, rounding to
            // nearest.
            row[ox] = static_cast<std::uint8_t>((value + scale * scale / 2) / (scale * scale));
        }
    }
    return {out, static_cast<std::uint16_t>(out_width), static_cast<std::uint16_t>(out_height),
            false};
}

}  // namespace glim
