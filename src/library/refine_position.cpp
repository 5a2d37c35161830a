// The position of a read symbol refined from its fixed patterns' edges.
//
// The frame (u, v) runs along the symbol's first row (u) and first column
// (v) from the finder, module centres at whole numbers, the corners at -0.5
// and side - 0.5: the order of the result's corners. A transposed (mirrored)
// symbol's frame is the same, since the fixed patterns are symmetric about
// the diagonal. Each edge between two fixed modules of different darkness
// lies on a frame line u = w or v = w; its crossing of the half-way darkness
// between the modules on either side is found along the line's normal, and
// the inverse map, frame coordinate from pixel, fitted to those crossings by
// least squares, one axis at a time; a slanted (projective) map too, taken
// where it fits them much better. Computed without errno and without a
// mathematical function call.
#include "refine_position.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "locate/plane_vector.h"
#include "position.h"

namespace glim {

namespace {

using Vec = PlaneVector;

// Frame to pixels: origin + u du + v dv; and back: u = gu . (p - origin),
// v = gv . (p - origin).
struct Frame {
    Vec origin;
    Vec du;
    Vec dv;
    Vec gu;
    Vec gv;

    [[nodiscard]] Vec at(double u, double v) const { return origin + u * du + v * dv; }
};

// The frame's inverse from its forward part; false when it has none.
bool invert(Frame& frame) {
    const double det = frame.du.x * frame.dv.y - frame.du.y * frame.dv.x;
    if (!(std::abs(det) > 1e-9)) return false;
    frame.gu = {frame.dv.y / det, -frame.dv.x / det};
    frame.gv = {-frame.du.y / det, frame.du.x / det};
    return true;
}

// One edge of the fixed patterns: the frame line u = w (axis 0) or v = w
// (axis 1) at the other coordinate `along`, the symbol's dark module on the
// side of larger w when dark_side is +1.
struct Edge {
    float w;
    float along;
    std::int8_t axis;
    std::int8_t dark_side;
};

// Where an edge was measured: a pixel point on frame line `w` of `axis`.
struct Crossing {
    Vec point;
    double w;
    int axis;
    bool kept;
};

// The symbol's fixed module at (u, v): 1 dark, 0 light, -1 not fixed (data
// and format modules). The quiet zone round the symbol is light.
constexpr int fixed_module(int u, int v, int side) {
    if (u < 0 || v < 0 || u >= side || v >= side) return 0;
    if (u <= 6 && v <= 6) {
        const int du = u > 3 ? u - 3 : 3 - u;
        const int dv = v > 3 ? v - 3 : 3 - v;
        return (du > dv ? du : dv) == 2 ? 0 : 1;
    }
    if ((u == 7 && v <= 7) || (v == 7 && u <= 7)) return 0;
    if (v == 0) return u % 2 == 0 ? 1 : 0;
    if (u == 0) return v % 2 == 0 ? 1 : 0;
    return -1;
}

constexpr std::size_t MAX_EDGES = 96;

// Every edge between fixed modules of a symbol `side` modules a side, those
// of the finder and its separator first (`finder_count` of them).
struct EdgeTable {
    std::array<Edge, MAX_EDGES> edges{};
    std::size_t count = 0;
    std::size_t finder_count = 0;
};

constexpr EdgeTable edge_table(int side) {
    EdgeTable table;
    for (int pass = 0; pass < 2; ++pass) {
        for (int a = -1; a < side; ++a) {
            for (int b = 0; b < side; ++b) {
                // The finder's and separator's edges in the first pass, the
                // timing patterns' in the second.
                const bool finder = a < 7 && b < 7;
                if (finder != (pass == 0)) continue;
                for (std::int8_t axis = 0; axis < 2; ++axis) {
                    const int before =
                        axis == 0 ? fixed_module(a, b, side) : fixed_module(b, a, side);
                    const int after =
                        axis == 0 ? fixed_module(a + 1, b, side) : fixed_module(b, a + 1, side);
                    if (before < 0 || after < 0 || before == after || table.count == MAX_EDGES)
                        continue;
                    table.edges[table.count++] = {static_cast<float>(a + 0.5),
                                                  static_cast<float>(b), axis,
                                                  static_cast<std::int8_t>(after == 1 ? 1 : -1)};
                }
            }
        }
        if (pass == 0) table.finder_count = table.count;
    }
    return table;
}

// The edge tables of M1 to M4.
constexpr std::array<EdgeTable, 4> EDGE_TABLES = {edge_table(11), edge_table(13), edge_table(15),
                                                  edge_table(17)};
static_assert(EDGE_TABLES[3].count < MAX_EDGES, "every edge of M4 listed");

// The symbol's darkness at pixel point p, bilinear between pixel centres
// (pixel (i, j) covers i..i+1, j..j+1); false outside the rows.
bool darkness_at(const DarknessRows& rows, bool inverted, Vec p, double& value) {
    const double fx = p.x - 0.5;
    const double fy = p.y - 0.5;
    if (!(fx >= 0 && fy >= 0 && fx < rows.width - 1.0 && fy < rows.height - 1.0)) return false;
    const auto ix = static_cast<std::uint32_t>(fx);
    const auto iy = static_cast<std::uint32_t>(fy);
    const double ax = fx - ix;
    const double ay = fy - iy;
    const std::uint8_t* row = rows.pixels + std::size_t{iy} * rows.width + ix;
    const double top = row[0] + ax * (row[1] - row[0]);
    const std::uint8_t* next = row + rows.width;
    const double bottom = next[0] + ax * (next[1] - next[0]);
    value = top + ay * (bottom - top);
    if (inverted) value = 255.0 - value;
    return true;
}

// The least contrast (of 255) between an edge's two modules that is measured.
constexpr double LEAST_CONTRAST = 20.0;
// Profile samples at most a sixth of a module apart (halved further about
// the crossing), at most this many either side.
constexpr double PROFILE_STEP = 0.16;
constexpr int PROFILE_MOST = 8;

// The crossing of `threshold` rising along samples[0..count) (at t0 + i step)
// nearest t = `near`; false when it never rises through it.
bool rising_crossing(const double* samples, int count, double t0, double step, double threshold,
                     double near, int& index) {
    double best = 1e9;
    index = -1;
    for (int i = 0; i + 1 < count; ++i) {
        if (!(samples[i] < threshold && samples[i + 1] >= threshold)) continue;
        const double t = t0 + step * (i + (threshold - samples[i]) / (samples[i + 1] - samples[i]));
        const double d = t > near ? t - near : near - t;
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index >= 0;
}

// Measures `edge` around where `frame` puts it, `reach` modules either side
// along its normal: the half-way crossing between its two modules' darkness.
bool measure_edge(const DarknessRows& rows, bool inverted, const Frame& frame, const Edge& edge,
                  double reach, Crossing& crossing) {
    const bool on_u = edge.axis == 0;
    const Vec start = on_u ? frame.at(edge.w, edge.along) : frame.at(edge.along, edge.w);
    const Vec gradient = on_u ? frame.gu : frame.gv;
    const double g2 = dot(gradient, gradient);
    if (!(g2 > 0)) return false;
    // One module of the edge's own coordinate towards its dark module, and
    // one along the edge.
    const Vec normal = (edge.dark_side / g2) * gradient;
    const Vec along = on_u ? frame.dv : frame.du;
    constexpr int COUNT = 2 * PROFILE_MOST + 1;
    const int steps = static_cast<int>(reach / PROFILE_STEP + 0.99);
    const int half = steps < PROFILE_MOST ? steps : PROFILE_MOST;
    const int count = 2 * half + 1;
    const double step = reach / half;
    std::array<double, COUNT> samples{};
    double low = 255;
    double high = 0;
    for (int i = 0; i < count; ++i) {
        if (!darkness_at(rows, inverted, start + ((i - half) * step) * normal, samples[i]))
            return false;
        low = samples[i] < low ? samples[i] : low;
        high = samples[i] > high ? samples[i] : high;
    }
    if (high - low < LEAST_CONTRAST) return false;
    int index = 0;
    if (!rising_crossing(samples.data(), count, -reach, step, (low + high) / 2, 0, index))
        return false;
    double t = -reach + step * (index + 0.5);
    // The two modules' own darkness, each at its centre, half a module from
    // the edge, a little either way along it: the lightest and the darkest
    // of each three, which a mark or a speck inside a module moves neither
    // way and noise moves both alike.
    double light = 255;
    double dark = 0;
    for (int k = -1; k <= 1; ++k) {
        double a = 0;
        double b = 0;
        const Vec p = start + t * normal + (0.3 * k) * along;
        if (!darkness_at(rows, inverted, p + (-0.5) * normal, a) ||
            !darkness_at(rows, inverted, p + 0.5 * normal, b))
            return false;
        light = a < light ? a : light;
        dark = b > dark ? b : dark;
    }
    if (dark - light < LEAST_CONTRAST) return false;
    const double threshold = (light + dark) / 2;
    if (!rising_crossing(samples.data(), count, -reach, step, threshold, t, index)) return false;
    // Halved within its sample step, then taken as straight.
    double t_low = -reach + step * index;
    double t_high = t_low + step;
    double v_low = samples[index];
    double v_high = samples[index + 1];
    for (int k = 0; k < 4; ++k) {
        const double t_mid = (t_low + t_high) / 2;
        double v_mid = 0;
        if (!darkness_at(rows, inverted, start + t_mid * normal, v_mid)) return false;
        if (v_mid < threshold) {
            t_low = t_mid;
            v_low = v_mid;
        } else {
            t_high = t_mid;
            v_high = v_mid;
        }
    }
    t = v_high > v_low ? t_low + (t_high - t_low) * (threshold - v_low) / (v_high - v_low)
                       : (t_low + t_high) / 2;
    crossing = {start + t * normal, edge.w, edge.axis, true};
    return true;
}

// The fit of one frame coordinate: coordinate = a x + b y + c over the
// kept crossings of `axis`, x and y in modules from `ref`.
struct AxisFit {
    double a = 0;
    double b = 0;
    double c = 0;
    double rms = 0;  // in modules
    int count = 0;
};

bool fit_axis(std::span<Crossing> crossings, int axis, Vec ref, double module, AxisFit& fit) {
    // Rounds of fitting, each dropping the crossings far from the last fit.
    for (int round = 0; round < 4; ++round) {
        double s[3][3] = {};
        double r[3] = {};
        int count = 0;
        for (const Crossing& c : crossings) {
            if (!c.kept || c.axis != axis) continue;
            const double x = (c.point.x - ref.x) / module;
            const double y = (c.point.y - ref.y) / module;
            const double f[3] = {x, y, 1};
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) s[i][j] += f[i] * f[j];
                r[i] += f[i] * c.w;
            }
            ++count;
        }
        if (count < 8) return false;
        const auto det3 = [](const double m[3][3]) {
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                   m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        const double det = det3(s);
        if (!(std::abs(det) > 1e-9 * count * count * count)) return false;
        double solved[3] = {};
        for (int k = 0; k < 3; ++k) {
            double m[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) m[i][j] = j == k ? r[i] : s[i][j];
            solved[k] = det3(m) / det;
        }
        fit.a = solved[0];
        fit.b = solved[1];
        fit.c = solved[2];
        double sum = 0;
        for (const Crossing& c : crossings) {
            if (!c.kept || c.axis != axis) continue;
            const double e = fit.a * (c.point.x - ref.x) / module +
                             fit.b * (c.point.y - ref.y) / module + fit.c - c.w;
            sum += e * e;
        }
        fit.rms = std::sqrt(sum / count);
        fit.count = count;
        const double limit = 3 * fit.rms > 0.1 ? 3 * fit.rms : 0.1;
        bool dropped = false;
        for (Crossing& c : crossings) {
            if (!c.kept || c.axis != axis) continue;
            const double e = fit.a * (c.point.x - ref.x) / module +
                             fit.b * (c.point.y - ref.y) / module + fit.c - c.w;
            if (e > limit || e < -limit) {
                c.kept = false;
                dropped = true;
            }
        }
        if (!dropped) return true;
    }
    return true;
}

// The frame of the two axes' fits; false when they are degenerate.
bool frame_of(const AxisFit& u, const AxisFit& v, Vec ref, double module, Frame& frame) {
    frame.gu = {u.a / module, u.b / module};
    frame.gv = {v.a / module, v.b / module};
    const double det = frame.gu.x * frame.gv.y - frame.gu.y * frame.gv.x;
    if (!(std::abs(det) > 1e-12)) return false;
    frame.du = {frame.gv.y / det, -frame.gv.x / det};
    frame.dv = {-frame.gu.y / det, frame.gu.x / det};
    frame.origin = ref + (-u.c) * frame.du + (-v.c) * frame.dv;
    return true;
}

// The largest residual in modules a fit keeps.
constexpr double WORST_RMS = 0.15;

// Measures `edges` round `frame`, adds their crossings to those `crossings`
// holds already (`count` of them), and fits a new frame to them all.
bool refit(const DarknessRows& rows, bool inverted, std::span<const Edge> edges, double reach,
           double module, std::array<Crossing, MAX_EDGES>& crossings, std::size_t& count,
           Frame& frame) {
    for (const Edge& edge : edges) {
        if (count < MAX_EDGES && measure_edge(rows, inverted, frame, edge, reach, crossings[count]))
            ++count;
    }
    for (std::size_t i = 0; i < count; ++i) crossings[i].kept = true;
    const std::span<Crossing> measured(crossings.data(), count);
    const Vec ref = frame.origin;
    AxisFit u;
    AxisFit v;
    if (!fit_axis(measured, 0, ref, module, u) || !fit_axis(measured, 1, ref, module, v))
        return false;
    if (u.rms > WORST_RMS || v.rms > WORST_RMS) return false;
    Frame fitted{};
    if (!frame_of(u, v, ref, module, fitted)) return false;
    frame = fitted;
    return true;
}

// A slanted frame: u = (a x + b y + c) / (g x + h y + 1) and v = (d x + e y
// + f) / (g x + h y + 1), x and y in modules from `ref`; the parameters in
// that order.
struct Slant {
    std::array<double, 8> p{};
    Vec ref{};
    double module = 1;

