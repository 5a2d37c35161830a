// The oblique grid. Geometry in this one stage is floating point: a
// projective transform fitted by least squares to module corners and module
// centres found in the BinaryImage. Module indices (X, Y) run along row 0
// and down column 0, the finder's outer corner at (0, 0); image points are
// pixel positions, pixel (x, y) covering [x, x + 1) x [y, y + 1).
#include "locate/oblique.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "locate/plane_vector.h"
#include "locate/sampling.h"
#include "locate/symbol_frame.h"

namespace glim {

namespace {

constexpr std::uint16_t RAYS = 64;
// Rays that must cross the whole finder: stone, light ring, dark ring, light.
constexpr std::uint16_t MIN_RAYS = 40;
constexpr std::uint16_t MAX_MATCHES = 4 + 4 * 2 * 5;
constexpr std::int32_t FIRST_TIMING = 8;
constexpr std::int32_t LAST_TIMING = MAX_SIDE - 1;
// The largest module a symbol in the plane can have, in pixels: a transform
// that makes a larger one has gone astray, and the walks along it would take
// long for nothing.
constexpr double MAX_MODULE = MAX_PLANE_WIDTH / 11.0;

using Vec = PlaneVector;

double length(Vec a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}

bool dark_at(const LocatorState& state, Vec p) {
    if (!(p.x > -2.0 && p.y > -2.0 && p.x < 70000.0 && p.y < 70000.0)) return false;
    return pixel_at(state, static_cast<std::int32_t>(std::floor(p.x)),
                    static_cast<std::int32_t>(std::floor(p.y))) != 0;
}

// Module indices to image: image = centre + scale (h0 X + h1 Y + h2, h3 X +
// h4 Y + h5) / (h6 X + h7 Y + 1).
struct Transform {
    std::array<double, 8> h;
    Vec centre;
    double scale;
};

bool project(const Transform& t, double X, double Y, Vec& out) {
    const double w = t.h[6] * X + t.h[7] * Y + 1.0;
    if (!(w > 0.05)) return false;
    out = {t.centre.x + t.scale * (t.h[0] * X + t.h[1] * Y + t.h[2]) / w,
           t.centre.y + t.scale * (t.h[3] * X + t.h[4] * Y + t.h[5]) / w};
    return true;
}

// Image to module indices, through the inverse of the 3 x 3 matrix.
bool unproject(const Transform& t, Vec p, double& X, double& Y) {
    const double x = (p.x - t.centre.x) / t.scale;
    const double y = (p.y - t.centre.y) / t.scale;
    const auto& h = t.h;
    const double a = h[4] - h[5] * h[7], b = h[2] * h[7] - h[1], c = h[1] * h[5] - h[2] * h[4];
    const double d = h[5] * h[6] - h[3], e = h[0] - h[2] * h[6], f = h[2] * h[3] - h[0] * h[5];
    const double g = h[3] * h[7] - h[4] * h[6], i = h[1] * h[6] - h[0] * h[7],
                 k = h[0] * h[4] - h[1] * h[3];
    const double w = g * x + i * y + k;
    if (std::fabs(w) < 1e-12) return false;
    X = (a * x + b * y + c) / w;
    Y = (d * x + e * y + f) / w;
    return true;
}

// One correspondence: module point (X, Y) seen at image point p.
struct Match {
    double X;
    double Y;
    Vec p;
    double weight;
};

// Least squares on the linearised equations of the transform, the image
// points taken about `centre` in units of `scale`.
bool fit_transform(std::span<const Match> matches, Vec centre, double scale, Transform& out) {
    if (matches.size() < 4) return false;
    std::array<std::array<double, 9>, 8> m{};
    for (const Match& match : matches) {
        const double x = (match.p.x - centre.x) / scale;
        const double y = (match.p.y - centre.y) / scale;
        const std::array<double, 9> rx = {match.X,      match.Y,      1, 0, 0, 0,
                                          -match.X * x, -match.Y * x, x};
        const std::array<double, 9> ry = {0, 0, 0, match.X, match.Y, 1, -match.X * y, -match.Y * y,
                                          y};
        for (std::size_t r = 0; r < 8; ++r) {
            for (std::size_t c = 0; c < 9; ++c) {
                m[r][c] += match.weight * (rx[r] * rx[c] + ry[r] * ry[c]);
            }
        }
    }
    for (std::size_t col = 0; col < 8; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < 8; ++r) {
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        }
        if (std::fabs(m[pivot][col]) < 1e-12) return false;
        std::swap(m[pivot], m[col]);
        for (std::size_t r = 0; r < 8; ++r) {
            if (r == col) continue;
            const double f = m[r][col] / m[col][col];
            for (std::size_t c = col; c < 9; ++c) m[r][c] -= f * m[col][c];
        }
    }
    for (std::size_t r = 0; r < 8; ++r) out.h[r] = m[r][8] / m[r][r];
    out.centre = centre;
    out.scale = scale;
    return true;
}

// Where one ray from the finder's centre crosses the finder: the ends of
// the centre stone and of the dark ring's inner and outer edges, in pixels
// along the ray. A colour holds only where two samples half a pixel apart
// agree, so that a lone pixel of noise does not end a run.
struct RayCross {
    double stone;
    double inner;
    double outer;
    bool found;
};

RayCross cross_ray(const LocatorState& state, Vec centre, Vec dir, double reach) {
    RayCross out{0, 0, 0, false};
    std::int32_t phase = 0;  // in the stone, the light ring, the dark ring, outside
    bool previous = true;
    constexpr double STEP = 0.5;
    for (double t = STEP; t <= reach; t += STEP) {
        const bool dark = dark_at(state, centre + dir * t);
        const bool held = dark == previous;
        previous = dark;
        if (!held) continue;
        const double edge = t - 1.5 * STEP;  // between the last of one colour and the first
        if (phase == 0 && !dark) {
            out.stone = edge, phase = 1;
        } else if (phase == 1 && dark) {
            out.inner = edge, phase = 2;
        } else if (phase == 2 && !dark) {
            out.outer = edge, phase = 3;
        } else if (phase == 3) {
            // Light for at least half the ring's width past it.
            if (dark) return out;
            if (t - out.outer >= std::max(1.0, 0.5 * (out.outer - out.inner))) break;
        }
    }
    if (phase != 3 || out.outer <= 0) return out;
    // The ring's edges at 1.5, 2.5 and 3.5 modules from the centre.
    const double stone = out.stone / out.outer;
    const double inner = out.inner / out.outer;
    out.found = stone > 0.28 && stone < 0.6 && inner > 0.56 && inner < 0.85 && out.outer >= 3.0;
    return out;
}

// A line through `point` along `dir` (unit length).
struct Line {
    Vec point;
    Vec dir;
};

// The total least squares line through points; false with fewer than three.
bool fit_line(std::span<const Vec> points, Line& line) {
    if (points.size() < 3) return false;
    Vec mean{0, 0};
    for (const Vec& p : points) mean = mean + p;
    mean = mean * (1.0 / static_cast<double>(points.size()));
    double sxx = 0, sxy = 0, syy = 0;
    for (const Vec& p : points) {
        const Vec d = p - mean;
        sxx += d.x * d.x, sxy += d.x * d.y, syy += d.y * d.y;
    }
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    line = {mean, {std::cos(angle), std::sin(angle)}};
    return true;
}

bool meet(const Line& a, const Line& b, Vec& out) {
    const double den = cross(a.dir, b.dir);
    if (std::fabs(den) < 0.05) return false;
    const double t = cross(b.point - a.point, b.dir) / den;
    out = a.point + a.dir * t;
    return true;
}

// The finder's outline: the outer ring's four corners in the order the rays
// turn, and the rays' crossings kept for the checks against the transform.
struct FinderOutline {
    std::array<Vec, 4> corners;
    std::array<Vec, RAYS> stone;
    std::array<Vec, RAYS> inner;
    std::uint16_t count;
};

// The four corners of the outer ring: the point farthest from the mean, the
// point farthest from it, and the points farthest either side of the line
// through those two; then each side fitted as a line through the points
// between its corners, away from them, and the corners where the lines meet.
bool fit_outline(std::span<const Vec> outer, FinderOutline& outline) {
    const std::size_t n = outer.size();
    Vec mean{0, 0};
    for (const Vec& p : outer) mean = mean + p;
    mean = mean * (1.0 / static_cast<double>(n));
    std::size_t a = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (length(outer[i] - mean) > length(outer[a] - mean)) a = i;
    }
    std::size_t c = a;
    for (std::size_t i = 0; i < n; ++i) {
        if (length(outer[i] - outer[a]) > length(outer[c] - outer[a])) c = i;
    }
    const Vec axis = outer[c] - outer[a];
    std::size_t b = a;
    std::size_t d = a;
    double most = 0;
    double least = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double side = cross(axis, outer[i] - outer[a]);
        if (side > most) most = side, b = i;
        if (side < least) least = side, d = i;
    }
    if (b == a || d == a || a == c) return false;
    std::array<std::size_t, 4> index = {a, b, c, d};
    std::sort(index.begin(), index.end());
    if (index[0] == index[1] || index[1] == index[2] || index[2] == index[3]) return false;
    std::array<Line, 4> lines{};
    for (std::size_t s = 0; s < 4; ++s) {
        const std::size_t from = index[s];
        const std::size_t to = index[(s + 1) % 4];
        const Vec p = outer[from];
        const Vec q = outer[to];
        const double side = length(q - p);
        std::array<Vec, RAYS> points{};
        std::size_t count = 0;
        for (std::size_t i = (from + 1) % n; i != to; i = (i + 1) % n) {
            if (length(outer[i] - p) > 0.15 * side && length(outer[i] - q) > 0.15 * side) {
                points[count++] = outer[i];
            }
        }
        if (!fit_line(std::span<const Vec>(points.data(), count), lines[s])) {
            const Vec dir = (q - p) * (1.0 / std::max(side, 1e-9));
            lines[s] = {p, dir};
        }
    }
    for (std::size_t s = 0; s < 4; ++s) {
        if (!meet(lines[(s + 3) % 4], lines[s], outline.corners[s])) return false;
    }
    // A convex quadrilateral, its sides within 4:1 of each other.
    double shortest = 1e30;
    double longest = 0;
    double turn = 0;
    for (std::size_t s = 0; s < 4; ++s) {
        const Vec e1 = outline.corners[(s + 1) % 4] - outline.corners[s];
        const Vec e2 = outline.corners[(s + 2) % 4] - outline.corners[(s + 1) % 4];
        const double z = cross(e1, e2);
        if (s > 0 && z * turn <= 0) return false;
        turn = z;
        shortest = std::min(shortest, length(e1));
        longest = std::max(longest, length(e1));
    }
    return shortest >= 7.0 && longest <= 4.0 * shortest;
}

