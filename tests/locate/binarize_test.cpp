/*
 * Checks how a region of a darkness plane becomes a packed dark/light bitmap: block contrast gives
 * thresholds, pixels above them turn dark, and scans along rows and columns then remove lone dark
 * pixels and fill lone light ones. Plane owns the buffers, points a ReadContext at them and hands
 * the bitmap back as BinaryArt. Small hand-worked pictures pin down single rules, while
 * reference_binarize repeats the whole process slowly so that random pictures can be compared bit
 * for bit. The line scan that the reference borrows is checked separately by the last tests.
 */
#include "locate/binarize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "locate/binary_art.h"
#include "support/status_print.h"

using namespace glim;
using enum glim::ReadStatus;

namespace {

using locator_test::BinaryArt;

// A darkness plane and the context binarize_region reads.
struct Plane {
    std::uint16_t width;
    std::uint16_t height;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> binary;
    // Holds raw pointers into the vectors above, so a copied Plane still refers to the original's
    // buffers until they are set again.
    ReadContext context{};

    // The region starts as the whole image. The bitmap buffer has its full fixed size whatever the
    // image, so a region can be changed without resizing it.
    Plane(std::uint16_t w, std::uint16_t h, std::uint8_t value = 0)
        : width(w), height(h), pixels(std::size_t{w} * h, value), binary(BINARY_IMAGE_BYTES, 0) {
        context.image_width = w;
        context.image_height = h;
        context.pixels = pixels.data();
        context.region_x = 0;
        context.region_y = 0;
        context.region_width = w;
        context.region_height = h;
        context.binary_image = binary.data();
        context.scratch = &test_support::binarize_scratch();
    }

    // Changes the context alone and checks nothing, which lets the tests pass regions that must be
    // refused.
    void region(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
        context.region_x = x;
        context.region_y = y;
        context.region_width = w;
        context.region_height = h;
    }

    std::uint8_t& at(int x, int y) { return pixels[std::size_t(y) * width + std::size_t(x)]; }

    // x1 and y1 are exclusive: fill(0, 0, 8, 32, v) covers columns 0 to 7.
    void fill(int x0, int y0, int x1, int y1, std::uint8_t v) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) at(x, y) = v;
        }
    }

    // The BinaryImage of the region as art.
    BinaryArt result() const {
        // The bitmap is packed from its first byte at the region's own stride, not the image's, so
        // copying as many bytes as the art holds takes exactly the region.
        BinaryArt art(context.region_width, context.region_height);
        std::copy_n(binary.begin(), art.bytes.size(), art.bytes.begin());
        return art;
    }

    BinaryArt run(std::uint16_t slice = 0) {
        context.slice = slice;
        // A failed call is reported but the run goes on, and the caller then gets whatever the
        // buffer holds.
        EXPECT_EQ(binarize_region(context), SUCCESS);
        return result();
    }
};

int count_dark(const BinaryArt& art) {
    int n = 0;
    for (int y = 0; y < art.height; ++y) {
        for (int x = 0; x < art.width; ++x) n += art.get(x, y) ? 1 : 0;
    }
    return n;
}

