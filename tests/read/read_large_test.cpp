// The large-picture read's two geometric parts: the area-averaged reduction
// and the window grid.
#include "read/read_large.h"
#include "support/status_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace glim;

// Reduced sizes: the side that binds becomes the plane's, the other is
// rounded up; every plane pixel is the rounded area average worked out
// pixel by pixel, the factor-2 reduction the rounded mean of each 2 x 2
// block; the mean darkness is kept and a flat picture stays flat.
TEST(ReduceToPlane, AveragesAreasByTheirShare) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::uint16_t out_width;
        std::uint16_t out_height;
    };
    const Case cases[] = {
        {3840, 2560, 1920, 1280},  // factor 2
        {1280, 1920, 854, 1280},   // portrait page: height binds
        {2560, 1440, 1920, 1080},
        {4000, 3000, 1707, 1280},
        {2016, 1512, 1707, 1280},  // a photo decoded at 1/2: one or two columns a pixel
        {6001, 3999, 1920, 1280},
        {16384, 5, 1920, 1},
        {1921, 1280, 1920, 1280},
        {1000, 1281, 1000, 1280},
    };
    const auto plane = std::make_unique<PixelPlane>();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::vector<std::uint8_t> pixels(std::size_t{c.width} * c.height);
        std::uint32_t seed = c.width * 31 + c.height;
        std::uint64_t sum = 0;
        for (std::uint8_t& p : pixels) {
            seed = seed * 1664525 + 1013904223;
            p = static_cast<std::uint8_t>(seed >> 24);
            sum += p;
        }
        ASSERT_EQ(reduce_to_plane({pixels.data(), c.width, c.height, false}, *plane),
                  ReadStatus::SUCCESS);
        ASSERT_EQ(plane->width, c.out_width);
        ASSERT_EQ(plane->height, c.out_height);
        EXPECT_EQ(plane->bit_count, 8);
        const std::size_t out_count = std::size_t{c.out_width} * c.out_height;
        std::uint64_t out_sum = 0;
        for (std::size_t i = 0; i < out_count; ++i) out_sum += plane->pixels[i];
        EXPECT_NEAR(static_cast<double>(out_sum) / static_cast<double>(out_count),
                    static_cast<double>(sum) / static_cast<double>(pixels.size()), 0.5);
        // Every plane pixel against the area average worked out pixel by
        // pixel: each picture pixel's overlap with the one or two plane
        // columns and rows it meets, in units of 1 / (out_width x out_height).
        std::vector<std::uint64_t> weighed(out_count, 0);
        const auto overlaps = [](std::uint32_t i, std::uint32_t side, std::uint32_t out_side,
                                 std::uint32_t (&at)[2], std::uint64_t (&share)[2]) {
            const std::uint64_t start = std::uint64_t{i} * out_side;
            const std::uint64_t end = start + out_side;
            at[0] = static_cast<std::uint32_t>(start / side);
            at[1] = at[0] + 1;
            const std::uint64_t boundary = std::uint64_t{at[1]} * side;
            share[0] = std::min(end, boundary) - start;
            share[1] = end > boundary ? end - boundary : 0;
        };
        for (std::uint32_t y = 0; y < c.height; ++y) {
            std::uint32_t rows[2];
            std::uint64_t row_share[2];
            overlaps(y, c.height, c.out_height, rows, row_share);
            for (std::uint32_t x = 0; x < c.width; ++x) {
                std::uint32_t columns[2];
                std::uint64_t column_share[2];
                overlaps(x, c.width, c.out_width, columns, column_share);
                const std::uint64_t value = pixels[std::size_t{y} * c.width + x];
                for (int a = 0; a < 2; ++a) {
                    for (int b = 0; b < 2; ++b) {
                        if (row_share[a] == 0 || column_share[b] == 0) continue;
                        weighed[std::size_t{rows[a]} * c.out_width + columns[b]] +=
                            value * row_share[a] * column_share[b];
                    }
                }
            }
        }
        const std::uint64_t total = std::uint64_t{c.width} * c.height;
        for (std::size_t i = 0; i < out_count; ++i) {
            ASSERT_EQ(plane->pixels[i], (weighed[i] + total / 2) / total) << "x " << i % c.out_width
                                                                          << ", y " << i / c.out_width;
        }
        if (c.width == 2 * c.out_width && c.height == 2 * c.out_height) {
            for (std::uint32_t y = 0; y < c.out_height; ++y) {
                for (std::uint32_t x = 0; x < c.out_width; ++x) {
                    const auto at = [&](std::uint32_t px, std::uint32_t py) {
                        return std::uint32_t{pixels[std::size_t{py} * c.width + px]};
                    };
                    const std::uint32_t block =
                        at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
                    ASSERT_EQ(plane->pixels[std::size_t{y} * c.out_width + x], (block + 2) / 4) << x << "," << y;
                }
            }
        }
        std::fill(pixels.begin(), pixels.end(), std::uint8_t{77});
        ASSERT_EQ(reduce_to_plane({pixels.data(), c.width, c.height, false}, *plane),
                  ReadStatus::SUCCESS);
        for (std::size_t i = 0; i < out_count; ++i) ASSERT_EQ(plane->pixels[i], 77) << i;
    }
}

