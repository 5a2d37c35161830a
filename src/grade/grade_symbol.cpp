// The grader's measurements. The read's grid gives where each module should
// be; the two timing lines (row 0 and column 0, each from the finder's edge
// to the symbol's far side) are then followed on the grey plane, their
// module edges found where the reflectance crosses the global threshold, so
// that the grid's centres, its scale along each axis and its bends are
// measured rather than assumed. Every module, the quiet zone's two modules
// round the symbol included, is sampled through a round synthetic aperture
// at its measured centre; the grades come from those reflectances alone.
#include "grade/grade_symbol.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>

#include "decode/rs_decoder.h"
#include "decode/unmask.h"
#include "encode/symbol_matrix.h"
#include "symbol/module_geometry.h"
#include "symbol/symbol_parameters.h"

namespace glim {

namespace {

constexpr int QUIET = 2;  // quiet-zone modules graded on each side
constexpr int GRID = GRADE_GRID_SIDE;
constexpr double NOT_MEASURED = std::numeric_limits<double>::quiet_NaN();

// The thresholds of each graded measure, A first.
constexpr double CONTRAST_LIMITS[4] = {70, 55, 40, 20};
constexpr double MODULATION_LIMITS[4] = {0.50, 0.40, 0.30, 0.20};
constexpr double UNUSED_EC_LIMITS[4] = {0.62, 0.50, 0.37, 0.25};
constexpr double AXIAL_LIMITS[4] = {0.06, 0.08, 0.10, 0.12};
constexpr double GRID_LIMITS[4] = {0.38, 0.50, 0.63, 0.75};
// Fixed-pattern segments and format information: modules (bits) wrong.
constexpr double DAMAGE_LIMITS[4] = {0, 1, 2, 3};

std::size_t grid_index(int column, int row) {
    return static_cast<std::size_t>((row + QUIET) * GRID + column + QUIET);
}

struct Point {
    double x;
    double y;
};

Point operator+(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}
Point operator*(double k, Point a) {
    return {k * a.x, k * a.y};
}
double length(Point a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}

Point point_of(const SampledGrid& grid, double column, double row) {
    const GridPoint p = grid_point(grid, column, row);
    return {p.x, p.y};
}

// The plane's reflectance (0..100 %) through the calibration.
struct Reflectance {
    const PlaneView* plane;
    double white;
    double black;

    [[nodiscard]] double of_darkness(double darkness) const {
        const double grey = 255.0 - darkness;
        const double r = (grey - black) * 100.0 / (white - black);
        return std::clamp(r, 0.0, 100.0);
    }

    // Bilinear between the four pixels round (x, y); outside the plane, dark.
    [[nodiscard]] double at(double x, double y) const {
        const double fx = std::floor(x);
        const double fy = std::floor(y);
        const auto x0 = static_cast<long>(fx);
        const auto y0 = static_cast<long>(fy);
        if (x0 < 0 || y0 < 0 || x0 + 1 >= plane->width || y0 + 1 >= plane->height) {
            return of_darkness(255);
        }
        const double tx = x - fx;
        const double ty = y - fy;
        const std::uint8_t* row = plane->pixels + static_cast<std::size_t>(y0) * plane->width;
        const std::uint8_t* next = row + plane->width;
        const double top = row[x0] * (1 - tx) + row[x0 + 1] * tx;
        const double bottom = next[x0] * (1 - tx) + next[x0 + 1] * tx;
        return of_darkness(top * (1 - ty) + bottom * ty);
    }

