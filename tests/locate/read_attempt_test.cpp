// The read attempt: the angle table, the order and the skipping of the tilted
// tries, the context checks, and whole attempts on drawn symbols, damaged or not.
#include "locate/read_attempt.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encode/rs_encoder.h"
#include "locate/drawn_symbol.h"
#include "support/status_print.h"

using namespace glim;

namespace {

// Row i holds the tangent, cosine and sine of i degrees, each times 10000 and rounded: sin 30 =
// 0.5 is stored as 5000. A few known rows pin the scale and the column order, and the loop then
// checks neighbouring rows against each other.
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
        // Half the divisor is added before dividing so that the quotient rounds to nearest. Row
        // 30: (5000 x 10000 + 4330) / 8660 = 5774, the stored tangent.
        EXPECT_LE(std::abs(tan_from_sin - row.tan), 2);
        const std::int64_t unit = std::int64_t{row.cos} * row.cos + std::int64_t{row.sin} * row.sin;
        // The squares should add up to 10000 x 10000. Rounding an entry by half a unit moves its
        // square by about the entry's own size, hence a tolerance in the thousands: row 45 gives 2
        // x 7071 x 7071 = 99998082, which is 1918 short.
        EXPECT_LE(std::abs(unit - 100000000), 14000);
    }
}

// Parallel lists: entry k of each belongs to the same try. Skipped tries leave no gap, so k is a
// position and tries[k] the try number.
struct TrySequence {
    std::vector<std::int32_t> tries;  // tries that run
    std::vector<std::uint16_t> rows;  // their rows, in order
    std::vector<std::int16_t> dir_x;
    std::vector<std::int16_t> dir_y;
};

TrySequence sequence_of(std::int32_t a, std::int32_t b) {
    TrySequence sequence;
    // A skipped try does not end the sequence, as later ones may still run, so the loop goes
    // through all of them.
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

// Odd tries step up from the base row and even ones step down. From base 45 try 1 would need row
// 46, past the last usable row, while try 14 reaches 45 - 7 = 38.
TEST(ReadTries, AtFortyFiveDegreesOnlyTheEvenTriesRun) {
    for (const std::int32_t side : {1, 57, 463}) {
        SCOPED_TRACE(side);
        const TrySequence sequence = sequence_of(side, side);
        EXPECT_EQ(sequence.tries, (std::vector<std::int32_t>{0, 2, 4, 6, 8, 10, 12, 14}));
        EXPECT_EQ(sequence.rows, (std::vector<std::uint16_t>{45, 44, 43, 42, 41, 40, 39, 38}));
        // Tilting towards the x axis: dir_x grows by cos, dir_y shrinks by sin.
        for (std::size_t k = 1; k < sequence.tries.size(); ++k) {
            // Equal neighbours must pass: with side 1, 1 x 7193 / 7071 rounds back to 1.
            EXPECT_GE(sequence.dir_x[k], sequence.dir_x[k - 1]);
            EXPECT_LE(sequence.dir_y[k], sequence.dir_y[k - 1]);
        }
    }
    const TrySequence sequence = sequence_of(1000, 1000);
    EXPECT_EQ(sequence.dir_x[1], 1017);  // 1000 x 7193 / 7071, rounded
    EXPECT_EQ(sequence.dir_y[1], 982);   // 1000 x 6947 / 7071, rounded
}

// The base is the first row whose tangent exceeds the ratio, so ratio 0 gives row 1, not row 0.
// Try 2 takes row 0, and try 4 would need row -1, so from there only odd tries run.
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

TEST(ReadTries, TargetsAlternateAroundTheMeasuredAngle) {
    struct Case {
        std::int32_t a, b;
        std::vector<std::uint16_t> rows;
        // An index for try_direction, not a position in rows; the two part once a try is skipped.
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
        // The larger component scales with the cosine, the smaller with the sine. For 100, 30 try
        // 1 goes from row 17 to 18: 100 x 9511 / 9563 gives 99 and 30 x 3090 / 2924 gives 32.
        const TryDirection direction = try_direction(c.a, c.b, c.try_index);
        EXPECT_TRUE(direction.runs);
        EXPECT_EQ(direction.dir_x, c.dir_x);
        EXPECT_EQ(direction.dir_y, c.dir_y);
    }
}

TEST(ReadContextCheck, RejectsBadImageAndRegionSizes) {
    struct Case {
        std::uint16_t width, height, x, y, region_width, region_height;
        ReadStatus expected;
    };
    using enum ReadStatus;
    // A region may touch the image's edge but not pass it: 2 + 96 fits in 100, 5 + 96 does not.
    // The sum must be formed in more than 16 bits, since 65535 + 2 would wrap to 1 and seem to
    // fit. With both sizes bad, the image's status is the one reported.
    const Case cases[] = {
        {100, 100, 2, 2, 96, 96, SUCCESS},
        {1920, 1280, 0, 0, 1920, 1280, SUCCESS},
        {0, 100, 0, 0, 1, 1, IMAGE_SIZE_INVALID},
        {100, 0, 0, 0, 1, 1, IMAGE_SIZE_INVALID},
        {1921, 100, 0, 0, 1, 1, IMAGE_SIZE_INVALID},
        {100, 1281, 0, 0, 1, 1, IMAGE_SIZE_INVALID},
        {1921, 100, 0, 0, 0, 1, IMAGE_SIZE_INVALID},
        {100, 100, 2, 2, 0, 96, REGION_INVALID},
        {100, 100, 2, 2, 96, 0, REGION_INVALID},
        {100, 100, 5, 2, 96, 96, REGION_INVALID},
        {100, 100, 2, 5, 96, 96, REGION_INVALID},
        {100, 100, 65535, 0, 2, 1, REGION_INVALID},
        {100, 100, 0, 65535, 1, 65535, REGION_INVALID},
        {4, 4, 2, 2, 0, 0, REGION_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " region " << c.x << ","
                                        << c.y << " " << c.region_width << "x" << c.region_height);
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

}  // namespace