// The binarization written out pixel by pixel and line by line, to check the
// word-at-a-time one against.
BinaryArt reference_binarize(const ReadContext& c) {
    const int w = c.image_width;
    const int h = c.image_height;
    // Blocks are 32 pixels until more than 20 would be needed; then 20 larger ones cover the
    // extent. 640 pixels give 20 blocks of 32, but 641 would need 21, so the size becomes (641 +
    // 19) / 20 = 33.
    auto axis = [](int extent, int& size, int& count) {
        count = (extent + 31) / 32;
        size = 32;
        if (count > 20) {
            size = (extent + 19) / 20;
            count = 20;
        }
    };
    int bw = 0, nx = 0, bh = 0, ny = 0;
    axis(w, bw, nx);
    axis(h, bh, ny);
    // Starting at 255 and 0 lets the first pixel of a block set both ends. A block with no pixel
    // in the region keeps these values.
    std::vector<int> lo(std::size_t(nx * ny), 255), hi(std::size_t(nx * ny), 0);
    for (int y = c.region_y; y < c.region_y + c.region_height; ++y) {
        for (int x = c.region_x; x < c.region_x + c.region_width; ++x) {
            // The block grid is anchored at the image's corner, not the region's, so blocks cut by
            // the region's edge see fewer pixels.
            const int b = (y / bh) * nx + x / bw;
            const int v = c.pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            lo[std::size_t(b)] = std::min(lo[std::size_t(b)], v);
            hi[std::size_t(b)] = std::max(hi[std::size_t(b)], v);
        }
    }
    int largest = 0;
    for (std::size_t b = 0; b < lo.size(); ++b) {
        // A minimum still at 255 means a block wholly 255 or one without region pixels. Taking it
        // as 0 gives the first a range of 255, so it comes out dark, and the second a range of 0
        // instead of -255.
        if (lo[b] == 255) lo[b] = 0;
        largest = std::max(largest, hi[b] - lo[b]);
    }
    // A fifth of the widest block range, rounded: 255 gives (5100 + 50) / 100 = 51.
    const int floor = (largest * 20 + 50) / 100;
    const int p = SLICE_PERCENT[c.slice];
    BinaryArt art(c.region_width, c.region_height);
    for (int r = 0; r < c.region_height; ++r) {
        for (int i = 0; i < c.region_width; ++i) {
            const int x = c.region_x + i;
            const int y = c.region_y + r;
            // Thresholds lag one pixel behind the blocks, right and down: with 32-pixel blocks,
            // column 32 still uses block 0 and column 33 is the first to use block 1. Column 0 and
            // row 0 have nothing before them and use the first block.
            const int b = (y == 0 ? 0 : (y - 1) / bh) * nx + (x == 0 ? 0 : (x - 1) / bw);
            const int range = hi[std::size_t(b)] - lo[std::size_t(b)];
            // A flat block takes its maximum as threshold, which none of its own pixels exceeds.
            // Otherwise the slice's percentage of the range is added: 40 .. 200 at 51 % gives 40 +
            // (8160 + 50) / 100 = 122.
            const int t =
                range < floor ? hi[std::size_t(b)] : lo[std::size_t(b)] + (p * range + 50) / 100;
            art.set(i, r, c.pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] > t);
        }
    }
    const int rw = c.region_width;
    const int rh = c.region_height;
    // The distance in bits between a pixel and the one below it, which lets the same line scan
    // walk down a column.
    const std::uint32_t row_bits = 8 * art.stride();
    // Two clearing passes come before two filling ones, and within a pass the rows go before the
    // columns. The scans change the bitmap in place, so another order could give other bits.
    for (int pass = 0; pass < 4; ++pass) {
        const bool filling = pass >= 2;
        // Columns 2 .. rw - 3 are scanned, which is empty at a width of 4 and the single column 2
        // at a width of 5.
        if (rw > 4) {
            for (int r = 0; r < rh; ++r)
                despeckle_line(art.bytes.data(), std::uint32_t(r) * row_bits, 1, 2, rw - 3,
                               filling);
        }
        // Columns are scanned over rows 1 .. rh - 4, not the same margins as across: at a height
        // of 5 that is row 1 alone.
        if (rh > 4) {
            for (int i = 0; i < rw; ++i)
                despeckle_line(art.bytes.data(), std::uint32_t(i), row_bits, 1, rh - 4, filling);
        }
    }
    return art;
}

