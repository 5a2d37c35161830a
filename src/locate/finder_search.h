// The finder pattern search: 1:1:3:1:1 runs on every row and column of the
// BinaryImage, bands of neighbouring hits, and the closest row/column pair.
#pragma once

#include <cstdint>

#include "glim/status.h"
#include "locate/locator_state.h"

namespace glim {

// SUCCESS found (finder_x, finder_y, scan_line, pattern_start, pattern_end
// set); FINDER_NOT_FOUND with no hit on the rows or on the columns;
// FINDER_UNCONFIRMED with no pair close enough.
[[nodiscard]] ReadStatus find_finder_pattern(LocatorState& state);

// The pairing of the search on the bands the state names (row_group_*,
// column_group_*): SUCCESS with the finder set, FINDER_UNCONFIRMED when no
// pair is close enough.
[[nodiscard]] ReadStatus pair_finder_bands(LocatorState& state);

// Runs of row scan_line (columns window_left..window_right) or of column
// scan_line (rows window_top..window_bottom); a single pixel of the other
// colour does not end a run.
void scan_row_runs(LocatorState& state);
void scan_column_runs(LocatorState& state);

// 0 when the runs hold a finder pattern (pattern_start, pattern_end,
// pattern_center set), 1 otherwise.
[[nodiscard]] std::uint16_t match_finder_runs(LocatorState& state);

[[nodiscard]] bool runs_similar(std::int32_t a, std::int32_t b);
[[nodiscard]] bool module_fits(std::int32_t a, std::int32_t b);

// About 100 x sqrt(n) for n >= 0, capped at 102400.
[[nodiscard]] std::int32_t isqrt100(std::int32_t n);

}  // namespace glim
