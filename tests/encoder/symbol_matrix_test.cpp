/*
 * Checks the symbol encoder against one worked example, the digits 01234 in format 0. The test
 * first takes the stages one by one: bit stream, padding, check codewords, placement and mask
 * choice, each stage working on what the stage before left in the same buffers. It then has
 * encode_symbol do the whole job from a WriteContext, and compares status, size, format
 * information and every module with fixed values. A failure in the first half points to a stage,
 * one only in the second half to how the stages are joined.
 */
#include "encoder/symbol_matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "encoder/data_encoding.h"
#include "encoder/rs_encoder.h"

namespace {

// Rows of the symbol, top row first, as # for dark and . for light.
std::vector<std::string> picture(const ModuleMatrix& matrix, std::uint16_t side) {
    std::vector<std::string> rows;
    for (std::uint16_t y = 0; y < side; ++y) {
        std::string row;
        for (std::uint16_t x = 0; x < side; ++x) row += module_at(matrix, x, y) == 1 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

struct Encoded {
    Status status;
    ModuleMatrix matrix;
    EncodeResult result;
};

Encoded encode(const char* text, DataMode mode, FormatNumber format) {
    Encoded encoded{};
    // A value that is no symbol size, so a result that encode_symbol leaves unwritten shows up in
    // the size check.
    encoded.result.size = 99;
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
    SymbolLayout layout{};
    load_symbol_parameters(layout, format);
    layout.modules = &matrix;
    layout.matrix_width = MATRIX_SIDE;
    layout.matrix_height = MATRIX_SIDE;
    return layout;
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
    const unsigned char text[] = "01234";
    std::array<std::uint8_t, BIT_BUFFER_SIZE> bits{};
    BitStream stream{bits.data(), text, 0, 7, data_text_length(text)};
    ASSERT_EQ(encode_segment(stream, text, stream.text_length, NUMERIC, 1), 0);
    ASSERT_EQ(terminate_and_pad(stream, 20, 1), 0);
    std::array<std::uint8_t, 5> codewords{};
    ASSERT_EQ(rs_encode(codewords, bits, 3, 2), 0);
    // The count 5 in three bits (101), 012 in ten (0000001100) and 34 in seven (0100010) fill the
    // 20 data bits exactly. They read A0 62 2, and the last data codeword is half used, hence
    // 0x20; 0x7D and 0x9F are the two check codewords.
    EXPECT_EQ(codewords, (std::array<std::uint8_t, 5>{0xA0, 0x62, 0x20, 0x7D, 0x9F}));

    ModuleMatrix matrix{};
    matrix.bytes = FUNCTION_TEMPLATE;
    SymbolLayout layout = layout_over(matrix, 0);
    place_codewords(codewords, layout);
    std::array<std::uint16_t, 4> scores{};
    for (std::uint16_t mask = 0; mask < 4; ++mask) {
        layout.mask_pattern = mask;
        apply_mask(layout);
        scores[mask] = evaluate_mask(layout);
        // Masking is an exclusive or, so the second call undoes the first. Without it the next
        // mask would be scored on top of this one, and select_mask would start from masked
        // modules.
        apply_mask(layout);
    }
    EXPECT_EQ(scores, (std::array<std::uint16_t, 4>{40, 103, 69, 56}));
    select_mask(layout);
    EXPECT_EQ(layout.mask_pattern, 1);
    EXPECT_EQ(format_info_code(0 * 4 + 1), 0x4172);

    const Encoded encoded = encode("01234", NUMERIC, 0);
    ASSERT_EQ(encoded.status, 0);
    EXPECT_EQ(encoded.result.size, 11);
    EXPECT_EQ(read_format_info(encoded.matrix), 0x4172);
    const std::vector<std::string> expected{
        "#######.#.#",
        "#.....#...#",
        "#.###.#.###",
        "#.###.#..#.",
        "#.###.#....",
        "#.....#.#.#",
        "#######.#.#",
        "........###",
        "##.....#...",
        "....###.#.#",
        "###.#.####.",
    };
    EXPECT_EQ(picture(encoded.matrix, 11), expected);
}

}  // namespace