// Several cases break two rules at once, and the expected status shows which check comes first:
// image size, then slice, then region. In the wrapping case 65535 + 2 is 1 in 16 bits, which would
// seem to fit a width of 10, so the sum has to be taken wider.
TEST(Binarize, RejectsContextsInOrder) {
    struct Case {
        const char* name;
        std::uint16_t w, h, slice, rx, ry, rw, rh;
        ReadStatus expected;
    };
    const Case cases[] = {
        {"zero width", 0, 10, 0, 0, 0, 1, 1, IMAGE_SIZE_INVALID},
        {"zero height", 10, 0, 0, 0, 0, 1, 1, IMAGE_SIZE_INVALID},
        {"1921 wide, slice also bad", 1921, 10, 17, 0, 0, 1, 1, IMAGE_SIZE_INVALID},
        {"1281 high", 10, 1281, 0, 0, 0, 1, 1, IMAGE_SIZE_INVALID},
        {"slice 17", 10, 10, 17, 0, 0, 10, 10, SLICE_INVALID},
        {"slice 17 before a bad region", 10, 10, 17, 0, 0, 0, 10, SLICE_INVALID},
        {"region width 0", 10, 10, 0, 0, 0, 0, 10, REGION_INVALID},
        {"region height 0", 10, 10, 0, 0, 0, 10, 0, REGION_INVALID},
        {"region past the right", 10, 10, 0, 1, 0, 10, 10, REGION_INVALID},
        {"region past the bottom", 10, 10, 0, 0, 1, 10, 10, REGION_INVALID},
        {"sum wraps in 16 bits", 10, 10, 0, 65535, 0, 2, 10, REGION_INVALID},
        {"4 wide image, inset region", 4, 10, 0, 2, 2, 0, 6, REGION_INVALID},
        {"largest image", 1920, 1280, 16, 0, 0, 1920, 1280, SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At least one pixel is allocated even for a zero size; the context gets the case's real
        // numbers just below.
        Plane plane(std::max<std::uint16_t>(c.w, 1), std::max<std::uint16_t>(c.h, 1), 7);
        plane.context.image_width = c.w;
        plane.context.image_height = c.h;
        plane.context.slice = c.slice;
        plane.region(c.rx, c.ry, c.rw, c.rh);
        if (c.w <= 1920 && c.h <= 1280 && c.expected == SUCCESS)
            plane.pixels.resize(std::size_t{c.w} * c.h, 7);
        plane.context.pixels = plane.pixels.data();
        std::fill(plane.binary.begin(), plane.binary.end(), 0xA5);
        EXPECT_EQ(binarize_region(plane.context), c.expected);
        if (c.expected != SUCCESS) {
            // On an error nothing is written.
            EXPECT_TRUE(std::all_of(plane.binary.begin(), plane.binary.end(),
                                    [](std::uint8_t b) { return b == 0xA5; }));
        }
    }
}

// The rounding is (20 * range + 50) / 100: a range of 2 gives 90 / 100 = 0 and a range of 3 gives
// 110 / 100 = 1.
TEST(Binarize, ContrastFloorIsAFifthRounded) {
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {{255, 51}, {200, 40}, {2, 0}, {3, 1},
                                                             {0, 0},    {7, 1},    {8, 2}};
    for (auto [range, floor] : cases) {
        SCOPED_TRACE(range);
        EXPECT_EQ(contrast_floor(range), floor);
    }
}

// The floor is passed in, so the switch at the floor can be tried with ranges 50 and 51: the first
// returns the maximum 150, the second 100 + (2550 + 50) / 100 = 126.
TEST(Binarize, BlockThresholdBySlice) {
    struct Case {
        std::uint16_t minimum, maximum, floor, slice, expected;
    };
    const Case cases[] = {
        {40, 200, 51, 0, 120},  {40, 200, 51, 15, 152},
        {40, 200, 51, 16, 88},  {40, 200, 51, 1, 122},   // 51% of 160 = 81.6, rounded up
        {0, 1, 0, 0, 1},                                 // 0.5 rounds half up
        {0, 1, 0, 16, 0},       {100, 150, 51, 0, 150},  // range 50 below the floor: the maximum
        {100, 151, 51, 0, 126},                          // range 51 at the floor: thresholded
        {0, 255, 51, 0, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.minimum << ".." << c.maximum << " slice " << c.slice);
        EXPECT_EQ(block_threshold(c.minimum, c.maximum, c.floor, c.slice), c.expected);
    }
    EXPECT_EQ(SLICE_PERCENT[0], 50);
    EXPECT_EQ(SLICE_PERCENT[15], 70);
    EXPECT_EQ(SLICE_PERCENT[16], 30);
}

// At 254 the range and the floor are both 0, so the threshold is 254 itself and no pixel exceeds
// it. At 255 the minimum counts as 0, and even the 70 % slice gives a threshold of 179, so the
// whole picture is dark.
TEST(Binarize, UniformImages) {
    for (std::uint16_t slice = 0; slice < SLICE_COUNT; ++slice) {
        SCOPED_TRACE(slice);
        Plane grey(70, 40, 254);
        EXPECT_EQ(count_dark(grey.run(slice)), 0);
        // All 255: every block counts as minimum 0, maximum 255.
        Plane black(70, 40, 255);
        EXPECT_EQ(count_dark(black.run(slice)), 70 * 40);
    }
}

TEST(Binarize, LowContrastBlockIsLightButForItsShiftedEdge) {
    // Two blocks across: block 0 has full contrast (threshold 128 at slice
    // 0), block 1 only 150 +- 10, below the floor of 51.
    Plane plane(64, 32, 150);
    plane.fill(0, 0, 8, 32, 0);
    plane.fill(8, 0, 16, 32, 255);
    // Stops short of column 31, which keeps its 150 and so shows which block's threshold it is cut
    // by.
    plane.fill(16, 0, 31, 32, 0);
    plane.fill(40, 0, 50, 32, 160);
    plane.fill(50, 0, 60, 32, 140);
    const BinaryArt out = plane.run(0);
    for (int y = 0; y < 32; ++y) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(out.get(10, y));
        EXPECT_FALSE(out.get(20, y));
        // Column 31 (block 0, 150 > 128) and column 32 (still block 0's
        // threshold, one column to the left) are dark; column 33 on is light.
        EXPECT_TRUE(out.get(31, y));
        // Columns 31 and 32 form a line two pixels wide, so the scans that clear single pixels
        // leave both.
        EXPECT_TRUE(out.get(32, y));
        // Block 1 spans 140 .. 160, a range of 20 under the floor, so its threshold is 160 and
        // even the 160 stripe stays light.
        for (int x = 33; x < 64; ++x) EXPECT_FALSE(out.get(x, y)) << x;
    }
}

