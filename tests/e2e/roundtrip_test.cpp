// glimko writes a BMP, glimsa reads it back: every format with every mode it
// allows, at 1, 4, 8 and 24 bits per pixel, module sizes spread over 3..22,
// rows stored bottom up (as glimko writes) and top down. Reads the design
// cannot make are listed one by one with their cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/e2e_samples.h"
#include "e2e/e2e_support.h"
#include "encode/render/bitmap_render.h"
#include "support/status_print.h"

using namespace glim;
using enum glim::Mode;

namespace {

using e2e::SAMPLES;

constexpr std::array<int, 4> DEPTHS = {1, 4, 8, 24};

// Module size of sample i at depth index d: spreads every sample over the
// sizes 3..22 across the depths.
int module_size(std::size_t sample, std::size_t depth) {
    return 3 + static_cast<int>((sample * 7 + depth * 5) % 20);
}

struct Case {
    std::size_t sample;
    int depth;
    int size;
    bool top_down;
};

// A read the design does not make, and why.
struct KnownMiss {
    std::size_t sample;
    int depth;
    int size;
    const char* cause;
};

// Why a symbol of the design does not read: no cause is left.
// - At 1 bit the watermark stamps white 2 x 2 holes into dark modules; they
//   cut the finder's runs and its traced edge. The holes pass closes holes of
//   up to 2 pixels, which mends modules of 4 pixels and more; the
//   small-modules pass reads modules of 3 pixels in the picture smoothed
//   (sample 0) or closed and enlarged 2x (sample 20).
// Modules of 15 pixels and more at 8 and 24 bits, where a binarization block
// lies wholly inside the finder's dark centre and reads the watermark's grey
// dots light, no longer miss: the dark-areas pass gives such a block its
// neighbours' threshold.

// clang-format off
constexpr std::array<KnownMiss, 0> KNOWN_MISSES = {{
}};
// clang-format on

const KnownMiss* known_miss(const Case& c) {
    for (const KnownMiss& m : KNOWN_MISSES) {
        if (m.sample == c.sample && m.depth == c.depth && m.size == c.size) return &m;
    }
    return nullptr;
}

std::string case_name(const Case& c) {
    const e2e::Sample& s = SAMPLES[c.sample];
    return std::string(e2e::FORMAT_NAMES[s.format]) + " mode " +
           std::to_string(static_cast<int>(s.mode)) + " sample " + std::to_string(c.sample) + ", " +
           std::to_string(c.depth) + " bits, " + std::to_string(c.size) + " px" +
           (c.top_down ? ", top down" : "");
}

std::vector<std::uint8_t> render_top_down(const e2e::Sample& s, int depth, int size) {
    ModuleMatrix matrix{};
    int side = 0;
    if (!e2e::encode_text(s.format, s.mode, s.text, matrix, side)) return {};
    EncodeResult result{};
    result.size = static_cast<std::uint16_t>(side);
    WriteContext context{};
    context.format = s.format;
    context.mode = s.mode;
    context.image_format = 1;
    context.row_order = 0;
    context.density = 1;
    context.bit_count = static_cast<std::uint16_t>(depth);
    context.module_pixels = static_cast<std::uint16_t>(size);
    context.quiet_zone = 4;
    context.matrix = &matrix;
    context.result = &result;
    std::vector<std::uint8_t> bitmap(image_size(context));
    context.bitmap = bitmap.data();
    if (render_symbol(context) != WriteStatus::SUCCESS) return {};
    return bitmap;
}

void write_and_read(const Case& c, const e2e::TempDir& dir) {
    SCOPED_TRACE(case_name(c));
    const e2e::Sample& s = SAMPLES[c.sample];
    const std::string bmp = dir.file("s" + std::to_string(c.sample) + "_" + std::to_string(c.depth) + "_" +
                                     std::to_string(c.size) + ".bmp");
    const e2e::RunResult written = e2e::run_program(
        GLIMKO_PATH,
        {std::to_string(static_cast<int>(s.mode)), std::to_string(s.format),
         std::string("*") + s.text, bmp + "/" + std::to_string(c.depth), std::to_string(c.size)});
    ASSERT_NE(written.out.find("    success!!\n"), std::string::npos) << written.out;
    if (c.top_down) {
        // The writer's own row_order 0, drawn through its library, is glimko's
        // picture with the rows stored top down under a negative height.
        const std::vector<std::uint8_t> top_down = render_top_down(s, c.depth, c.size);
        EXPECT_EQ(top_down, e2e::to_top_down(e2e::read_file(bmp)));
        e2e::write_file(bmp, top_down);
    }
    const e2e::RunResult read = e2e::run_program(GLIMSA_PATH, {bmp});
    if (const KnownMiss* miss = known_miss(c)) {
        // Never a wrong text: a miss ends with a status code.
        EXPECT_EQ(read.out.rfind("?E", 0), 0U) << "listed as a miss (" << miss->cause << ") but read: " << read.out;
        return;
    }
    EXPECT_EQ(read.out, std::string(s.text) + "\n");
    EXPECT_EQ(read.exit_code, 0);
}

void run_depth(std::size_t depth_index) {
    const e2e::TempDir dir;
    for (std::size_t i = 0; i < SAMPLES.size(); ++i) {
        const int size = module_size(i, depth_index);
        write_and_read({i, DEPTHS[depth_index], size, false}, dir);
        // Every third sample also with its rows stored top down.
        if (i % 3 == depth_index % 3) write_and_read({i, DEPTHS[depth_index], size, true}, dir);
    }
}

TEST(RoundTrip, OneBit) { run_depth(0); }
TEST(RoundTrip, FourBits) { run_depth(1); }
TEST(RoundTrip, EightBits) { run_depth(2); }
TEST(RoundTrip, TwentyFourBits) { run_depth(3); }

// Finder-like runs in the data area over more rows than the finder's centre:
// module rows 13 to 16 of this M4-Q hold 1:1:3:1:1 runs on 32 pixel rows, the
// finder's three centre module rows give 24, so the largest band of row hits
// is not the finder and no row hit pairs with a column hit: the locator fails
// with status 2 on every slice, drawn with or without the watermark. The
// small-modules pass reads it: in the plane enlarged 2x the finder's band wins.
TEST(RoundTrip, DataAreaBandOutnumbersFinder) {
    const std::string text = "\x8D{\x95" "a\x8B" "D";
    const e2e::TempDir dir;
    const std::string bmp = dir.file("band.bmp");
    const e2e::RunResult written = e2e::run_program(GLIMKO_PATH, {"3", "7", "*" + text, bmp, "8"});
    ASSERT_NE(written.out.find("    success!!\n"), std::string::npos) << written.out;
    const e2e::RunResult json = e2e::run_program(GLIMSA_PATH, {"--json", bmp});
    EXPECT_NE(json.out.find("\"pass\":\"small modules\""), std::string::npos) << json.out;
    EXPECT_EQ(e2e::run_program(GLIMSA_PATH, {bmp}).out, text + "\n");
    ModuleMatrix matrix{};
    int side = 0;
    ASSERT_TRUE(e2e::encode_text(7, KANJI, text, matrix, side));
    const e2e::GreyImage drawn = e2e::draw_symbol(matrix, side, 8, 8, 0.0);
    for (std::uint16_t slice = 0; slice < SLICE_COUNT; ++slice) {
        SCOPED_TRACE(slice);
        LocatorState state;
        EXPECT_EQ(e2e::locate_grey(drawn, slice, state), ReadStatus::FINDER_UNCONFIRMED);
    }
    EXPECT_EQ(e2e::read_grey(drawn).text, text);
    // The symbol itself is sound: at 6-pixel modules it reads.
    const std::string small = dir.file("small.bmp");
    ASSERT_NE(e2e::run_program(GLIMKO_PATH, {"3", "7", "*" + text, small, "6"}).out.find("    success!!\n"),
              std::string::npos);
    EXPECT_EQ(e2e::run_program(GLIMSA_PATH, {small}).out, text + "\n");
}

// The verbose report, byte for byte: the level letters L, M, Q and T (M1), the
// used size and the plain read line.
TEST(RoundTrip, ReportMatchesGolden) {
    struct Golden {
        const char* name;
        const char* mode;
        const char* format;
        const char* text;
    };
    static constexpr std::array<Golden, 4> CASES = {{
        {"report_m1_numeric", "0", "0", "*01234"},
        {"report_m2l_alphanumeric", "1", "1", "*AC-42"},
        {"report_m3m_byte", "2", "4", "*Byte!7x"},
        {"report_m4q_numeric", "0", "7", "*141421356237309504880"},
    }};
    const e2e::TempDir dir;
    for (const Golden& g : CASES) {
        SCOPED_TRACE(g.name);
        const std::string bmp = dir.file(std::string(g.name) + ".bmp");
        const e2e::RunResult written = e2e::run_program(GLIMKO_PATH, {g.mode, g.format, g.text, bmp});
        ASSERT_NE(written.out.find("    success!!\n"), std::string::npos) << written.out;
        const e2e::RunResult read = e2e::run_program(GLIMSA_PATH, {bmp, "@ts"});
        const std::string expected = e2e::golden_report(g.name);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(read.out, expected);
    }
}

}  // namespace
