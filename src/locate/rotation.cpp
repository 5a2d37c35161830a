// The rotation estimate: from the row that crosses the finder, its left edge
// is followed row by row up and down; the trace is split into straight
// stretches and the longest one gives the direction of the symbol's edge.
#include "locate/rotation.h"

#include <algorithm>
#include <cstdlib>

#include "locate/finder_search.h"

namespace glim {

namespace {

constexpr std::int32_t EDGE_JUMP = 4;  // pixels the edge may move from one row to the next
constexpr std::int32_t TURN_TOLERANCE = 4;
constexpr std::int32_t FIT_COMPONENT_LIMIT = 32767;
constexpr std::int64_t FIT_SQUARE_LIMIT = 214748;  // keeps isqrt100 on its fine formula

bool in_trace(std::int32_t k) {
    return k >= -TRACE_MARGIN && k <= TRACE_MARGIN;
}

std::int32_t trace_at(const LocatorState& s, std::int32_t k) {
    return in_trace(k) ? s.edge_trace[static_cast<std::size_t>(k + TRACE_MARGIN)] : 0;
}

void set_trace(LocatorState& s, std::int32_t k, std::int32_t x) {
    if (in_trace(k))
        s.edge_trace[static_cast<std::size_t>(k + TRACE_MARGIN)] = static_cast<std::uint16_t>(x);
}

EdgeDirection reverse(EdgeDirection d) {
    if (d == EdgeDirection::rising) return EdgeDirection::falling;
    if (d == EdgeDirection::falling) return EdgeDirection::rising;
    return EdgeDirection::none;
}

// Follows the left edge away from the finder's row, one row per step, in the
// direction `step` (+1 down, -1 up), for at most `rows` rows. Returns the
// offset of the last usable entry.
std::int32_t trace_edge(LocatorState& s, std::int32_t step, std::int32_t rows, std::int32_t s1,
                        std::int32_t s2) {
    const std::int32_t y0 = s.scan_line;
    std::int32_t ref = s.pattern_start;
    std::int32_t k = 1;
    for (; k <= rows; ++k) {
        const std::int32_t at = step * k;
        const std::int32_t start = ref >= s1 ? ref - s1 : 0;
        const std::int32_t r = find_dark_edge(s, y0 + at, start, s2);
        set_trace(s, at, r);
        const bool gap_before = trace_at(s, at - step) == 0;
        if (r != 0 && std::abs(ref - r) <= EDGE_JUMP) {
            ref = r;
            // One row without an edge is bridged by the mean of its neighbours.
            if (gap_before) set_trace(s, at - step, (trace_at(s, at - 2 * step) + r) / 2);
            continue;
        }
        if (r != 0) set_trace(s, at, 0);  // too far from the edge above: dropped
        // Two rows in a row without an edge end the trace.
        if (gap_before) return k - 2;
    }
    return k - 1;
}

struct SplitWalk {
    LocatorState& s;
    std::int32_t min_span;

    bool append(std::int32_t first, std::int32_t last) {
        if (s.segment_count >= MAX_SEGMENTS) return false;
        s.segments[s.segment_count] = {static_cast<std::int16_t>(first),
                                       static_cast<std::int16_t>(last)};
        ++s.segment_count;
        return true;
    }