TEST(Binarize, ThresholdIsStrictlyGreater) {
    // One block of 40 .. 200: threshold 120 at slice 0, 152 at 15, 88 at 16.
    struct Case {
        std::uint16_t slice;
        std::uint8_t light, dark;
    };
    const Case cases[] = {{0, 120, 121}, {15, 152, 153}, {16, 88, 89}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slice);
        Plane plane(32, 32, 40);
        // One pixel is enough to set the block's maximum; the background of 40 sets its minimum.
        plane.at(0, 0) = 200;
        // Patches of 8 x 8 are far too large for the despeckling to touch, so the result shows the
        // comparison alone.
        plane.fill(4, 4, 12, 12, c.light);
        plane.fill(16, 16, 24, 24, c.dark);
        const BinaryArt out = plane.run(c.slice);
        EXPECT_FALSE(out.get(8, 8));
        EXPECT_TRUE(out.get(20, 20));
    }
}

TEST(Binarize, LoneDarkPixelSurvivesOnlyInTheUnscannedCorners) {
    const int rw = 12;
    const int rh = 10;
    for (int r = 0; r < rh; ++r) {
        for (int i = 0; i < rw; ++i) {
            Plane plane(rw, rh, 0);
            plane.at(i, r) = 255;
            // The row scan covers columns 2 .. 9 and the column scan rows 1 .. 6. A dot has to
            // escape both to survive, which leaves four columns times four rows, 16 of the 120
            // places.
            const bool column_kept = i < 2 || i >= rw - 2;
            const bool row_kept = r == 0 || r >= rh - 3;
            const BinaryArt out = plane.run(0);
            EXPECT_EQ(count_dark(out), column_kept && row_kept ? 1 : 0) << i << "," << r;
        }
    }
}

