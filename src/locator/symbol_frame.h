// The symbol frame: coordinates turned by the measured rotation, the
// transforms between frame and image, and the symbol's orientation.
#pragma once

#include <cstdint>

#include "locator/locator_state.h"

struct ImagePoint {
    std::int16_t x;
    std::int16_t y;
};

[[nodiscard]] std::int32_t rescale(const LocatorState& state, std::int32_t n);
[[nodiscard]] ImagePoint image_to_frame(const LocatorState& state, std::int32_t x, std::int32_t y);
[[nodiscard]] ImagePoint frame_to_image(const LocatorState& state, std::int32_t u, std::int32_t v);
[[nodiscard]] ImagePoint symbol_to_image(const LocatorState& state, std::int32_t a,
                                         std::int32_t b);
// 1 dark, 0 light; outside the window, and on its last row and column, light.
[[nodiscard]] std::uint16_t pixel_at(const LocatorState& state, std::int32_t x, std::int32_t y);

// Run kinds of the current runs: 1 finder-long dark run then a module of light;
// 0 a module of light then a finder-long dark run; 2 none.
[[nodiscard]] std::uint16_t classify_runs(LocatorState& state);

// 0 success (orientation set, frame centred on the finder); 1 failure.
[[nodiscard]] std::uint16_t determine_orientation(LocatorState& state);
