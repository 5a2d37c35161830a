// Unmasking and codeword extraction: which modules each mask inverts, the
// placement walk from the bottom-right corner, and the 4-bit codewords.
#include "decode/unmask.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "decoder_support.h"

using namespace glim;

namespace {

// The top-left side x side modules as rows of '#' (dark) and '.' (light).
std::string art(const ModuleMatrix& matrix, std::uint16_t side) {
    std::string out;
    for (std::uint16_t y = 0; y < side; ++y) {
        for (std::uint16_t x = 0; x < side; ++x) out += module_at(matrix, x, y) == 1 ? '#' : '.';
        out += '\n';
    }
    return out;
}

constexpr std::uint16_t SIDES[] = {11, 13, 13, 15, 15, 17, 17, 17};

TEST(Unmask, MaskZeroOnM1InvertsEighteenModules) {
    ModuleMatrix matrix{};
    const SymbolLayout layout = reader_layout(matrix, 0, 0);
    unmask_modules(layout, matrix);
    EXPECT_EQ(art(matrix, 11),
              "...........\n"
              "...........\n"
              ".........##\n"
              "...........\n"
              ".........##\n"
              "...........\n"
              ".........##\n"
              "...........\n"
              ".........##\n"
              "...........\n"
              ".##########\n");
}

TEST(Unmask, MaskOneOnM2) {
    // (row / 2 + column / 3) even, on the data modules of side 13.
    const char* expected =
        ".............\n"
        "............#\n"
        ".........###.\n"
        ".........###.\n"
        "............#\n"
        "............#\n"
        ".........###.\n"
        ".........###.\n"
        "............#\n"
        ".##...###...#\n"
        "...###...###.\n"
        "...###...###.\n"
        ".##...###...#\n";
    ModuleMatrix matrix{};
    const SymbolLayout layout = reader_layout(matrix, 1, 1);
    unmask_modules(layout, matrix);
    EXPECT_EQ(art(matrix, 13), expected);
}

// Function modules are never touched, nothing outside the symbol either, and
// a second unmasking restores the matrix.
TEST(Unmask, DataModulesOnlyAndTwiceRestores) {
    for (FormatNumber format = 0; format < 8; ++format) {
        for (std::uint16_t mask = 0; mask < 4; ++mask) {
            SCOPED_TRACE(format * 4 + mask);
            ModuleMatrix matrix{};
            for (std::size_t i = 0; i < matrix.bytes.size(); ++i) {
                matrix.bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
            }
            const ModuleMatrix sampled = matrix;
            const SymbolLayout layout = reader_layout(matrix, format, mask);
            unmask_modules(layout, matrix);
            int inverted = 0;
            for (std::uint16_t y = 0; y < 17; ++y) {
                for (std::uint16_t x = 0; x < 17; ++x) {
                    if (module_at(matrix, x, y) == module_at(sampled, x, y)) continue;
                    ++inverted;
                    EXPECT_FALSE(is_function_module(x, y)) << x << "," << y;
                    EXPECT_LT(x, SIDES[format]);
                    EXPECT_LT(y, SIDES[format]);
                    EXPECT_TRUE(mask_condition(mask, x, y));
                }
            }
            EXPECT_GT(inverted, 0);
            unmask_modules(layout, matrix);
            EXPECT_EQ(matrix.bytes, sampled.bytes);
        }
    }
}

TEST(Extract, FirstCodewordOfM1FromTheBottomRightCorner) {
    // (row, column) of bits 7 down to 0 of codeword 0.
    const std::pair<std::uint16_t, std::uint16_t> modules[] = {{10, 10}, {10, 9}, {9, 10}, {9, 9},
                                                               {8, 10},  {8, 9},  {7, 10}, {7, 9}};
    for (int bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE(bit);
        ModuleMatrix matrix{};
        set_module(matrix, modules[bit].second, modules[bit].first);
        const SymbolLayout layout = reader_layout(matrix, 0, 0);
        std::array<std::uint8_t, MAX_CODEWORDS> bytes{};
        CodewordBuffer buffer{bytes.data(), 0};
        extract_codewords(buffer, layout);
        EXPECT_EQ(buffer.count, 5);
        EXPECT_EQ(bytes[0], 0x80 >> bit);
        for (int k = 1; k < 5; ++k) EXPECT_EQ(bytes[k], 0);
    }
}

// An all-dark symbol shows where the 4-bit codeword sits: its low half is 0.
TEST(Extract, AllDarkSymbolsGiveTheCodewordLayout) {
    struct Case {
        FormatNumber format;
        std::uint16_t count;
        int half;  // index of the 4-bit codeword, -1 when none
    };
    const Case cases[] = {{0, 5, 2},  {1, 10, -1}, {2, 10, -1}, {3, 17, 10},
                          {4, 17, 8}, {5, 24, -1}, {6, 24, -1}, {7, 24, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ModuleMatrix matrix{};
        matrix.bytes.fill(0xFF);
        const SymbolLayout layout = reader_layout(matrix, c.format, 0);
        std::array<std::uint8_t, MAX_CODEWORDS + 4> bytes{};
        bytes.fill(0x5A);
        CodewordBuffer buffer{bytes.data(), 0xBEEF};
        extract_codewords(buffer, layout);
        ASSERT_EQ(buffer.count, c.count);
        for (int k = 0; k < c.count; ++k) EXPECT_EQ(bytes[k], k == c.half ? 0xF0 : 0xFF) << k;
        for (std::size_t k = c.count; k < bytes.size(); ++k) EXPECT_EQ(bytes[k], 0x5A) << k;
    }
}

// The walk visits every data module exactly once: one dark data module gives
// one set bit, and no two modules give the same codeword bit.
TEST(Extract, EveryDataModuleIsOneCodewordBit) {
    const std::size_t data_modules[] = {36, 80, 80, 132, 132, 192, 192, 192};
    for (FormatNumber format = 0; format < 8; ++format) {
        SCOPED_TRACE(format);
        std::set<std::pair<int, int>> seen;
        for (std::uint16_t y = 0; y < SIDES[format]; ++y) {
            for (std::uint16_t x = 0; x < SIDES[format]; ++x) {
                if (is_function_module(x, y)) continue;
                ModuleMatrix matrix{};
                set_module(matrix, x, y);
                const SymbolLayout layout = reader_layout(matrix, format, 0);
                std::array<std::uint8_t, MAX_CODEWORDS> bytes{};
                CodewordBuffer buffer{bytes.data(), 0};
                extract_codewords(buffer, layout);
                int set_bits = 0;
                for (int k = 0; k < buffer.count; ++k) {
                    for (int b = 0; b < 8; ++b) {
                        if ((bytes[k] >> b) & 1) {
                            ++set_bits;
                            seen.insert({k, b});
                        }
                    }
                }
                EXPECT_EQ(set_bits, 1) << x << "," << y;
            }
        }
        EXPECT_EQ(seen.size(), data_modules[format]);
    }
}

// M3-L and M3-M read the same modules into different codewords, since the
// 4-bit codeword is number 10 in one and number 8 in the other.
TEST(Extract, M3LevelsSplitTheSameModulesDifferently) {
    ModuleMatrix matrix{};
    for (std::uint16_t y = 1; y < 15; ++y) {
        for (std::uint16_t x = 1; x < 15; ++x) {
            if ((x * 7 + y * 3) % 5 < 2) set_module(matrix, x, y);
        }
    }
    std::array<std::uint8_t, MAX_CODEWORDS> low{};
    std::array<std::uint8_t, MAX_CODEWORDS> medium{};
    CodewordBuffer low_buffer{low.data(), 0};
    CodewordBuffer medium_buffer{medium.data(), 0};
    extract_codewords(low_buffer, reader_layout(matrix, 3, 0));
    extract_codewords(medium_buffer, reader_layout(matrix, 4, 0));
    EXPECT_EQ(low_buffer.count, 17);
    EXPECT_EQ(medium_buffer.count, 17);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(low[k], medium[k]) << k;
    EXPECT_EQ(medium[8] & 0x0F, 0);
    EXPECT_EQ(low[10] & 0x0F, 0);
    EXPECT_EQ(medium[8] >> 4, low[8] >> 4);
    // From codeword 9 of M3-M on, everything is shifted by four bits.
    EXPECT_EQ(medium[9], static_cast<std::uint8_t>((low[8] << 4) | (low[9] >> 4)));
}

}  // namespace