// The distance in modules of module point (X, Y) from the square ring of
// half-width `half` about the finder's centre.
double ring_miss(double X, double Y, double half) {
    return std::fabs(std::max(std::fabs(X - 3.5), std::fabs(Y - 3.5)) - half);
}

// The stone's and the light ring's edges lie on their squares through the
// transform of the outer corners, for most rays.
bool rings_agree(const Transform& t, const FinderOutline& outline) {
    std::uint16_t good = 0;
    for (std::uint16_t i = 0; i < outline.count; ++i) {
        double X = 0, Y = 0;
        if (unproject(t, outline.stone[i], X, Y) && ring_miss(X, Y, 1.5) < 0.45) ++good;
        if (unproject(t, outline.inner[i], X, Y) && ring_miss(X, Y, 2.5) < 0.45) ++good;
    }
    return good * 4 >= outline.count * 2 * 3;
}

// The finder's rings as matches: each ray's crossing of the outer ring's
// outer edge, the light ring's outer edge and the stone's edge, at the
// nearest point of its square (half-widths 3.5, 2.5 and 1.5 modules about
// the finder's centre) as the transform `t` places it. A crossing further
// than half a module from its square is left out.
constexpr std::size_t RING_MATCHES = 3 * RAYS;

struct RingMatches {
    std::array<Match, RING_MATCHES> matches;
    std::size_t count;
};