    // The pixel point of frame point (u, v); false where the slant has none.
    bool point(double u, double v, Vec& out) const {
        const double m00 = p[0] - u * p[6];
        const double m01 = p[1] - u * p[7];
        const double m10 = p[3] - v * p[6];
        const double m11 = p[4] - v * p[7];
        const double det = m00 * m11 - m01 * m10;
        if (!(std::abs(det) > 1e-12)) return false;
        const double r0 = u - p[2];
        const double r1 = v - p[5];
        out = ref + module * Vec{(r0 * m11 - m01 * r1) / det, (m00 * r1 - r0 * m10) / det};
        return true;
    }

    // How far crossing `c` lies off its frame line, in modules.
    [[nodiscard]] double miss(const Crossing& c) const {
        const double x = (c.point.x - ref.x) / module;
        const double y = (c.point.y - ref.y) / module;
        const std::size_t at = c.axis == 0 ? 0 : 3;
        const double denominator = p[6] * x + p[7] * y + 1;
        if (!(denominator > 0.5)) return 1e9;
        return (p[at] * x + p[at + 1] * y + p[at + 2]) / denominator - c.w;
    }
};

// How well a frame fits every crossing measured: those it puts within a
// tenth of a module of their lines, and their root-mean-square miss.
struct Fitness {
    int close = 0;
    double rms = 0;
};

constexpr double CLOSE = 0.1;

template <typename Miss>
Fitness fitness(std::span<const Crossing> crossings, Miss miss) {
    Fitness f;
    double sum = 0;
    for (const Crossing& c : crossings) {
        const double e = miss(c);
        if (!(e <= CLOSE && e >= -CLOSE)) continue;
        sum += e * e;
        ++f.close;
    }
    f.rms = f.close > 0 ? std::sqrt(sum / f.close) : 0;
    return f;
}

// The slanted frame fitted to `crossings` by linear least squares on the
// equations times their denominator, in rounds that drop the crossings far
// from the last; false when the crossings do not settle it.
bool fit_slant(std::span<Crossing> crossings, Slant& slant) {
    for (Crossing& c : crossings) c.kept = true;
    for (int round = 0; round < 4; ++round) {
        double m[8][9] = {};
        for (const Crossing& c : crossings) {
            if (!c.kept) continue;
            const double x = (c.point.x - slant.ref.x) / slant.module;
            const double y = (c.point.y - slant.ref.y) / slant.module;
            const int at = c.axis == 0 ? 0 : 3;
            double row[8] = {};
            row[at] = x;
            row[at + 1] = y;
            row[at + 2] = 1;
            row[6] = -c.w * x;
            row[7] = -c.w * y;
            for (int i = 0; i < 8; ++i) {
                for (int j = 0; j < 8; ++j) m[i][j] += row[i] * row[j];
                m[i][8] += row[i] * c.w;
            }
        }
        // Gaussian elimination with the largest pivot of each column.
        for (int k = 0; k < 8; ++k) {
            int best = k;
            for (int i = k + 1; i < 8; ++i)
                best = std::abs(m[i][k]) > std::abs(m[best][k]) ? i : best;
            if (!(std::abs(m[best][k]) > 1e-9)) return false;
            for (int j = 0; j < 9; ++j) std::swap(m[k][j], m[best][j]);
            for (int i = k + 1; i < 8; ++i) {
                const double f = m[i][k] / m[k][k];
                for (int j = k; j < 9; ++j) m[i][j] -= f * m[k][j];
            }
        }
        for (int k = 7; k >= 0; --k) {
            double sum = m[k][8];
            for (int j = k + 1; j < 8; ++j) sum -= m[k][j] * slant.p[static_cast<std::size_t>(j)];
            slant.p[static_cast<std::size_t>(k)] = sum / m[k][k];
        }
        double sum = 0;
        int count = 0;
        for (const Crossing& c : crossings) {
            if (!c.kept) continue;
            const double e = slant.miss(c);
            sum += e * e;
            ++count;
        }
        const double rms = std::sqrt(sum / count);
        const double limit = 3 * rms > CLOSE ? 3 * rms : CLOSE;
        bool dropped = false;
        for (Crossing& c : crossings) {
            const double e = slant.miss(c);
            if (c.kept && !(e <= limit && e >= -limit)) {
                c.kept = false;
                dropped = true;
            }
        }
        if (!dropped) break;
    }
    return true;
}

// The most foreshortening a slanted fit may show: its pitch changing by 3 %
// a module.
constexpr double MOST_SLANT = 0.03;

}  // namespace

void refine_position(const DarknessRows& rows, ReadResult& result) {
    if (!result.located || result.version < 1 || result.version > 4 || rows.pixels == nullptr ||
        rows.width < 2 || rows.height < 2 || !(rows.scale_x > 0) || !(rows.scale_y > 0))
        return;
    const int side = 2 * result.version + 9;
    std::array<Vec, 4> corners{};
    for (std::size_t k = 0; k < 4; ++k) {
        corners[k] = {result.corners[k].x / rows.scale_x, result.corners[k].y / rows.scale_y};
    }
    Frame frame{};
    frame.du = (1.0 / side) * (corners[1] - corners[0]);
    frame.dv = (1.0 / side) * (corners[3] - corners[0]);
    frame.origin = corners[0] + 0.5 * frame.du + 0.5 * frame.dv;
    if (!invert(frame)) return;
    const double module = std::sqrt(dot(frame.du, frame.du));
    // Modules under two pixels show their edges too blurred to measure.
    if (!(module >= 2.0)) return;
    const double turn = frame.du.x * frame.dv.y - frame.du.y * frame.dv.x;
    const EdgeTable& table = EDGE_TABLES[static_cast<std::size_t>(result.version - 1)];
    const Edge* const edges = table.edges.data();
    // The finder first, near where the read put it; then the timing
    // patterns round the finder's fit, whose direction and pitch carry to
    // their far ends, fitted with the finder's crossings. A symbol whose
    // timing patterns the rows cut off (at a window's edge) keeps the
    // finder's pitch.
    std::array<Crossing, MAX_EDGES> crossings{};
    std::size_t measured = 0;
    if (!refit(rows, result.inverted, std::span<const Edge>(edges, table.finder_count), 0.8, module,
               crossings, measured, frame))
        return;
    if (!refit(rows, result.inverted,
               std::span<const Edge>(edges + table.finder_count, table.count - table.finder_count),
               0.5, module, crossings, measured, frame))
        return;
    const double fitted_turn = frame.du.x * frame.dv.y - frame.du.y * frame.dv.x;
    if (!(fitted_turn * turn > 0)) return;
    const double at[4][2] = {
        {-0.5, -0.5}, {side - 0.5, -0.5}, {side - 0.5, side - 0.5}, {-0.5, side - 0.5}};
    std::array<Vec, 4> refined{};
    for (std::size_t k = 0; k < 4; ++k) refined[k] = frame.at(at[k][0], at[k][1]);
    // A symbol seen at a slant: its timing patterns' pitch changes along
    // them, which a slanted frame fits much better than the affine one; its
    // far corner is where that frame puts it. A slanted pass's read takes
    // no other.
    const std::span<Crossing> all(crossings.data(), measured);
    const Fitness affine = fitness(all, [&frame](const Crossing& c) {
        return dot(c.axis == 0 ? frame.gu : frame.gv, c.point - frame.origin) - c.w;
    });
    Slant slant{};
    slant.ref = frame.origin;
    slant.module = module;
    bool slanted = false;
    if (fit_slant(all, slant) && std::abs(slant.p[6]) < MOST_SLANT &&
        std::abs(slant.p[7]) < MOST_SLANT) {
        const Fitness fit = fitness(all, [&slant](const Crossing& c) { return slant.miss(c); });
        if (fit.close > affine.close + 2 ||
            (fit.close >= affine.close && fit.rms < 0.7 * affine.rms)) {
            std::array<Vec, 4> points{};
            slanted = true;
            for (std::size_t k = 0; k < 4; ++k)
                slanted = slanted && slant.point(at[k][0], at[k][1], points[k]);
            if (slanted) refined = points;
        }
    }
    if (!slanted && (result.pass == Pass::PERSPECTIVE || result.pass == Pass::OBLIQUE)) return;
    for (std::size_t k = 0; k < 4; ++k) {
        const Vec moved = refined[k] - corners[k];
        if (!(dot(moved, moved) < module * module)) return;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        result.corners[k] = {static_cast<float>(refined[k].x * rows.scale_x),
                             static_cast<float>(refined[k].y * rows.scale_y)};
    }
    set_angle_and_module(result);
}

void refine_read_position(const PixelPlane& plane, const LargeImage& large, ReadResult& result) {
    if (large.width == 0) {
        refine_position({plane.pixels.data(), plane.width, plane.height, 1.0, 1.0}, result);
        return;
    }
    if (large.pixels == nullptr) return;
    // A picture its decoder gave smaller stands for its full size.
    const bool smaller = large.reduction > 1;
    const double scale_x = smaller ? static_cast<double>(large.full_width) / large.width : 1.0;
    const double scale_y = smaller ? static_cast<double>(large.full_height) / large.height : 1.0;
    refine_position({large.pixels.get(), large.width, large.height, scale_x, scale_y}, result);
}

}  // namespace glim