    // The mean over the pixels whose centres lie inside the aperture's
    // circle; below a pixel and a half across, the bilinear value. Pixels
    // outside the plane are left out; an aperture wholly outside reads dark.
    [[nodiscard]] double aperture(double x, double y, double diameter) const {
        if (diameter < 1.5) return at(x, y);
        const double radius = diameter / 2;
        const long left = std::max<long>(0, static_cast<long>(-std::floor(radius - x)));
        const long right =
            std::min<long>(plane->width - 1, static_cast<long>(std::floor(x + radius)));
        const long top = std::max<long>(0, static_cast<long>(-std::floor(radius - y)));
        const long bottom =
            std::min<long>(plane->height - 1, static_cast<long>(std::floor(y + radius)));
        double sum = 0;
        long count = 0;
        for (long j = top; j <= bottom; ++j) {
            const std::uint8_t* row = plane->pixels + static_cast<std::size_t>(j) * plane->width;
            for (long i = left; i <= right; ++i) {
                const double dx = static_cast<double>(i) - x;
                const double dy = static_cast<double>(j) - y;
                if (dx * dx + dy * dy <= radius * radius) {
                    sum += row[i];
                    ++count;
                }
            }
        }
        return count == 0 ? of_darkness(255) : of_darkness(sum / static_cast<double>(count));
    }
};

// Module k of a timing line (row 0 or column 0) of a symbol of `side`: the
// finder's edge 0..6 dark, the separator 7 light, then alternating from a
// dark 8; the quiet zone light.
bool timing_dark(int k, int side) {
    if (k < 0 || k >= side) return false;
    return k < 7 || (k >= 8 && k % 2 == 0);
}

// One timing line as measured: the centre of module k along the line in
// read-grid modules (NaN where its edges were not found), the fitted line
// (plane point = origin + k step), the largest distance of a measured
// centre from it, and the dark and light modules' mean widths.
struct AxisMeasure {
    std::array<double, MAX_SIDE> centre;
    std::array<double, 7> inner;  // the finder's modules, evenly between its edges
    std::array<Point, MAX_SIDE> point;
    Point origin;
    Point step;
    double deviation;  // modules
    double growth;     // modules
    bool fitted;
    int found;  // centres measured
};

// The timing line along the rows (`along_row`) or down the columns.
class TimingLine {
  public:
    TimingLine(const SampledGrid& grid, const Reflectance& reflect, bool along_row, int side,
               double threshold)
        : grid_(grid),
          reflect_(reflect),
          along_row_(along_row),
          side_(side),
          threshold_(threshold) {}

    // The plane point t modules along the line and `off` across it.
    [[nodiscard]] Point at(double t, double off = 0) const {
        return along_row_ ? point_of(grid_, t, off) : point_of(grid_, off, t);
    }

    // The outer edge of the dark module centred at t: the crossing from
    // the quiet zone's side (light to dark, across the line) nearest
    // `expected`, within 0.6 of a module; NaN if there is none. The grid has
    // the edge at -0.5.
    [[nodiscard]] double outer_edge(double t, double expected) const {
        constexpr double STEP = 1.0 / 32;
        const auto value = [&](double off) {
            double sum = 0;
            for (const double d : {-0.2, 0.0, 0.2}) {
                const Point p = at(t + d, off);
                sum += reflect_.at(p.x, p.y);
            }
            return sum / 3 - threshold_;
        };
        double best = NOT_MEASURED;
        double previous_off = expected - 0.6;
        double previous = value(previous_off);
        for (double off = previous_off + STEP; off <= expected + 0.6 + 1e-9; off += STEP) {
            const double v = value(off);
            if (previous >= 0 && v < 0) {
                const double at_off = previous_off + STEP * previous / (previous - v);
                if (std::isnan(best) || std::abs(at_off - expected) < std::abs(best - expected)) {
                    best = at_off;
                }
            }
            previous = v;
            previous_off = off;
        }
        return best;
    }

    // The reflectance across the line at t: three points a fifth of a
    // module apart, against a speck on the line.
    [[nodiscard]] double profile(double t) const {
        double sum = 0;
        for (const double s : {-0.2, 0.0, 0.2}) {
            const Point p = along_row_ ? point_of(grid_, t, s) : point_of(grid_, s, t);
            sum += reflect_.at(p.x, p.y);
        }
        return sum / 3;
    }

    // The edge between modules b - 1 and b: the threshold crossing of the
    // right sense nearest `expected` within `reach`; NaN if none.
    [[nodiscard]] double edge(int b, double expected, double reach) const {
        const bool falling = timing_dark(b, side_);
        constexpr double STEP = 1.0 / 32;
        double best = NOT_MEASURED;
        double previous_t = expected - reach;
        double previous = profile(previous_t) - threshold_;
        for (double t = previous_t + STEP; t <= expected + reach + 1e-9; t += STEP) {
            const double value = profile(t) - threshold_;
            const bool crosses =
                falling ? (previous >= 0 && value < 0) : (previous < 0 && value >= 0);
            if (crosses) {
                const double at = previous_t + STEP * previous / (previous - value);
                if (std::isnan(best) || std::abs(at - expected) < std::abs(best - expected)) {
                    best = at;
                }
            }
            previous = value;
            previous_t = t;
        }
        return best;
    }

