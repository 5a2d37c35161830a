// One read attempt on a binarized image: locate the symbol once, then up to
// fifteen tries of sampling and decoding with slightly turned grids.
#pragma once

#include <array>
#include <cstdint>

#include "encoder/symbol_parameters.h"
#include "locator/locator_state.h"
#include "reader/read_context.h"

constexpr std::uint16_t READ_TRIES = 15;

// tan, cos and sin of i degrees, i = 0..45, each x 10000 and rounded.
struct AngleRow {
    std::uint16_t tan;
    std::uint16_t cos;
    std::uint16_t sin;
};
extern const std::array<AngleRow, 46> ANGLE_TABLE;

// 0, 41 or 43.
[[nodiscard]] Status validate_read_context(const ReadContext& context);

// 0, or 1 to 4 from the finder search, rotation, orientation.
[[nodiscard]] Status locate_symbol(LocatorState& state);

// 0 text decoded into context.text and context.info filled; 41 or 43 invalid
// context; 1..4 locator failure; 11, 21 or 22 the status of the last try.
[[nodiscard]] Status read_symbol(const ReadContext& context);
