// Pictures beyond the plane (up to 16384 pixels a side): read first reduced
// by area averaging to fit 1920 x 1280, then, when that fails, at full
// resolution in overlapping windows the size of the plane.
#pragma once

#include <cstdint>
#include <span>

#include "picture/large_image.h"
#include "picture/pixel_plane.h"
#include "read/read_image.h"

namespace glim {

// Darkness bytes of any size up to MAX_PICTURE_SIDE a side that someone else
// holds: rows of `width` bytes, top row first.
struct LargeView {
    const std::uint8_t* pixels;
    std::uint32_t width;
    std::uint32_t height;
    bool two_level;
};

// How a large picture was read, for the reports: LargeWay::NONE (not a large
// picture, or not read), REDUCED (in the reduced plane) or WINDOW (in the
// window at (x, y), `scale` picture pixels a plane pixel).
struct LargeRead {
    LargeWay way;
    std::uint32_t x;  // the window's left and top edges in the picture, for LargeWay::WINDOW
    std::uint32_t y;
    std::uint32_t scale;  // 1 at full resolution; 2, 4, ... for the coarser windows
};

// The window grid over a large picture at `scale` (1, 2, 4, ...): windows of
// at most 1920 x 1280 times `scale` picture pixels, each read as `scale` x
// `scale` blocks averaged into one plane pixel, a quarter of a window's side
// shared with the next, the last one in each direction flush with the
// picture's edge.
struct WindowGrid {
    std::uint32_t width;    // of a window, in picture pixels
    std::uint32_t height;
    std::uint32_t columns;  // windows across
    std::uint32_t rows;     // windows down
};
[[nodiscard]] WindowGrid window_grid(std::uint32_t width, std::uint32_t height,
                                     std::uint32_t scale = 1);

// Whether windows at `scale` are read after those at scale / 2 failed: the
// full-resolution windows always; a coarser scale only while the finer one
// holds whole symbols of modules of at most 15 x scale / 2 picture pixels
// and the reduced plane reads none below about 3 of its own pixels, that is
// 3 x the reduction factor in picture pixels, so that no module size falls
// between them (pictures over 9600 pixels wide or 6400 high).
[[nodiscard]] bool windows_needed(std::uint32_t width, std::uint32_t height, std::uint32_t scale);

// Left (or top) edge of window `index` of `count` along a side of `side`
// pixels, windows `window` long.
[[nodiscard]] std::uint32_t window_start(std::uint32_t index, std::uint32_t count,
                                         std::uint32_t side, std::uint32_t window);

// The picture reduced to fit the plane by area averaging: each plane pixel
// the mean darkness of the picture's area it covers (fractional pixels
// weighed by their share), rounded. The longer side (relative to 1920 x
// 1280) becomes the plane's; the other is rounded up. `plane` gets size and
// bit count 8. For a picture that already fits, a plain copy. SUCCESS, or
// FILE_SIZE_OVER when its working rows (about 240 kB) cannot be had.
[[nodiscard]] ReadStatus reduce_to_plane(const LargeView& image, PixelPlane& plane);

// The picture reduced to `size` (at most the picture's own) by the same area
// averaging: the reduced plane of a picture its decoder gave smaller.
[[nodiscard]] ReadStatus reduce_to_size(const LargeView& image, ReducedSize size,
                                        PixelPlane& plane);

// A large picture as read_large takes it: `reduced`, the darkness its
// reduced read starts from (the picture itself, or the picture decoded
// smaller, at least its reduced_size), the picture's own size, and `full`,
// which gives the full-resolution darkness when the windows need it (null
// when `reduced` is the picture itself).
struct LargeSource {
    LargeView reduced;
    std::uint32_t width;
    std::uint32_t height;
    ReadStatus (*full)(void* context, LargeView& image) = nullptr;
    void* context = nullptr;
    // When given, the full resolution a band at a time in place of `full`,
    // for pictures whose windows are at full resolution alone: rows [top,
    // top + height) as a view of `height` rows, asked for with tops that
    // never go back; each band's windows are read before the next is
    // decoded, and none after the first that reads.
    ReadStatus (*band)(void* context, std::uint32_t top, std::uint32_t height,
                       LargeView& rows) = nullptr;
};

// Reads a large picture: the reduced plane through read_plane with all its
// passes; when that fails, the windows at full resolution, then at each
// coarser scale windows_needed asks for, each in row order, copied (or
// averaged) into `buffer` and read by the five middle slices with sound
// symbols only, the first that reads
// giving the outcome (pass Pass::SLICES, its slice); no windows when the
// workspace is set to the slice loop alone. When all fail, the
// outcome, text and summary are those of the reduced read. `buffer` is the
// scratch plane for the reduced picture and the windows.
// `way` (when given) tells how it read.
[[nodiscard]] SliceOutcome read_large(ReadWorkspace& workspace, PixelPlane& buffer,
                                      const LargeView& image, std::span<char> text,
                                      SymbolInfo& info, LargeRead* way = nullptr);

// The same for a picture given as a LargeSource: the reduced plane made from
// `source.reduced` at the picture's own reduced_size, the windows over the
// full resolution `source.full` gives (the reduced read's outcome when it
// gives none).
[[nodiscard]] SliceOutcome read_large(ReadWorkspace& workspace, PixelPlane& buffer,
                                      const LargeSource& source, std::span<char> text,
                                      SymbolInfo& info, LargeRead* way = nullptr);

// The front ends' one read of a loaded picture: the plane as read_plane
// reads it, or the large image when the loader filled one (decoded at full
// resolution, in place of the smaller picture, when the windows need it).
[[nodiscard]] SliceOutcome read_loaded_picture(ReadWorkspace& workspace, PixelPlane& plane,
                                               LargeImage& large, std::span<char> text,
                                               SymbolInfo& info, LargeRead* way = nullptr);

}  // namespace glim
