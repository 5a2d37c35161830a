// The symbol frame's transforms, the run kinds and the band scans, and the
// orientation of real symbols drawn by quarter turns.
#include "locate/symbol_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "locate/drawn_symbol.h"
#include "support/status_print.h"

using namespace glim;
using enum glim::Mode;

namespace {

TEST(SymbolFrame, RescaleRoundsHalfAwayFromZero) {
    LocatorState state{};
    struct Case {
        std::int32_t length;
        std::int32_t n;
        std::int32_t expected;
    };
    const Case cases[] = {
        {200, 1, 1}, {200, -1, -1}, {200, 0, 0},  {300, 1, 0},    {300, -1, 0},
        {300, 2, 1}, {300, -2, -1}, {500, 20, 4}, {500, -15, -3}, {100, 12345, 12345},
        {141, 7, 5}, {141, -7, -5}, {0, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "L=" << c.length << " n=" << c.n);
        state.dir_length = c.length;
        EXPECT_EQ(rescale(state, c.n), c.expected);
    }
}

// Frame point (u, v) lies at image point (x, y), and that point goes back
// to (u, v).
void expect_frame_point(const LocatorState& state, std::int32_t u, std::int32_t v, std::int32_t x,
                        std::int32_t y) {
    const ImagePoint image = frame_to_image(state, u, v);
    EXPECT_EQ(image.x, x);
    EXPECT_EQ(image.y, y);
    const ImagePoint back = image_to_frame(state, image.x, image.y);
    EXPECT_EQ(back.x, u);
    EXPECT_EQ(back.y, v);
}

TEST(SymbolFrame, UprightFrameIsTheImageShifted) {
    LocatorState state{};
    state.dir_x = 0;
    state.dir_y = 37;
    state.dir_length = 3700;
    state.origin_x = 50;
    state.origin_y = -20;
    for (const auto& [u, v] : std::vector<std::pair<int, int>>{{0, 0}, {13, -7}, {-40, 90}}) {
        expect_frame_point(state, u, v, u + 50, v - 20);
    }
}

TEST(SymbolFrame, TurnedFrameFollowsTheEdgeDirection) {
    // Edge direction (3, 4), length 5: the frame's y axis runs along (3, 4)
    // and its x axis along (4, -3), or along (4, 3) in the other sense.
    LocatorState state{};
    state.dir_x = 3;
    state.dir_y = 4;
    state.dir_length = 500;
    struct Case {
        std::uint8_t turn;
        std::int32_t u, v;
        std::int16_t x, y;
    };
    const Case cases[] = {
        {0, 5, 0, 4, -3}, {0, 0, 5, 3, 4},  {0, 10, 10, 14, 2},
        {1, 5, 0, 4, 3},  {1, 0, 5, -3, 4}, {1, 10, 10, 2, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "turn " << int{c.turn} << " (" << c.u << "," << c.v << ")");
        state.dir_turn = c.turn;
        expect_frame_point(state, c.u, c.v, c.x, c.y);
    }
}

TEST(SymbolFrame, OrientationTurnsTheSymbolAxes) {
    LocatorState state{};
    state.dir_y = 1;
    state.dir_length = 100;
    state.origin_x = 100;
    state.origin_y = 100;
    // Symbol point (10, 3) at frame (a, b), (-b, a), (-a, -b), (b, -a).
    const ImagePoint expected[4] = {{110, 103}, {97, 110}, {90, 97}, {103, 90}};
    for (std::uint8_t k = 0; k < 4; ++k) {
        state.orientation = k;
        const ImagePoint image = symbol_to_image(state, 10, 3);
        EXPECT_EQ(image.x, expected[k].x) << "orientation " << int{k};
        EXPECT_EQ(image.y, expected[k].y) << "orientation " << int{k};
    }
}

TEST(SymbolFrame, PixelsOutsideTheWindowAndOnItsLastLineReadLight) {
    BitImage image(20, 10);
    image.fill_rect(0, 0, 20, 10);
    const LocatorState state = upright_state(image, 7);
    struct Case {
        std::int32_t x, y;
        std::uint16_t expected;
    };
    const Case cases[] = {{0, 0, 1},  {18, 8, 1}, {19, 0, 0},     {0, 9, 0},  {-1, 0, 0},
                          {0, -1, 0}, {20, 3, 0}, {-32768, 5, 0}, {5, 40, 0}, {32767, 32767, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(pixel_at(state, c.x, c.y), c.expected) << c.x << "," << c.y;
    }
}

TEST(SymbolFrame, FinderRunFitsAtItsBoundaries) {
    LocatorState state{};
    state.finder_width = 70;  // tenth 7; module (dark + 4) / 7
    struct Case {
        std::int32_t light, dark;
        bool fits;
    };
    const Case cases[] = {
        {10, 77, true},  {10, 78, false}, {10, 63, true}, {10, 62, false},
        {10, 70, true},  {7, 70, true},   {6, 70, false}, {16, 70, true},
        {17, 70, false}, {0, 70, false},  {11, 77, true}, {9, 63, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(finder_run_fits(state, c.light, c.dark), c.fits)
            << "light " << c.light << " dark " << c.dark;
    }
    // F + (F + 5) / 10 passes, one more fails, for an odd width too.
    state.finder_width = 34;
    EXPECT_TRUE(finder_run_fits(state, 5, 34 + 3));
    EXPECT_FALSE(finder_run_fits(state, 5, 34 + 4));
}

TEST(SymbolFrame, ClassifyRunsFindsTheRingAndTheSeparator) {
    LocatorState state{};
    state.finder_width = 70;
    struct Case {
        std::vector<std::uint16_t> runs;
        std::uint16_t kind;
        std::uint16_t start, end;
    };
    const Case cases[] = {
        {{5, 70, 10, 10}, RUN_KIND_NONE, 0, 0},                // four runs: no kind
        {{5, 70, 10, 10, 10}, RUN_KIND_RING_FIRST, 5, 75},     // ring, then a module of light
        {{30, 10, 10, 70, 5}, RUN_KIND_LIGHT_FIRST, 50, 120},  // a module of light, then ring
        {{3, 9, 4, 9, 10, 71, 10, 9, 30}, RUN_KIND_RING_FIRST, 35, 106},
        // Both kinds on one line: the ring-first kind wins even though it comes later.
        {{20, 10, 10, 70, 30, 72, 11, 10, 5}, RUN_KIND_RING_FIRST, 140, 212},
        {{20, 10, 30, 70, 30, 10, 10}, RUN_KIND_NONE, 0, 0},  // light runs too long
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "runs " << c.runs.size() << " first " << c.runs[0]);
        state.run_count = static_cast<std::uint16_t>(c.runs.size());
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            state.runs[i] = c.runs[i];
        }
        state.pattern_start = 0;
        state.pattern_end = 0;
        EXPECT_EQ(classify_runs(state), c.kind);
        EXPECT_EQ(state.pattern_start, c.start);
        EXPECT_EQ(state.pattern_end, c.end);
    }
}

// Draws one line of a band: light 20, dark 70 (the ring), light 10, dark 10
// when ring_first; light 20, dark 10, light 10, dark 70 otherwise.
void draw_band_line(BitImage& image, std::int32_t y, bool ring_first) {
    if (ring_first) {
        image.fill_rect(20, y, 70, 1);
        image.fill_rect(100, y, 10, 1);
    } else {
        image.fill_rect(20, y, 10, 1);
        image.fill_rect(40, y, 70, 1);
    }
}

TEST(SymbolFrame, BandReportsTheKindOfMostLines) {
    struct Case {
        std::int32_t ring_lines;
        std::int32_t light_lines;
        std::uint16_t expected;
    };
    // 70 ring lines then 100 light lines: only the first 128 lines with a
    // kind count, 70 against 58, so the ring kind wins.
    const Case cases[] = {{3, 3, RUN_KIND_RING_FIRST},    {2, 3, RUN_KIND_LIGHT_FIRST},
                          {3, 0, RUN_KIND_RING_FIRST},    {0, 0, RUN_KIND_NONE},
                          {70, 100, RUN_KIND_RING_FIRST}, {60, 100, RUN_KIND_LIGHT_FIRST}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ring_lines << " ring, " << c.light_lines << " light");
        BitImage image(140, 240);
        std::int32_t y = 10;
        for (std::int32_t i = 0; i < c.ring_lines; ++i) {
            draw_band_line(image, y++, true);
        }
        for (std::int32_t i = 0; i < c.light_lines; ++i) {
            draw_band_line(image, y++, false);
        }
        LocatorState state = upright_state(image, 70);
        EXPECT_EQ(scan_row_band(state, 0, 230, 0, 130), c.expected);
    }
}