void snap_rings(const Transform& t, const FinderOutline& outline, std::span<const Vec> outer,
                RingMatches& rings) {
    rings.count = 0;
    // Each ring weighs about as much as its four corners.
    const double weight = 4.0 / std::max<double>(1.0, outline.count);
    for (std::uint16_t i = 0; i < outline.count; ++i) {
        const std::array<Vec, 3> points = {outer[i], outline.inner[i], outline.stone[i]};
        for (std::size_t r = 0; r < 3; ++r) {
            const double half = 3.5 - static_cast<double>(r);
            double X = 0, Y = 0;
            if (!unproject(t, points[r], X, Y) || ring_miss(X, Y, half) > 0.5) continue;
            // The nearest point of the square: the larger offset clamped to it.
            const double dx = X - 3.5;
            const double dy = Y - 3.5;
            if (std::fabs(dx) >= std::fabs(dy)) {
                X = 3.5 + (dx < 0 ? -half : half);
                Y = 3.5 + std::clamp(dy, -half, half);
            } else {
                Y = 3.5 + (dy < 0 ? -half : half);
                X = 3.5 + std::clamp(dx, -half, half);
            }
            rings.matches[rings.count++] = {X, Y, points[r], weight};
        }
    }
}

// Module point (X, Y) of the outline's first labelling, in the labelling
// with image corner `first` at (0, 0): a quarter turn of the finder's square
// for each step.
void relabel(std::size_t first, double& X, double& Y) {
    for (std::size_t k = 0; k < first; ++k) {
        const double x = X;
        X = Y;
        Y = 7.0 - x;
    }
}

