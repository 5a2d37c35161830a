/*
 * Tests how codewords become a finished symbol, both stage by stage and through encode_symbol. The
 * stage tests build a SymbolLayout over a matrix of their own, then place codewords, score and
 * apply masks, or write format information, in the order the encoder needs: placing comes before
 * masking, because the mask is chosen from the placed modules. Applying a mask twice restores the
 * matrix, and several tests rely on this to try masks or to find out which one was applied.
 * Results are read back module by module, with 1 for dark.
 */
#include "encode/symbol_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "encode/data_encoding.h"
#include "encode/rs_encoder.h"
#include "support/status_print.h"
#include "support/write_symbol.h"

using namespace glim;
using enum glim::WriteStatus;
using enum glim::Mode;

namespace {

// Keeps the matrix and result beside the status, so a test can also examine what a failed call
// left in them.
struct Encoded {
    WriteStatus status;
    ModuleMatrix matrix;
    EncodeResult result;
};

// encode_symbol into a matrix of `fill` bytes and a result whose size is 99
// before the call, so that what the encoder leaves in both shows.
Encoded encode(const char* text, Mode mode, FormatNumber format, std::uint8_t fill = 0) {
    Encoded encoded{};
    encoded.matrix.bytes.fill(fill);
    encoded.result.size = 99;
    // The context holds pointers into the local `encoded`, so it is used only for this one call
    // and not handed to the caller.
    WriteContext context{};
    context.format = format;
    context.mode = mode;
    context.text = reinterpret_cast<const unsigned char*>(text);
    context.matrix = &encoded.matrix;
    context.result = &encoded.result;
    encoded.status = encode_symbol(context);
    return encoded;
}

// Layout of `format` over `matrix`, as encode_symbol sets it up.
SymbolLayout layout_over(ModuleMatrix& matrix, FormatNumber format) {
    // The layout keeps a pointer to the matrix, which must therefore outlive it. The width and
    // height are those of the whole matrix, while the symbol's own side comes from the loaded
    // parameters and may be smaller.
    SymbolLayout layout{};
    load_symbol_parameters(layout, format);
    layout.modules = &matrix;
    layout.matrix_width = MAX_SIDE;
    layout.matrix_height = MAX_SIDE;
    return layout;
}

// Each mask's score of the codewords placed over `layout`'s matrix, the
// matrix left as it was.
std::array<std::uint16_t, 4> mask_scores(SymbolLayout& layout) {
    std::array<std::uint16_t, 4> scores{};
    // The second apply_mask undoes the first, so each mask is scored on the same placed codewords.
    // The loop leaves mask_pattern at 3, so a caller has to choose or set a mask before applying
    // one.
    for (std::uint16_t mask = 0; mask < 4; ++mask) {
        layout.mask_pattern = mask;
        apply_mask(layout);
        scores[mask] = evaluate_mask(layout);
        apply_mask(layout);
    }
    return scores;
}

// Format information as written into the matrix: bit k of column 8, row k + 1
// for k = 0..7, and of row 8, column 15 - k for k = 8..14.
std::uint16_t read_format_info(const ModuleMatrix& matrix) {
    std::uint16_t code = 0;
    for (std::uint16_t k = 0; k < 15; ++k) {
        const std::uint16_t dark = k < 8 ? module_at(matrix, 8, static_cast<std::uint16_t>(k + 1))
                                         : module_at(matrix, static_cast<std::uint16_t>(15 - k), 8);
        code = static_cast<std::uint16_t>(code | (dark << k));
    }
    return code;
}

TEST(EncodeSymbolTest, WorkedExampleDigitsInM1) {
    // The stages run by hand first, so a failure shows which one went wrong before encode_symbol
    // is checked as a whole.
    const unsigned char text[] = "01234";
    std::array<std::uint8_t, BIT_BUFFER_SIZE> bits{};
    BitStream stream{bits.data(), text, 0, 7, data_text_length(text)};
    ASSERT_EQ(encode_segment(stream, text, stream.text_length, NUMERIC, 1), 0);
    ASSERT_EQ(terminate_and_pad(stream, 20, 1), 0);
    std::array<std::uint8_t, 5> codewords{};
    rs_encode(codewords, bits, 3, 2);
    EXPECT_EQ(codewords, (std::array<std::uint8_t, 5>{0xA0, 0x62, 0x20, 0x7D, 0x9F}));

    ModuleMatrix matrix{};
    matrix.bytes = FUNCTION_TEMPLATE;
    SymbolLayout layout = layout_over(matrix, 0);
    place_codewords(codewords, layout);
    EXPECT_EQ(mask_scores(layout), (std::array<std::uint16_t, 4>{40, 103, 69, 56}));
    select_mask(layout);
    // The highest score wins, here 103 of mask 1. Format information combines format and mask as
    // format * 4 + mask, so format 0 with mask 1 gives the value 1.
    EXPECT_EQ(layout.mask_pattern, 1);
    EXPECT_EQ(format_info_code(0 * 4 + 1), 0x4172);

    const Encoded encoded = encode("01234", NUMERIC, 0);
    ASSERT_EQ(encoded.status, SUCCESS);
    EXPECT_EQ(encoded.result.size, 11);
    EXPECT_EQ(read_format_info(encoded.matrix), 0x4172);
    // The score of 103 can be recounted here: without the timing modules the right column has 6
    // dark modules and the bottom row 7, and 6 * 16 + 7 = 103.
    const std::vector<std::string> expected{
        "#######.#.#", "#.....#...#", "#.###.#.###", "#.###.#..#.", "#.###.#....", "#.....#.#.#",
        "#######.#.#", "........###", "##.....#...", "....###.#.#", "###.#.####.",
    };
    EXPECT_EQ(test_support::module_rows(encoded.matrix, 11), expected);
}

// Indexed by format number, so the order must follow the numbering of the formats.
constexpr std::array<const char*, 8> FORMAT_NAMES{"M1",   "M2-L", "M2-M", "M3-L",
                                                  "M3-M", "M4-L", "M4-M", "M4-Q"};

// Each codeword bit, set alone, darkens exactly one data module, and no two
// bits share one: the walk writes every data module exactly once.
TEST(PlaceCodewordsTest, EveryDataModuleReceivesExactlyOneBit) {
    for (FormatNumber format = 0; format < FORMAT_COUNT; ++format) {
        SCOPED_TRACE(FORMAT_NAMES[format]);
        ModuleMatrix probe{};
        SymbolLayout layout = layout_over(probe, format);
        const std::uint16_t side = layout.symbol_width;
        // Index of the data codeword that carries only four bits, or -1, which matches no
        // codeword, when the data fill whole bytes. M1 has 20 data bits in 3 codewords, so its
        // index is 2.
        const int half = layout.data_bit_count % 8 != 0 ? layout.data_codewords - 1 : -1;
        // For each module, the number of the stream bit that landed there, counted from bit 7 of
        // codeword 0, or -1 while none has.
        std::array<int, MAX_SIDE * MAX_SIDE> owner{};
        owner.fill(-1);
        int placed_bits = 0;
        for (int codeword = 0; codeword < layout.total_codewords; ++codeword) {
            for (int bit = 7; bit >= 0; --bit) {
                std::array<std::uint8_t, 24> codewords{};
                codewords[codeword] = static_cast<std::uint8_t>(1 << bit);
                // A fresh matrix for each bit means that any dark module must come from that bit
                // alone.
                ModuleMatrix matrix{};
                SymbolLayout single = layout_over(matrix, format);
                place_codewords(
                    std::span<const std::uint8_t>(codewords).first(layout.total_codewords), single);
                std::vector<int> dark;
                // The scan covers the whole matrix and not just the symbol, so a bit placed
                // outside a smaller symbol is found too.
                for (std::uint16_t y = 0; y < MAX_SIDE; ++y) {
                    for (std::uint16_t x = 0; x < MAX_SIDE; ++x) {
                        if (module_at(matrix, x, y) == 1) dark.push_back(y * MAX_SIDE + x);
                    }
                }
                // The low half of the half codeword is never placed.
                if (codeword == half && bit < 4) {
                    EXPECT_TRUE(dark.empty()) << "codeword " << codeword << " bit " << bit;
                    continue;
                }
                ASSERT_EQ(dark.size(), 1U) << "codeword " << codeword << " bit " << bit;
                const int x = dark[0] % MAX_SIDE;
                const int y = dark[0] / MAX_SIDE;
                EXPECT_LT(x, side);
                EXPECT_LT(y, side);
                EXPECT_FALSE(is_function_module(static_cast<std::uint16_t>(x),
                                                static_cast<std::uint16_t>(y)));
                EXPECT_EQ(owner[dark[0]], -1) << "module " << x << "," << y << " written twice";
                owner[dark[0]] = codeword * 8 + (7 - bit);
                ++placed_bits;
            }
        }
        // Having no module written twice does not prove that none was missed, so the data modules
        // are counted separately. In M1, 5 codewords give 40 bits, less the 4 that are not placed,
        // which must match 36 data modules.
        int data_modules = 0;
        for (std::uint16_t y = 0; y < side; ++y) {
            for (std::uint16_t x = 0; x < side; ++x) {
                if (!is_function_module(x, y)) {
                    ++data_modules;
                    EXPECT_NE(owner[y * MAX_SIDE + x], -1)
                        << "module " << x << "," << y << " never written";
                }
            }
        }
        EXPECT_EQ(placed_bits, data_modules);
        // The walk starts in the bottom-right corner with bit 7 of codeword 0.
        EXPECT_EQ(owner[(side - 1) * MAX_SIDE + side - 1], 0);
    }
}

TEST(MaskTest, MasksInvertOnlyDataModulesAndUndoThemselves) {
    // Row 10 of M2, columns 1..12, under each mask over an empty symbol.
    const std::array<std::string, 4> row_10{"############", "..###...###.", ".##.##.##.##",
                                            "##...###...#"};
    for (std::uint16_t mask = 0; mask < 4; ++mask) {
        SCOPED_TRACE(mask);
        ModuleMatrix matrix{};
        matrix.bytes = FUNCTION_TEMPLATE;
        SymbolLayout layout = layout_over(matrix, 1);
        layout.mask_pattern = mask;
        apply_mask(layout);
        std::string row;
        for (std::uint16_t x = 1; x < 13; ++x) row += module_at(matrix, x, 10) == 1 ? '#' : '.';
        EXPECT_EQ(row, row_10[mask]);
        for (std::uint16_t y = 0; y < MAX_SIDE; ++y) {
            for (std::uint16_t x = 0; x < MAX_SIDE; ++x) {
                // The template has three bytes per row with the leftmost module in the highest
                // bit: x = 10 is bit 5 of the row's second byte. Comparing with it separates
                // modules the mask inverted from those that were dark already.
                const bool inverted = module_at(matrix, x, y) !=
                                      ((FUNCTION_TEMPLATE[y * 3 + x / 8] >> (7 - x % 8)) & 1);
                // The bounds of 13 come first because modules outside M2 must stay unchanged even
                // where the mask condition holds.
                const bool expected =
                    x < 13 && y < 13 && !is_function_module(x, y) && mask_condition(mask, x, y);
                ASSERT_EQ(inverted, expected) << x << "," << y;
            }
        }
        // A second application must restore the template exactly, which mask_scores depends on.
        apply_mask(layout);
        EXPECT_EQ(matrix.bytes, FUNCTION_TEMPLATE);
    }
}

// Among equal highest scores the lowest mask wins: random M2-L codewords
// (fixed seed) until two masks tie for the best score.
TEST(MaskTest, TieGoesToTheLowerMask) {
    std::mt19937 random(4445);
    int ties = 0;
    for (int attempt = 0; attempt < 2000 && ties < 5; ++attempt) {
        std::array<std::uint8_t, 10> codewords{};
        for (std::uint8_t& byte : codewords) byte = static_cast<std::uint8_t>(random() & 0xFF);
        ModuleMatrix matrix{};
        matrix.bytes = FUNCTION_TEMPLATE;
        SymbolLayout layout = layout_over(matrix, 1);
        place_codewords(codewords, layout);
        const std::array<std::uint16_t, 4> scores = mask_scores(layout);
        const std::uint16_t best = *std::max_element(scores.begin(), scores.end());
        const auto first_best = static_cast<std::uint16_t>(
            std::find(scores.begin(), scores.end(), best) - scores.begin());
        // Draws without a tie prove nothing about the rule and are passed over. The final check
        // for five ties keeps the test from succeeding without having met any.
        if (std::count(scores.begin(), scores.end(), best) < 2) continue;
        ++ties;
        // Taken before select_mask changes the matrix; mask_scores has already put the placed
        // codewords back.
        const ModuleMatrix placed = matrix;
        select_mask(layout);
        EXPECT_EQ(layout.mask_pattern, first_best);
        // Setting the expected mask explicitly makes this an independent check: the placed
        // codewords return only if select_mask applied that same mask to the matrix.
        layout.mask_pattern = first_best;
        apply_mask(layout);
        EXPECT_EQ(matrix.bytes, placed.bytes) << "select_mask applied another mask than it chose";
    }
    EXPECT_EQ(ties, 5);
}

TEST(MaskTest, ScoreCountsRightColumnAndBottomRowWithoutTiming) {
    ModuleMatrix matrix{};
    SymbolLayout layout = layout_over(matrix, 0);
    // Timing corners (10, 0) and (0, 10) do not count.
    set_module(matrix, 10, 0);
    set_module(matrix, 0, 10);
    EXPECT_EQ(evaluate_mask(layout), 0);
    for (std::uint16_t i = 1; i <= 3; ++i) set_module(matrix, 10, i);
    for (std::uint16_t i = 1; i <= 5; ++i) set_module(matrix, i, 10);
    // The smaller of the two sums is weighted by 16 and the larger is added: 3 dark modules on the
    // right and 5 at the bottom give 53.
    EXPECT_EQ(evaluate_mask(layout), 3 * 16 + 5);
    // The corner module (10, 10) counts in both sums.
    set_module(matrix, 10, 10);
    EXPECT_EQ(evaluate_mask(layout), 4 * 16 + 6);
}

int popcount(unsigned value) {
    int count = 0;
    // Each step clears the lowest 1 bit, so the loop runs once per 1 bit: 1011 becomes 1010, then
    // 1000, then 0.
    for (; value != 0; value &= value - 1) ++count;
    return count;
}

// Remainder of a 15-bit polynomial divided by 0x537 over GF(2).
unsigned bch_remainder(unsigned code) {
    // The divisor's top bit is bit 10, so each step clears the leading bit it is lined up with,
    // and working downwards leaves a remainder below 0x400. The divisor itself, 0x537, leaves 0.
    for (int bit = 14; bit >= 10; --bit) {
        if ((code & (1U << bit)) != 0) code ^= 0x537U << (bit - 10);
    }
    return code;
}

TEST(FormatInfoTest, AllValuesAreMaskedBchCodewords) {
    // Value 0 has the all-zero codeword, so its code is the mask itself. Value 31 gives the
    // complement within 15 bits, since its codeword is fifteen ones.
    EXPECT_EQ(format_info_code(0), 0x4445);
    EXPECT_EQ(format_info_code(31), 0x3BBA);
    std::array<std::uint16_t, 32> codes{};
    for (std::uint16_t value = 0; value < 32; ++value) {
        SCOPED_TRACE(value);
        codes[value] = format_info_code(value);
        const unsigned unmasked = codes[value] ^ FORMAT_MASK;
        EXPECT_LT(unmasked, 1U << 15);
        // The value sits in the top five bits and the ten check bits below it. For value 1 the
        // codeword is 0x537, and masking turns it into 0x4172.
        EXPECT_EQ(unmasked >> 10, value);
        EXPECT_EQ(bch_remainder(unmasked), 0U);

        // Written into an empty matrix it darkens its 1 bits and nothing else.
        ModuleMatrix matrix{};
        SymbolLayout layout = layout_over(matrix, 0);
        write_format_info(layout, value);
        EXPECT_EQ(read_format_info(matrix), codes[value]);
        // read_format_info looks at its 15 positions only, so counting dark modules over the whole
        // matrix is what reveals a stray one.
        int dark = 0;
        for (std::uint16_t y = 0; y < MAX_SIDE; ++y) {
            for (std::uint16_t x = 0; x < MAX_SIDE; ++x) dark += module_at(matrix, x, y);
        }
        EXPECT_EQ(dark, popcount(codes[value]));
    }
    // The code corrects three bit errors: any two codewords differ in 7 bits or more.
    for (int a = 0; a < 32; ++a) {
        // Seven is 2 * 3 + 1, so a code with three wrong bits is still nearer to its own codeword
        // than to another. The mask cancels out in the XOR, so the masked codes can be compared
        // directly.
        for (int b = a + 1; b < 32; ++b)
            EXPECT_GE(popcount(codes[a] ^ codes[b]), 7) << a << " " << b;
    }
}

TEST(EncodeSymbolTest, StatusesAndWhatTheyLeaveBehind) {
    struct Case {
        const char* name;
        const char* text;
        Mode mode;
        FormatNumber format;
        WriteStatus status;
        std::uint16_t size;
    };
    // The mode is checked before the format, as the case with both wrong shows. A bad mode or
    // format resets the size to 0, whereas data errors still report the side of the requested
    // symbol.
    const Case cases[] = {
        {"mode 6", "1", static_cast<Mode>(6), 0, MODE_INVALID, 0},
        {"mode 6 and format 8", "1", static_cast<Mode>(6), 8, MODE_INVALID, 0},
        {"format 8", "1", NUMERIC, 8, FORMAT_INVALID, 0},
        {"letter in numeric mode", "1a", NUMERIC, 3, DATA_INVALID, 15},
        {"byte mode in M2", "a", BYTE, 2, DATA_INVALID, 13},
        {"six digits in M1", "123456", NUMERIC, 0, DATA_TOO_LONG, 11},
        {"empty byte text in M4-Q", "", BYTE, 7, SUCCESS, 17},
        {"mixed text in M3-M", "ab12", MIXED, 4, SUCCESS, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fill of 0x5A differs from an empty matrix, so a failed call that cleared the matrix
        // would be noticed as well as one that drew in it.
        const Encoded encoded = encode(c.text, c.mode, c.format, 0x5A);
        EXPECT_EQ(encoded.status, c.status);
        EXPECT_EQ(encoded.result.size, c.size);
        if (c.status != SUCCESS) {
            // The matrix is only written once the data are known to fit.
            for (const std::uint8_t byte : encoded.matrix.bytes) ASSERT_EQ(byte, 0x5A);
        } else {
            // Finder, separator and timing as in the template, format information for the chosen
            // mask.
            for (std::uint16_t y = 0; y < c.size; ++y) {
                for (std::uint16_t x = 0; x < c.size; ++x) {
                    // Row 8 and column 8 are left out because they carry format information, which
                    // depends on the chosen mask and so differs from the template.
                    if (is_function_module(x, y) && x != 8 && y != 8) {
                        ASSERT_EQ(module_at(encoded.matrix, x, y),
                                  (FUNCTION_TEMPLATE[y * 3 + x / 8] >> (7 - x % 8)) & 1)
                            << x << "," << y;
                    }
                }
            }
            // Unmasking and dropping the ten check bits recovers format * 4 + mask: 0x4172 becomes
            // 0x537, then 1, which is format 0 with mask 1. The mask is not fixed in this test, so
            // only the format is compared.
            const std::uint16_t value =
                static_cast<std::uint16_t>((FORMAT_MASK ^ read_format_info(encoded.matrix)) >> 10);
            EXPECT_EQ(value >> 2, c.format);
        }
    }
}

}  // namespace