TEST(SymbolFrame, ColumnBandReadsDownTheColumns) {
    BitImage image(60, 140);
    image.fill_rect(10, 20, 3, 70);  // ring, then a module of light, then the timing
    image.fill_rect(10, 100, 3, 10);
    image.fill_rect(30, 20, 1, 10);  // one column of the other kind
    image.fill_rect(30, 40, 1, 70);
    LocatorState state = upright_state(image, 70);
    EXPECT_EQ(scan_column_band(state, 0, 130, 0, 50), RUN_KIND_RING_FIRST);
    EXPECT_EQ(scan_column_band(state, 0, 130, 20, 50), RUN_KIND_LIGHT_FIRST);
    EXPECT_EQ(scan_column_band(state, 0, 130, 40, 50), RUN_KIND_NONE);
    // A single pixel of the other colour does end a run in a band line.
    image.set(11, 50, false);
    image.set(12, 50, false);
    image.set(10, 50, false);
    EXPECT_EQ(scan_column_band(state, 0, 130, 10, 11), RUN_KIND_NONE);
}

// The runs of the pixels at symbol_to_image of each position in turn, with
// the finder search's closing rule or without it.
std::vector<std::uint16_t> runs_through_points(const LocatorState& state, bool along_row,
                                               std::int32_t fixed, std::int32_t from,
                                               std::int32_t to, bool finder_rule) {
    std::vector<std::uint16_t> pixels;
    for (std::int32_t p = from; p < to; ++p) {
        const ImagePoint point =
            along_row ? symbol_to_image(state, p, fixed) : symbol_to_image(state, fixed, p);
        pixels.push_back(pixel_at(state, point.x, point.y));
    }
    std::vector<std::uint16_t> runs{0};
    std::uint16_t colour = 0;
    for (std::size_t k = 0; k < pixels.size(); ++k) {
        const bool last = k + 1 == pixels.size();
        const bool goes_on =
            pixels[k] == colour || (finder_rule && !last && pixels[k + 1] == colour);
        if (goes_on) {
            ++runs.back();
        } else {
            colour = pixels[k];
            runs.push_back(1);
        }
    }
    if (runs.size() > MAX_RUNS + 1) runs.erase(runs.begin() + MAX_RUNS, runs.end() - 1);
    return runs;
}

