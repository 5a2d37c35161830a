// The read attempt: the angle table, the order and the skipping of the tilted
// tries, the context checks, and whole attempts on drawn symbols, damaged or not.
#include "locator/read_attempt.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encoder/rs_encoder.h"
#include "locator/drawn_symbol.h"
#include "reader/read_image.h"
#include "support/workspace.h"

using namespace glim;
using namespace glim::reader_status;

namespace {

// The row index is the angle in whole degrees and the values are scaled by 10000, so row 30 holds
// tan 0.5774, cos 0.8660 and sin 0.5000. A few rows are pinned exactly; the loop after them covers
// the rest through order and trigonometric identities.
TEST(AngleTable, HoldsRoundedTangentsCosinesAndSines) {
    struct Row {
        std::size_t i;
        AngleRow row;
    };
    const Row telling[] = {{0, {0, 10000, 0}},       {1, {175, 9998, 175}},
                           {10, {1763, 9848, 1736}}, {30, {5774, 8660, 5000}},
                           {44, {9657, 7193, 6947}}, {45, {10000, 7071, 7071}}};
    for (const Row& r : telling) {
        EXPECT_EQ(ANGLE_TABLE[r.i].tan, r.row.tan) << r.i;
        EXPECT_EQ(ANGLE_TABLE[r.i].cos, r.row.cos) << r.i;
        EXPECT_EQ(ANGLE_TABLE[r.i].sin, r.row.sin) << r.i;
    }
    for (std::size_t i = 1; i < ANGLE_TABLE.size(); ++i) {
        SCOPED_TRACE(i);
        const AngleRow& row = ANGLE_TABLE[i];
        EXPECT_GT(row.tan, ANGLE_TABLE[i - 1].tan);
        EXPECT_GT(row.sin, ANGLE_TABLE[i - 1].sin);
        EXPECT_LE(row.cos, ANGLE_TABLE[i - 1].cos);
        // Each entry is within half a unit of the truth, so the relations
        // between the columns hold to within a unit or two.
        const std::int64_t tan_from_sin = (std::int64_t{row.sin} * 10000 + row.cos / 2) / row.cos;
        // Dividing the rounded sin by the rounded cos carries both rounding errors. Row 44 gives
        // (69470000 + 3596) / 7193 = 9658 against a stored 9657.
        EXPECT_LE(std::abs(tan_from_sin - row.tan), 2);
        const std::int64_t unit = std::int64_t{row.cos} * row.cos + std::int64_t{row.sin} * row.sin;
        // cos² + sin² should be 10000². Half a unit of error in both values shifts the sum by
        // about cos + sin, at worst near 14142 at 45 degrees, hence a tolerance of this size. Row
        // 44 sums to 100000058.
        EXPECT_LE(std::abs(unit - 100000000), 14000);
    }
}

// The four vectors run in parallel, and skipped tries leave no gap: position k is the k-th try
// that ran, not try number k.
struct TrySequence {
    std::vector<std::int32_t> tries;  // tries that run
    std::vector<std::uint16_t> rows;  // their rows, in order
    std::vector<std::int16_t> dir_x;
    std::vector<std::int16_t> dir_y;
};

TrySequence sequence_of(std::int32_t a, std::int32_t b) {
    TrySequence sequence;
    for (std::int32_t t = 0; t < READ_TRIES; ++t) {
        const TryDirection direction = try_direction(a, b, t);
        if (direction.runs) {
            sequence.tries.push_back(t);
            sequence.rows.push_back(direction.row);
            sequence.dir_x.push_back(direction.dir_x);
            sequence.dir_y.push_back(direction.dir_y);
        }
    }
    return sequence;
}

// The base row is 45, so odd tries would aim at rows 46 and up and are skipped, while even try t
// uses row 45 - t / 2.
TEST(ReadTries, AtFortyFiveDegreesOnlyTheEvenTriesRun) {
    for (const std::int32_t side : {1, 57, 463}) {
        SCOPED_TRACE(side);
        const TrySequence sequence = sequence_of(side, side);
        EXPECT_EQ(sequence.tries, (std::vector<std::int32_t>{0, 2, 4, 6, 8, 10, 12, 14}));
        EXPECT_EQ(sequence.rows, (std::vector<std::uint16_t>{45, 44, 43, 42, 41, 40, 39, 38}));
        // Tilting towards the x axis: dir_x grows by cos, dir_y shrinks by sin.
        for (std::size_t k = 1; k < sequence.tries.size(); ++k) {
            // Equality is allowed because short sides round to the same step: with side 1, even
            // row 38 gives 7880 / 7071 and 6157 / 7071, both rounded to 1.
            EXPECT_GE(sequence.dir_x[k], sequence.dir_x[k - 1]);
            EXPECT_LE(sequence.dir_y[k], sequence.dir_y[k - 1]);
        }
    }
    const TrySequence sequence = sequence_of(1000, 1000);
    EXPECT_EQ(sequence.dir_x[1], 1017);  // 1000 x 7193 / 7071, rounded
    EXPECT_EQ(sequence.dir_y[1], 982);   // 1000 x 6947 / 7071, rounded
}

// The ratio is 0, yet the base row is 1, not 0. Try 2 reaches row 0, and later even tries would
// need negative rows, so from there on just the odd ones run.
TEST(ReadTries, AVerticalEdgeMakesNineTriesAndKeepsDirXZero) {
    const TrySequence sequence = sequence_of(0, 80);
    EXPECT_EQ(sequence.tries, (std::vector<std::int32_t>{0, 1, 2, 3, 5, 7, 9, 11, 13}));
    EXPECT_EQ(sequence.rows, (std::vector<std::uint16_t>{1, 2, 0, 3, 4, 5, 6, 7, 8}));
    for (const std::int16_t x : sequence.dir_x) {
        EXPECT_EQ(x, 0);
    }
    EXPECT_EQ(sequence.dir_y[0], 80);
    EXPECT_EQ(sequence.dir_y[2], 80);  // 80 x 10000 / 9998, rounded
    EXPECT_EQ(sequence.dir_y[8], 79);  // 80 x 9903 / 9998, rounded
}

// The ratio is 10000 times the smaller component over the larger, and the base here is the first
// row whose tan reaches it. Odd tries step up from the base, even ones down. The larger component
// scales by cos(row) / cos(base), the smaller by sin(row) / sin(base): for {10, 100}, try 2 uses
// row 5, giving 10 x 872 / 1045 = 8 and 100 x 9962 / 9945 = 100.
TEST(ReadTries, TargetsAlternateAroundTheMeasuredAngle) {
    struct Case {
        std::int32_t a, b;
        std::vector<std::uint16_t> rows;
        std::int32_t try_index;  // one try worked out by hand
        std::int16_t dir_x, dir_y;
    };
    const Case cases[] = {
        // ratio 1000: base 6 (tan 6 = 1051); try 14 would need row -1.
        {10, 100, {6, 7, 5, 8, 4, 9, 3, 10, 2, 11, 1, 12, 0, 13}, 2, 8, 100},
        // ratio 3000: base 17, the x component the larger.
        {100, 30, {17, 18, 16, 19, 15, 20, 14, 21, 13, 22, 12, 23, 11, 24, 10}, 1, 99, 32},
        // ratio 9800: base 45 is not reached (tan 44 = 9657 < 9800 < 10000).
        {100, 98, {45, 44, 43, 42, 41, 40, 39, 38}, 0, 100, 98},
        // ratio 8200: base 40; rows above 44 are skipped.
        {50, 41, {40, 41, 39, 42, 38, 43, 37, 44, 36, 35, 34, 33}, 3, 49, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a " << c.a << " b " << c.b);
        const TrySequence sequence = sequence_of(c.a, c.b);
        EXPECT_EQ(sequence.rows, c.rows);
        // This takes the raw try number, whereas the rows compared above are packed; the two
        // indices part once a try has been skipped.
        const TryDirection direction = try_direction(c.a, c.b, c.try_index);
        EXPECT_TRUE(direction.runs);
        EXPECT_EQ(direction.dir_x, c.dir_x);
        EXPECT_EQ(direction.dir_y, c.dir_y);
    }
}

// Status 41 reports the image size and 43 the region. The image is judged first: width 1921 with
// an empty region gives 41. The limits 1920 and 1280 are themselves accepted.
TEST(ReadContextCheck, RejectsBadImageAndRegionSizes) {
    struct Case {
        std::uint16_t width, height, x, y, region_width, region_height;
        Status expected;
    };
    // A region must be non-empty and end within the image: 2 + 96 = 98 fits in 100, 5 + 96 = 101
    // does not. The 65535 + 2 case needs a sum wider than 16 bits, since a wrapped result of 1
    // would seem to fit.
    const Case cases[] = {
        {100, 100, 2, 2, 96, 96, 0},        {1920, 1280, 0, 0, 1920, 1280, 0},
        {0, 100, 0, 0, 1, 1, 41},           {100, 0, 0, 0, 1, 1, 41},
        {1921, 100, 0, 0, 1, 1, 41},        {100, 1281, 0, 0, 1, 1, 41},
        {1921, 100, 0, 0, 0, 1, 41},        {100, 100, 2, 2, 0, 96, 43},
        {100, 100, 2, 2, 96, 0, 43},        {100, 100, 5, 2, 96, 96, 43},
        {100, 100, 2, 5, 96, 96, 43},       {100, 100, 65535, 0, 2, 1, 43},
        {100, 100, 0, 65535, 1, 65535, 43}, {4, 4, 2, 2, 0, 0, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " region " << c.x << ","
                                        << c.y << " " << c.region_width << "x" << c.region_height);
        // Value-initialisation zeroes the fields not set below, so the accepted cases also show
        // that the check passes with those left at zero.
        ReadContext context{};
        context.image_width = c.width;
        context.image_height = c.height;
        context.region_x = c.x;
        context.region_y = c.y;
        context.region_width = c.region_width;
        context.region_height = c.region_height;
        EXPECT_EQ(validate_read_context(context), c.expected);
    }
}

// One attempt on a BinaryImage that covers the whole image as its region.
struct Attempt {
    std::array<char, TEXT_SIZE> text{};
    SymbolInfo info{};
    Status status = 0;
};

Attempt attempt_on(BitImage& image) {
    Attempt attempt;
    ReadContext context{};
    context.image_width = image.width;
    context.image_height = image.height;
    context.region_width = image.width;
    context.region_height = image.height;
    context.binary_image = image.bytes.data();
    context.finder_scratch = &test_support::finder_scratch();
    attempt.status = read_symbol(context, attempt.text, attempt.info);
    return attempt;
}

TEST(ReadSymbol, InvalidContextLeavesTheSummaryAlone) {
    BitImage image(100, 100);
    std::array<char, TEXT_SIZE> text{};
    SymbolInfo info{7, 7, 7, 7};
    ReadContext context{};
    context.image_width = 100;
    context.image_height = 100;
    context.region_width = 0;
    context.region_height = 100;
    context.binary_image = image.bytes.data();
    context.finder_scratch = &test_support::finder_scratch();
    EXPECT_EQ(read_symbol(context, text, info), 43);
    EXPECT_EQ(info.version, 7);
    EXPECT_EQ(info.corrected, 7);
    context.image_width = 0;
    EXPECT_EQ(read_symbol(context, text, info), 41);
    EXPECT_EQ(info.used_percent, 7);
}

TEST(ReadSymbol, LocatorFailureLeavesTheSummaryZero) {
    BitImage blank(200, 150);
    Attempt attempt = attempt_on(blank);
    EXPECT_EQ(attempt.status, 1);
    EXPECT_EQ(attempt.info.version, 0);
    EXPECT_EQ(attempt.info.ec_level, 0);
    EXPECT_EQ(attempt.info.corrected, 0);
    EXPECT_EQ(attempt.info.used_percent, 0);
}

struct SymbolCase {
    std::uint16_t format;
    DataMode mode;
    const char* text;
    std::uint16_t version;
    std::uint16_t ec_level;
};

const SymbolCase SYMBOLS[] = {
    {0, NUMERIC, "01234", 1, 99},      {1, ALPHANUMERIC, "AB-12", 2, 0},
    {2, NUMERIC, "1234567", 2, 1},     {3, BYTE, "attempt", 3, 0},
    {4, ALPHANUMERIC, "READ 4", 3, 1}, {5, BYTE, "fifteen bytes!", 4, 0},
    {6, NUMERIC, "20261218", 4, 1},    {7, ALPHANUMERIC, "M4-Q", 4, 2},
};

// Drawn symbols that the design does not read: with the finder at the
// bottom or on the right, data runs on the same rows or columns come first on
// the line and look like a finder (only the first hit of a line counts), so
// the finder's own band is cut short or a false pattern is taken.
struct KnownMiss {
    std::uint16_t format;
    std::int32_t quarter_turns;
    std::int32_t pitch;
    Status status;
};
const KnownMiss KNOWN_MISSES[] = {
    {4, 2, 4, 2},  // M3-M "READ 4", finder bottom right: its columns hit data first
    {4, 2, 9, 2},
    {5, 1, 9, 3},  // M4-L, finder top right: a row hit spans data, separator and ring
    {6, 2, 9, 2},  // M4-M, finder bottom right
};

TEST(ReadSymbol, ReadsDrawnSymbolsInEveryQuarterTurn) {
    for (const SymbolCase& c : SYMBOLS) {
        const EncodedSymbol symbol = encode_test_symbol(c.format, c.mode, c.text);
        ASSERT_EQ(symbol.status, 0) << c.text;
        for (std::int32_t k = 0; k < 4; ++k) {
            for (const std::int32_t pitch : {4, 9}) {
                SCOPED_TRACE(testing::Message() << c.text << " turns " << k << " pitch " << pitch);
                BitImage image(240, 220);
                draw_symbol(image, symbol,
                            Placement{3 * pitch + 5, 2 * pitch + 7, pitch, pitch, k});
                const Attempt attempt = attempt_on(image);
                const KnownMiss* miss = nullptr;
                for (const KnownMiss& m : KNOWN_MISSES) {
                    if (m.format == c.format && m.quarter_turns == k && m.pitch == pitch) {
                        miss = &m;
                    }
                }
                if (miss != nullptr) {
                    EXPECT_EQ(attempt.status, miss->status) << "known miss";
                    continue;
                }
                ASSERT_EQ(attempt.status, 0);
                EXPECT_STREQ(attempt.text.data(), c.text);
                EXPECT_EQ(attempt.info.version, c.version);
                EXPECT_EQ(attempt.info.ec_level, c.ec_level);
                EXPECT_EQ(attempt.info.corrected, 0);
                EXPECT_GT(attempt.info.used_percent, 0);
            }
        }
    }
}

// Paints module (x, y) of an upright drawn symbol light or dark.
void paint_module(BitImage& image, const Placement& at, std::int32_t x, std::int32_t y, bool dark) {
    image.fill_rect(at.left + x * at.pitch_x, at.top + y * at.pitch_y, at.pitch_x, at.pitch_y,
                    dark);
}

TEST(ReadSymbol, DamageIsCorrectedOrReported) {
    const EncodedSymbol symbol = encode_test_symbol(5, BYTE, "fifteen bytes!");
    ASSERT_EQ(symbol.status, 0);
    const Placement at{30, 30, 8, 8, 0};
    auto flip = [&](BitImage& image, std::int32_t x, std::int32_t y) {
        paint_module(image, at, x, y,
                     module_at(symbol.matrix, static_cast<std::uint16_t>(x),
                               static_cast<std::uint16_t>(y)) == 0);
    };

    {
        SCOPED_TRACE("one module of the first codeword");
        BitImage image(220, 220);
        draw_symbol(image, symbol, at);
        flip(image, 16, 16);
        const Attempt attempt = attempt_on(image);
        ASSERT_EQ(attempt.status, 0);
        EXPECT_STREQ(attempt.text.data(), "fifteen bytes!");
        EXPECT_EQ(attempt.info.corrected, 1);
    }
    {
        SCOPED_TRACE("four format modules");
        BitImage image(220, 220);
        draw_symbol(image, symbol, at);
        for (std::int32_t y = 1; y <= 4; ++y) {
            flip(image, 8, y);
        }
        EXPECT_EQ(attempt_on(image).status, 11);
    }
    {
        SCOPED_TRACE("a blot over many codewords");
        BitImage image(220, 220);
        draw_symbol(image, symbol, at);
        for (std::int32_t y = 10; y < 17; ++y) {
            for (std::int32_t x = 9; x < 17; ++x) {
                flip(image, x, y);
            }
        }
        const Status status = attempt_on(image).status;
        EXPECT_TRUE(status == 21 || status == 22) << status;
    }
}

TEST(ReadSymbol, StretchedSymbolReads) {
    const EncodedSymbol symbol = encode_test_symbol(6, ALPHANUMERIC, "WIDER 10");
    ASSERT_EQ(symbol.status, 0);
    struct Case {
        Placement at;
        Status status;
    };
    // 10 % and 12.5 % wider read; at 20 % the ring down the finder is no
    // longer within a tenth of the width measured across it, and no band
    // sees the ring on the left.
    const Case cases[] = {{{40, 30, 11, 10, 0}, 0}, {{40, 30, 9, 8, 0}, 0}, {{40, 30, 6, 5, 0}, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.at.pitch_x << " x " << c.at.pitch_y);
        BitImage image(280, 240);
        draw_symbol(image, symbol, c.at);
        const Attempt attempt = attempt_on(image);
        ASSERT_EQ(attempt.status, c.status);
        if (c.status == 0) {
            EXPECT_STREQ(attempt.text.data(), "WIDER 10");
        }
    }
}

TEST(ReadSymbol, BitStreamThatIsNoTextIsADataError) {
    // An M4-L symbol with valid Reed-Solomon codewords whose first mode
    // indicator is 7, which no M4 segment has: the decoder's 31 is reported
    // as 22 by every try.
    EncodedSymbol symbol;
    symbol.side = 17;
    SymbolLayout layout{};
    load_symbol_parameters(layout, 5);
    layout.modules = &symbol.matrix;
    layout.matrix_width = MATRIX_SIDE;
    layout.matrix_height = MATRIX_SIDE;
    symbol.matrix.bytes = FUNCTION_TEMPLATE;
    std::array<std::uint8_t, 24> data{};  // M4: 24 codewords
    data[0] = 0xE0;
    std::array<std::uint8_t, 24> codewords{};
    rs_encode(codewords, data, layout.data_codewords, layout.ec_codewords);
    place_codewords(codewords, layout);
    select_mask(layout);
    write_format_info(layout, static_cast<std::uint16_t>(5 * 4 + layout.mask_pattern));

    BitImage image(220, 220);
    draw_symbol(image, symbol, Placement{30, 30, 8, 8, 0});
    const Attempt attempt = attempt_on(image);
    EXPECT_EQ(attempt.status, 22);
    EXPECT_EQ(attempt.info.version, 4);
    EXPECT_EQ(attempt.info.ec_level, 0);
}

}  // namespace