// Windows stay inside the picture, start at its edge and end flush with the
// other, and each overlaps the next by at least a quarter of its side: any
// square a quarter of a window high lies whole in some window.
TEST(WindowGrid, WindowsCoverThePictureAndOverlapByAQuarter) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t columns;
        std::uint32_t rows;
    };
    const Case cases[] = {
        {1280, 1920, 1, 2}, {2560, 1440, 2, 2}, {4000, 3000, 3, 3},
        {6000, 4000, 4, 4}, {16384, 16384, 12, 17}, {1921, 1281, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const WindowGrid grid = window_grid(c.width, c.height);
        EXPECT_EQ(grid.width, std::min<std::uint32_t>(c.width, MAX_PLANE_WIDTH));
        EXPECT_EQ(grid.height, std::min<std::uint32_t>(c.height, MAX_PLANE_HEIGHT));
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.rows, c.rows);
        const auto check_side = [](std::uint32_t count, std::uint32_t side, std::uint32_t window) {
            EXPECT_EQ(window_start(0, count, side, window), 0u);
            EXPECT_EQ(window_start(count - 1, count, side, window), side - window);
            for (std::uint32_t i = 0; i + 1 < count; ++i) {
                const std::uint32_t start = window_start(i, count, side, window);
                const std::uint32_t next = window_start(i + 1, count, side, window);
                EXPECT_GT(next, start);
                EXPECT_GE(start + window - next, window / 4) << i;
            }
        };
        check_side(grid.columns, c.width, grid.width);
        check_side(grid.rows, c.height, grid.height);
    }
    // Coarser windows cover twice the picture pixels a side.
    const WindowGrid half = window_grid(16384, 16384, 2);
    EXPECT_EQ(half.width, 3840u);
    EXPECT_EQ(half.height, 2560u);
    EXPECT_EQ(half.columns, 6u);
    EXPECT_EQ(half.rows, 9u);
}

// Coarser windows only where module sizes would fall between the finer
// windows (whole symbols of up to 15 x scale / 2 pixels a module) and the
// reduced plane (about 3 x the reduction factor): never at phone sizes.
TEST(WindowGrid, CoarserWindowsOnlyWhereTheReductionLeavesAGap) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t last_scale;  // the coarsest scale read
    };
    const Case cases[] = {
        {6000, 4000, 1}, {9600, 6400, 1}, {9601, 100, 2}, {2000, 6401, 2},
        {16384, 10922, 2}, {2000, 16384, 4}, {16384, 16384, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::uint32_t scale = 1;
        while (windows_needed(c.width, c.height, scale * 2)) scale *= 2;
        EXPECT_EQ(scale, c.last_scale);
        EXPECT_TRUE(windows_needed(c.width, c.height, 1));
    }
}

}  // namespace