    [[nodiscard]] AxisMeasure measure() const {
        AxisMeasure m{};
        std::array<double, MAX_SIDE + 1> edges{};
        edges.fill(NOT_MEASURED);
        // The finder's two edges where the grid puts them; then each edge of
        // the timing pattern where the edges found so far say the next lies,
        // so that a grid scaled or bent otherwise than the read's is followed.
        edges[0] = edge(0, 0, 0.75);
        edges[7] = edge(7, 7, 0.75);
        double stride = 1.0;
        if (!std::isnan(edges[0]) && !std::isnan(edges[7])) stride = (edges[7] - edges[0]) / 7;
        double last = std::isnan(edges[7]) ? 7.0 : edges[7];
        for (int b = 8; b <= side_; ++b) {
            const double expected = last + stride;
            const double found = edge(b, expected, 0.6 * stride);
            edges[static_cast<std::size_t>(b)] = found;
            last = std::isnan(found) ? expected : found;
            // The local pitch from the last two modules found, against the
            // drift of a bent grid; the dots' growth cancels over a pair.
            if (b >= 9 && !std::isnan(edges[static_cast<std::size_t>(b) - 2]) &&
                !std::isnan(found)) {
                stride = (found - edges[static_cast<std::size_t>(b) - 2]) / 2;
            }
        }
        m.centre.fill(NOT_MEASURED);
        m.centre[3] = (edges[0] + edges[7]) / 2;
        for (int k = 7; k < side_; ++k) {
            m.centre[static_cast<std::size_t>(k)] =
                (edges[static_cast<std::size_t>(k)] + edges[static_cast<std::size_t>(k) + 1]) / 2;
        }
        // Inside the finder, where the line shows no edges, the centres lie
        // evenly between its two outer edges (for sampling only).
        m.inner.fill(NOT_MEASURED);
        for (int k = 0; k < 7; ++k) {
            m.inner[static_cast<std::size_t>(k)] = edges[0] + (k + 0.5) * (edges[7] - edges[0]) / 7;
        }
        // Across the line: the outer edge of each dark module, against the
        // quiet zone, places it sideways (half a module inside the edge; the
        // dots' growth moves every one alike, which the line fit takes up);
        // a light module lies between its two dark neighbours.
        std::array<double, MAX_SIDE> across{};
        across.fill(NOT_MEASURED);
        double expected_edge = -0.5;  // followed from the finder outwards
        for (int k = 0; k < side_; ++k) {
            double c = m.centre[static_cast<std::size_t>(k)];
            if (k < 7 && k != 3) c = m.inner[static_cast<std::size_t>(k)];
            if (!timing_dark(k, side_) || std::isnan(c)) continue;
            const double found = outer_edge(c, expected_edge);
            if (std::isnan(found)) continue;
            across[static_cast<std::size_t>(k)] = found + 0.5;
            expected_edge = found;
        }
        for (int k = 8; k + 1 < side_; ++k) {
            const auto i = static_cast<std::size_t>(k);
            if (!timing_dark(k, side_) && !std::isnan(across[i - 1]) &&
                !std::isnan(across[i + 1])) {
                across[i] = (across[i - 1] + across[i + 1]) / 2;
            }
        }
        across[7] = !std::isnan(across[6]) && !std::isnan(across[8]) ? (across[6] + across[8]) / 2
                                                                     : NOT_MEASURED;
        // The least-squares line through the measured centres, by index.
        double n = 0, sk = 0, skk = 0;
        Point sp{0, 0}, skp{0, 0};
        for (int k = 0; k < side_; ++k) {
            const double c = m.centre[static_cast<std::size_t>(k)];
            if (std::isnan(c)) continue;
            const double side_off = across[static_cast<std::size_t>(k)];
            const Point p = at(c, std::isnan(side_off) ? 0.0 : side_off);
            m.point[static_cast<std::size_t>(k)] = p;
            ++m.found;
            n += 1;
            sk += k;
            skk += static_cast<double>(k) * k;
            sp = sp + p;
            skp = skp + static_cast<double>(k) * p;
        }
        const double det = n * skk - sk * sk;
        m.fitted = n >= 3 && det > 0;
        if (!m.fitted) {
            m.origin = at(0);
            m.step = at(1) - at(0);
            m.deviation = NOT_MEASURED;
            m.growth = NOT_MEASURED;
            return m;
        }
        m.step = (1 / det) * Point{n * skp.x - sk * sp.x, n * skp.y - sk * sp.y};
        m.origin = (1 / n) * (sp - sk * m.step);
        const double pitch = length(m.step);
        m.deviation = 0;
        for (int k = 0; k < side_; ++k) {
            if (std::isnan(m.centre[static_cast<std::size_t>(k)])) continue;
            const Point off = m.point[static_cast<std::size_t>(k)] - (m.origin + k * m.step);
            m.deviation = std::max(m.deviation, length(off) / pitch);
        }
        // Widths of the alternating modules from 7 on, dark against light.
        double dark = 0, light = 0, dark_n = 0, light_n = 0;
        for (int k = 7; k < side_; ++k) {
            const double a = edges[static_cast<std::size_t>(k)];
            const double b = edges[static_cast<std::size_t>(k) + 1];
            if (std::isnan(a) || std::isnan(b)) continue;
            const double width = length(at(b) - at(a)) / pitch;
            if (timing_dark(k, side_)) {
                dark += width;
                dark_n += 1;
            } else {
                light += width;
                light_n += 1;
            }
        }
        m.growth = dark_n > 0 && light_n > 0 ? (dark / dark_n - light / light_n) / 2 : NOT_MEASURED;
        // Rounding's dust on a perfect print reads as no growth at all.
        if (std::abs(m.growth) < 1e-9) m.growth = 0;
        return m;
    }