// The transform with image corner `first` of the outline at module (0, 0)
// and the others in turn at (7, 0), (7, 7) and (0, 7): from the ring matches
// where there are enough of them, otherwise from the four corners.
bool corner_transform(const FinderOutline& outline, const RingMatches& rings, std::size_t first,
                      Vec centre, double scale, Transform& t) {
    constexpr std::array<std::array<double, 2>, 4> at = {{{0, 0}, {7, 0}, {7, 7}, {0, 7}}};
    std::array<Match, RING_MATCHES> matches{};
    std::size_t count = 0;
    for (std::size_t k = 0; k < rings.count; ++k) {
        Match m = rings.matches[k];
        relabel(first, m.X, m.Y);
        matches[count++] = m;
    }
    if (count < 12) {
        count = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            matches[count++] = {at[k][0], at[k][1], outline.corners[(first + k) % 4], 1.0};
        }
    }
    return fit_transform(std::span<const Match>(matches.data(), count), centre, scale, t);
}

bool module_dark(const LocatorState& state, const Transform& t, double X, double Y, bool& dark) {
    Vec p{};
    if (!project(t, X, Y, p)) return false;
    dark = dark_at(state, p);
    return true;
}

// How well the corner at (0, 0) leads into the symbol: the separator light
// along row 7 and column 7, and modules 7 to 10 of row 0 and column 0
// light, dark, light, dark as the smallest symbol's timing patterns are.
std::int32_t corner_score(const LocatorState& state, const Transform& t) {
    std::int32_t score = 0;
    bool dark = false;
    for (std::int32_t k = 0; k < 8; ++k) {
        const double m = k + 0.5;
        if (module_dark(state, t, m, 7.5, dark) && !dark) ++score;
        if (k < 7 && module_dark(state, t, 7.5, m, dark) && !dark) ++score;
    }
    for (std::int32_t k = 7; k <= 10; ++k) {
        const bool want = k % 2 == 0;
        if (module_dark(state, t, k + 0.5, 0.5, dark) && dark == want) ++score;
        if (module_dark(state, t, 0.5, k + 0.5, dark) && dark == want) ++score;
    }
    return score;
}
constexpr std::int32_t FULL_SCORE = 8 + 7 + 8;

// One timing walk's progress: along row 0 (column false) or column 0.
struct Walk {
    bool column;
    bool open;
    std::int32_t last_dark;  // index of the last dark timing module found
    Vec previous;            // where it lies; the finder's ring before module 8
};

