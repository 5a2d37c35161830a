// The finder's extent along the symbol's axes and the 3 x 3 majority sampling
// of the 17 x 17 module grid.
#pragma once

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

// What a grader keeps of a read: the grid of the try that read, and the
// measured grid of the first symbol the slice loop located (for a symbol a
// second chance read on a plane of its own).
struct GridRecord {
    SampledGrid decoded;
    SampledGrid located;
    bool decoded_set;
    bool located_set;
};

[[nodiscard]] SampledGrid sampled_grid(const LocatorState& state, std::int16_t offset_x,
                                       std::int16_t offset_y);

// The plane point of grid position (column, row), module centres at whole
// numbers: sample_modules' centre of each module before its rounding to
// whole pixels.
struct GridPoint {
    double x;
    double y;
};
[[nodiscard]] GridPoint grid_point(const SampledGrid& grid, double column, double row);

}  // namespace glim
