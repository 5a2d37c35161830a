// Format information: the 15 modules beside the finder, the (15,5) BCH
// correction of up to two wrong modules, and the reader's layout loader.
#include "decode/format_info.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "decoder_support.h"
#include "support/status_print.h"

using namespace glim;
using enum glim::ReadStatus;

namespace {

// Writes a 15-bit word, as read before unmasking, into the format modules:
// bits 0..7 down column 8 (rows 1..8), bits 8..14 along row 8 (columns 7..1).
ModuleMatrix matrix_with_format_word(std::uint16_t word) {
    ModuleMatrix matrix{};
    for (std::uint16_t i = 0; i < 8; ++i) {
        if ((word >> i) & 1) set_module(matrix, 8, static_cast<std::uint16_t>(i + 1));
    }
    for (std::uint16_t k = 0; k < 7; ++k) {
        if ((word >> (8 + k)) & 1) set_module(matrix, static_cast<std::uint16_t>(7 - k), 8);
    }
    return matrix;
}

// symbol number x 4 + mask from the five corrected bits.
int format_value(const FormatBits& bits) {
    int value = 0;
    for (int i = 4; i >= 0; --i) value = value * 2 + bits.bits[i];
    return value;
}

// The masked format word of value v (symbol number x 4 + mask), by long
// division with the generator x^10 + x^8 + x^5 + x^4 + x^2 + x + 1.
std::uint16_t masked_word(std::uint16_t value) {
    std::uint32_t remainder = static_cast<std::uint32_t>(value) << 10;
    for (int bit = 14; bit >= 10; --bit) {
        if (remainder & (1u << bit)) remainder ^= 0x537u << (bit - 10);
    }
    return static_cast<std::uint16_t>(((value << 10) | remainder) ^ FORMAT_MASK);
}

TEST(FormatInfo, KnownWordsOfTheWriter) {
    struct Case {
        std::uint16_t value;
        std::uint16_t word;
    };
    const Case cases[] = {{0, 0x4445}, {1, 0x4172}, {2, 0x4E2B}, {3, 0x4B1C}, {31, 0x3BBA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(masked_word(c.value), c.word);
        EXPECT_EQ(format_info_code(c.value), c.word);
        FormatBits bits{};
        ASSERT_EQ(decode_format_info(matrix_with_format_word(c.word), bits, MAX_SIDE), SUCCESS);
        EXPECT_EQ(format_value(bits), c.value);
    }
}

// Every word and every pattern of 1 to 4 flipped modules: 1 and 2 are
// corrected to the same format and mask, 3 and 4 are refused with 11.
TEST(FormatInfo, OneOrTwoFlipsCorrectedThreeOrFourRefused) {
    for (std::uint16_t value = 0; value < 32; ++value) {
        SCOPED_TRACE("value " + std::to_string(value));
        const std::uint16_t word = masked_word(value);
        int checked = 0;
        for (std::uint32_t flips = 1; flips < (1u << 15); ++flips) {
            const int weight = std::popcount(flips);
            if (weight > 4) continue;
            FormatBits bits{};
            const ReadStatus status = decode_format_info(
                matrix_with_format_word(static_cast<std::uint16_t>(word ^ flips)), bits, MAX_SIDE);
            if (weight <= 2) {
                ASSERT_EQ(status, SUCCESS) << "flips " << flips;
                ASSERT_EQ(format_value(bits), value) << "flips " << flips;
            } else {
                ASSERT_EQ(status, FORMAT_UNCORRECTABLE) << "flips " << flips;
            }
            ++checked;
        }
        EXPECT_EQ(checked, 15 + 105 + 455 + 1365);
    }
}

// Over all 2^15 received words: accepted exactly when within distance 2 of a
// valid word, which then replaces it; a refused word stays as it was.
TEST(FormatInfo, CorrectionIsExactlyBoundedDistanceTwo) {
    for (std::uint32_t received = 0; received < (1u << 15); ++received) {
        int best = 16;
        std::uint16_t nearest = 0;
        for (std::uint16_t value = 0; value < 32; ++value) {
            const std::uint16_t code = masked_word(value) ^ FORMAT_MASK;
            const int distance = std::popcount(received ^ code);
            if (distance < best) {
                best = distance;
                nearest = code;
            }
        }
        std::array<std::uint8_t, 15> bits{};
        for (int i = 0; i < 15; ++i) bits[i] = (received >> i) & 1;
        const bool accepted = correct_format_bits(bits);
        std::uint32_t result = 0;
        for (int i = 0; i < 15; ++i) result |= static_cast<std::uint32_t>(bits[i]) << i;
        ASSERT_EQ(accepted, best <= 2) << "received " << received;
        ASSERT_EQ(result, accepted ? nearest : received) << "received " << received;
    }
}

TEST(FormatInfo, AllLightAndAllDarkAreRefused) {
    for (const std::uint16_t word : {std::uint16_t{0}, std::uint16_t{0x7FFF}}) {
        SCOPED_TRACE(word);
        FormatBits bits{};
        EXPECT_EQ(decode_format_info(matrix_with_format_word(word), bits, MAX_SIDE),
                  FORMAT_UNCORRECTABLE);
        // Bits 10..14 of the unmasked, uncorrected word are handed on.
        EXPECT_EQ(format_value(bits), ((word ^ FORMAT_MASK) >> 10) & 31);
    }
    // Every module dark, finder and data included.
    ModuleMatrix dark{};
    dark.bytes.fill(0xFF);
    FormatBits bits{};
    EXPECT_EQ(decode_format_info(dark, bits, MAX_SIDE), FORMAT_UNCORRECTABLE);
}

TEST(FormatInfo, OnlyTheFifteenFormatModulesAreRead) {
    // Everything dark except the format modules, which hold value 13.
    const std::uint16_t word = masked_word(13);
    ModuleMatrix matrix{};
    matrix.bytes.fill(0xFF);
    const ModuleMatrix format_only = matrix_with_format_word(static_cast<std::uint16_t>(~word));
    for (std::size_t i = 0; i < matrix.bytes.size(); ++i) matrix.bytes[i] ^= format_only.bytes[i];
    FormatBits bits{};
    ASSERT_EQ(decode_format_info(matrix, bits, MAX_SIDE), SUCCESS);
    EXPECT_EQ(format_value(bits), 13);
}

TEST(FormatInfo, RowStrideFollowsTheMatrixWidth) {
    // A matrix of 9 modules a row is stored in 2 bytes a row.
    const std::uint16_t word = masked_word(22);
    ModuleMatrix matrix{};
    for (std::size_t i = 0; i < 8; ++i) {
        if ((word >> i) & 1) matrix.bytes[2 * (i + 1) + 1] |= 0x80;
    }
    matrix.bytes[16] = static_cast<std::uint8_t>((word >> 8) & 0x7F);
    FormatBits bits{};
    ASSERT_EQ(decode_format_info(matrix, bits, 9), SUCCESS);
    EXPECT_EQ(format_value(bits), 22);
}

TEST(FormatInfo, ReaderLayoutOfM3M) {
    ModuleMatrix matrix{};
    const SymbolLayout layout = reader_layout(matrix, 4, 2);
    EXPECT_EQ(layout.modules, &matrix);
    EXPECT_EQ(layout.matrix_width, 17);
    EXPECT_EQ(layout.matrix_height, 17);
    EXPECT_EQ(layout.format_number, 4);
    EXPECT_EQ(layout.mask_pattern, 2);
    EXPECT_EQ(layout.symbol_width, 15);
    EXPECT_EQ(layout.symbol_height, 15);
    EXPECT_EQ(layout.codeword_capacity, 17);
    EXPECT_EQ(layout.total_codewords, 17);
    EXPECT_EQ(layout.data_codewords, 9);
    EXPECT_EQ(layout.ec_codewords, 8);
    EXPECT_EQ(layout.data_bit_count, 68);
    EXPECT_EQ(layout.correction_limit, 3);  // the writer's table holds 4
    EXPECT_EQ(layout.version, 3);
    EXPECT_EQ(layout.ec_level, 1);
    EXPECT_EQ(layout.function_module_count, 78);
    EXPECT_EQ(layout.format_module_count, 15);
}

TEST(FormatInfo, ReaderLimitsAndSidesOfEveryFormat) {
    const std::uint16_t limits[] = {0, 1, 2, 2, 3, 3, 4, 6};
    const std::uint16_t sides[] = {11, 13, 13, 15, 15, 17, 17, 17};
    const std::uint16_t capacities[] = {5, 10, 10, 17, 17, 24, 24, 24};
    for (FormatNumber format = 0; format < 8; ++format) {
        for (std::uint16_t mask = 0; mask < 4; ++mask) {
            SCOPED_TRACE(format * 4 + mask);
            ModuleMatrix matrix{};
            const SymbolLayout layout = reader_layout(matrix, format, mask);
            EXPECT_EQ(layout.format_number, format);
            EXPECT_EQ(layout.mask_pattern, mask);
            EXPECT_EQ(layout.correction_limit, limits[format]);
            EXPECT_EQ(layout.symbol_width, sides[format]);
            EXPECT_EQ(layout.codeword_capacity, capacities[format]);
        }
    }
}

TEST(FormatInfo, OnlyABitOfOneCounts) {
    SymbolLayout layout{};
    FormatBits bits{};
    bits.bits = {1, 2, 0xFF, 1, 1};
    load_symbol_parameters(layout, bits);
    EXPECT_EQ(layout.mask_pattern, 1);
    EXPECT_EQ(layout.format_number, 6);
}

}  // namespace
