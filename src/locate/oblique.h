// The oblique grid: a finder seen at a steep slant, whose direction the
// rotation estimate could not measure or whose timing patterns the
// orientation's bands missed. The finder's outer dark ring is traced by rays
// from its centre and fitted as a quadrilateral, with no assumption that it
// is square; its four corners give a first projective transform from module
// indices to the image. The corner diagonal from the symbol's body is the one
// whose two sides lead into timing patterns; the timing patterns are then
// followed module by module, each found module refitting the transform, to
// count the symbol's side and reach its far corners.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "locate/locator_state.h"
#include "locate/sampling.h"
#include "symbol/symbol_parameters.h"

namespace glim {

// Grids sample_oblique_grids gives at most: for two quarter turns, the
// sides the timing walks count, or every side where the count is doubtful,
// each fitted to the far edges and without them.
constexpr std::uint16_t OBLIQUE_GRIDS = 16;

// The grids of the finder the finder search paired (finder_x, finder_y and
// the row hit's edges set; no direction needed), sampled through the fitted
// transform, in the order to try them. Returns how many (0..OBLIQUE_GRIDS):
// 0 when no ring of a finder's proportions lies round the centre, or no
// corner of it leads into two timing patterns. `corners`, when given, takes
// each grid's four outer corners (module corners (0, 0), (side, 0),
// (side, side), (0, side)) in the BinaryImage's pixels; a corner the
// transform cannot reach is left (0, 0).
[[nodiscard]] std::uint16_t sample_oblique_grids(
    const LocatorState& state, std::span<ModuleMatrix, OBLIQUE_GRIDS> matrices,
    std::array<GridCorners, OBLIQUE_GRIDS>* corners = nullptr);

}  // namespace glim
