// Symbols drawn by the test at any angle and scale (anti-aliased, with a
// quiet zone) and read back: every 5 degrees from 0 to 355 at modules of 5, 8
// and 12 pixels, the four quarter turns with their orientations, and a symbol
// stretched 10% wider than high.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "e2e/e2e_samples.h"
#include "e2e/e2e_support.h"
#include "locate/perspective.h"
#include "support/status_print.h"

using namespace glim;

namespace {

// The symbols turned: an M4-L in mixed mode and an M2-M, the largest and a
// small one.
constexpr std::array<std::size_t, 2> TURNED_SAMPLES = {22, 5};

// A turn the reader does not make, and why.
struct KnownMiss {
    std::size_t sample;
    int module_pixels;
    int degrees;
    const char* cause;
};

// None today. At 90 and 270 degrees the drawing's canvas is one pixel wider
// than the symbol, so every module edge of sample 22 at 5 px falls on the
// middle of a pixel and comes out half grey; the slice loop's finder then
// binarizes one pixel short (34 of 35), the pitch is 1/35 too small and the
// far modules are sampled 0.4 module off (status 21). The small-modules pass
// reads them: in the plane enlarged 2x the run is 69 of 70 pixels.
constexpr std::array<KnownMiss, 0> KNOWN_MISSES = {};
// clang-format on

const KnownMiss* known_miss(std::size_t sample, int module_pixels, int degrees) {
    for (const KnownMiss& m : KNOWN_MISSES) {
        if (m.sample == sample && m.module_pixels == module_pixels && m.degrees == degrees) return &m;
    }
    return nullptr;
}

void read_every_five_degrees(int module_pixels) {
    for (std::size_t sample : TURNED_SAMPLES) {
        const e2e::Sample& s = e2e::SAMPLES[sample];
        ModuleMatrix matrix{};
        int side = 0;
        ASSERT_TRUE(e2e::encode_text(s.format, s.mode, s.text, matrix, side));
        for (int degrees = 0; degrees < 360; degrees += 5) {
            SCOPED_TRACE(std::string(e2e::FORMAT_NAMES[s.format]) + " at " + std::to_string(degrees) + " degrees, " +
                         std::to_string(module_pixels) + " px modules");
            const e2e::GreyImage image = e2e::draw_symbol(matrix, side, module_pixels, module_pixels, degrees);
            const e2e::ReadOutcome outcome = e2e::read_grey(image);
            if (const KnownMiss* miss = known_miss(sample, module_pixels, degrees)) {
                EXPECT_NE(outcome.status, ReadStatus::SUCCESS)
                    << "listed as a miss (" << miss->cause << ") but read " << outcome.text;
                continue;
            }
            EXPECT_EQ(outcome.status, ReadStatus::SUCCESS);
            EXPECT_EQ(outcome.text, s.text);
        }
    }
}

TEST(Geometry, EveryFiveDegreesFivePixels) { read_every_five_degrees(5); }
TEST(Geometry, EveryFiveDegreesEightPixels) { read_every_five_degrees(8); }
TEST(Geometry, EveryFiveDegreesTwelvePixels) { read_every_five_degrees(12); }

// A symbol turned clockwise on the screen by a quarter turn has its finder at
// the top right: orientation 1; and so on. The edge is upright every time.
TEST(Geometry, QuarterTurnsGiveOrientations) {
    const e2e::Sample& s = e2e::SAMPLES[22];
    ModuleMatrix matrix{};
    int side = 0;
    ASSERT_TRUE(e2e::encode_text(s.format, s.mode, s.text, matrix, side));
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE("quarter turns: " + std::to_string(turn));
        const e2e::GreyImage image = e2e::draw_symbol(matrix, side, 8, 8, 90.0 * turn);
        static LocatorState state;
        ASSERT_EQ(e2e::locate_grey(image, 0, state), ReadStatus::SUCCESS);
        EXPECT_EQ(state.orientation, turn);
        EXPECT_EQ(state.dir_x, 0);
        const e2e::ReadOutcome outcome = e2e::read_grey(image);
        EXPECT_EQ(outcome.status, ReadStatus::SUCCESS);
        EXPECT_EQ(outcome.text, s.text);
        EXPECT_EQ(outcome.info.version, 4);
        EXPECT_EQ(outcome.info.ec_level, 0);
    }
}