// A one-pixel line is cleared by the scan that crosses it, since along its own direction its
// pixels have dark neighbours. It therefore stays where the crossing scan does not reach, as at
// row 13 of 16 or at column 1.
TEST(Binarize, ThinLinesVanishThickOnesStay) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        int expected_dark;
    };
    const int rw = 20;
    const int rh = 16;
    const Case cases[] = {
        // Rows 1 .. rh - 4 go in the first vertical scan, columns
        // 2 .. rw - 3 in the first horizontal one.
        {"horizontal 1 px, row 1", 0, 1, rw, 2, 0},
        {"horizontal 1 px, row rh - 4", 0, 12, rw, 13, 0},
        {"horizontal 1 px, row rh - 3", 0, 13, rw, 14, rw},
        {"horizontal 2 px", 0, 5, rw, 7, 2 * rw},
        {"vertical 1 px, column 2", 2, 0, 3, rh, 0},
        {"vertical 1 px, column rw - 3", 17, 0, 18, rh, 0},
        {"vertical 1 px, column 1", 1, 0, 2, rh, rh},
        {"vertical 2 px", 8, 0, 10, rh, 2 * rh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plane plane(rw, rh, 0);
        plane.fill(c.x0, c.y0, c.x1, c.y1, 255);
        EXPECT_EQ(count_dark(plane.run(0)), c.expected_dark);
    }
}

TEST(Binarize, LightHoleInDarkAreaIsFilled) {
    Plane plane(40, 30, 0);
    plane.fill(5, 5, 25, 25, 255);
    // The clearing passes pass over this hole without writing it; the first filling pass sets it.
    // The dark count of 400 also shows that the square's edges and corners are unchanged.
    plane.at(12, 14) = 0;
    const BinaryArt out = plane.run(0);
    EXPECT_TRUE(out.get(12, 14));
    EXPECT_EQ(count_dark(out), 20 * 20);
}

TEST(Binarize, PixelsOutsideTheRegionNeverCount) {
    Plane inside(100, 90, 0);
    std::mt19937 random(5);
    for (auto& v : inside.pixels) v = static_cast<std::uint8_t>(random() % 256);
    Plane outside = inside;
    // The copied context still points at inside's pixels and bitmap, so both have to be set to
    // outside's own.
    outside.context.pixels = outside.pixels.data();
    outside.context.binary_image = outside.binary.data();
    outside.context.scratch = &test_support::binarize_scratch();
    inside.region(10, 7, 75, 70);
    outside.region(10, 7, 75, 70);
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Extremes of 0 and 255 go around the region, into blocks that it shares. Counted
            // there, they could move a block's minimum or maximum and with it the thresholds
            // inside.
            if (x < 10 || x >= 85 || y < 7 || y >= 77) outside.at(x, y) = (x + y) % 2 ? 255 : 0;
        }
    }
    EXPECT_EQ(inside.run(3).art(), outside.run(3).art());
}