// The line cut steps from point to point without frame_to_image's divisions:
// it must read the very pixels that symbol_to_image names, on turned and
// mirrored frames of odd lengths, across both axes' signs and the image's
// edges, with and without the finder rule.
TEST(SymbolFrame, LineCutReadsThePixelsOfTheSymbolPoints) {
    BitImage image(97, 83);
    std::uint32_t seed = 12345;
    const auto random = [&seed] {
        seed = seed * 1103515245U + 12345U;
        return seed >> 16;
    };
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) image.set(x, y, random() % 3 != 0);
    }
    struct Frame {
        std::int16_t dir_x, dir_y;
        std::int32_t length;
    };
    const Frame frames[] = {{0, 1, 100}, {3, 4, 500}, {1, 7, 707}, {5, 12, 1300},
                            {2, 9, 922}, {7, 7, 990}, {3, 4, 141}, {40, 1, 1}};
    for (const Frame& frame : frames) {
        for (std::uint8_t orientation = 0; orientation < 5; ++orientation) {
            for (std::uint8_t turn = 0; turn < 2; ++turn) {
                LocatorState state = upright_state(image, 21);
                state.dir_x = frame.dir_x;
                state.dir_y = frame.dir_y;
                state.dir_length = frame.length;
                state.dir_turn = turn;
                state.orientation = orientation;
                state.origin_x = static_cast<std::int16_t>(random() % 97);
                state.origin_y = static_cast<std::int16_t>(random() % 83);
                for (std::int32_t line = -30; line <= 30; line += 7) {
                    const std::int32_t from = static_cast<std::int32_t>(random() % 120) - 90;
                    const std::int32_t to = from + static_cast<std::int32_t>(random() % 150);
                    for (const bool along_row : {true, false}) {
                        for (const bool finder_rule : {false, true}) {
                            SCOPED_TRACE(testing::Message()
                                         << "dir (" << frame.dir_x << "," << frame.dir_y
                                         << ") length " << frame.length << " orientation "
                                         << int{orientation} << " turn " << int{turn} << " line "
                                         << line << " " << from << ".." << to
                                         << (along_row ? " row" : " column"));
                            cut_symbol_line(state, along_row, line, from, to, finder_rule);
                            const std::vector<std::uint16_t> cut(
                                state.runs.begin(), state.runs.begin() + state.run_count);
                            ASSERT_EQ(cut, runs_through_points(state, along_row, line, from, to,
                                                               finder_rule));
                        }
                    }
                }
            }
        }
    }
    // A frame of 100 pixels a unit, far past a dark picture, where the
    // 16-bit store of the point wraps some positions back into it.
    BitImage dark(97, 83);
    dark.fill_rect(0, 0, 97, 83);
    LocatorState state = upright_state(dark, 21);
    state.dir_length = 1;
    state.origin_x = 10;
    state.origin_y = 5;
    for (const bool along_row : {true, false}) {
        for (const bool finder_rule : {false, true}) {
            cut_symbol_line(state, along_row, 0, 600, 700, finder_rule);
            const std::vector<std::uint16_t> cut(state.runs.begin(),
                                                 state.runs.begin() + state.run_count);
            if (!finder_rule) {
                EXPECT_GT(cut.size(), 1U) << "some wrapped point reads dark";
            }
            EXPECT_EQ(cut, runs_through_points(state, along_row, 0, 600, 700, finder_rule));
        }
    }
}