    // The plane point of module k along the line: its measured centre where
    // there is one, else the fitted line's.
    [[nodiscard]] Point module(const AxisMeasure& m, int k) const {
        if (k >= 0 && k < side_ && m.fitted && !std::isnan(m.centre[static_cast<std::size_t>(k)])) {
            return m.point[static_cast<std::size_t>(k)];
        }
        if (k >= 0 && k < 7 && m.fitted && !std::isnan(m.inner[static_cast<std::size_t>(k)])) {
            return at(m.inner[static_cast<std::size_t>(k)]);
        }
        if (m.fitted) return m.origin + k * m.step;
        return at(k);
    }

  private:
    const SampledGrid& grid_;
    const Reflectance& reflect_;
    bool along_row_;
    int side_;
    double threshold_;
};

// A damage count's grade: none A, one B, two C, three D, more F.
std::uint8_t damage_grade(int count) {
    return band_grade(count, DAMAGE_LIMITS, false);
}

// The unused error correction of erasures and errors against `capacity`
// (twice the symbol's correction limit; 0 for M1, which only detects).
double unused_ec(int erasures, int errors, int capacity) {
    const int used = erasures + 2 * errors;
    if (capacity <= 0) return used == 0 ? 1.0 : 0.0;
    return std::max(0.0, 1.0 - static_cast<double>(used) / capacity);
}

bool is_fixed(int c, int r) {
    const bool finder = c < 7 && r < 7;
    const bool separator = (c == 7 && r <= 7) || (r == 7 && c <= 7);
    const bool timing = (r == 0 && c >= 8) || (c == 0 && r >= 8);
    return finder || separator || timing;
}

bool is_format(int c, int r) {
    return (c == 8 && r >= 1 && r <= 8) || (r == 8 && c >= 1 && c <= 7);
}

// The fixed pattern's segments: 0 the finder and its separator, 1 the
// timing patterns, 2 the quiet zone.
int segment_of(int c, int r, int side) {
    if (c < 0 || r < 0 || c >= side || r >= side) return 2;
    const bool timing = (r == 0 && c >= 8) || (c == 0 && r >= 8);
    return timing ? 1 : 0;
}

// The format value (symbol number x 4 + mask) nearest the sampled format
// modules, and how many of their bits differ from it.
struct FormatFound {
    std::uint16_t value;
    int errors;
};

FormatFound nearest_format(const ModuleMatrix& sampled) {
    std::uint32_t word = 0;
    for (std::uint16_t k = 0; k < 15; ++k) {
        const ModulePosition at = format_module(k);
        word |= static_cast<std::uint32_t>(module_at(sampled, at.x, at.y)) << k;
    }
    FormatFound best{0, 16};
    for (std::uint16_t value = 0; value < 32; ++value) {
        const int distance = std::popcount(word ^ format_info_code(value));
        if (distance < best.errors) best = {value, distance};
    }
    return best;
}

// The module grid as a projective map, module (c, r) at
// (o + c u + r v) / (1 + c a + r b): a symbol seen at a slant, whose far
// modules are shorter, is a regular grid in it.
struct Projective {
    Point o;
    Point u;
    Point v;
    double a;
    double b;
    bool fitted;

