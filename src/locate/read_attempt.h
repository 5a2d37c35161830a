// The locator's part of a read attempt on a binarized image: locate the
// symbol once, then sample the grid for up to fifteen slightly turned tries.
#pragma once

#include <array>
#include <cstdint>

#include "glim/status.h"
#include "locate/locator_state.h"
#include "locate/read_context.h"
#include "symbol/symbol_parameters.h"

namespace glim {

constexpr std::uint16_t READ_TRIES = 15;

// tan, cos and sin of i degrees, i = 0..45, each x 10000 and rounded.
struct AngleRow {
    std::uint16_t tan;
    std::uint16_t cos;
    std::uint16_t sin;
};
extern const std::array<AngleRow, 46> ANGLE_TABLE;

// The direction a try samples with, from the measured components a = dir_x
// and b = dir_y (both >= 0). Try 0 keeps them; try t > 0 tilts them to the
// angle of row base + (t + 1) / 2 (odd t) or base - (t + 1) / 2 (even t) of
// ANGLE_TABLE, where base is the measured angle rounded up to whole degrees.
// `runs` is false for a try whose row lies outside 0..44.
struct TryDirection {
    bool runs;
    std::uint16_t row;  // ANGLE_TABLE row of the try
    std::int16_t dir_x;
    std::int16_t dir_y;
};
[[nodiscard]] TryDirection try_direction(std::int32_t a, std::int32_t b, std::int32_t t);

// SUCCESS; IMAGE_SIZE_INVALID for an image of width or height 0 or beyond the
// plane; REGION_INVALID for an empty region or one not inside the image.
[[nodiscard]] ReadStatus validate_read_context(const ReadContext& context);

// SUCCESS; FINDER_NOT_FOUND or FINDER_UNCONFIRMED from the finder search,
// ANGLE_UNCORRECTABLE from the rotation, ORIENTATION_UNKNOWN from the
// orientation.
[[nodiscard]] ReadStatus locate_symbol(LocatorState& state);

// Sets `state` afresh over the context's BinaryImage, the whole region its
// search window, before a finder search; the context is checked already.
void prepare_locator(const ReadContext& context, LocatorState& state);

// Checks the context, sets `state` over its BinaryImage and locates the
// symbol: SUCCESS located (finder, direction, orientation and extent set);
// validate_read_context's statuses for an invalid context; locate_symbol's
// for a locator failure.
[[nodiscard]] ReadStatus locate_in_slice(const ReadContext& context, LocatorState& state);

// Try t (0..READ_TRIES - 1) from the measured direction (a, b): turns the
// state's direction as try_direction says and samples the grid into
// `matrix`. False, with nothing changed, for a try that does not run.
bool sample_try(LocatorState& state, std::int32_t a, std::int32_t b, std::int32_t t,
                ModuleMatrix& matrix);

}  // namespace glim