// The dark run through module (k, 0) of row 0 (or (0, k) of column 0), its
// middle and its outer edge added as matches. False where no dark run of a
// module's length lies near where the transform puts it, where the run does
// not meet the light of the quiet zone outward within about a module, or
// where no light parts it from the dark module before it.
bool follow_module(const LocatorState& state, const Transform& t, Walk& walk, std::int32_t k,
                   std::span<Match> matches, std::size_t& count) {
    const auto at = [&](double along, double across, Vec& p) {
        return walk.column ? project(t, across, along, p) : project(t, along, across, p);
    };
    Vec centre{}, ahead{}, outward{};
    if (!at(k + 0.5, 0.5, centre) || !at(k + 1.5, 0.5, ahead) || !at(k + 0.5, -0.5, outward)) {
        return false;
    }
    const Vec step = ahead - centre;
    const double module = length(step);
    const Vec out = outward - centre;
    const double across = length(out);
    if (!(module >= 1.0 && module <= MAX_MODULE && across >= 1.0 && across <= MAX_MODULE) ||
        count + 2 > matches.size()) {
        return false;
    }
    const Vec unit = step * (1.0 / module);
    const Vec out_unit = out * (1.0 / across);
    // The dark run along the row nearest `from`, within 0.7 of a module of
    // it: its ends, in pixels along the row from `from`.
    const auto run_at = [&](Vec from, double& first, double& last) {
        const double reach = 0.7 * module;
        double start = 1e30;
        for (double s = 0; s <= reach; s += 0.5) {
            if (dark_at(state, from + unit * s)) {
                start = s;
                break;
            }
            if (s > 0 && dark_at(state, from - unit * s)) {
                start = -s;
                break;
            }
        }
        if (start > 1e29) return false;
        first = start;
        last = start;
        while (first - start > -1.6 * module && dark_at(state, from + unit * (first - 0.5)))
            first -= 0.5;
        while (last - start < 1.6 * module && dark_at(state, from + unit * (last + 0.5)))
            last += 0.5;
        const double run = last - first + 0.5;
        return run >= 0.4 * module && run <= 1.7 * module;
    };
    // The module may lie up to three quarters of a module either side of
    // where the transform puts it: the lines a quarter, a half and three
    // quarters of a module off too, nearest first.
    double first = 0;
    double last = 0;
    Vec line{};
    bool found = false;
    double offset = 0;
    for (const double o : {0.0, 0.25, -0.25, 0.5, -0.5, 0.75, -0.75}) {
        line = centre + out * o;
        if (run_at(line, first, last)) {
            found = true;
            offset = o;
            break;
        }
    }
    if (!found) return false;
    Vec middle = line + unit * ((first + last) / 2);
    // The symbol's outer edge: outward from the run's middle to the light.
    // A timing module meets the quiet zone there, within half a module of
    // where the transform puts that edge.
    double s = 0;
    while (s < 2.0 * across && dark_at(state, middle + out_unit * s)) s += 0.5;
    const double edge_at = offset * across + s - 0.25;  // from the predicted centre line
    if (edge_at < 0.0 || edge_at > 1.1 * across) return false;
    // The run again half a module inside that edge, on the module's centre line.
    const Vec inside = middle + out_unit * (s - 0.25 - 0.5 * across);
    if (run_at(inside, first, last)) middle = inside + unit * ((first + last) / 2);
    // Light between it and the dark module before it.
    if (dark_at(state, (middle + walk.previous) * 0.5)) return false;
    const double X = walk.column ? 0.5 : k + 0.5;
    const double Y = walk.column ? k + 0.5 : 0.5;
    matches[count++] = {X, Y, middle, 1.0};
    double e = 0;
    while (e < 1.6 * across && dark_at(state, middle + out_unit * e)) e += 0.5;
    if (e >= 0.2 * across && e < 1.6 * across) {
        const Vec edge = middle + out_unit * (e - 0.25);
        matches[count++] = {walk.column ? 0.0 : X, walk.column ? Y : 0.0, edge, 1.0};
    }
    walk.previous = middle;
    return true;
}