// 10% wider than high: the finder's extent along x is measured larger than
// along y, and each axis is sampled with its own pitch.
TEST(Geometry, StretchedTenPercentWiderReads) {
    for (std::size_t sample : {std::size_t{22}, std::size_t{28}, std::size_t{8}}) {
        const e2e::Sample& s = e2e::SAMPLES[sample];
        ModuleMatrix matrix{};
        int side = 0;
        ASSERT_TRUE(e2e::encode_text(s.format, s.mode, s.text, matrix, side));
        for (int module_pixels : {5, 8, 12}) {
            SCOPED_TRACE(std::string(e2e::FORMAT_NAMES[s.format]) + ", " + std::to_string(module_pixels) + " px high");
            const e2e::GreyImage image =
                e2e::draw_symbol(matrix, side, 1.1 * module_pixels, module_pixels, 0.0);
            static LocatorState state;
            ASSERT_EQ(e2e::locate_grey(image, 0, state), ReadStatus::SUCCESS);
            EXPECT_GT(state.extent_x, state.extent_y);
            const e2e::ReadOutcome outcome = e2e::read_grey(image);
            EXPECT_EQ(outcome.status, ReadStatus::SUCCESS);
            EXPECT_EQ(outcome.text, s.text);
        }
    }
}

// With 4-pixel modules turned 17 degrees counter-clockwise (343), the finder's
// top edge climbs 3.3 pixels a row, within the trace's 4-pixel step, so the
// upward trace runs on along it. The lower edge then stays within 4 pixels of
// the upper stretch's last point, the split sees no turn, and one segment
// spans the corner: the fit turns the wrong way (dir 281, 162, turn 1) and
// no orientation fits (status 4). One degree less and the turn is found.
TEST(Geometry, SmallModulesTraceRunsOverTheCorner) {
    const e2e::Sample& s = e2e::SAMPLES[22];
    ModuleMatrix matrix{};
    int side = 0;
    ASSERT_TRUE(e2e::encode_text(s.format, s.mode, s.text, matrix, side));
    static LocatorState state;
    EXPECT_EQ(e2e::locate_grey(e2e::draw_symbol(matrix, side, 4, 4, 343), 0, state),
              ReadStatus::ORIENTATION_UNKNOWN);
    EXPECT_EQ(state.dir_turn, 1);
    EXPECT_EQ(state.segment_count, 1);
    EXPECT_EQ(state.segments[0].first, state.trace_first);
    EXPECT_EQ(e2e::locate_grey(e2e::draw_symbol(matrix, side, 4, 4, 342), 0, state),
              ReadStatus::SUCCESS);
    EXPECT_EQ(state.dir_turn, 0);
    EXPECT_EQ(e2e::read_grey(e2e::draw_symbol(matrix, side, 4, 4, 342)).text, s.text);
}

// The perspective grid, fitted to the finder's sides and the two timing
// patterns, samples every module of the symbol where the turned tries of one
// direction and one pitch cannot: symbols seen at a slant (the far edge 15%
// and 30% shorter) at any turn; 5 px modules at 90 and 270 degrees, where
// the finder's run binarizes a pixel short and the tries' pitch is 1/35 too
// small; and the trace over the corner at 343 degrees, whose direction is
// 30 degrees off (orientation unknown), the grid turned to the sides.
TEST(Geometry, PerspectiveGridSamplesEveryModule) {
    struct Case {
        std::size_t sample;
        int module_pixels;
        double keystone;
        int degrees;
    };
    static constexpr std::array<Case, 12> CASES = {{
        {22, 8, 0.15, 0},   {22, 8, 0.30, 0},  {22, 6, 0.30, 90},   {22, 8, 0.30, 200}, {5, 8, 0.30, 135},
        {0, 6, 0.30, 270},  {9, 5, 0.15, 45},  {29, 10, 0.30, 315}, {22, 5, 0.0, 90},   {22, 5, 0.0, 270},
        {22, 4, 0.0, 343},  {14, 5, 0.30, 30},
    }};
    for (const Case& c : CASES) {
        const e2e::Sample& s = e2e::SAMPLES[c.sample];
        SCOPED_TRACE(std::string(e2e::FORMAT_NAMES[s.format]) + ", " + std::to_string(c.module_pixels) + " px, keystone " +
                     std::to_string(c.keystone) + ", " + std::to_string(c.degrees) + " degrees");
        ModuleMatrix matrix{};
        int side = 0;
        ASSERT_TRUE(e2e::encode_text(s.format, s.mode, s.text, matrix, side));
        const e2e::GreyImage image =
            e2e::draw_symbol(matrix, side, c.module_pixels, c.module_pixels, c.degrees, 4, 8, c.keystone);
        // The first slice whose finder gives a direction, as the slice loop tries them.
        static LocatorState state;
        ReadStatus located = ReadStatus::FINDER_NOT_FOUND;
        for (std::uint16_t slice = 0; slice < SLICE_COUNT; ++slice) {
            located = e2e::locate_grey(image, slice, state);
            if (located == ReadStatus::SUCCESS || located == ReadStatus::ORIENTATION_UNKNOWN) break;
        }
        ASSERT_TRUE(located == ReadStatus::SUCCESS || located == ReadStatus::ORIENTATION_UNKNOWN)
            << code(located);
        std::array<ModuleMatrix, PERSPECTIVE_GRIDS> grids{};
        const std::uint16_t count =
            sample_perspective_grids(state,
                                     located == ReadStatus::SUCCESS ? PerspectiveStart::oriented
                                                                    : PerspectiveStart::directed,
                                     grids);
        ASSERT_GT(count, 0);
        int fewest = side * side;
        for (std::uint16_t g = 0; g < count; ++g) {
            int wrong = 0;
            for (std::uint16_t y = 0; y < side; ++y) {
                for (std::uint16_t x = 0; x < side; ++x) {
                    wrong += module_at(grids[g], x, y) != module_at(matrix, x, y) ? 1 : 0;
                }
            }
            fewest = std::min(fewest, wrong);
        }
        EXPECT_EQ(fewest, 0);
        const e2e::ReadOutcome outcome = e2e::read_grey(image);
        EXPECT_EQ(outcome.status, ReadStatus::SUCCESS);
        EXPECT_EQ(outcome.text, s.text);
    }
}