    // Splits the trace between `first` and `last` into stretches that move
    // one way only; the probe r runs ahead of the stretch's end m, and a turn
    // is placed at the last row before the first step the other way.
    void run(std::int32_t first, std::int32_t last) {
        s.segment_count = 0;
        std::int32_t t = first;
        std::int32_t m = first;
        std::int32_t r = first + 1;
        EdgeDirection dirn = EdgeDirection::none;
        // The walk always ends; the bound only guards against a trace it was
        // not meant for.
        const std::int64_t span = std::int64_t{last} - first + 2;
        std::int64_t steps_left = span * span + 16;
        while (r < last && steps_left-- > 0) {
            const EdgeDirection v = edge_direction(s, m, r, TURN_TOLERANCE);
            if (v != EdgeDirection::none) {
                if (dirn == EdgeDirection::none || v == dirn) {
                    dirn = v;
                    m = r;
                } else {
                    while (m <= r) {
                        const EdgeDirection w = edge_direction(s, m, m + 1, 0);
                        if (w != EdgeDirection::none && w != dirn) break;
                        ++m;
                    }
                    if (m - t >= min_span && !append(t, m)) return;
                    t = m;
                    dirn = reverse(dirn);
                    r = m + 1;
                }
            }
            if (r + 1 == last && r - t >= min_span) {
                // The end of the trace: close the last stretch.
                while (m <= r) {
                    const EdgeDirection w = edge_direction(s, m, m + 1, 1);
                    if (w == EdgeDirection::none) {
                        ++m;
                    } else if (dirn == EdgeDirection::none) {
                        dirn = w;
                        ++m;
                    } else if (w == dirn) {
                        ++m;
                    } else {
                        break;
                    }
                }
                if (m - t >= min_span && !append(t, m)) return;
                t = m;
                dirn = reverse(dirn);
                r = m + 1;
            }
            ++r;
        }
    }
};

// The longest segment; of equal ones the first.
const EdgeSegment& longest_segment(const LocatorState& s) {
    std::uint16_t best = 0;
    for (std::uint16_t i = 1; i < s.segment_count && i < MAX_SEGMENTS; ++i) {
        const std::int32_t span = s.segments[i].last - s.segments[i].first;
        if (span > s.segments[best].last - s.segments[best].first) best = i;
    }
    return s.segments[best];
}

}  // namespace

std::uint16_t find_dark_edge(const LocatorState& state, std::int32_t y, std::int32_t start,
                             std::int32_t length) {
    if (y < 0 || y >= state.bits_height) return 0;
    const std::uint8_t* row = state.bits + std::size_t(y) * ((state.bits_width + 7u) / 8u);
    const std::int32_t end = std::min<std::int32_t>(start + length, state.bits_width - 1);
    // Columns past the image would read light: they can hold no edge.
    bool seen_light = false;
    for (std::int32_t x = std::max(start, 0); x <= end; ++x) {
        const bool dark = ((row[x / 8] >> (7 - x % 8)) & 1u) != 0;
        if (!dark) {
            seen_light = true;
        } else if (seen_light) {
            return static_cast<std::uint16_t>(x);
        }
    }
    return 0;
}

EdgeDirection edge_direction(const LocatorState& state, std::int32_t i, std::int32_t j,
                             std::int32_t tolerance) {
    const std::int32_t from = trace_at(state, i);
    const std::int32_t to = trace_at(state, j);
    if (std::abs(to - from) <= tolerance) return EdgeDirection::none;
    return to < from ? EdgeDirection::falling : EdgeDirection::rising;
}

void fit_edge_direction(LocatorState& state) {
    if (state.segment_count == 0) return;
    const EdgeSegment& segment = longest_segment(state);
    // Offsets counted from the segment's first row: a shift of t leaves num alone.
    std::int64_t n = 0;
    std::int64_t st = 0;
    std::int64_t sx = 0;
    std::int64_t stx = 0;
    std::int64_t sxx = 0;
    for (std::int32_t t = segment.first; t <= segment.last; ++t) {
        const std::int64_t x = trace_at(state, t);
        const std::int64_t u = t - segment.first;
        ++n;
        st += u;
        sx += x;
        stx += u * x;
        sxx += x * x;
    }
    std::int64_t num = n * stx - st * sx;
    std::int64_t den = n * sxx - sx * sx;
    state.dir_turn = num < 0 ? 1 : 0;
    num = num < 0 ? -num : num;
    den = den < 0 ? -den : den;
    while (num > FIT_COMPONENT_LIMIT || den > FIT_COMPONENT_LIMIT) {
        num = (num + 1) / 2;
        den = (den + 1) / 2;
    }
    while (num * num + den * den > FIT_SQUARE_LIMIT) {
        num = (num + 1) / 2;
        den = (den + 1) / 2;
    }
    state.dir_x = static_cast<std::int16_t>(den);
    state.dir_y = static_cast<std::int16_t>(num);
}

std::uint16_t estimate_rotation(LocatorState& state) {
    const std::int32_t xl = state.pattern_start;
    const std::int32_t width = static_cast<std::uint16_t>(state.pattern_end - state.pattern_start);
    const std::int32_t s1 = (width + 4) / 7;
    const std::int32_t s2 = (2 * width + 4) / 7;
    const std::int32_t y0 = state.scan_line;
    const std::int32_t bottom =
        std::min<std::int32_t>(state.window_bottom, std::int32_t{state.bits_height} - 1);

    state.edge_trace.fill(0);
    set_trace(state, 0, xl);

    // Rows k = 1 .. while k < W, inside the window and inside the trace table.
    const std::int32_t rows_down = std::min({width - 1, bottom - y0, std::int32_t{TRACE_MARGIN}});
    const std::int32_t rows_up = std::min({width - 1, y0, std::int32_t{TRACE_MARGIN}});
    const std::int32_t trace_last = trace_edge(state, 1, std::max(rows_down, 0), s1, s2);
    const std::int32_t trace_first = -trace_edge(state, -1, std::max(rows_up, 0), s1, s2);
    state.trace_last = static_cast<std::int16_t>(trace_last);
    state.trace_first = static_cast<std::int16_t>(trace_first);
    if (trace_last - trace_first < width - s2) return 1;

    SplitWalk{state, s1 + s2}.run(trace_first, trace_last);
    if (state.segment_count == 0) return 1;

    const EdgeSegment& segment = longest_segment(state);
    const std::int32_t x_first = trace_at(state, segment.first);
    const std::int32_t x_last = trace_at(state, segment.last);
    const std::int32_t dx = std::abs(x_last - x_first);
    state.dir_turn = x_first > x_last ? 1 : 0;
    state.dir_x = static_cast<std::int16_t>(dx);
    state.dir_y = static_cast<std::int16_t>(segment.last - segment.first);
    if (dx > 1) fit_edge_direction(state);

    const std::int32_t dir_x = state.dir_x;
    const std::int32_t dir_y = state.dir_y;
    state.dir_length = isqrt100(dir_x * dir_x + dir_y * dir_y);
    if (state.dir_length == 0) return 1;
    const std::int64_t along = std::max(dir_x, dir_y);
    state.finder_width =
        static_cast<std::int16_t>((state.dir_length / 2 + along * width * 100) / state.dir_length);
    return 0;
}

}  // namespace glim