// Follows both timing patterns from module 8, each dark module found
// refitting the transform. Returns the last dark index of each walk.
// The matches a grid is fitted to: the rings, the timing patterns, the far edges.
struct MatchSet {
    std::array<Match, RING_MATCHES + MAX_MATCHES + 2 * MAX_SIDE> matches;
    std::size_t count;
};

void walk_timing(const LocatorState& state, const RingMatches& rings, std::size_t first,
                 Transform& t, MatchSet& set, std::int32_t& row_last, std::int32_t& column_last) {
    auto& matches = set.matches;
    std::size_t& count = set.count;
    count = 0;
    for (std::size_t k = 0; k < rings.count; ++k) {
        matches[count] = rings.matches[k];
        relabel(first, matches[count].X, matches[count].Y);
        ++count;
    }
    std::array<Walk, 2> walks = {
        {{false, true, FIRST_TIMING - 2, {}}, {true, true, FIRST_TIMING - 2, {}}}};
    if (!project(t, 6.5, 0.5, walks[0].previous) || !project(t, 0.5, 6.5, walks[1].previous))
        return;
    for (std::int32_t k = FIRST_TIMING; k <= LAST_TIMING; k += 2) {
        bool moved = false;
        for (Walk& walk : walks) {
            if (!walk.open) continue;
            if (follow_module(state, t, walk, k,
                              std::span<Match>(matches.data(), RING_MATCHES + MAX_MATCHES),
                              count)) {
                walk.last_dark = k;
                moved = true;
            } else {
                walk.open = false;
            }
        }
        if (!moved) break;
        Transform refit{};
        if (fit_transform(std::span<const Match>(matches.data(), count), t.centre, t.scale,
                          refit)) {
            t = refit;
        }
    }
    row_last = walks[0].last_dark;
    column_last = walks[1].last_dark;
}

// The symbol's far edges, column `side` and row `side`: along each row (and
// each column) from a module and a half outside the edge the transform
// places inward to the first dark pixel. Where that lies within 0.7 of a
// module of the edge the last module is dark, and the point is matched to
// the edge at the row's place along it; two rounds, each refitting the
// transform. Returns how many edge points the last round found.
std::size_t fit_far_edges(const LocatorState& state, std::int32_t side, Transform& t,
                          MatchSet& set) {
    const std::size_t base = set.count;
    std::size_t found = 0;
    for (std::int32_t round = 0; round < 2; ++round) {
        set.count = base;
        found = 0;
        for (std::int32_t i = 0; i < side; ++i) {
            for (const bool bottom : {false, true}) {
                Vec from{}, to{};
                const double m = i + 0.5;
                const double out = side + 1.5;
                const double in = side - 1.5;
                if (!(bottom ? project(t, m, out, from) && project(t, m, in, to)
                             : project(t, out, m, from) && project(t, in, m, to))) {
                    continue;
                }
                const double span = length(to - from);
                if (!(span >= 2.0 && span <= 3.0 * MAX_MODULE)) continue;
                const Vec unit = (to - from) * (1.0 / span);
                double s = 0;
                while (s <= span && !dark_at(state, from + unit * s)) s += 0.5;
                if (s > span || s <= 0) continue;
                const Vec edge = from + unit * (s - 0.25);
                double X = 0, Y = 0;
                if (!unproject(t, edge, X, Y)) continue;
                const double miss = bottom ? Y - side : X - side;
                if (std::fabs(miss) > 0.7 || set.count >= set.matches.size()) continue;
                set.matches[set.count++] = {bottom ? X : static_cast<double>(side),
                                            bottom ? static_cast<double>(side) : Y, edge, 1.0};
                ++found;
            }
        }
        Transform refit{};
        if (found < 4 || !fit_transform(std::span<const Match>(set.matches.data(), set.count),
                                        t.centre, t.scale, refit)) {
            break;
        }
        t = refit;
    }
    return found;
}