// A symbol on the largest page the reader takes, 1920 x 1280, where the
// binarization blocks grow to 96 x 64 pixels, through a file and glimsa.
TEST(Geometry, SymbolsOnTheLargestPage) {
    struct Placement {
        std::size_t sample;
        int module_pixels;
        int degrees;
        int left;
        int top;
    };
    static constexpr std::array<Placement, 4> CASES = {{
        {18, 8, 0, 812, 476}, {28, 4, 0, 1700, 1100}, {2, 12, 30, 20, 30}, {22, 6, 200, 1000, 700},
    }};
    const e2e::TempDir dir;
    for (const Placement& c : CASES) {
        const e2e::Sample& s = e2e::SAMPLES[c.sample];
        SCOPED_TRACE(std::string(e2e::FORMAT_NAMES[s.format]) + ", " + std::to_string(c.module_pixels) + " px at " +
                     std::to_string(c.degrees) + " degrees");
        ModuleMatrix matrix{};
        int side = 0;
        ASSERT_TRUE(e2e::encode_text(s.format, s.mode, s.text, matrix, side));
        const e2e::GreyImage symbol = e2e::draw_symbol(matrix, side, c.module_pixels, c.module_pixels, c.degrees);
        e2e::GreyImage page;
        page.width = 1920;
        page.height = 1280;
        page.grey.assign(1920U * 1280U, 255);
        for (int y = 0; y < symbol.height && c.top + y < page.height; ++y) {
            for (int x = 0; x < symbol.width && c.left + x < page.width; ++x) {
                page.grey[static_cast<std::size_t>(c.top + y) * 1920U + static_cast<std::size_t>(c.left + x)] =
                    symbol.at(x, y);
            }
        }
        const std::string bmp = dir.file("page.bmp");
        e2e::write_file(bmp, e2e::encode_bmp(page, 24, false));
        EXPECT_EQ(e2e::run_program(GLIMSA_PATH, {bmp}).out, std::string(s.text) + "\n");
    }
}

// The same drawings through files and the real reader, at depths 24, 8 and 1.
TEST(Geometry, TurnedBitmapsThroughGlimsa) {
    const e2e::Sample& s = e2e::SAMPLES[18];
    ModuleMatrix matrix{};
    int side = 0;
    ASSERT_TRUE(e2e::encode_text(s.format, s.mode, s.text, matrix, side));
    const e2e::TempDir dir;
    for (int degrees : {0, 20, 45, 107, 200, 333}) {
        const e2e::GreyImage image = e2e::draw_symbol(matrix, side, 8, 8, degrees);
        for (int depth : {24, 8, 1}) {
            SCOPED_TRACE(std::to_string(degrees) + " degrees, " + std::to_string(depth) + " bits");
            const std::string bmp = dir.file("turned.bmp");
            e2e::write_file(bmp, e2e::encode_bmp(image, depth, degrees % 2 == 1));
            const e2e::RunResult read = e2e::run_program(GLIMSA_PATH, {bmp});
            EXPECT_EQ(read.out, std::string(s.text) + "\n");
        }
    }
}

}  // namespace
