// The perspective grid. All positions are integers in a frame turned to the
// symbol's axes (u along row 0, v down column 0, 1/16 px, about the finder's
// centre): the finder's four outer edges are fitted as lines from runs across
// its ring, the centre lines of row 0 and column 0 are followed through the
// timing patterns, and the module centres found along each give that axis's
// one-dimensional projective scale. Two such scales on two lines through the
// centre of module (0, 0) fix the whole projective transform.
#include "locate/perspective.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "locate/sampling.h"
#include "locate/symbol_frame.h"

namespace glim {

namespace {

constexpr std::int32_t SUB = 16;           // frame positions in 1/16 px
constexpr std::int64_t UNIT = 4096;        // directions and slopes
constexpr std::int64_t BEND_UNIT = 65536;  // the transform's denominator terms
constexpr std::uint16_t MAX_EDGE_POINTS = 24;
constexpr std::uint16_t MAX_TIMING_DARK = 5;  // side 17
constexpr std::uint16_t MAX_PAIRS = 2 + 2 * MAX_TIMING_DARK;
constexpr std::uint16_t MAX_SCAN_RUNS = 48;
constexpr std::uint16_t WALK_ROUNDS = 4;

// The symbol frame of one quarter turn: image = centre + (u U + v V) / 65536
// for u, v in 1/16 px and the axes U, V in image pixels a frame pixel, x 4096.
struct Frame {
    const LocatorState* state;
    std::int64_t cx;
    std::int64_t cy;
    std::int64_t ux;
    std::int64_t uy;
    std::int64_t vx;
    std::int64_t vy;
    std::int32_t module;  // the finder's module, 1/16 px
};

struct Point {
    std::int32_t p;  // along the fitted line
    std::int32_t q;  // across it: the fitted coordinate
};

// q = a + b p / 4096.
struct Line {
    std::int64_t a;
    std::int64_t b;
};

struct EdgePoints {
    std::array<Point, MAX_EDGE_POINTS> points;
    std::uint16_t count;
};

struct FramePoint {
    std::int64_t u;
    std::int64_t v;
};

// Module index and position along the axis (1/16 px) of the runs' middles on
// one timing line.
struct TimingWalk {
    Line line;  // the centre line of row 0 (v over u) or column 0 (u over v)
    Line edge;  // the symbol's outer edge along it
    std::array<std::int32_t, MAX_PAIRS> index;
    std::array<std::int32_t, MAX_PAIRS> position;
    std::uint16_t pairs;
    std::uint16_t dark_runs;
};

Frame make_frame(const LocatorState& state, std::uint8_t orientation) {
    Frame f{};
    f.state = &state;
    f.cx = state.finder_x;
    f.cy = state.finder_y;
    const std::int64_t dx = state.dir_x;
    const std::int64_t dy = state.dir_y;
    const std::int64_t len = state.dir_length > 0 ? state.dir_length : 1;
    // The frame of symbol_frame: x along (dy, -dx) and y along (dx, dy), or
    // (dy, dx) and (-dx, dy) in the mirror sense; then the quarter turn.
    const std::int64_t scale = UNIT * 100;
    std::int64_t fxx = dy * scale / len;
    std::int64_t fxy = (state.dir_turn == 0 ? -dx : dx) * scale / len;
    std::int64_t fyx = (state.dir_turn == 0 ? dx : -dx) * scale / len;
    std::int64_t fyy = dy * scale / len;
    switch (orientation & 3u) {
        case 1:
            f.ux = fyx, f.uy = fyy, f.vx = -fxx, f.vy = -fxy;
            break;
        case 2:
            f.ux = -fxx, f.uy = -fxy, f.vx = -fyx, f.vy = -fyy;
            break;
        case 3:
            f.ux = -fyx, f.uy = -fyy, f.vx = fxx, f.vy = fxy;
            break;
        default:
            f.ux = fxx, f.uy = fxy, f.vx = fyx, f.vy = fyy;
            break;
    }
    f.module = (state.finder_width * SUB + 3) / 7;
    return f;
}

// The image pixel of frame point (u, v), 1/16 px.
void frame_pixel(const Frame& f, std::int64_t u, std::int64_t v, std::int32_t& x, std::int32_t& y) {
    const std::int64_t ix = (f.cx << 16) + u * f.ux + v * f.vx;
    const std::int64_t iy = (f.cy << 16) + u * f.uy + v * f.vy;
    const std::int64_t px = (ix + 32768) >> 16;
    const std::int64_t py = (iy + 32768) >> 16;
    // Far outside the image reads light, as pixel_at has it.
    x = px < -1 || px > 65535 ? -1 : static_cast<std::int32_t>(px);
    y = py < -1 || py > 65535 ? -1 : static_cast<std::int32_t>(py);
}

std::uint16_t frame_dark(const Frame& f, std::int64_t u, std::int64_t v) {
    std::int32_t x = 0;
    std::int32_t y = 0;
    frame_pixel(f, u, v, x, y);
    return pixel_at(*f.state, x, y);
}

// The square root of n >= 0, rounded down.
std::int64_t isqrt64(std::int64_t n) {
    if (n <= 0) return 0;
    std::int64_t x = n;
    std::int64_t y = (x + 1) / 2;
    while (y < x) {
        x = y;
        y = (x + n / x) / 2;
    }
    return x;
}

// The frame turned by the angle whose tangent is tan / 4096 (u towards v).
void turn_frame(Frame& f, std::int64_t tan) {
    const std::int64_t hyp = isqrt64(UNIT * UNIT + tan * tan);
    const std::int64_t ux = (f.ux * UNIT + f.vx * tan) / hyp;
    const std::int64_t uy = (f.uy * UNIT + f.vy * tan) / hyp;
    const std::int64_t vx = (f.vx * UNIT - f.ux * tan) / hyp;
    const std::int64_t vy = (f.vy * UNIT - f.uy * tan) / hyp;
    f.ux = ux, f.uy = uy, f.vx = vx, f.vy = vy;
}

// Point (p, q) of a line along u (q = v) or along v (q = u).
std::uint16_t line_dark(const Frame& f, bool along_v, std::int64_t p, std::int64_t q) {
    return along_v ? frame_dark(f, q, p) : frame_dark(f, p, q);
}

// Least squares q over p; with at least three points left after dropping
// those further than `tolerance` from the first fit.
bool fit_line(const EdgePoints& edge, std::int32_t tolerance, Line& line) {
    std::array<bool, MAX_EDGE_POINTS> used{};
    used.fill(true);
    for (int round = 0; round < 2; ++round) {
        std::int64_t n = 0, sp = 0, sq = 0, spq = 0, spp = 0;
        for (std::uint16_t i = 0; i < edge.count; ++i) {
            if (!used[i]) continue;
            const std::int64_t p = edge.points[i].p;
            const std::int64_t q = edge.points[i].q;
            ++n, sp += p, sq += q, spq += p * q, spp += p * p;
        }
        const std::int64_t den = n * spp - sp * sp;
        if (n < 3 || den <= 0) return false;
        line.b = (n * spq - sp * sq) * UNIT / den;
        line.a = (sq * UNIT - line.b * sp) / (n * UNIT);
        if (round == 1) break;
        std::uint16_t kept = 0;
        for (std::uint16_t i = 0; i < edge.count; ++i) {
            const std::int64_t fitted = line.a + line.b * edge.points[i].p / UNIT;
            used[i] = std::llabs(edge.points[i].q - fitted) <= tolerance;
            kept = static_cast<std::uint16_t>(kept + (used[i] ? 1 : 0));
        }
        if (kept == n) break;
    }
    return true;
}

// The outer edge of the finder's ring on one side: lines from the finder's
// centre outward along u (along_v false) or v, sign -1 or +1, at offsets of a
// quarter module across the middle five modules. The ring is the dark run
// whose middle lies nearest three modules out; its end is the edge.
EdgePoints ring_edge(const Frame& f, bool along_v, std::int32_t sign) {
    EdgePoints edge{};
    const std::int32_t m = f.module;
    for (std::int32_t o = -8; o <= 8; ++o) {
        const std::int64_t p = std::int64_t{o} * m / 4;
        std::int64_t best_end = -1;
        std::int64_t best_miss = 0;
        std::int64_t start = -1;
        for (std::int64_t r = 0; r <= 5 * m + SUB; r += SUB) {
            const bool dark = r <= 5 * m && line_dark(f, !along_v, p, sign * r) != 0;
            if (dark && start < 0) start = r;
            // No run from here on lies nearer three modules than the best one.
            if (!dark && start < 0 && best_end >= 0 && r - 3 * m > best_miss) break;
            if (dark || start < 0) continue;
            const std::int64_t length = r - start;
            const std::int64_t miss = std::llabs((start + r) / 2 - 3 * m);
            if (start > 0 && length * 10 >= 3 * m && length <= 2 * m &&
                (best_end < 0 || miss < best_miss)) {
                best_end = r;
                best_miss = miss;
            }
            start = -1;
        }
        if (best_end < 0 || edge.count >= MAX_EDGE_POINTS) continue;
        edge.points[edge.count] = {static_cast<std::int32_t>(p),
                                   static_cast<std::int32_t>(sign * (best_end - SUB / 2))};
        ++edge.count;
    }
    return edge;
}

// Where the line v = h.a + h.b u meets the line u = w.a + w.b v.
FramePoint meet(const Line& h, const Line& w) {
    const std::int64_t den = UNIT * UNIT - h.b * w.b;
    if (den <= 0) return {0, 0};
    const std::int64_t u = (w.a * UNIT * UNIT + w.b * h.a * UNIT) / den;
    return {u, h.a + h.b * u / UNIT};
}

// The finder's quadrilateral: its four edge lines and corners.
struct FinderQuad {
    std::array<EdgePoints, 4> edges;  // top, bottom, left, right
    std::array<Line, 4> lines;
    FramePoint top_left, top_right, bottom_left, bottom_right;
};

bool fit_finder(const Frame& f, FinderQuad& quad) {
    const std::int32_t tolerance = std::max<std::int32_t>(SUB * 3 / 2, f.module / 6);
    quad.edges[0] = ring_edge(f, true, -1);
    quad.edges[1] = ring_edge(f, true, 1);
    quad.edges[2] = ring_edge(f, false, -1);
    quad.edges[3] = ring_edge(f, false, 1);
    for (std::size_t i = 0; i < 4; ++i) {
        if (quad.edges[i].count < 5 || !fit_line(quad.edges[i], tolerance, quad.lines[i])) return false;
        // The ring's sides are square to the measured direction within about 30 degrees.
        if (std::llabs(quad.lines[i].b) > UNIT * 6 / 10) return false;
    }
    quad.top_left = meet(quad.lines[0], quad.lines[2]);
    quad.top_right = meet(quad.lines[0], quad.lines[3]);
    quad.bottom_left = meet(quad.lines[1], quad.lines[2]);
    quad.bottom_right = meet(quad.lines[1], quad.lines[3]);
    // Each side 4 to 10 modules of the finder search's estimate.
    const std::int64_t m = f.module;
    const std::array<std::int64_t, 4> sides = {
        quad.top_right.u - quad.top_left.u, quad.bottom_right.u - quad.bottom_left.u,
        quad.bottom_left.v - quad.top_left.v, quad.bottom_right.v - quad.top_right.v};
    for (const std::int64_t side : sides) {
        if (side < 4 * m || side > 10 * m) return false;
    }
    return true;
}

// One run of a scanned timing line, positions along the axis in 1/16 px.
struct ScanRun {
    std::int32_t start;
    std::int32_t end;
    bool dark;
};

// Follows row 0 (along_v false) or column 0 from the quiet zone before the
// finder to the quiet zone after the timing pattern, on the line half a
// module inside the symbol's outer edge. Each round refits that edge with
// the outer edges of the dark timing modules found, and goes on while it
// finds more of them.
bool walk_timing(const Frame& f, const FinderQuad& quad, bool along_v, TimingWalk& walk) {
    // Along row 0 the edge is the finder's top line, across it v; along
    // column 0 the left line, across it u.
    EdgePoints edge = quad.edges[along_v ? 2 : 0];
    Line line = quad.lines[along_v ? 2 : 0];
    const std::int64_t begin = along_v ? quad.top_left.v : quad.top_left.u;
    const std::int64_t finder_end = along_v ? quad.bottom_left.v : quad.top_right.u;
    const std::int64_t along = (finder_end - begin) / 7;
    const std::int64_t across =
        along_v ? (quad.bottom_right.u - quad.bottom_left.u) / 7 : (quad.bottom_right.v - quad.top_right.v) / 7;
    if (along < SUB || across < SUB) return false;
    const std::int32_t tolerance = std::max<std::int32_t>(SUB * 3 / 2, static_cast<std::int32_t>(across / 5));
    const std::uint16_t finder_points = edge.count;
    std::uint16_t last_dark = 0;
    for (std::uint16_t round = 0; round < WALK_ROUNDS; ++round) {
        const Line scan{line.a + across / 2, line.b};
        std::array<ScanRun, MAX_SCAN_RUNS> runs{};
        std::uint16_t count = 0;
        std::int64_t start = begin - 3 * along / 2;
        bool colour = false;
        const std::int64_t stop = begin + 26 * along;
        for (std::int64_t p = start;; p += SUB) {
            const bool end = p > stop;
            const bool dark = !end && line_dark(f, along_v, p, scan.a + scan.b * p / UNIT) != 0;
            // Three modules of light past the finder: the quiet zone.
            const bool quiet = !colour && start > finder_end && p - start > 3 * along;
            if (!end && !quiet && dark == colour) continue;
            if (count >= MAX_SCAN_RUNS) break;
            runs[count++] = {static_cast<std::int32_t>(start), static_cast<std::int32_t>(p), colour};
            if (end || quiet) break;
            start = p;
            colour = dark;
        }
        // The ring: the dark run across the finder's middle, ending at its edge.
        const std::int64_t middle = (begin + finder_end) / 2;
        std::uint16_t i = 0;
        while (i < count && !(runs[i].dark && runs[i].start <= middle && runs[i].end > middle)) ++i;
        if (i + 2 >= count || std::llabs(runs[i].end - finder_end) > along / 2 + SUB) return false;
        walk.pairs = 0;
        walk.dark_runs = 0;
        const auto add = [&](std::int32_t index, const ScanRun& run) {
            walk.index[walk.pairs] = index;
            walk.position[walk.pairs] = (run.start + run.end) / 2;
            ++walk.pairs;
        };
        add(3, runs[i]);
        // The separator, then dark and light modules by turns, each 0.4 to 1.9
        // of the run before; a longer light run is the quiet zone.
        const ScanRun& separator = runs[i + 1];
        const std::int64_t separator_length = separator.end - separator.start;
        if (separator_length * 10 < along * 4 || separator_length * 10 > along * 18) return false;
        add(7, separator);
        std::int64_t previous = separator_length;
        std::int32_t index = 8;
        std::uint16_t pending_light = 0;
        for (std::uint16_t j = static_cast<std::uint16_t>(i + 2); j < count; ++j) {
            const std::int64_t length = runs[j].end - runs[j].start;
            if (length * 10 < previous * 4 || length * 10 > previous * 19) break;
            if (j + 1 >= count) break;  // the run the scan cut off
            if (runs[j].dark) {
                if (pending_light != 0) add(index - 1, runs[pending_light]);
                add(index, runs[j]);
                ++walk.dark_runs;
                if (walk.dark_runs >= MAX_TIMING_DARK) break;
            } else {
                pending_light = j;
            }
            previous = length;
            ++index;
        }
        if (walk.dark_runs < 2) return false;
        // The outer edges of the dark timing modules refit the symbol's edge.
        edge.count = finder_points;
        for (std::uint16_t k = 0; k < walk.pairs; ++k) {
            if (walk.index[k] < 8 || walk.index[k] % 2 != 0 || edge.count >= MAX_EDGE_POINTS) continue;
            const std::int64_t p = walk.position[k];
            const std::int64_t q0 = scan.a + scan.b * p / UNIT;
            std::int64_t q = q0;
            while (q > q0 - 2 * across && line_dark(f, along_v, p, q) != 0) q -= SUB;
            if (q == q0 || q <= q0 - 2 * across) continue;
            edge.points[edge.count++] = {static_cast<std::int32_t>(p), static_cast<std::int32_t>(q + SUB / 2)};
        }
        Line refit{};
        // The symbol's edge stays within 45 degrees of the finder's side.
        if (!fit_line(edge, tolerance, refit) || std::llabs(refit.b) > UNIT) return false;
        line = refit;
        walk.line = {line.a + across / 2, line.b};
        walk.edge = line;
        if (round > 0 && walk.dark_runs <= last_dark) break;
        last_dark = walk.dark_runs;
    }
    return true;
}

// The step of the axis's scale t(k) = step k / (1 + bend k) for a given
// bend, by least squares on step k = t (1 + bend k); t the position from
// `origin`, 1/16 px, bend / 65536.
std::int64_t fit_step(const TimingWalk& walk, std::int64_t origin, std::int64_t bend) {
    std::int64_t skk = 0;
    std::int64_t skt = 0;
    for (std::uint16_t i = 0; i < walk.pairs; ++i) {
        const std::int64_t k = walk.index[i];
        const std::int64_t t = walk.position[i] - origin;
        skk += k * k;
        skt += k * t * (BEND_UNIT + bend * k) / BEND_UNIT;
    }
    return skk > 0 ? skt / skk : 0;
}

// A scale a symbol in view can have: it grows, a module is narrower than
// the largest image, and past module 16 the scale has grown by at most four
// times.
bool scale_fits(std::int64_t step, std::int64_t bend) {
    return step > 0 && step < SUB * MAX_PLANE_WIDTH && bend * 16 > -BEND_UNIT * 3 / 4 &&
           bend * 16 < BEND_UNIT * 3;
}

// The axis's scale from the spacing of the module centres along it: least
// squares on step k - bend k t = t, t in 1/4 px.
bool fit_scale(const TimingWalk& walk, std::int64_t origin, std::int32_t& step, std::int32_t& bend) {
    std::int64_t skk = 0, skkt = 0, skktt = 0, skt = 0, sktt = 0;
    for (std::uint16_t i = 0; i < walk.pairs; ++i) {
        const std::int64_t k = walk.index[i];
        const std::int64_t t = (walk.position[i] - origin) / 4;
        if (t <= 0 || t > 8192) return false;
        skk += k * k, skkt += k * k * t, skktt += k * k * t * t, skt += k * t, sktt += k * t * t;
    }
    const std::int64_t det = skkt * skkt - skk * skktt;
    if (det >= 0) return false;
    const std::int64_t step_sixteenth = (skkt * sktt - skt * skktt) * 4 / det;
    const std::int64_t bend_fit = (skk * sktt - skkt * skt) * BEND_UNIT / det;
    if (!scale_fits(step_sixteenth, bend_fit)) return false;
    step = static_cast<std::int32_t>(step_sixteenth);
    bend = static_cast<std::int32_t>(bend_fit);
    return true;
}

// The axis's scale from the edges across it: the symbol's outer edge and the
// finder's far edge (module lines 0 and 7) meet at the axis's vanishing
// point, which the scale reaches at k -> infinity: bend = step / t there.
bool edge_scale(const TimingWalk& walk, const Line& far, std::int64_t origin, std::int32_t& step,
                std::int32_t& bend) {
    const std::int64_t slopes = walk.edge.b - far.b;
    const std::int64_t gap = far.a - walk.edge.a;
    if (gap <= 0) return false;
    std::int64_t b = 0;
    std::int64_t st = fit_step(walk, origin, 0);
    for (int round = 0; round < 2 && slopes != 0; ++round) {
        // t of the vanishing point: gap * 4096 / slopes - origin; bend = step / t.
        const std::int64_t den = gap * UNIT - origin * slopes;
        if (den == 0) return false;
        b = st * BEND_UNIT * slopes / den;
        if (!scale_fits(st, b)) return false;
        st = fit_step(walk, origin, b);
    }
    if (!scale_fits(st, b)) return false;
    step = static_cast<std::int32_t>(st);
    bend = static_cast<std::int32_t>(b);
    return true;
}

}  // namespace

namespace {

// The grids of one frame about the fitted ring, appended to `grids` from
// `count` on; returns the new count.
std::uint16_t fit_in_frame(const Frame& f, const FinderQuad& quad,
                           std::span<PerspectiveGrid, PERSPECTIVE_FITS> grids, std::uint16_t count) {
    TimingWalk row{};
    TimingWalk column{};
    if (!walk_timing(f, quad, false, row) || !walk_timing(f, quad, true, column)) return count;
    const FramePoint origin = meet(row.line, column.line);
    PerspectiveGrid grid{};
    grid.axis_ux = static_cast<std::int32_t>(f.ux);
    grid.axis_uy = static_cast<std::int32_t>(f.uy);
    grid.axis_vx = static_cast<std::int32_t>(f.vx);
    grid.axis_vy = static_cast<std::int32_t>(f.vy);
    grid.origin_u = static_cast<std::int32_t>(origin.u);
    grid.origin_v = static_cast<std::int32_t>(origin.v);
    grid.row_slope = static_cast<std::int32_t>(row.line.b);
    grid.column_slope = static_cast<std::int32_t>(column.line.b);
    grid.row_dark_runs = row.dark_runs;
    grid.column_dark_runs = column.dark_runs;
    // The scales from the edges first: lines fitted over the finder and the
    // timing pattern hold the slant more firmly than the spacing of a few
    // module centres; then the scales from that spacing.
    if (count < PERSPECTIVE_FITS && edge_scale(row, quad.lines[1], origin.u, grid.step_c, grid.bend_c) &&
        edge_scale(column, quad.lines[3], origin.v, grid.step_r, grid.bend_r)) {
        grids[count++] = grid;
    }
    if (count < PERSPECTIVE_FITS && fit_scale(row, origin.u, grid.step_c, grid.bend_c) &&
        fit_scale(column, origin.v, grid.step_r, grid.bend_r)) {
        grids[count++] = grid;
    }
    return count;
}

}  // namespace

std::uint16_t fit_perspective(const LocatorState& state, std::uint8_t orientation,
                              std::span<PerspectiveGrid, PERSPECTIVE_FITS> grids) {
    if (state.finder_width < 7 || state.dir_length <= 0) return 0;
    Frame f = make_frame(state, orientation);
    FinderQuad quad{};
    if (!fit_finder(f, quad)) return 0;
    std::uint16_t count = fit_in_frame(f, quad, grids, 0);
    // When the measured direction is more than about 3 degrees off the
    // ring's sides, the frame turned to them as well, the ring fitted again:
    // its runs then cross the sides square. Which of the two holds the
    // symbol better depends on the picture, so both give grids.
    const std::int64_t tilt = (quad.lines[0].b + quad.lines[1].b - quad.lines[2].b - quad.lines[3].b) / 4;
    if (std::llabs(tilt) > UNIT / 16) {
        turn_frame(f, tilt);
        f.module = static_cast<std::int32_t>((quad.top_right.u - quad.top_left.u + quad.bottom_left.v -
                                              quad.top_left.v) / 14);
        if (fit_finder(f, quad)) count = fit_in_frame(f, quad, grids, count);
    }
    return count;
}

void sample_perspective(const LocatorState& state, const PerspectiveGrid& grid,
                        ModuleMatrix& matrix) {
    Frame f{};
    f.state = &state;
    f.cx = state.finder_x;
    f.cy = state.finder_y;
    f.ux = grid.axis_ux, f.uy = grid.axis_uy, f.vx = grid.axis_vx, f.vy = grid.axis_vy;
    constexpr std::size_t stride = (MAX_SIDE + 7) / 8;
    // The side the longer timing pattern shows; past it lies the quiet zone.
    const std::int64_t side = std::min<std::int64_t>(
        MAX_SIDE, 7 + 2 * std::max(grid.row_dark_runs, grid.column_dark_runs));
    for (std::int64_t r = 0; r < side; ++r) {
        for (std::int64_t c = 0; c < side; ++c) {
            const std::int64_t den = BEND_UNIT + grid.bend_c * c + grid.bend_r * r;
            // Modules beyond the line the grid turns back at read light.
            if (den < BEND_UNIT / 4) continue;
            const std::int64_t nu = grid.step_c * c * UNIT + grid.step_r * r * grid.column_slope;
            const std::int64_t nv = grid.step_c * c * grid.row_slope + grid.step_r * r * UNIT;
            std::int32_t x = 0;
            std::int32_t y = 0;
            frame_pixel(f, grid.origin_u + nu * SUB / den, grid.origin_v + nv * SUB / den, x, y);
            if (dark_round(state, x, y) >= 5) {
                matrix.bytes[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c) / 8] |=
                    static_cast<std::uint8_t>(0x80U >> (c % 8));
            }
        }
    }
}

