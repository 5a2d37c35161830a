// The rotation estimate: the finder's left edge traced row by row, split into
// straight stretches, and the direction of the longest one.
#pragma once

#include <cstdint>

#include "locator/locator_state.h"

// 0 success (dir_x, dir_y, dir_turn, dir_length, finder_width set); 1 failure.
[[nodiscard]] std::uint16_t estimate_rotation(LocatorState& state);