void sample_grid(const LocatorState& state, const Transform& t, std::int32_t side,
                 ModuleMatrix& matrix) {
    constexpr std::size_t stride = (MAX_SIDE + 7) / 8;
    // Modules narrower than three pixels either way are read at one pixel,
    // as the 3 x 3 round would reach into their neighbours.
    Vec o{}, a{}, b{};
    const double mid = side / 2.0;
    bool round = false;
    if (project(t, mid, mid, o) && project(t, mid + 1, mid, a) && project(t, mid, mid + 1, b)) {
        round = length(a - o) >= 4.0 && length(b - o) >= 4.0;
    }
    for (std::int32_t r = 0; r < side; ++r) {
        for (std::int32_t c = 0; c < side; ++c) {
            Vec p{};
            if (!project(t, c + 0.5, r + 0.5, p)) continue;
            bool dark = false;
            if (round) {
                if (p.x > -2.0 && p.y > -2.0 && p.x < 70000.0 && p.y < 70000.0) {
                    dark = dark_round(state, static_cast<std::int32_t>(std::floor(p.x)),
                                      static_cast<std::int32_t>(std::floor(p.y))) >= 5;
                }
            } else {
                dark = dark_at(state, p);
            }
            if (dark) {
                matrix.bytes[static_cast<std::size_t>(r) * stride +
                             static_cast<std::size_t>(c) / 8] |=
                    static_cast<std::uint8_t>(0x80U >> (c % 8));
            }
        }
    }
}

}  // namespace

