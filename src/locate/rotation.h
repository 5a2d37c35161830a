// The rotation estimate: the finder's left edge traced row by row, split into
// straight stretches, and the direction of the longest one.
#pragma once

#include <cstdint>

#include "locate/locator_state.h"

namespace glim {

// 0 success (dir_x, dir_y, dir_turn, dir_length, finder_width set); 1 failure.
[[nodiscard]] std::uint16_t estimate_rotation(LocatorState& state);

// The x of the first dark pixel after a light one on row y, columns
// start .. start + length; 0 when there is none. A dark pixel at the start is
// passed over until a light one is seen; columns past the image read light.
[[nodiscard]] std::uint16_t find_dark_edge(const LocatorState& state, std::int32_t y,
                                           std::int32_t start, std::int32_t length);

enum class EdgeDirection : std::uint8_t {
    none,     // moved by at most the tolerance
    falling,  // moves left going down
    rising,   // moves right going down
};

// How the traced edge moves from row offset i to row offset j.
[[nodiscard]] EdgeDirection edge_direction(const LocatorState& state, std::int32_t i,
                                           std::int32_t j, std::int32_t tolerance);

// dir_x, dir_y, dir_turn from a least-squares fit of x over the rows of the
// longest segment (segment_count must be at least 1).
void fit_edge_direction(LocatorState& state);

}  // namespace glim
