// The symbol frame: coordinates turned by the measured rotation, the
// transforms between frame and image, and the symbol's orientation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "locate/locator_state.h"

namespace glim {

// An image point (pixels of the BinaryImage) or a frame point (frame units).
struct ImagePoint {
    std::int16_t x;
    std::int16_t y;
};

// Kinds of a scanned line: a finder-long dark run then about a module of
// light (RUN_KIND_RING_FIRST), the reverse (RUN_KIND_LIGHT_FIRST), or neither.
constexpr std::uint16_t RUN_KIND_LIGHT_FIRST = 0;
constexpr std::uint16_t RUN_KIND_RING_FIRST = 1;
constexpr std::uint16_t RUN_KIND_NONE = 2;

// n x 100 / dir_length, rounded half away from zero; 0 when dir_length is not
// positive (the rotation estimate never leaves it so).
[[nodiscard]] std::int32_t rescale(const LocatorState& state, std::int32_t n);
// Image point -> frame point, about the frame's origin (origin_x, origin_y).
[[nodiscard]] ImagePoint image_to_frame(const LocatorState& state, std::int32_t x, std::int32_t y);
// Frame point -> image point; the results are stored as 16-bit values.
[[nodiscard]] ImagePoint frame_to_image(const LocatorState& state, std::int32_t u, std::int32_t v);
// Symbol point (a, b) -> frame point (u, v) for quarter turn `orientation`
// (0..3): (a, b), (-b, a), (-a, -b) or (b, -a).
template <typename T>
void symbol_to_frame(std::uint8_t orientation, T a, T b, T& u, T& v) {
    switch (orientation) {
        case 1:
            u = -b, v = a;
            break;
        case 2:
            u = -a, v = -b;
            break;
        case 3:
            u = b, v = -a;
            break;
        default:
            u = a, v = b;
            break;
    }
}
// Symbol point (a along the top row, b down the left column) -> image point:
// the orientation's quarter turn, then frame_to_image.
[[nodiscard]] ImagePoint symbol_to_image(const LocatorState& state, std::int32_t a, std::int32_t b);
// 1 dark, 0 light; outside the window, and on its last row and column, light.
[[nodiscard]] inline std::uint16_t pixel_at(const LocatorState& state, std::int32_t x,
                                            std::int32_t y) {
    // The window's upper bounds are exclusive, so its last column and row read
    // light; the image's own size bounds the read as well.
    if (state.bits == nullptr || x < state.window_left || x >= state.window_right ||
        y < state.window_top || y >= state.window_bottom || x >= state.bits_width ||
        y >= state.bits_height) {
        return 0;
    }
    const std::size_t stride = (static_cast<std::size_t>(state.bits_width) + 7) / 8;
    const std::size_t index =
        static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) / 8;
    return (state.bits[index] >> (7 - x % 8)) & 1U;
}

// Cuts line `fixed` of the symbol's axes into runs from light on, read
// through symbol_to_image: along a row, symbol row `fixed` for a = from..to - 1;
// along a column, symbol column `fixed` for b = from..to - 1. Each pixel of
// another colour ends a run, or with `finder_rule` only one followed by a
// second such pixel, or on the last position, as the finder search cuts.
// Keeps the first MAX_RUNS runs and the closing one; from >= to gives one
// empty run. Overwrites runs and run_count.
void cut_symbol_line(LocatorState& state, bool along_row, std::int32_t fixed, std::int32_t from,
                     std::int32_t to, bool finder_rule);

// True when `dark` is within a tenth of finder_width and `light` is about the
// module size that dark implies (a seventh of it).
[[nodiscard]] bool finder_run_fits(const LocatorState& state, std::int32_t light,
                                   std::int32_t dark);

// Run kinds of the current runs: 1 finder-long dark run then a module of light;
// 0 a module of light then a finder-long dark run; 2 none. On 0 and 1 sets
// pattern_start to the dark run's first position and pattern_end just past it.
[[nodiscard]] std::uint16_t classify_runs(LocatorState& state);

// The kind seen on most lines of a band of frame rows y_from..y_to - 1, each
// read for x_from..x_to - 1 through symbol_to_image: 0, 1 (also on a tie) or
// 2 when no line has a kind. Overwrites runs and run_count.
[[nodiscard]] std::uint16_t scan_row_band(LocatorState& state, std::int32_t y_from,
                                          std::int32_t y_to, std::int32_t x_from,
                                          std::int32_t x_to);
// The same over frame columns x_from..x_to - 1, each read for y_from..y_to - 1.
[[nodiscard]] std::uint16_t scan_column_band(LocatorState& state, std::int32_t y_from,
                                             std::int32_t y_to, std::int32_t x_from,
                                             std::int32_t x_to);

// 0 success (orientation 0..3 set, frame centred on the finder); 1 failure,
// with the frame left at its provisional origin.
[[nodiscard]] std::uint16_t determine_orientation(LocatorState& state);

}  // namespace glim