GridCorners perspective_corners(const LocatorState& state, const PerspectiveGrid& grid,
                                std::int32_t side) {
    // The module grid's transform at the half modules past its first and last
    // centres, in doubles, then the frame's axes to the image as frame_pixel
    // takes them (whose pixel index rounds, so a centre lies half a pixel on).
    GridCorners corners{};
    const double at[4][2] = {
        {-0.5, -0.5}, {side - 0.5, -0.5}, {side - 0.5, side - 0.5}, {-0.5, side - 0.5}};
    for (std::size_t k = 0; k < 4; ++k) {
        const double c = at[k][0];
        const double r = at[k][1];
        const double den = BEND_UNIT + grid.bend_c * c + grid.bend_r * r;
        const double nu = grid.step_c * c * UNIT + grid.step_r * r * grid.column_slope;
        const double nv = grid.step_c * c * grid.row_slope + grid.step_r * r * UNIT;
        const double u = grid.origin_u + (den > 0 ? nu * SUB / den : 0);
        const double v = grid.origin_v + (den > 0 ? nv * SUB / den : 0);
        corners[k] = {state.finder_x + (u * grid.axis_ux + v * grid.axis_vx) / 65536.0 + 0.5,
                      state.finder_y + (u * grid.axis_uy + v * grid.axis_vy) / 65536.0 + 0.5};
    }
    return corners;
}

std::uint16_t sample_perspective_grids(const LocatorState& state, PerspectiveStart start,
                                       std::span<ModuleMatrix, PERSPECTIVE_GRIDS> matrices,
                                       std::array<PerspectiveGrid, PERSPECTIVE_GRIDS>* kept) {
    std::uint16_t count = 0;
    for (std::uint8_t turn = 0; turn < 4; ++turn) {
        const bool oriented = start == PerspectiveStart::oriented;
        const std::uint8_t orientation = oriented ? state.orientation : turn;
        std::array<PerspectiveGrid, PERSPECTIVE_FITS> grids{};
        const std::uint16_t fits = fit_perspective(state, orientation, grids);
        for (std::uint16_t i = 0; i < fits && count < PERSPECTIVE_GRIDS; ++i) {
            matrices[count] = ModuleMatrix{};
            sample_perspective(state, grids[i], matrices[count]);
            if (kept != nullptr) (*kept)[count] = grids[i];
            ++count;
        }
        if (oriented) break;
    }
    return count;
}

}  // namespace glim
