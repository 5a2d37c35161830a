/*
 * Checks how the finder's dark edge is followed up and down from the scan line and turned into a
 * direction. A test sets up the state by running find_finder_pattern on a drawn finder, by
 * building a plain edge with edge_image, or by writing trace entries by hand. estimate_rotation
 * reads scan_line, pattern_start and pattern_end, so these must be set before it runs; it leaves
 * the trace range, the segments and the direction in the same state. Trace offsets count rows from
 * scan_line, negative above it. dir_x and dir_y are magnitudes, and dir_turn is 1 when the edge
 * moves left going down.
 */
#include "locate/rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "locate/binary_art.h"
#include "locate/finder_search.h"
#include "support/status_print.h"

using namespace glim;

namespace {

using locator_test::BinaryArt;
using locator_test::draw_finder;
using locator_test::draw_turned_finder;
using locator_test::prepare_state;

// Offsets above the scan line are negative, so TRACE_MARGIN shifts them to a valid index; k must
// not be below -TRACE_MARGIN.
std::int32_t trace(const LocatorState& s, int k) {
    return s.edge_trace[std::size_t(k + TRACE_MARGIN)];
}
void set_trace(LocatorState& s, int k, int x) {
    s.edge_trace[std::size_t(k + TRACE_MARGIN)] = static_cast<std::uint16_t>(x);
}

// An image whose row y is dark from edge(y) to edge(y) + span, and a state as
// the finder search leaves it on row y0.
template <typename Edge>
std::unique_ptr<LocatorState> edge_image(BinaryArt& image, int y0, int span, Edge edge) {
    // A negative edge(y) leaves the row light, which is how a test makes a missing row. The right
    // bound passed to fill is exclusive, so the + 1 makes column e + span dark as well.
    for (int y = 0; y < image.height; ++y) {
        const int e = edge(y);
        if (e >= 0) image.fill(e, y, e + span + 1, y + 1);
    }
    auto state = prepare_state(image);
    // The casts to 16 bits need edge(y0) to be a real column: row y0 itself must not be a missing
    // row.
    state->scan_line = static_cast<std::uint16_t>(y0);
    state->pattern_start = static_cast<std::uint16_t>(edge(y0));
    state->pattern_end = static_cast<std::uint16_t>(edge(y0) + span);
    return state;
}

// The search first passes any dark pixels at the start, then light ones, and gives the column of
// the next dark pixel, or 0 if the length runs out. In row 0 from column 2, length 7 reaches
// column 8, but length 5 ends at column 6 and gives 0.
TEST(Rotation, FindDarkEdge) {
    const BinaryArt image({
        "..##....#.",
        "###..##...",
        "#########.",
    });
    auto state = prepare_state(image);
    struct Case {
        int y, start, length;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {0, 0, 9, 2},  {0, 2, 7, 8},  // the dark pixels at the start are passed over
        {0, 2, 5, 0},  {1, 0, 9, 5},
        {2, 0, 20, 0},                // past the last column all is light: no edge there
        {0, 8, 30, 0}, {5, 0, 9, 0},  // no such row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.y << " from " << c.start);
        EXPECT_EQ(find_dark_edge(*state, c.y, c.start, c.length), c.expected);
    }
}

TEST(Rotation, EdgeDirection) {
    BinaryArt image(4, 4);
    auto state = prepare_state(image);
    set_trace(*state, 0, 20);
    set_trace(*state, 1, 24);
    set_trace(*state, 2, 25);
    set_trace(*state, -1, 15);
    // The last argument is a tolerance that must be exceeded: 24 - 20 = 4 is still no direction,
    // while 25 - 20 = 5 is rising.
    EXPECT_EQ(edge_direction(*state, 0, 1, 4), EdgeDirection::none);
    EXPECT_EQ(edge_direction(*state, 0, 2, 4), EdgeDirection::rising);
    EXPECT_EQ(edge_direction(*state, 0, -1, 4), EdgeDirection::falling);
    EXPECT_EQ(edge_direction(*state, 1, 2, 0), EdgeDirection::rising);
    // The same step of 1 that rises with tolerance 0 is none with tolerance 1.
    EXPECT_EQ(edge_direction(*state, 1, 2, 1), EdgeDirection::none);
}

TEST(Rotation, UprightFinderHasAStraightEdge) {
    for (int m : {2, 3, 5, 9}) {
        SCOPED_TRACE(m);
        BinaryArt image(static_cast<std::uint16_t>(20 + 9 * m),
                        static_cast<std::uint16_t>(20 + 9 * m));
        draw_finder(image, 10, 10, m);
        auto state = prepare_state(image);
        ASSERT_EQ(find_finder_pattern(*state), ReadStatus::SUCCESS);
        ASSERT_EQ(estimate_rotation(*state), 0);
        // Widths here are the distance from the first dark pixel to the last, hence one less than
        // the seven modules: m = 3 covers 21 pixels and gives 20.
        const int width = 7 * m - 1;
        // The trace covers the finder's rows, from its top to its bottom.
        EXPECT_EQ(state->scan_line + state->trace_first, 10);
        EXPECT_EQ(state->scan_line + state->trace_last, 10 + width);
        EXPECT_EQ(state->segment_count, 1);
        EXPECT_EQ(state->dir_x, 0);
        EXPECT_EQ(state->dir_y, width);
        EXPECT_EQ(state->dir_turn, 0);
        // dir_length is in hundredths of a pixel, so a vertical edge of 20 rows has length 2000.
        EXPECT_EQ(state->dir_length, 100 * width);
        EXPECT_EQ(state->finder_width, width);
    }
}

// The upward trace is cut short by the image border. With y0 = 5 and 19 rows down it spans 24
// rows, which is enough; when the dark area ends at row 12 it spans 5 + 7 = 12 and the estimate
// fails.
TEST(Rotation, FinderNearTheTop) {
    struct Case {
        const char* name;
        int y0;
        int last_row;  // bottom row of the dark area
        std::uint16_t status;
        int trace_first, trace_last;
    };
    // W = 20: the trace must span at least W - s2 = 14 rows.
    const Case cases[] = {
        {"stops at row 0, enough below", 5, 40, 0, -5, 19},
        {"stops at row 0, too little below", 5, 12, 1, -5, 7},
        {"on row 0", 0, 40, 0, 0, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryArt image(60, 50);
        auto state = edge_image(image, c.y0, 20, [&](int y) { return y <= c.last_row ? 10 : -1; });
        EXPECT_EQ(estimate_rotation(*state), c.status);
        EXPECT_EQ(state->trace_first, c.trace_first);
        EXPECT_EQ(state->trace_last, c.trace_last);
    }
}

// One bad row is tolerated, whether its edge jumps or is absent, and a good row after it makes a
// later single one tolerable again. Two in succession end the trace at the last good row: rows 15
// and 16 leave offset 4, row 14.
TEST(Rotation, DroppedRowsAreBridgedOnceAndEndTheTraceTwice) {
    struct Case {
        const char* name;
        std::vector<int> bad_rows;  // rows whose edge is moved 6 pixels right, or missing
        bool missing;
        int trace_last;
    };
    // Row y0 = 10; W = 24, so at most 23 rows down.
    const Case cases[] = {
        {"one jump", {15}, false, 23},
        {"one missing row", {15}, true, 23},
        {"two jumps in a row", {15, 16}, false, 4},
        {"two missing rows", {15, 16}, true, 4},
        {"two single ones", {15, 18}, false, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryArt image(80, 60);
        auto is_bad = [&](int y) {
            for (int b : c.bad_rows) {
                if (b == y) return true;
            }
            return false;
        };
        auto state = edge_image(image, 10, 24, [&](int y) {
            if (is_bad(y)) return c.missing ? -1 : 26;
            return 20;
        });
        // A trace cut at offset 4 spans 14 rows, from -10, too few for W = 24, so the status is 1.
        EXPECT_EQ(estimate_rotation(*state), c.trace_last > 20 ? 0 : 1);
        EXPECT_EQ(state->trace_last, c.trace_last);
        if (c.trace_last > 20) {
            // The bridged row must hold the neighbours' edge, 20, and not the displaced 26,
            // otherwise the outlier would tilt the direction.
            for (int b : c.bad_rows) EXPECT_EQ(trace(*state, b - 10), 20) << "row " << b;
            EXPECT_EQ(state->dir_x, 0);
        }
    }
}

// The endpoints differ by one column over 58 rows, so the direction is taken from them directly as
// (1, 58). A step to the left gives the same magnitudes and shows only in dir_turn.
TEST(Rotation, EndpointsOnePixelApartGiveTheDirectionWithoutAFit) {
    for (int step : {1, -1}) {
        SCOPED_TRACE(step);
        BinaryArt image(80, 70);
        auto state = edge_image(image, 30, 30, [&](int y) { return y < 30 ? 20 : 20 + step; });
        ASSERT_EQ(estimate_rotation(*state), 0);
        EXPECT_EQ(state->segment_count, 1);
        const int rows = state->trace_last - state->trace_first;
        EXPECT_EQ(rows, 58);  // W - 1 = 29 rows each way
        EXPECT_EQ(state->dir_x, 1);
        EXPECT_EQ(state->dir_y, rows);
        EXPECT_EQ(state->dir_turn, step < 0 ? 1 : 0);
        EXPECT_EQ(state->dir_length, isqrt100(1 + rows * rows));
    }
}

TEST(Rotation, CornerGivesTwoSegmentsAndTheLongerDecides) {
    // Above row 30 the edge moves left going down by one pixel in two rows;
    // below, right by one in four. The trace runs from row 0 to row 69.
    BinaryArt image(120, 80);
    auto state = edge_image(image, 30, 40,
                            [](int y) { return y <= 30 ? 20 + (30 - y) / 2 : 20 + (y - 30) / 4; });
    ASSERT_EQ(estimate_rotation(*state), 0);
    EXPECT_EQ(state->trace_first, -30);
    EXPECT_EQ(state->trace_last, 39);
    // The turn is placed at the last row before the first step to the
    // right: offset 3 (x 20 on rows 29 .. 33, 21 from row 34).
    ASSERT_EQ(state->segment_count, 2);
    // The two segments share offset 3. The upper covers 33 rows and the lower 36, so the lower one
    // sets the direction although the upper is steeper.
    EXPECT_EQ(state->segments[0].first, -30);
    EXPECT_EQ(state->segments[0].last, 3);
    EXPECT_EQ(state->segments[1].first, 3);
    EXPECT_EQ(state->segments[1].last, 39);
    // The lower stretch: x grows by about one in four rows.
    EXPECT_EQ(state->dir_turn, 0);
    ASSERT_GT(state->dir_y, 0);
    // From row 33 to row 69 the edge goes from x 20 to x 29, 9 columns in 36 rows, which is 0.25.
    EXPECT_NEAR(double(state->dir_x) / state->dir_y, 0.25, 0.02);
}

TEST(Rotation, ShortStretchIsNotStored) {
    // Rows 0 .. 6: the edge moves right fast; then left by one in three rows.
    // The turn comes after 8 rows of trace, fewer than s1 + s2 = 7 + 14.
    BinaryArt image(120, 90);
    auto state =
        edge_image(image, 8, 50, [](int y) { return y <= 6 ? 12 + 3 * y : 30 - (y - 6) / 3; });
    ASSERT_EQ(estimate_rotation(*state), 0);
    EXPECT_EQ(state->trace_first, -8);
    EXPECT_EQ(state->trace_last, 49);
    ASSERT_EQ(state->segment_count, 1);
    // The edge stays at x 30 from row 6 to row 8 and first steps left at row 9, so the turn falls
    // on row 8, offset 0. The stretch above it is dropped and the rest becomes segment 0.
    EXPECT_EQ(state->segments[0].first, 0);
    EXPECT_EQ(state->segments[0].last, 49);
    EXPECT_EQ(state->dir_turn, 1);
    ASSERT_GT(state->dir_y, 0);
    EXPECT_NEAR(double(state->dir_x) / state->dir_y, 1.0 / 3, 0.03);
}

TEST(Rotation, FitOfAStraightSlope) {
    for (int sign : {1, -1}) {
        SCOPED_TRACE(sign);
        BinaryArt image(4, 4);
        auto state = prepare_state(image);
        for (int t = 0; t <= 20; ++t) set_trace(*state, t, 60 + sign * 2 * t);
        // fit_edge_direction works from the trace and the stored segment, so both are written by
        // hand here and no image edge is needed.
        state->segments[0] = {0, 20};
        state->segment_count = 1;
        fit_edge_direction(*state);
        // num = 2K, den = 4K with K = 21 x 2870 - 210^2 = 16170, halved until
        // small enough: (253, 127), along two columns a row.
        EXPECT_EQ(state->dir_x, 253);
        // Halving 64680 and 32340 eight times, with halves rounded up, gives 253 and 127, which is
        // why the pair is not exactly two to one.
        EXPECT_EQ(state->dir_y, 127);
        EXPECT_EQ(state->dir_turn, sign < 0 ? 1 : 0);
    }
}

// The same edge is placed 700 rows higher. Raw squares of the offsets would be near 490000 instead
// of at most 100, so equal results show that the fit depends on row differences and not on
// absolute offsets.
TEST(Rotation, FitIgnoresAShiftOfTheRows) {
    BinaryArt image(4, 4);
    auto a = prepare_state(image);
    auto b = prepare_state(image);
    const int xs[] = {40, 41, 41, 43, 44, 44, 46, 47, 47, 49, 50};
    for (int t = 0; t < 11; ++t) {
        set_trace(*a, t, xs[t]);
        set_trace(*b, t - 700, xs[t]);
    }
    a->segments[0] = {0, 10};
    b->segments[0] = {-700, -690};
    a->segment_count = b->segment_count = 1;
    fit_edge_direction(*a);
    fit_edge_direction(*b);
    EXPECT_EQ(a->dir_x, b->dir_x);
    EXPECT_EQ(a->dir_y, b->dir_y);
    EXPECT_GT(a->dir_x, 0);
}

// A positive angle moves the edge left going down, hence dir_turn 1.
TEST(Rotation, TurnedFinderIsMeasured) {
    const double angles[] = {-20, -10, -5, 5, 10, 20};
    for (double angle : angles) {
        SCOPED_TRACE(angle);
        BinaryArt image(160, 160);
        draw_turned_finder(image, 80, 80, 7, angle);
        auto state = prepare_state(image);
        ASSERT_EQ(find_finder_pattern(*state), ReadStatus::SUCCESS);
        ASSERT_EQ(estimate_rotation(*state), 0);
        EXPECT_EQ(state->dir_turn, angle > 0 ? 1 : 0);
        // dir_x comes first because the angle is measured from the vertical; as it carries no
        // sign, the result is compared with the absolute angle.
        const double measured =
            std::atan2(double(state->dir_x), double(state->dir_y)) * 180 / 3.14159265358979;
        EXPECT_NEAR(measured, std::abs(angle), 1.5);
        EXPECT_EQ(state->dir_length,
                  isqrt100(state->dir_x * state->dir_x + state->dir_y * state->dir_y));
        // The finder's width across its edges: 7 modules.
        EXPECT_NEAR(state->finder_width, 49, 3);
    }
}

// find_dark_edge also returns 0 for no edge, so that value cannot mark an edge at column 0. The
// trace stays empty, which shows as trace_first 1 being greater than trace_last -1.
TEST(Rotation, LeftEdgeAtColumnZeroFailsCleanly) {
    // The trace looks at offsets -1 and +1 before they are written.
    BinaryArt image(60, 60);
    auto state = edge_image(image, 30, 30, [](int) { return 0; });
    EXPECT_EQ(estimate_rotation(*state), 1);
    EXPECT_EQ(state->trace_last, -1);
    EXPECT_EQ(state->trace_first, 1);
}

TEST(Rotation, OddStatesStayInBounds) {
    struct Case {
        const char* name;
        std::uint16_t scan_line, start, end;
    };
    const Case cases[] = {
        {"end before start", 30, 40, 10}, {"row past the image", 2000, 10, 30},
        {"huge extent", 30, 0, 65535},    {"width 0", 30, 10, 10},
        {"width 1", 30, 10, 11},
    };
    BinaryArt image(60, 60);
    // The left edge jumps about from row to row; on row 30 it is at 210 % 20 = 10, the start used
    // by the two narrow cases.
    for (int y = 0; y < 60; ++y) image.fill((y * 7) % 20, y, 40, y + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = prepare_state(image);
        state->scan_line = c.scan_line;
        state->pattern_start = c.start;
        state->pattern_end = c.end;
        const std::uint16_t status = estimate_rotation(*state);
        // These states have no correct direction, so either status is accepted and only the limits
        // on the results are checked.
        EXPECT_LE(status, 1);
        EXPECT_LE(state->segment_count, MAX_SEGMENTS);
    }
}

TEST(Rotation, NoiseNeverHangsOrOverruns) {
    // The fixed seed gives the same images in each run, so a failing trial can be repeated.
    std::mt19937 random(31);
    for (int trial = 0; trial < 200; ++trial) {
        const auto w = static_cast<std::uint16_t>(20 + random() % 200);
        const auto h = static_cast<std::uint16_t>(20 + random() % 200);
        BinaryArt image(w, h);
        const int density = 2 + int(random() % 4);
        for (int y = 0; y < h; ++y) {
            // A pixel is dark with a chance of one in density, from one in 2 to one in 5.
            for (int x = 0; x < w; ++x) image.set(x, y, random() % density == 0);
        }
        // A wavy dark area, so that edges are traced and split.
        const int x0 = int(random() % (w / 2));
        for (int y = 0; y < h; ++y) {
            // The sine term plus 6 stays within 0 to 12, so the area never begins left of x0. The
            // divisor is drawn anew for each row, between 1 and 7, which roughens the wave.
            image.fill(x0 + int(6 * std::sin(y / (1.0 + random() % 7))) + 6, y, w, y + 1);
        }
        auto state = prepare_state(image);
        state->scan_line = static_cast<std::uint16_t>(random() % h);
        state->pattern_start = static_cast<std::uint16_t>(random() % w);
        // The end may lie past the right border, but below 2 * w, at most 438, so the sum fits in
        // 16 bits.
        state->pattern_end = static_cast<std::uint16_t>(state->pattern_start + random() % w);
        const std::uint16_t status = estimate_rotation(*state);
        ASSERT_LE(status, 1);
        ASSERT_LE(state->segment_count, MAX_SEGMENTS);
        // The direction is checked only on success; a length of 0 would mean that no direction was
        // found.
        if (status == 0) {
            EXPECT_GE(state->dir_x, 0);
            EXPECT_GE(state->dir_y, 0);
            EXPECT_GT(state->dir_length, 0);
        }
    }
}

}  // namespace
