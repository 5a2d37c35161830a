// The perspective grid: a symbol photographed at a slant, whose far side is
// shorter than its near side. The finder's four outer edges are fitted as
// lines, the two timing patterns are followed from the finder to their ends,
// and the module grid is sampled through the projective transform that the
// module centres along row 0 and column 0 define.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "locate/locator_state.h"
#include "locate/sampling.h"
#include "symbol/symbol_parameters.h"

namespace glim {

// Grids fit_perspective gives for one quarter turn: the axes' scales from
// the edges across them, and from the spacing of the module centres, in the
// measured frame and in the frame turned to the finder's sides.
constexpr std::uint16_t PERSPECTIVE_FITS = 4;
// Grids sample_perspective_grids gives at most: every fit of each quarter turn.
constexpr std::uint16_t PERSPECTIVE_GRIDS = 4 * PERSPECTIVE_FITS;

// The projective transform from module indices to the symbol frame of one
// quarter turn: module (c, r) has its centre at
//   origin + (step_c * c * row_dir + step_r * r * column_dir) / (1 + bend_c * c + bend_r * r)
// in frame pixels about the finder's centre, times 16; the frame's u and v
// axes lie along the finder's sides. The row direction is
// (4096, row_slope) and the column direction (column_slope, 4096), over 4096.
struct PerspectiveGrid {
    std::int32_t axis_ux;  // the frame's axes: image pixels a frame pixel, x 4096
    std::int32_t axis_uy;
    std::int32_t axis_vx;
    std::int32_t axis_vy;
    std::int32_t origin_u;  // centre of module (0, 0), 1/16 px
    std::int32_t origin_v;
    std::int32_t row_slope;     // v per u of row 0's centre line, / 4096
    std::int32_t column_slope;  // u per v of column 0's centre line, / 4096
    std::int32_t step_c;        // 1/16 px a module along row 0 at module (0, 0)
    std::int32_t step_r;
    std::int32_t bend_c;  // / 65536 a module
    std::int32_t bend_r;
    std::uint16_t row_dark_runs;  // dark timing modules found: 2..5 for sides 11..17
    std::uint16_t column_dark_runs;
};

// Fits the grids of quarter turn `orientation` (0..3, as LocatorState's)
// about the finder the state located (finder centre, direction and
// finder_width set by the finder search and the rotation estimate), in the
// order to try them. Returns how many (0..PERSPECTIVE_FITS): 0 when the
// finder's edges, or a timing pattern, are not where a symbol has them.
[[nodiscard]] std::uint16_t fit_perspective(const LocatorState& state, std::uint8_t orientation,
                                            std::span<PerspectiveGrid, PERSPECTIVE_FITS> grids);

// Samples the module grid through `grid` (3 x 3 majority at each centre, as
// the turned tries sample), as many rows and columns as the longer timing
// pattern shows; `matrix` must be cleared.
void sample_perspective(const LocatorState& state, const PerspectiveGrid& grid,
                        ModuleMatrix& matrix);

// How much of the finder the locator settled before a grid is fitted.
enum class PerspectiveStart : std::uint8_t {
    oriented,     // direction and quarter turn
    directed,     // direction only: every quarter turn is fitted
};

// The grids of a located finder, each quarter turn that `start` leaves open
// whose grid fits. Returns how many matrices were sampled into `matrices`
// (0..PERSPECTIVE_GRIDS).
// `grids`, when given, takes the grid each matrix was sampled through.
[[nodiscard]] std::uint16_t sample_perspective_grids(
    const LocatorState& state, PerspectiveStart start,
    std::span<ModuleMatrix, PERSPECTIVE_GRIDS> matrices,
    std::array<PerspectiveGrid, PERSPECTIVE_GRIDS>* grids = nullptr);

// The outer corners of a symbol of `side` modules on `grid` (module corners
// (0, 0), (side, 0), (side, side), (0, side), module centres at half
// modules), in the BinaryImage's pixels.
[[nodiscard]] GridCorners perspective_corners(const LocatorState& state,
                                              const PerspectiveGrid& grid, std::int32_t side);

}  // namespace glim