    [[nodiscard]] Point at(double c, double r) const {
        const double w = 1 + c * a + r * b;
        return (1 / w) * (o + c * u + r * v);
    }
};

// The projective map through the timing lines' measured centres, row 0's at
// (k, 0) and column 0's at (0, k), by least squares on the map's linear
// form; not fitted when a line has fewer than three centres, the equations
// are degenerate, or the map folds over the symbol and its quiet zone.
Projective fit_projective(const AxisMeasure& along, const AxisMeasure& down, int side) {
    Projective h{};
    if (!along.fitted || !down.fitted) return h;
    // Unknowns o.x, o.y, u.x, u.y, a, v.x, v.y, b.
    std::array<std::array<double, 9>, 8> n{};  // the normal equations, right side last
    const auto add = [&](const std::array<double, 8>& row, double value) {
        for (std::size_t i = 0; i < 8; ++i) {
            for (std::size_t j = 0; j < 8; ++j) n[i][j] += row[i] * row[j];
            n[i][8] += row[i] * value;
        }
    };
    for (int line = 0; line < 2; ++line) {
        const AxisMeasure& m = line == 0 ? along : down;
        for (int k = 0; k < side; ++k) {
            if (std::isnan(m.centre[static_cast<std::size_t>(k)])) continue;
            const Point p = m.point[static_cast<std::size_t>(k)];
            const double t = k;
            if (line == 0) {
                add({1, 0, t, 0, -t * p.x, 0, 0, 0}, p.x);
                add({0, 1, 0, t, -t * p.y, 0, 0, 0}, p.y);
            } else {
                add({1, 0, 0, 0, 0, t, 0, -t * p.x}, p.x);
                add({0, 1, 0, 0, 0, 0, t, -t * p.y}, p.y);
            }
        }
    }
    // Gaussian elimination with partial pivoting.
    for (std::size_t col = 0; col < 8; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < 8; ++r) {
            if (std::abs(n[r][col]) > std::abs(n[pivot][col])) pivot = r;
        }
        if (std::abs(n[pivot][col]) < 1e-9) return h;
        std::swap(n[col], n[pivot]);
        for (std::size_t r = 0; r < 8; ++r) {
            if (r == col) continue;
            const double f = n[r][col] / n[col][col];
            for (std::size_t j = col; j < 9; ++j) n[r][j] -= f * n[col][j];
        }
    }
    std::array<double, 8> x{};
    for (std::size_t i = 0; i < 8; ++i) x[i] = n[i][8] / n[i][i];
    h = {{x[0], x[1]}, {x[2], x[3]}, {x[5], x[6]}, x[4], x[7], true};
    for (const int c : {-QUIET, side + QUIET}) {
        for (const int r : {-QUIET, side + QUIET}) {
            if (1 + c * h.a + r * h.b < 0.25) h.fitted = false;
        }
    }
    return h;
}

// First look, over the read's own grid: halfway between the extremes of
// the symbol and its quiet zone, the threshold the timing lines are
// followed with.
double first_threshold(const SampledGrid& grid, const Reflectance& reflect, int side,
                       double aperture) {
    const double pitch = (length(point_of(grid, 1, 0) - point_of(grid, 0, 0)) +
                          length(point_of(grid, 0, 1) - point_of(grid, 0, 0))) /
                         2;
    double high = 0;
    double low = 100;
    for (int r = -QUIET; r < side + QUIET; ++r) {
        for (int c = -QUIET; c < side + QUIET; ++c) {
            const Point p = point_of(grid, c, r);
            const double value = reflect.aperture(p.x, p.y, aperture * pitch);
            high = std::max(high, value);
            low = std::min(low, value);
        }
    }
    return (high + low) / 2;
}

}  // namespace

std::uint8_t band_grade(double value, const double (&limits)[4], bool rising) {
    if (std::isnan(value)) return 0;
    for (std::uint8_t i = 0; i < 4; ++i) {
        if (rising ? value >= limits[i] : value <= limits[i])
            return static_cast<std::uint8_t>(4 - i);
    }
    return 0;
}

void grade_unread(GradeResult& result) {
    result.way = GradeWay::NOT_READ;
    for (ParameterGrade& p : result.parameters) p = {NOT_MEASURED, 0};
    result.overall = 0;
    result.side = 0;
}

