// The finder's extent and the module grid: sample positions counted from the
// finder's centre, the 5-of-9 majority, and real symbols read back upright,
// turned by quarter turns and stretched.
#include "locate/sampling.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "locate/drawn_symbol.h"
#include "locate/symbol_frame.h"
#include "support/status_print.h"

using namespace glim;
using enum glim::Mode;

namespace {

// A frame centred on (200, 200), upright, orientation 0, with given extents.
LocatorState centred_state(const BitImage& image, std::int16_t extent_x, std::int16_t extent_y) {
    LocatorState state = upright_state(image, 69);
    state.origin_x = 200;
    state.origin_y = 200;
    state.finder_x = 200;
    state.finder_y = 200;
    state.extent_x = extent_x;
    state.extent_y = extent_y;
    return state;
}

TEST(Sampling, ModulesLieAtTheirPitchFromTheFinderCentre) {
    struct Case {
        std::int16_t extent_x, extent_y;
        std::uint16_t column, row;
        std::int32_t u, v;  // frame point of the module
    };
    const Case cases[] = {
        {70, 70, 0, 0, -30, -30}, {70, 70, 4, 3, 10, 0},   {70, 70, 16, 16, 130, 130},
        {70, 70, 3, 3, 0, 0},     {70, 70, 2, 5, -10, 20}, {73, 70, 4, 3, 11, 0},
        {73, 70, 2, 3, -11, 0},   {73, 70, 16, 3, 136, 0}, {73, 70, 0, 3, -31, 0},
        {70, 77, 3, 16, 0, 143},  {70, 77, 3, 0, 0, -33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "extent " << c.extent_x << "x" << c.extent_y
                                        << " module (" << c.column << "," << c.row << ")");
        BitImage image(400, 400);
        image.fill_rect(200 + c.u - 1, 200 + c.v - 1, 3, 3);
        const LocatorState state = centred_state(image, c.extent_x, c.extent_y);
        ModuleMatrix matrix{};
        sample_modules(state, matrix, 17);
        for (std::uint16_t y = 0; y < 17; ++y) {
            for (std::uint16_t x = 0; x < 17; ++x) {
                EXPECT_EQ(module_at(matrix, x, y), x == c.column && y == c.row ? 1 : 0)
                    << "module " << x << "," << y;
            }
        }
    }
}

TEST(Sampling, FiveOfNineDarkMakeADarkModule) {
    // The nine pixels around module (3, 3), the finder's centre, in reading order.
    struct Case {
        const char* pixels;
        std::uint16_t dark;
    };
    const Case cases[] = {
        {"#########", 1}, {"#####....", 1}, {"#.#.#.#.#", 1}, {"....#####", 1},
        {"####.....", 0}, {".#.#.#.#.", 0}, {".........", 0}, {"#...#...#", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels);
        BitImage image(400, 400);
        for (std::int32_t k = 0; k < 9; ++k) {
            if (c.pixels[k] == '#') {
                image.set(199 + k % 3, 199 + k / 3);
            }
        }
        const LocatorState state = centred_state(image, 70, 70);
        ModuleMatrix matrix{};
        sample_modules(state, matrix, 17);
        EXPECT_EQ(module_at(matrix, 3, 3), c.dark);
    }
}

TEST(Sampling, OnlySetsBitsOfTheFirstNModules) {
    BitImage image(400, 400);
    image.fill_rect(0, 0, 400, 400);
    const LocatorState state = centred_state(image, 70, 70);
    ModuleMatrix matrix{};
    sample_modules(state, matrix, 11);
    // n = 11 uses rows of (11 + 7) / 8 = 2 bytes: 22 bytes in all.
    for (std::size_t i = 0; i < matrix.bytes.size(); ++i) {
        EXPECT_EQ(matrix.bytes[i], i >= 22 ? 0 : (i % 2 == 0 ? 0xFF : 0xE0)) << "byte " << i;
    }
    ModuleMatrix full{};
    sample_modules(state, full, 40);  // never beyond the 17 x 17 matrix
    EXPECT_EQ(module_at(full, 16, 16), 1);
}

struct ReadBack {
    LocatorState state;
    ModuleMatrix matrix;
};

// Orientation, extent and sampling of a drawn symbol whose finder centre and
// width are what the finder search and the rotation estimate would give.
ReadBack read_back(const BitImage& image, const EncodedSymbol& symbol, const Placement& at,
                   std::int16_t finder_width) {
    ReadBack result{upright_state(image, finder_width), {}};
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    finder_centre(symbol, at, cx, cy);
    result.state.finder_x = static_cast<std::int16_t>(cx);
    result.state.finder_y = static_cast<std::int16_t>(cy);
    EXPECT_EQ(determine_orientation(result.state), 0);
    measure_finder_extent(result.state);
    sample_modules(result.state, result.matrix, 17);
    return result;
}

TEST(Sampling, DrawnSymbolsReadBackInEveryQuarterTurn) {
    const EncodedSymbol symbols[] = {
        encode_test_symbol(0, NUMERIC, "98765"), encode_test_symbol(2, ALPHANUMERIC, "HELLO"),
        encode_test_symbol(3, BYTE, "sampling"), encode_test_symbol(7, NUMERIC, "3141592653")};
    for (const EncodedSymbol& symbol : symbols) {
        ASSERT_EQ(symbol.status, WriteStatus::SUCCESS);
        for (const std::int32_t pitch : {3, 5, 8, 12}) {
            for (std::int32_t k = 0; k < 4; ++k) {
                SCOPED_TRACE(testing::Message()
                             << "side " << symbol.side << " pitch " << pitch << " turns " << k);
                BitImage image(320, 320);
                const Placement at{4 * pitch, 4 * pitch, pitch, pitch, k};
                draw_symbol(image, symbol, at);
                const ReadBack back =
                    read_back(image, symbol, at, static_cast<std::int16_t>(7 * pitch - 1));
                EXPECT_EQ(back.state.orientation, k);
                EXPECT_EQ(back.state.extent_x, 7 * pitch);
                EXPECT_EQ(back.state.extent_y, 7 * pitch);
                EXPECT_EQ(matrix_art(back.matrix, symbol.side),
                          matrix_art(symbol.matrix, symbol.side));
            }
        }
    }
}

TEST(Sampling, StretchedSymbolSamplesWithTheWiderPitchAcross) {
    const EncodedSymbol symbol = encode_test_symbol(5, BYTE, "wider by 10%");
    ASSERT_EQ(symbol.status, WriteStatus::SUCCESS);
    BitImage image(320, 260);
    const Placement at{44, 40, 11, 10, 0};
    draw_symbol(image, symbol, at);
    // The rotation estimate measures the finder across its row: 7 x 11 - 1.
    const ReadBack back = read_back(image, symbol, at, 76);
    EXPECT_EQ(back.state.extent_x, 77);
    EXPECT_EQ(back.state.extent_y, 70);
    EXPECT_EQ(matrix_art(back.matrix, 17), matrix_art(symbol.matrix, 17));

    // With the pitch across taken as the one down, the far columns drift
    // off their modules.
    LocatorState square = back.state;
    square.extent_x = square.extent_y;
    ModuleMatrix drifted{};
    sample_modules(square, drifted, 17);
    EXPECT_NE(matrix_art(drifted, 17), matrix_art(symbol.matrix, 17));
}

TEST(Sampling, AxisWithoutARingFallsBackToTheFinderWidth) {
    // The extent of a finder 69 pixels wide centred at (135, 135).
    const auto measured = [](const BitImage& picture) {
        LocatorState state = upright_state(picture, 69);
        state.origin_x = 135;
        state.origin_y = 135;
        measure_finder_extent(state);
        return state;
    };
    // A finder-sized square with no separator and timing: no line matches.
    BitImage image(300, 300);
    image.fill_rect(100, 100, 70, 70);
    const LocatorState state = measured(image);
    EXPECT_EQ(state.extent_x, 69);
    EXPECT_EQ(state.extent_y, 69);

    // A ring on the rows only: the columns still fall back.
    BitImage rows(300, 300);
    rows.fill_rect(100, 100, 72, 10);
    rows.fill_rect(182, 100, 10, 10);
    const LocatorState row_state = measured(rows);
    EXPECT_EQ(row_state.extent_x, 72);
    EXPECT_EQ(row_state.extent_y, 69);
}

// The 3 x 3 count at every point of random bits, the image's and the
// window's edges and the points just past them included, against nine
// pixel_at reads; the rows' bytes are split at every bit offset.
TEST(Sampling, DarkRoundCountsAsNinePixelReads) {
    std::uint32_t seed = 0x1234567U;
    for (const std::uint16_t width : {std::uint16_t{3}, std::uint16_t{17}, std::uint16_t{64}}) {
        BitImage image(width, 12);
        for (std::int32_t y = 0; y < image.height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                seed = seed * 1103515245U + 12345U;
                image.set(x, y, (seed >> 16) % 3 == 0);
            }
        }
        LocatorState state = upright_state(image, 7);
        for (const bool narrowed : {false, true}) {
            if (narrowed) {
                state.window_left = 2;
                state.window_top = 3;
                state.window_right = static_cast<std::uint16_t>(width > 6 ? width - 3 : width - 1);
                state.window_bottom = 9;
            }
            for (std::int32_t y = -2; y < image.height + 2; ++y) {
                for (std::int32_t x = -2; x < width + 2; ++x) {
                    std::uint16_t expected = 0;
                    for (std::int32_t j = -1; j <= 1; ++j) {
                        for (std::int32_t i = -1; i <= 1; ++i) {
                            expected = static_cast<std::uint16_t>(expected +
                                                                  pixel_at(state, x + i, y + j));
                        }
                    }
                    ASSERT_EQ(dark_round(state, x, y), expected)
                        << "width " << width << " at " << x << "," << y << " narrowed " << narrowed;
                }
            }
        }
    }
}

}  // namespace
