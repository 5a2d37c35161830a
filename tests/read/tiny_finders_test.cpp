// The grey-plane search for finders of 1- and 2-pixel modules: where it puts
// its spots, and that clutter and the wrong module size give none.
#include "read/tiny_finders.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace glim;

namespace {

constexpr std::uint8_t LIGHT = 30;  // darkness of paper
constexpr std::uint8_t DARK = 220;  // darkness of ink

struct Canvas {
    std::uint16_t width;
    std::uint16_t height;
    std::unique_ptr<std::uint8_t[]> pixels;
    Canvas(std::uint16_t w, std::uint16_t h)
        : width(w), height(h), pixels(new std::uint8_t[std::size_t{w} * h]) {
        std::fill(pixels.get(), pixels.get() + std::size_t{w} * h, LIGHT);
    }
    void set(std::int32_t x, std::int32_t y, std::uint8_t v) {
        if (x >= 0 && y >= 0 && x < width && y < height) {
            pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] = v;
        }
    }
    // A finder of `module` pixels, its top-left module at (x, y).
    void finder(std::int32_t x, std::int32_t y, std::int32_t module) {
        for (std::int32_t my = 0; my < 7; ++my) {
            for (std::int32_t mx = 0; mx < 7; ++mx) {
                const std::int32_t d = std::max(std::abs(mx - 3), std::abs(my - 3));
                if (d == 2) continue;
                for (std::int32_t py = 0; py < module; ++py) {
                    for (std::int32_t px = 0; px < module; ++px) {
                        set(x + mx * module + px, y + my * module + py, DARK);
                    }
                }
            }
        }
    }
    [[nodiscard]] PlaneView view() const { return {pixels.get(), width, height, false}; }
};

struct SpotCase {
    const char* name;
    std::uint16_t width;
    std::uint16_t height;
    std::int32_t x;  // the finder's top-left pixel
    std::int32_t y;
    std::int32_t drawn_module;
    std::uint16_t searched_module;
    bool found;
};

const SpotCase SPOT_CASES[] = {
    {"1 px finder", 200, 120, 60, 40, 1, 1, true},
    {"2 px finder", 200, 120, 61, 40, 2, 2, true},
    {"1 px finder, its frame just inside the plane", 40, 30, 2, 3, 1, 1, true},
    {"1 px finder against the right and bottom edges", 40, 30, 31, 21, 1, 1, true},
    {"1 px finder cut by the edge", 40, 30, 35, 10, 1, 1, false},
    {"3 px finder searched as 1 px", 200, 120, 60, 40, 3, 1, false},
    {"1 px finder searched as 2 px", 200, 120, 60, 40, 1, 2, false},
};

TEST(TinyFinders, SpotTheFinderOfItsModuleSizeOnly) {
    for (const SpotCase& c : SPOT_CASES) {
        SCOPED_TRACE(c.name);
        Canvas canvas(c.width, c.height);
        canvas.finder(c.x, c.y, c.drawn_module);
        std::array<FinderSpot, 4> spots{};
        const std::uint16_t count = find_tiny_finders(canvas.view(), c.searched_module, spots);
        if (!c.found) {
            EXPECT_EQ(count, 0);
            continue;
        }
        ASSERT_EQ(count, 1);
        // The centre of the core, within half a module.
        const double centre_x = c.x + 3.5 * c.drawn_module - 0.5;
        const double centre_y = c.y + 3.5 * c.drawn_module - 0.5;
        EXPECT_LE(std::abs(spots[0].x - centre_x), c.drawn_module * 0.5 + 0.01);
        EXPECT_LE(std::abs(spots[0].y - centre_y), c.drawn_module * 0.5 + 0.01);
        EXPECT_EQ(spots[0].width, 7 * c.searched_module);
    }
}

TEST(TinyFinders, KeepTheStrongestDistinctSpotsAndNoneInNoise) {
    // Ten finders of falling contrast; room for four spots: the four strongest.
    Canvas canvas(400, 60);
    for (std::int32_t k = 0; k < 10; ++k) {
        canvas.finder(10 + k * 38, 20, 1);
        for (std::int32_t y = 20; y < 27; ++y) {
            for (std::int32_t x = 10 + k * 38; x < 17 + k * 38; ++x) {
                const std::size_t at =
                    static_cast<std::size_t>(y) * canvas.width + static_cast<std::size_t>(x);
                if (canvas.pixels[at] == DARK) {
                    canvas.pixels[at] = static_cast<std::uint8_t>(DARK - k * 10);
                }
            }
        }
    }
    std::array<FinderSpot, 4> spots{};
    ASSERT_EQ(find_tiny_finders(canvas.view(), 1, spots), 4);
    for (const FinderSpot& spot : spots) EXPECT_LT(spot.x, 10 + 4 * 38);

    // Uniform noise: row and column hits happen, the whole pattern does not.
    Canvas noise(640, 480);
    std::uint32_t state = 0x2545F491U;
    for (std::size_t i = 0; i < std::size_t{640} * 480; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        noise.pixels[i] = static_cast<std::uint8_t>(state >> 24);
    }
    EXPECT_EQ(find_tiny_finders(noise.view(), 1, spots), 0);
    EXPECT_EQ(find_tiny_finders(noise.view(), 2, spots), 0);
}

TEST(TinyFinders, WideAndPortableScansGiveTheSameSpots) {
    // Finders of both sizes at every offset within a chunk of the scan,
    // near the right edge where the last chunk overlaps the one before, on
    // a noisy ground.
    Canvas canvas(301, 200);
    std::uint32_t state = 0x9E3779B9U;
    for (std::size_t i = 0; i < std::size_t{canvas.width} * canvas.height; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        canvas.pixels[i] = static_cast<std::uint8_t>(LIGHT + (state >> 28));
    }
    for (std::int32_t k = 0; k < 9; ++k) canvas.finder(8 + 31 * k + k % 3, 10 + 17 * (k % 4), 1);
    canvas.finder(270, 120, 1);
    canvas.finder(200, 150, 2);
    for (const std::uint16_t module : {1, 2}) {
        SCOPED_TRACE(module);
        std::array<FinderSpot, 8> wide{};
        std::array<FinderSpot, 8> portable{};
        const std::uint16_t count = find_tiny_finders(canvas.view(), module, wide);
        ASSERT_EQ(find_tiny_finders(canvas.view(), module, portable, BinarizeLanes::PORTABLE),
                  count);
        EXPECT_GT(count, 0);
        for (std::uint16_t i = 0; i < count; ++i) {
            EXPECT_EQ(wide[i].x, portable[i].x);
            EXPECT_EQ(wide[i].y, portable[i].y);
            EXPECT_EQ(wide[i].width, portable[i].width);
        }
    }
}

}  // namespace
