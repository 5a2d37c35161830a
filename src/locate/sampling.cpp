// The finder's extent along the symbol's two axes, measured in the frame
// centred on the finder, and the 3 x 3 majority sampling of the module grid
// counted from the finder's centre, module (3, 3).
#include "locate/sampling.h"

#include <cstddef>
#include <cstdint>

#include "locate/symbol_frame.h"

namespace glim {

namespace {

// Lines of one axis that are counted at most.
constexpr std::uint16_t MAX_EXTENT_LINES = 128;

// The mean length of the ring's dark run over the lines that show one, or
// finder_width when none does.
std::int16_t measure_axis(LocatorState& state, bool along_row) {
    const std::int32_t finder = state.finder_width;
    const std::int32_t a4 = (4 * finder + 4) / 7;
    const std::int32_t line_centre = along_row ? state.finder_frame_y : state.finder_frame_x;
    const std::int32_t run_centre = along_row ? state.finder_frame_x : state.finder_frame_y;
    std::uint16_t lines = 0;
    std::uint32_t sum = 0;
    for (std::int32_t line = line_centre - a4; line < line_centre + a4; ++line) {
        // From about four modules before the centre to about seven after it.
        cut_symbol_line(state, along_row, line, run_centre - a4, run_centre + finder, true);
        const std::uint16_t kind = classify_runs(state);
        if (kind != RUN_KIND_NONE && lines < MAX_EXTENT_LINES) {
            ++lines;
            sum += static_cast<std::uint16_t>(state.pattern_end - state.pattern_start);
        }
    }
    if (lines == 0) {
        return static_cast<std::int16_t>(finder);
    }
    return static_cast<std::int16_t>((sum + lines / 2) / lines);
}

// Frame offset of module k along an axis: (k - 3) pitches of extent / 7,
// rounded away from the finder's centre from 3/7 of a pitch on.
std::int32_t module_offset(std::int32_t k, std::int32_t extent) {
    const std::int32_t steps = k - 3;
    return steps < 0 ? (steps * extent - 4) / 7 : (steps * extent + 4) / 7;
}

}  // namespace

void measure_finder_extent(LocatorState& state) {
    state.extent_x = measure_axis(state, true);
    state.extent_y = measure_axis(state, false);
}

// Where the block lies inside the window and the image, three bits of each
// of its rows at once.
std::uint16_t dark_round(const LocatorState& state, std::int32_t x, std::int32_t y) {
    if (state.bits == nullptr || x - 1 < state.window_left || x + 1 >= state.window_right ||
        y - 1 < state.window_top || y + 1 >= state.window_bottom || x + 1 >= state.bits_width ||
        y + 1 >= state.bits_height) {
        std::uint16_t dark = 0;
        for (std::int32_t j = -1; j <= 1; ++j) {
            for (std::int32_t i = -1; i <= 1; ++i) {
                dark = static_cast<std::uint16_t>(dark + pixel_at(state, x + i, y + j));
            }
        }
        return dark;
    }
    const std::size_t stride = (static_cast<std::size_t>(state.bits_width) + 7) / 8;
    const auto first = static_cast<std::size_t>(x - 1);
    // Bytes of the first and the last pixel, the same byte when the three lie
    // in one; the first pixel is bit 7 - first % 8 of its byte.
    const std::size_t low = first / 8;
    const std::size_t high = static_cast<std::size_t>(x + 1) / 8;
    const auto shift = static_cast<std::uint32_t>(13 - first % 8);
    std::uint32_t dark = 0;
    for (std::int32_t j = -1; j <= 1; ++j) {
        const std::uint8_t* row = state.bits + static_cast<std::size_t>(y + j) * stride;
        const std::uint32_t pair = std::uint32_t{row[low]} << 8 | row[high];
        // The dark count of three bits, two bits a value: 0 1 1 2 1 2 2 3.
        dark += (0xE994u >> (2 * ((pair >> shift) & 7u))) & 3u;
    }
    return static_cast<std::uint16_t>(dark);
}

void sample_modules(const LocatorState& state, ModuleMatrix& matrix, std::uint16_t n) {
    const std::uint16_t side = n < MAX_SIDE ? n : MAX_SIDE;
    const std::size_t stride = (static_cast<std::size_t>(side) + 7) / 8;
    for (std::int32_t c = 0; c < side; ++c) {
        const std::int32_t u = module_offset(c, state.extent_x);
        for (std::int32_t r = 0; r < side; ++r) {
            const std::int32_t v = module_offset(r, state.extent_y);
            const ImagePoint centre = symbol_to_image(state, u, v);
            if (dark_round(state, centre.x, centre.y) >= 5) {
                matrix.bytes[static_cast<std::size_t>(r) * stride +
                             static_cast<std::size_t>(c) / 8] |=
                    static_cast<std::uint8_t>(0x80U >> (c % 8));
            }
        }
    }
}

SampledGrid sampled_grid(const LocatorState& state, std::int16_t offset_x, std::int16_t offset_y) {
    return {state.origin_x,   state.origin_y, state.dir_x,       state.dir_y,
            state.dir_length, state.dir_turn, state.orientation, state.extent_x,
            state.extent_y,   offset_x,       offset_y};
}

GridPoint grid_point(const SampledGrid& grid, double column, double row) {
    // Symbol offsets from the finder's centre, module (3, 3), in frame pixels.
    const double a = (column - 3.0) * grid.extent_x / 7.0;
    const double b = (row - 3.0) * grid.extent_y / 7.0;
    double u = 0;
    double v = 0;
    symbol_to_frame(grid.orientation, a, b, u, v);
    const double dx = grid.dir_x;
    const double dy = grid.dir_y;
    const double scale = grid.dir_length > 0 ? 100.0 / grid.dir_length : 0.0;
    double x = 0;
    double y = 0;
    if (grid.dir_turn == 0) {
        x = (dy * u + dx * v) * scale;
        y = (dy * v - dx * u) * scale;
    } else {
        x = (dy * u - dx * v) * scale;
        y = (dx * u + dy * v) * scale;
    }
    return {x + grid.origin_x + grid.offset_x, y + grid.origin_y + grid.offset_y};
}

GridPoint map_to_loop_plane(const PlaneMap& map, GridPoint point) {
    if (map.factor > 1) {
        point.x /= map.factor;
        point.y /= map.factor;
    }
    // Undo the clockwise turn: the made plane's (x, y) came from these.
    const double w = map.width;
    const double h = map.height;
    GridPoint source = point;
    if (map.quarters == 1) {
        source = {point.y, h - point.x};
    } else if (map.quarters == 2) {
        source = {w - point.x, h - point.y};
    } else if (map.quarters == 3) {
        source = {w - point.y, point.x};
    }
    return {source.x + map.left, source.y + map.top};
}

}  // namespace glim