struct TurnCase {
    std::uint16_t format;
    std::int32_t pitch;
    std::int32_t quarter_turns;
};

TEST(SymbolFrame, QuarterTurnsGiveOrientationsZeroToThree) {
    const EncodedSymbol m1 = encode_test_symbol(0, NUMERIC, "01234");
    const EncodedSymbol m3 = encode_test_symbol(4, ALPHANUMERIC, "AC-42");
    const EncodedSymbol m4 = encode_test_symbol(5, BYTE, "quarter turns");
    ASSERT_EQ(m1.status, WriteStatus::SUCCESS);
    ASSERT_EQ(m3.status, WriteStatus::SUCCESS);
    ASSERT_EQ(m4.status, WriteStatus::SUCCESS);
    const EncodedSymbol* symbols[] = {&m1, &m3, &m4};
    for (const EncodedSymbol* symbol : symbols) {
        for (const std::int32_t pitch : {4, 7, 10}) {
            for (std::int32_t k = 0; k < 4; ++k) {
                SCOPED_TRACE(testing::Message()
                             << "side " << symbol->side << " pitch " << pitch << " turns " << k);
                BitImage image(300, 300);
                const Placement at{40, 30, pitch, pitch, k};
                draw_symbol(image, *symbol, at);
                LocatorState state = upright_state(image, static_cast<std::int16_t>(7 * pitch - 1));
                std::int32_t cx = 0;
                std::int32_t cy = 0;
                finder_centre(*symbol, at, cx, cy);
                state.finder_x = static_cast<std::int16_t>(cx);
                state.finder_y = static_cast<std::int16_t>(cy);
                ASSERT_EQ(determine_orientation(state), 0);
                EXPECT_EQ(state.orientation, k);
                EXPECT_EQ(state.origin_x, cx);
                EXPECT_EQ(state.origin_y, cy);
                EXPECT_EQ(state.finder_frame_x, 0);
                EXPECT_EQ(state.finder_frame_y, 0);
            }
        }
    }
}

TEST(SymbolFrame, NoRingLeavesTheFrameProvisional) {
    BitImage image(200, 200);
    image.fill_rect(80, 80, 30, 30);  // a dark square: no separator on any side
    LocatorState state = upright_state(image, 34);
    state.finder_x = 95;
    state.finder_y = 95;
    EXPECT_EQ(determine_orientation(state), 1);
    EXPECT_EQ(state.finder_frame_x, 68);
    EXPECT_EQ(state.origin_x, 95 - 68);
    EXPECT_EQ(state.origin_y, 95 - 68);

    BitImage blank(200, 200);
    LocatorState empty = upright_state(blank, 34);
    empty.finder_x = 100;
    empty.finder_y = 100;
    EXPECT_EQ(determine_orientation(empty), 1);
}

}  // namespace
