// The page's finder-like spots: each symbol's finder found once, at its
// centre with its module, at any angle, light on dark too; a grainy ground
// and a page without contrast give none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "drawn_symbol.h"
#include "locate/finder_map.h"
#include "locate/finder_map_kernels.h"
#include "symbol/processor.h"

namespace {

// One byte a pixel, row after row without padding, so pixel (x, y) is at y * width + x.
struct Page {
    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::uint8_t> darkness;  // 0 light
};

// Where a symbol is drawn: its finder's centre, its module and its turn.
struct Drawn {
    float finder_x;
    float finder_y;
    float module;
    float degrees;
};

// Draws `symbol` with its finder's centre at (fx, fy), modules of `module`
// pixels, turned clockwise by `degrees`: each pixel takes the module its
// centre falls on. `light`: light modules on a dark ground.
void draw_turned(Page& page, const EncodedSymbol& symbol, const Drawn& at, bool light = false) {
    const double turn = at.degrees * 3.14159265358979 / 180;
    const double c = std::cos(turn), s = std::sin(turn);
    // A cheap bound that skips far pixels. The farthest corner of the bordered square is (side -
    // 1.5) * 1.42 modules from the finder's centre, or less, so nothing of the symbol is cut off
    // at any angle.
    const double reach = (symbol.side + 4) * at.module * 1.5;
    for (std::uint32_t y = 0; y < page.height; ++y) {
        for (std::uint32_t x = 0; x < page.width; ++x) {
            const double dx = x + 0.5 - at.finder_x, dy = y + 0.5 - at.finder_y;
            if (std::abs(dx) > reach || std::abs(dy) > reach) continue;
            // Back into the symbol's frame, modules from its top left corner.
            const double u = (c * dx + s * dy) / at.module + 3.5;
            const double v = (-s * dx + c * dy) / at.module + 3.5;
            const bool in = u >= -2 && v >= -2 && u < symbol.side + 2 && v < symbol.side + 2;
            if (!in) continue;
            // The range tests must come before module_at: u and v reach down to -2 in the border,
            // and a negative value must not be cast to an unsigned index. Border pixels count as
            // not dark.
            const bool dark = u >= 0 && v >= 0 && u < symbol.side && v < symbol.side &&
                              module_at(symbol.matrix, static_cast<std::uint16_t>(u),
                                        static_cast<std::uint16_t>(v)) == 1;
            // With `light` the two levels swap: dark modules become 20, light ones and the border
            // 230.
            page.darkness[std::size_t{y} * page.width + x] = dark != light ? 230 : 20;
        }
    }
}

// The search fills up to 64 slots and returns its count; the call completes before resize cuts the
// list to that count.
std::vector<PageFinder> spots_of(const Page& page) {
    std::vector<PageFinder> spots(64);
    spots.resize(find_page_finders(page.darkness.data(), page.width, page.height, spots));
    return spots;
}

TEST(FinderMap, FindsEachFinderAtItsCentreWithItsModuleAtAnyAngle) {
    const EncodedSymbol m4 = encode_test_symbol(7, BYTE, "ANGLE");
    const EncodedSymbol m2 = encode_test_symbol(2, NUMERIC, "12345");
    ASSERT_EQ(m4.status, WriteStatus::SUCCESS);
    ASSERT_EQ(m2.status, WriteStatus::SUCCESS);
    const Drawn placed[] = {
        {120, 110, 6, 0},   {420, 130, 4, 30},  {700, 140, 8, 45},
        {150, 400, 3, 200}, {450, 420, 10, 17}, {760, 430, 5, 300},
    };
    Page page{900, 620, std::vector<std::uint8_t>(900 * 620, 20)};
    for (std::size_t i = 0; i < std::size(placed); ++i) {
        draw_turned(page, i % 2 == 0 ? m4 : m2, placed[i]);
    }
    const std::vector<PageFinder> spots = spots_of(page);
    for (const Drawn& at : placed) {
        SCOPED_TRACE(::testing::Message() << "finder at " << at.finder_x << ", " << at.finder_y);
        int near = 0;
        for (const PageFinder& spot : spots) {
            // The radius grows with the module: 4.5 pixels at module 3, 15 at module 10.
            if (std::hypot(spot.x - at.finder_x, spot.y - at.finder_y) > 1.5f * at.module) continue;
            ++near;
            EXPECT_FALSE(spot.light);
            EXPECT_NEAR(spot.module, at.module, 0.2f * at.module);
        }
        // Zero means a missed finder, two or more the same finder reported twice.
        EXPECT_EQ(near, 1);
    }
}

TEST(FinderMap, FindsALightFinderOnADarkGround) {
    const EncodedSymbol m3 = encode_test_symbol(4, ALPHANUMERIC, "LIGHT");
    ASSERT_EQ(m3.status, WriteStatus::SUCCESS);
    // The ground has the level of the swapped border, so the border blends into it.
    Page page{400, 300, std::vector<std::uint8_t>(400 * 300, 230)};
    draw_turned(page, m3, {150, 120, 5, 10}, true);
    const std::vector<PageFinder> spots = spots_of(page);
    ASSERT_FALSE(spots.empty());
    bool found = false;
    for (const PageFinder& spot : spots) {
        found = found || (spot.light && std::hypot(spot.x - 150, spot.y - 120) < 7.5f);
    }
    EXPECT_TRUE(found);
}

TEST(FinderMap, AGrainyGroundAndAFlatPageGiveNoSpot) {
    Page grain{800, 600, std::vector<std::uint8_t>(800 * 600)};
    // The fixed seed repeats the same noise for a given standard library.
    std::mt19937 random(2027);
    std::normal_distribution<double> noise(40, 8);
    for (std::uint8_t& pixel : grain.darkness) {
        // Clamped before the cast, since converting a double outside the byte's range is
        // undefined.
        pixel = static_cast<std::uint8_t>(std::clamp(noise(random), 0.0, 255.0));
    }
    EXPECT_TRUE(spots_of(grain).empty());
    const Page flat{300, 200, std::vector<std::uint8_t>(300 * 200, 128)};
    EXPECT_TRUE(spots_of(flat).empty());
    // Too small for a finder, and no page at all.
    const Page tiny{6, 6, std::vector<std::uint8_t>(36, 255)};
    EXPECT_TRUE(spots_of(tiny).empty());
    std::vector<PageFinder> out(4);
    EXPECT_EQ(find_page_finders(nullptr, 100, 100, out), 0u);
}

TEST(FinderMap, VectorLoopsGiveThePortableBytes) {
    if (!avx2_kernels()) GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 random(7);
    // Widths around the 32-pixel step: 1 and 31 leave the kernels nothing to do, 33 and 100 leave
    // a tail of 1 and 4 pixels.
    for (const std::uint32_t width : {1u, 31u, 32u, 33u, 100u, 1920u}) {
        SCOPED_TRACE(width);
        std::vector<std::uint8_t> row(width), threshold(width), low(width), high(width);
        for (std::uint32_t x = 0; x < width; ++x) {
            row[x] = static_cast<std::uint8_t>(random());
            // Every third threshold equals its pixel, which pins the comparison as strict: an
            // equal pixel must give 0.
            threshold[x] = static_cast<std::uint8_t>(x % 3 == 0 ? row[x] : random());
            low[x] = static_cast<std::uint8_t>(random());
            high[x] = static_cast<std::uint8_t>(random());
        }
        // The kernels update copies, so the old ranges remain for computing the expected ones; 9
        // is neither 0 nor 1 and exposes an unwritten pixel.
        std::vector<std::uint8_t> new_low = low, new_high = high, dark(width, 9);
        const std::uint32_t ranged =
            widen_ranges_avx2(row.data(), new_low.data(), new_high.data(), width);
        const std::uint32_t coloured =
            row_colours_avx2(row.data(), threshold.data(), dark.data(), width);
        // Each kernel returns how many pixels it handled, whole blocks of 32 only: 96 for width
        // 100.
        EXPECT_EQ(ranged, width / 32 * 32);
        EXPECT_EQ(coloured, width / 32 * 32);
        for (std::uint32_t x = 0; x < ranged; ++x) {
            EXPECT_EQ(new_low[x], std::min(low[x], row[x]));
            EXPECT_EQ(new_high[x], std::max(high[x], row[x]));
            EXPECT_EQ(dark[x], row[x] > threshold[x] ? 1 : 0);
        }
    }
}

}  // namespace