void grade_symbol(const PlaneView& plane, const SampledGrid& read_grid, const GradeOptions& options,
                  GradeResult& result) {
    const int side = 2 * result.read.version + 9;
    result.side = static_cast<std::uint16_t>(side);
    result.way = GradeWay::GRADED;
    const bool calibrated = options.white > options.black;
    const Reflectance reflect{&plane, calibrated ? static_cast<double>(options.white) : 255.0,
                              calibrated ? static_cast<double>(options.black) : 0.0};
    // An aperture that is no number takes the default.
    const double aperture =
        std::isnan(options.aperture) ? 0.8 : std::clamp(options.aperture, 0.1, 1.5);

    // The grid whose quarter turn the locator did not settle is tried at
    // each: the turn whose timing lines show the most module centres.
    SampledGrid grid = read_grid;
    if (grid.orientation > 3) {
        int best = -1;
        for (std::uint8_t turn = 0; turn < 4; ++turn) {
            SampledGrid tried = read_grid;
            tried.orientation = turn;
            const double threshold = first_threshold(tried, reflect, side, aperture);
            const int found = TimingLine(tried, reflect, true, side, threshold).measure().found +
                              TimingLine(tried, reflect, false, side, threshold).measure().found;
            if (found > best) {
                best = found;
                grid = tried;
            }
        }
    }
    const double first = first_threshold(grid, reflect, side, aperture);
    const TimingLine rows(grid, reflect, true, side, first);
    const TimingLine columns(grid, reflect, false, side, first);
    const AxisMeasure along = rows.measure();
    const AxisMeasure down = columns.measure();
    double high = 0;
    double low = 100;

    // The measured grid: the projective map through both timing lines, each
    // module moved by what its row's and its column's measured centres on
    // the timing lines differ from the map, so that a bend is followed.
    // Without the map, module (c, r) lies at row 0's centre c moved down by
    // column 0's offset of row r.
    Projective map = fit_projective(along, down, side);
    const Point corner = columns.module(down, 0);
    const auto off_map = [&](const AxisMeasure& m, int k, bool row) {
        if (k < 0 || k >= side || std::isnan(m.centre[static_cast<std::size_t>(k)])) {
            return Point{0, 0};
        }
        return m.point[static_cast<std::size_t>(k)] - (row ? map.at(k, 0) : map.at(0, k));
    };
    const auto centre_of = [&](int c, int r) {
        if (!map.fitted) return rows.module(along, c) + (columns.module(down, r) - corner);
        return map.at(c, r) + off_map(along, c, true) + off_map(down, r, false);
    };
    double pitch_x = length(along.step);
    double pitch_y = length(down.step);
    // The largest distance of a measured centre from the grid, in modules
    // there.
    double bend = std::isnan(along.deviation) || std::isnan(down.deviation)
                      ? NOT_MEASURED
                      : std::max(along.deviation, down.deviation);
    if (map.fitted) {
        double projective_bend = 0;
        for (int k = 0; k < side; ++k) {
            const double local_x = length(map.at(k + 0.5, 0) - map.at(k - 0.5, 0));
            const double local_y = length(map.at(0, k + 0.5) - map.at(0, k - 0.5));
            projective_bend = std::max(projective_bend, length(off_map(along, k, true)) / local_x);
            projective_bend = std::max(projective_bend, length(off_map(down, k, false)) / local_y);
        }
        // The map must fit the centres better than the two lines do: its
        // least squares are on its linear form, which a stray edge can lead.
        if (!(projective_bend < bend)) {
            map.fitted = false;
        } else {
            bend = projective_bend;
            pitch_x = length(map.at(side - 1, 0) - map.at(0, 0)) / (side - 1);
            pitch_y = length(map.at(0, side - 1) - map.at(0, 0)) / (side - 1);
        }
    }
    const double pitch = (pitch_x + pitch_y) / 2;
    result.module_pixels = pitch_x;
    result.aperture_pixels = aperture * pitch;
    high = 0;
    low = 100;
    for (int r = -QUIET; r < side + QUIET; ++r) {
        for (int c = -QUIET; c < side + QUIET; ++c) {
            const Point p = centre_of(c, r);
            GradedModule& m = result.modules[grid_index(c, r)];
            m = GradedModule{};
            m.x = static_cast<float>(p.x);
            m.y = static_cast<float>(p.y);
            const double value = reflect.aperture(p.x, p.y, result.aperture_pixels);
            m.reflectance = static_cast<float>(value);
            high = std::max(high, value);
            low = std::min(low, value);
        }
    }
    const double contrast = high - low;
    const double threshold = (high + low) / 2;
    result.global_threshold = threshold;

    // The symbol as the threshold binarizes it, and its decode.
    ModuleMatrix sampled{};
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            if (result.modules[grid_index(c, r)].reflectance < threshold) {
                set_module(sampled, static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(r));
            }
        }
    }
    const FormatFound format = nearest_format(sampled);
    SymbolLayout layout{};
    ModuleMatrix unmasked = sampled;
    layout.modules = &unmasked;
    layout.matrix_width = MAX_SIDE;
    layout.matrix_height = MAX_SIDE;
    const auto number = static_cast<FormatNumber>(format.value / 4);
    load_layout_row(layout, number, CorrectionColumn::READER);
    layout.mask_pattern = format.value % 4;
    const bool same_symbol = layout.symbol_width == side;
    std::array<std::uint8_t, MAX_CODEWORDS> codeword_bytes{};
    std::array<std::uint16_t, MAX_CODEWORDS> corrected{};
    std::uint16_t repaired = 0;
    bool decoded = false;
    if (same_symbol) {
        unmask_modules(layout, unmasked);
        CodewordBuffer codewords{codeword_bytes.data(), 0};
        extract_codewords(codewords, layout);
        decoded =
            correct_codewords(layout, codeword_bytes, corrected, repaired) == ReadStatus::SUCCESS;
    }

    // The symbol as it should be: the corrected codewords placed, masked and
    // with the format information; and which codeword owns each data module.
    ModuleMatrix ideal{};
    ideal.bytes = FUNCTION_TEMPLATE;
    std::array<std::int8_t, MAX_SIDE * MAX_SIDE> owner{};
    owner.fill(-1);
    if (decoded) {
        SymbolLayout placing = layout;
        placing.modules = &ideal;
        std::array<std::uint8_t, MAX_CODEWORDS> words{};
        for (std::size_t i = 0; i < MAX_CODEWORDS; ++i) {
            words[i] = static_cast<std::uint8_t>(corrected[i]);
        }
        place_codewords(std::span<const std::uint8_t>(words.data(), layout.total_codewords),
                        placing);
        apply_mask(placing);
        for (std::uint16_t i = 0; i < layout.total_codewords; ++i) {
            ModuleMatrix alone{};
            SymbolLayout marking = layout;
            marking.modules = &alone;
            std::array<std::uint8_t, MAX_CODEWORDS> one{};
            one[i] = 0xFF;
            place_codewords(std::span<const std::uint8_t>(one.data(), layout.total_codewords),
                            marking);
            for (int r = 0; r < side; ++r) {
                for (int c = 0; c < side; ++c) {
                    if (!is_function_module(static_cast<std::uint16_t>(c),
                                            static_cast<std::uint16_t>(r)) &&
                        module_at(alone, static_cast<std::uint16_t>(c),
                                  static_cast<std::uint16_t>(r)) == 1) {
                        owner[static_cast<std::size_t>(r * MAX_SIDE + c)] =
                            static_cast<std::int8_t>(i);
                    }
                }
            }
        }
    } else {
        // Without a decode the data modules are taken as sampled.
        for (int r = 0; r < side; ++r) {
            for (int c = 0; c < side; ++c) {
                if (!is_function_module(static_cast<std::uint16_t>(c),
                                        static_cast<std::uint16_t>(r)) &&
                    module_at(sampled, static_cast<std::uint16_t>(c),
                              static_cast<std::uint16_t>(r)) == 1) {
                    set_module(ideal, static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(r));
                }
            }
        }
    }
    // The format modules as the nearest format word has them.
    const std::uint16_t format_code = format_info_code(format.value);
    for (std::uint16_t k = 0; k < 15; ++k) {
        const ModulePosition at = format_module(k);
        const bool dark = ((format_code >> k) & 1U) != 0;
        if (dark != (module_at(ideal, at.x, at.y) == 1)) invert_module(ideal, at.x, at.y);
    }

    // Each module's modulation grade, colour and kind; each codeword's lowest
    // grade, for the modulation and the reflectance margin.
    std::array<std::uint8_t, MAX_CODEWORDS> cw_modulation{};
    std::array<std::uint8_t, MAX_CODEWORDS> cw_margin{};
    std::array<bool, MAX_CODEWORDS> cw_error{};
    cw_modulation.fill(4);
    cw_margin.fill(4);
    double lowest_modulation = 1.0;
    double lowest_margin = 1.0;
    std::array<int, 3> wrong{};
    for (int r = -QUIET; r < side + QUIET; ++r) {
        for (int c = -QUIET; c < side + QUIET; ++c) {
            GradedModule& m = result.modules[grid_index(c, r)];
            const bool inside = c >= 0 && r >= 0 && c < side && r < side;
            m.dark = inside && module_at(ideal, static_cast<std::uint16_t>(c),
                                         static_cast<std::uint16_t>(r)) == 1
                         ? 1
                         : 0;
            const double modulation =
                contrast > 0 ? 2 * std::abs(m.reflectance - threshold) / contrast : 0.0;
            m.grade = band_grade(modulation, MODULATION_LIMITS, true);
            const bool right_colour = (m.reflectance < threshold) == (m.dark == 1);
            const double margin = right_colour ? modulation : 0.0;
            const std::uint8_t margin_grade = right_colour ? m.grade : 0;
            if (!inside) {
                m.kind = ModuleKind::QUIET_ZONE;
            } else if (is_fixed(c, r)) {
                m.kind = ModuleKind::FIXED_PATTERN;
            } else if (is_format(c, r)) {
                m.kind = ModuleKind::FORMAT;
            } else {
                m.kind = ModuleKind::DATA;
            }
            if (m.kind == ModuleKind::FIXED_PATTERN || m.kind == ModuleKind::QUIET_ZONE) {
                m.damaged = right_colour ? 0 : 1;
                if (!right_colour) ++wrong[static_cast<std::size_t>(segment_of(c, r, side))];
            }
            const std::int8_t cw =
                inside ? owner[static_cast<std::size_t>(r * MAX_SIDE + c)] : std::int8_t{-1};
            if (cw >= 0) {
                const auto i = static_cast<std::size_t>(cw);
                cw_modulation[i] = std::min(cw_modulation[i], m.grade);
                cw_margin[i] = std::min(cw_margin[i], margin_grade);
                if (!right_colour) cw_error[i] = true;
                lowest_modulation = std::min(lowest_modulation, modulation);
                lowest_margin = std::min(lowest_margin, margin);
            }
        }
    }

    // The codewords that fall below each level count as erasures; a level
    // holds when the unused error correction they leave grades as well as
    // it. The modulation judges the modules' distance from the threshold
    // alone; the reflectance margin also their colour, so for it a codeword
    // in error counts as an error (twice an erasure) at every level.
    SymbolLayout full{};
    load_layout_row(full, number, CorrectionColumn::WRITER);
    const int capacity = 2 * full.correction_limit;
    const int codewords = decoded ? layout.total_codewords : 0;
    int errors = 0;
    for (int i = 0; i < codewords; ++i) errors += cw_error[static_cast<std::size_t>(i)] ? 1 : 0;
    const auto overlay = [&](const std::array<std::uint8_t, MAX_CODEWORDS>& cw_grade, bool colour) {
        std::uint8_t best = 0;
        for (std::uint8_t level = 4; level >= 1 && best == 0; --level) {
            int erasures = 0;
            int others = 0;
            for (int i = 0; i < codewords; ++i) {
                if (colour && cw_error[static_cast<std::size_t>(i)]) {
                    ++others;
                } else if (cw_grade[static_cast<std::size_t>(i)] < level) {
                    ++erasures;
                }
            }
            const std::uint8_t uec =
                band_grade(unused_ec(erasures, others, capacity), UNUSED_EC_LIMITS, true);
            best = std::min(level, uec);
        }
        return best;
    };

    // Fixed pattern damage: per segment, the best level at which the modules
    // of the wrong colour or below the level's modulation are few enough.
    std::uint8_t fixed_grade = 4;
    for (int segment = 0; segment < 3; ++segment) {
        std::uint8_t best = 0;
        for (std::uint8_t level = 4; level >= 1 && best == 0; --level) {
            int damaged = 0;
            for (int r = -QUIET; r < side + QUIET; ++r) {
                for (int c = -QUIET; c < side + QUIET; ++c) {
                    const GradedModule& m = result.modules[grid_index(c, r)];
                    if ((m.kind != ModuleKind::FIXED_PATTERN && m.kind != ModuleKind::QUIET_ZONE) ||
                        segment_of(c, r, side) != segment) {
                        continue;
                    }
                    if (m.damaged == 1 || m.grade < level) ++damaged;
                }
            }
            best = std::min(level, damage_grade(damaged));
        }
        fixed_grade = std::min(fixed_grade, best);
    }

    auto set = [&](GradeParameter p, double value, std::uint8_t grade) {
        result.parameters[static_cast<std::size_t>(p)] = {value, grade};
    };
    const bool read_ok = result.read.status == ReadStatus::SUCCESS && decoded;
    set(GradeParameter::DECODE, read_ok ? 1 : 0, read_ok ? 4 : 0);
    set(GradeParameter::SYMBOL_CONTRAST, contrast, band_grade(contrast, CONTRAST_LIMITS, true));
    set(GradeParameter::MODULATION, lowest_modulation, decoded ? overlay(cw_modulation, false) : 0);
    set(GradeParameter::REFLECTANCE_MARGIN, lowest_margin, decoded ? overlay(cw_margin, true) : 0);
    set(GradeParameter::FIXED_PATTERN_DAMAGE, wrong[0] + wrong[1] + wrong[2], fixed_grade);
    const double axial =
        along.fitted && down.fitted ? std::abs(pitch_x - pitch_y) / pitch : NOT_MEASURED;
    set(GradeParameter::AXIAL_NONUNIFORMITY, axial, band_grade(axial, AXIAL_LIMITS, false));
    set(GradeParameter::GRID_NONUNIFORMITY, bend, band_grade(bend, GRID_LIMITS, false));
    const double unused = decoded ? unused_ec(0, errors, capacity) : 0.0;
    set(GradeParameter::UNUSED_ERROR_CORRECTION, unused,
        decoded ? band_grade(unused, UNUSED_EC_LIMITS, true) : 0);
    set(GradeParameter::FORMAT_INFORMATION, format.errors, damage_grade(format.errors));
    result.print_growth_x = along.growth;
    result.print_growth_y = down.growth;

    result.overall = 4;
    for (const ParameterGrade& p : result.parameters)
        result.overall = std::min(result.overall, p.grade);
}

}  // namespace glim
