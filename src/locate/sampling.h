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

}  // namespace glim