TEST(Binarize, MatchesThePixelByPixelDefinition) {
    struct Case {
        std::uint16_t w, h, rx, ry, rw, rh;
    };
    // Sizes at the edges of the rules: 641 and 701 need blocks over 32 pixels, 5 x 5 leaves one
    // column and one row to scan, and widths or heights of 4 skip a direction. A region 129 wide
    // spills one pixel into a third word, and one starting at column 64 takes its first column's
    // threshold from a block outside it.
    const Case cases[] = {
        {64, 64, 0, 0, 64, 64},     {100, 60, 2, 2, 96, 56},    {641, 40, 2, 2, 637, 36},
        {67, 701, 3, 1, 61, 697},   {130, 9, 1, 1, 127, 5},     {5, 5, 0, 0, 5, 5},
        {4, 30, 0, 0, 4, 30},       {30, 4, 0, 0, 30, 4},       {200, 50, 64, 3, 129, 40},
        {1920, 24, 2, 2, 1916, 20}, {24, 1280, 2, 2, 20, 1276}, {9, 9, 1, 2, 8, 7},
        {300, 12, 0, 0, 300, 12},   {571, 9, 3, 0, 567, 9},
    };
    std::mt19937 random(1234);
    int n = 0;
    for (const Case& c : cases) {
        for (int kind = 0; kind < 5; ++kind) {
            SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " kind " << kind);
            Plane plane(c.w, c.h);
            // Noise, blocky noise (runs of a few pixels), a dark/light
            // pattern with single-pixel specks, a light page with sparse dark
            // dots and dashes either way, whose long light stretches the
            // scans pass over whole, and upright dashes where such a stretch
            // ends.
            for (int y = 0; y < c.h; ++y) {
                for (int x = 0; x < c.w; ++x) {
                    std::uint8_t v = 0;
                    if (kind == 0) v = static_cast<std::uint8_t>(random() % 256);
                    if (kind == 1)
                        v = static_cast<std::uint8_t>(((x / 3 * 7 + y / 2 * 13) % 5) * 60);
                    if (kind == 2) v = ((x / 5 + y / 4) % 2) ? 220 : 30;
                    if (kind == 3) v = random() % 4000 == 0 ? 250 : 20;
                    // Upright dashes just past four light words of the
                    // region's rows, on the next word's first pixel or its
                    // second.
                    if (kind == 4) {
                        // Counted from the region's left edge because the bitmap's words start
                        // there. Pixels left of the region give zero or negative words, which
                        // never match the dash condition.
                        const int from_region = x - c.rx;
                        const int word = from_region / 64;
                        // Word 4 puts a dash at pixel 256, word 12 at 12 * 64 + 1 = 769. Seven
                        // dark rows alternate with two light ones, so the dashes have ends for the
                        // column scan to meet. Regions of 256 pixels or fewer get none.
                        const bool dash =
                            word % 8 == 4 && from_region % 64 == word / 8 % 2 && y % 9 >= 2;
                        v = dash ? 250 : 20;
                    }
                    plane.at(x, y) = v;
                }
            }
            if (kind == 3) {
                for (int k = 0; k < c.w * c.h / 3000 + 1; ++k) {
                    const int x = int(random() % c.w);
                    const int y = int(random() % c.h);
                    const int length = 1 + int(random() % 9);
                    const bool across = random() % 2 == 0;
                    for (int d = 0; d < length; ++d) {
                        // Dashes are cut off at the image's edge, so one that starts near it comes
                        // out shorter.
                        if (across && x + d < c.w) plane.at(x + d, y) = 250;
                        if (!across && y + d < c.h) plane.at(x, y + d) = 250;
                    }
                }
            } else if (kind == 1 || kind == 2) {
                for (int k = 0; k < c.w * c.h / 20; ++k) {
                    // Inverting a value makes a speck in either tone: 30 becomes 225 and 220
                    // becomes 35.
                    plane.at(int(random() % c.w), int(random() % c.h)) ^= 0xFF;
                }
            }
            plane.region(c.rx, c.ry, c.rw, c.rh);
            // n runs on across cases and kinds: 14 cases times 5 kinds are 70 pictures, so the 17
            // slices each come up at least four times.
            plane.context.slice = static_cast<std::uint16_t>(n++ % SLICE_COUNT);
            // Filled with ones so that a byte left unwritten, or unused bits at a row's end left
            // set, differs from the reference.
            std::fill(plane.binary.begin(), plane.binary.end(), 0xFF);
            ASSERT_EQ(binarize_region(plane.context), SUCCESS);
            const BinaryArt expected = reference_binarize(plane.context);
            // Whole bytes compared: the bits past the row's last pixel are 0.
            EXPECT_TRUE(
                std::equal(expected.bytes.begin(), expected.bytes.end(), plane.binary.begin()));
            EXPECT_EQ(plane.result().art(), expected.art());
            // The portable scans give the same bits as the fastest ones.
            std::fill(plane.binary.begin(), plane.binary.end(), 0xFF);
            // The two steps are called separately here to choose the scans, and in this order,
            // since the second cuts the pixels by the thresholds the first works out.
            ASSERT_EQ(compute_block_thresholds(plane.context, BinarizeLanes::PORTABLE), SUCCESS);
            binarize_with_thresholds(plane.context, BinarizeLanes::PORTABLE);
            EXPECT_TRUE(
                std::equal(expected.bytes.begin(), expected.bytes.end(), plane.binary.begin()))
                << "portable scans";
            // The binarization's own words, which the finder search cuts in
            // place, hold the same rows, pixel x of a row as bit x of its line.
            const std::uint64_t* const rows = binarized_rows(plane.context);
            ASSERT_NE(rows, nullptr);
            // Rows start on a whole word: a region 129 wide takes (129 + 63) / 64 = 3 words a row.
            const std::size_t words = (c.rw + 63u) / 64u;
            int differing = 0;
            for (int y = 0; y < c.rh; ++y) {
                for (int x = 0; x < c.rw; ++x) {
                    const bool bit =
                        (rows[std::size_t(y) * words + std::size_t(x) / 64] >> (x % 64) & 1u) != 0;
                    // Differences are counted and checked once, so a wrong picture gives one
                    // failure, not one per pixel.
                    differing += bit != expected.get(x, y) ? 1 : 0;
                }
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

// The words stand for a BinaryImage only while they are that one's, at the
// region's size.
TEST(Binarize, LineWordsAreOnlyTheLastBinarizedImages) {
    Plane plane(200, 100, 40);
    plane.fill(50, 20, 150, 80, 200);
    plane.run(8);
    EXPECT_NE(binarized_rows(plane.context), nullptr);
    std::vector<std::uint8_t> other(BINARY_IMAGE_BYTES);
    // The copied contexts share the scratch and differ from the original in one field, so that
    // field alone accounts for the null.
    ReadContext elsewhere = plane.context;
    elsewhere.binary_image = other.data();
    EXPECT_EQ(binarized_rows(elsewhere), nullptr);
    ReadContext smaller = plane.context;
    smaller.region_width = 100;
    EXPECT_EQ(binarized_rows(smaller), nullptr);
    // Comes last because it changes the scratch that the copies above also point to.
    plane.context.scratch->rows_image = nullptr;  // as a writer of the BinaryImage leaves it
    EXPECT_EQ(binarized_rows(plane.context), nullptr);
}

// A scan carries the previous pixel's value along. A pixel unlike both the carried value and the
// next pixel is passed as its opposite, but written only if the scan is of its kind: clearing for
// dark, filling for light. That is why clearing 0101010 empties it: after the 1 at 1 is cleared,
// the 1 at 3 again has light on both sides.
TEST(DespeckleLine, Examples) {
    struct Case {
        const char* bits;
        int first, last;
        bool filling;
        const char* expected;
    };
    const Case cases[] = {
        // The light pixel at 2 is passed as dark, so the 1 at 3 is not isolated.
        {"110100", 2, 3, false, "110100"},
        {"110100", 2, 3, true, "111100"},
        {"00100", 1, 3, false, "00000"},
        {"11011", 1, 3, true, "11111"},
        {"11011", 1, 3, false, "11011"},
        {"00100", 1, 3, true, "00100"},
        // An alternating stretch: every second pixel of the chain changes.
        {"0101010", 1, 5, false, "0000000"},
        {"1010101", 1, 5, true, "1111111"},
        {"0101010", 1, 5, true, "0101010"},
        // Outside first .. last nothing changes.
        {"1000001", 1, 5, false, "1000001"},
        {"010", 1, 1, false, "000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << (c.filling ? " filling" : " clearing"));
        const std::string in = c.bits;
        // A one-row image, all light at first, so the line's bits start at bit 0 with a step of 1.
        BinaryArt line(std::vector<std::string>{std::string(in.size(), '.')});
        for (std::size_t k = 0; k < in.size(); ++k) line.set(int(k), 0, in[k] == '1');
        despeckle_line(line.bytes.data(), 0, 1, c.first, c.last, c.filling);
        std::string out;
        for (std::size_t k = 0; k < in.size(); ++k) out += line.get(int(k), 0) ? '1' : '0';
        EXPECT_EQ(out, c.expected);
    }
}

// Rows 0 and 5 are read as neighbours but not changed. In column 2 the lone pixel at row 2 is
// cleared, while the one at row 4 stays because row 5 below it is dark.
TEST(DespeckleLine, WalksColumnsByStride) {
    BinaryArt image({
        ".#.",
        "...",
        "###",
        "...",
        "..#",
        "..#",
    });
    const std::uint32_t stride = 8 * image.stride();
    for (std::uint32_t x = 0; x < 3; ++x)
        despeckle_line(image.bytes.data(), x, stride, 1, 4, false);
    EXPECT_EQ(image.art(), (std::vector<std::string>{
                               ".#.",
                               "...",
                               ".#.",  // column 1 passes its light row 1 as dark
                               "...",
                               "..#",
                               "..#",
                           }));
}

}  // namespace
