// The finder's extent along the symbol's axes and the 3 x 3 majority sampling
// of the 17 x 17 module grid.
#pragma once

#include <array>
#include <cstdint>

#include "symbol/symbol_parameters.h"
#include "locate/locator_state.h"

namespace glim {

// Sets extent_x and extent_y (finder_width where no ring line matched).
void measure_finder_extent(LocatorState& state);

// Dark pixels (0..9) among the 3 x 3 round image point (x, y), each as
// pixel_at reads it.
[[nodiscard]] std::uint16_t dark_round(const LocatorState& state, std::int32_t x, std::int32_t y);

// Sets the dark modules of the first n rows and columns; matrix must be cleared.
void sample_modules(const LocatorState& state, ModuleMatrix& matrix, std::uint16_t n);

// The grid a try sampled, as its state held it: the frame (origin,
// direction, turn, quarter turn 0..3, or 4 where the locator did not settle
// it) and the finder's extents, so that a module centre can be found again
// anywhere on the grid, between modules too. offset_x and offset_y carry
// BinaryImage pixels to the plane's.
struct SampledGrid {
    std::int16_t origin_x;
    std::int16_t origin_y;
    std::int16_t dir_x;
    std::int16_t dir_y;
    std::int32_t dir_length;
    std::uint8_t dir_turn;
    std::uint8_t orientation;
    std::int16_t extent_x;
    std::int16_t extent_y;
    std::int16_t offset_x;
    std::int16_t offset_y;
};

// A point on a plane, pixel (i, j) covering i..i+1 and j..j+1: grid_point's
// module centres as sample_modules rounds them down to the pixel they read.
struct GridPoint {
    double x;
    double y;
};

// A grid's four outer corners: module corners (0, 0), (side, 0), (side,
// side) and (0, side) of its own frame, clockwise from the finder's.
using GridCorners = std::array<GridPoint, 4>;

// How a plane a second chance made of the loop's plane maps back to it: the
// point (x, y) of the made plane (pixel (i, j) covering i..i+1, j..j+1) is
// (x, y) / factor on the view before its enlargement, that view the loop's plane turned clockwise
// by `quarters` (the plane `width` x `height` before the turn) and moved by (left, top), negative
// inside a margin. `inverted`: its darkness turned over. All zero: the loop's own plane.
struct PlaneMap {
    std::int16_t left;
    std::int16_t top;
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t factor;  // 0 or 1: not enlarged
    std::uint8_t quarters;
    bool inverted;
};

// What a grader, and every read's position, keep of a read: the grid of the
// try that read (the last that read, in the pixels of the plane it read,
// `decoded_map` taking them to the loop's plane, transposed with
// `decoded_mirrored`), and the measured grid of the first symbol the slice
// loop located (for a symbol a second chance read without a grid of its
// own). `map` is the plane the passes read now, set by run_own_plane.
struct GridRecord {
    SampledGrid decoded;
    SampledGrid located;
    PlaneMap map;
    PlaneMap decoded_map;
    bool decoded_set;
    bool located_set;
    bool decoded_mirrored;
    // A read through a fitted transform (the oblique pass) keeps the grid's
    // outer corners instead (module corners (0, 0), (side, 0), (side, side),
    // (0, side), in the pixels of the plane it read), with decoded_map and
    // decoded_mirrored.
    std::array<GridPoint, 4> decoded_corners;
    bool decoded_corners_set;
};

// The loop's plane point of a point of the plane `map` describes.
[[nodiscard]] GridPoint map_to_loop_plane(const PlaneMap& map, GridPoint point);

[[nodiscard]] SampledGrid sampled_grid(const LocatorState& state, std::int16_t offset_x,
                                       std::int16_t offset_y);

// The plane point of grid position (column, row), module centres at whole
// numbers: sample_modules' centre of each module before its rounding down
// to the pixel it reads.
[[nodiscard]] GridPoint grid_point(const SampledGrid& grid, double column, double row);

}  // namespace glim