std::uint16_t sample_oblique_grids(const LocatorState& state,
                                   std::span<ModuleMatrix, OBLIQUE_GRIDS> matrices,
                                   std::array<GridCorners, OBLIQUE_GRIDS>* corners) {
    // Each grid's outer corners, where asked for.
    const auto note_corners = [corners](std::uint16_t grid, const Transform& t, std::int32_t side) {
        if (corners == nullptr) return;
        const double at[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (std::size_t k = 0; k < 4; ++k) {
            Vec p{};
            (*corners)[grid][k] = project(t, at[k][0] * side, at[k][1] * side, p)
                                      ? GridPoint{p.x, p.y}
                                      : GridPoint{0, 0};
        }
    };
    const double width = static_cast<double>(state.pattern_end) - state.pattern_start;
    if (state.bits == nullptr || width < 5.0) return 0;
    const Vec centre{state.finder_x + 0.5, state.finder_y + 0.5};
    if (!dark_at(state, centre)) return 0;
    // The row hit crosses the finder's seven modules; along the slant's long
    // axis, or corner to corner, the finder reaches further.
    const double reach = 2.2 * width;
    // Every eighth ray first: where more than two of those eight miss, no
    // finder's ring lies round this centre, and the other rays are spared.
    std::array<RayCross, RAYS> crossings{};
    std::uint16_t missed = 0;
    for (std::uint16_t k = 0; k < RAYS; ++k) {
        const std::uint16_t i = static_cast<std::uint16_t>((k % 8) * 8 + k / 8);
        const double angle = 6.283185307179586 * i / RAYS;
        crossings[i] = cross_ray(state, centre, {std::cos(angle), std::sin(angle)}, reach);
        if (crossings[i].found) continue;
        ++missed;
        if ((k < 8 && missed > 2) || missed > RAYS - MIN_RAYS) return 0;
    }
    std::array<Vec, RAYS> outer{};
    FinderOutline outline{};
    std::uint16_t count = 0;
    for (std::uint16_t i = 0; i < RAYS; ++i) {
        if (!crossings[i].found) continue;
        const double angle = 6.283185307179586 * i / RAYS;
        const Vec dir{std::cos(angle), std::sin(angle)};
        outer[count] = centre + dir * crossings[i].outer;
        outline.stone[count] = centre + dir * crossings[i].stone;
        outline.inner[count] = centre + dir * crossings[i].inner;
        ++count;
    }
    // A ray whose ring lies much further or nearer than its neighbours'
    // crossed a gap in the ring, or met a mark beyond it: left out.
    {
        std::array<double, RAYS> radius{};
        for (std::uint16_t i = 0; i < count; ++i) radius[i] = length(outer[i] - centre);
        std::uint16_t kept = 0;
        for (std::uint16_t i = 0; i < count; ++i) {
            std::array<double, 4> near{};
            for (std::uint16_t j = 0; j < 4; ++j) {
                const std::uint16_t step =
                    j < 2 ? static_cast<std::uint16_t>(j + 1) : static_cast<std::uint16_t>(j - 1);
                near[j] = radius[(j < 2 ? i + step : i + count - step) % count];
            }
            std::sort(near.begin(), near.end());
            const double typical = (near[1] + near[2]) / 2;
            if (radius[i] > 1.35 * typical || radius[i] * 1.35 < typical) continue;
            outer[kept] = outer[i];
            outline.stone[kept] = outline.stone[i];
            outline.inner[kept] = outline.inner[i];
            ++kept;
        }
        count = kept;
    }
    outline.count = count;
    if (count < MIN_RAYS || !fit_outline(std::span<const Vec>(outer.data(), count), outline))
        return 0;
    const double scale = std::max(1.0, (length(outline.corners[2] - outline.corners[0]) +
                                        length(outline.corners[3] - outline.corners[1])) /
                                           (2.0 * 7.0 * 1.41421356));
    Transform t{};
    RingMatches rings{};
    rings.count = 0;
    if (!corner_transform(outline, rings, 0, centre, scale, t) || !rings_agree(t, outline))
        return 0;
    // The rings refit the transform twice, each time matched to the squares
    // where the last fit placed them.
    for (std::int32_t round = 0; round < 2; ++round) {
        snap_rings(t, outline, std::span<const Vec>(outer.data(), count), rings);
        Transform refit{};
        if (!corner_transform(outline, rings, 0, centre, scale, refit)) break;
        t = refit;
    }
    // The corner diagonal from the body: each corner's score, best first.
    std::array<std::int32_t, 4> scores{};
    std::array<std::size_t, 4> order = {0, 1, 2, 3};
    for (std::size_t k = 0; k < 4; ++k) {
        Transform corner{};
        scores[k] = corner_transform(outline, rings, k, centre, scale, corner)
                        ? corner_score(state, corner)
                        : 0;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
    std::uint16_t grids = 0;
    for (std::size_t j = 0; j < 2; ++j) {
        const std::size_t first = order[j];
        if (scores[first] * 5 < FULL_SCORE * 4) break;
        Transform corner{};
        if (!corner_transform(outline, rings, first, centre, scale, corner)) continue;
        std::int32_t row_last = 0;
        std::int32_t column_last = 0;
        MatchSet set{};
        walk_timing(state, rings, first, corner, set, row_last, column_last);
        // Both walks count the same side: that one; otherwise every side,
        // the counted ones first.
        std::array<std::int32_t, 4> sides{};
        std::size_t side_count = 0;
        const auto add_side = [&](std::int32_t side) {
            if (side < 11 || side > MAX_SIDE) return;
            for (std::size_t s = 0; s < side_count; ++s) {
                if (sides[s] == side) return;
            }
            sides[side_count++] = side;
        };
        add_side(row_last + 1);
        add_side(column_last + 1);
        if (row_last != column_last) {
            for (std::int32_t side = 11; side <= MAX_SIDE; side += 2) add_side(side);
        }
        for (std::size_t s = 0; s < side_count && grids < OBLIQUE_GRIDS; ++s) {
            // The grid fitted to the far edges first, then the grid the
            // timing walks left, for a symbol whose far modules the edges
            // miss.
            MatchSet far = set;
            Transform grid = corner;
            if (fit_far_edges(state, sides[s], grid, far) >= 4) {
                matrices[grids] = ModuleMatrix{};
                sample_grid(state, grid, sides[s], matrices[grids]);
                note_corners(grids, grid, sides[s]);
                ++grids;
                if (grids >= OBLIQUE_GRIDS) break;
            }
            matrices[grids] = ModuleMatrix{};
            sample_grid(state, corner, sides[s], matrices[grids]);
            note_corners(grids, corner, sides[s]);
            ++grids;
        }
    }
    return grids;
}

}  // namespace glim
