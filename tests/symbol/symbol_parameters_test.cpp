/*
 * Checks the format table, the packed module matrix and the alphanumeric set against fixed
 * expected values. Table rows reach a layout through load_layout_row, which takes a correction
 * column, or load_symbol_parameters, which takes only the format. The matrix and character tests
 * need no layout and call their helpers directly. No state passes between tests.
 */
#include "symbol/symbol_parameters.h"

#include <gtest/gtest.h>

using namespace glim;

namespace {

// Puts recognizable values in the fields the loader must not touch, so an overwrite shows up as a
// failed expectation.
SymbolLayout loaded(FormatNumber format, CorrectionColumn column) {
    ModuleMatrix matrix{};
    SymbolLayout layout{};
    layout.modules = &matrix;
    layout.matrix_width = 1234;
    layout.matrix_height = 4321;
    layout.mask_pattern = 3;
    load_layout_row(layout, format, column);
    // The loader leaves the matrix fields and the mask alone.
    EXPECT_EQ(layout.modules, &matrix);
    EXPECT_EQ(layout.matrix_width, 1234);
    EXPECT_EQ(layout.matrix_height, 4321);
    EXPECT_EQ(layout.mask_pattern, 3);
    // The matrix is local to this function, so the returned copy must not keep its address.
    layout.modules = nullptr;
    return layout;
}

TEST(SymbolParametersTest, M1) {
    SymbolLayout layout{};
    load_symbol_parameters(layout, 0);
    EXPECT_EQ(layout.format_number, 0);
    EXPECT_EQ(layout.version, 1);
    EXPECT_EQ(layout.symbol_width, 11);
    EXPECT_EQ(layout.symbol_height, 11);
    EXPECT_EQ(layout.ec_level, 99);
    EXPECT_EQ(layout.total_codewords, 5);
    EXPECT_EQ(layout.data_codewords, 3);
    EXPECT_EQ(layout.ec_codewords, 2);
    // Three codewords give 20 bits, not 24, because the last M1 data codeword has only 4 bits.
    EXPECT_EQ(layout.data_bit_count, 20);
    EXPECT_EQ(layout.correction_limit, 0);
    EXPECT_EQ(layout.function_module_count, 70);
    // The counts fit together: 11 * 11 - 70 - 15 leaves 36 modules, which is 20 data bits plus 2 *
    // 8 correction bits.
    EXPECT_EQ(layout.format_module_count, 15);
    EXPECT_EQ(layout.codeword_capacity, 5);
}

// The columns part at formats 4, 6 and 7, where the reader's limit is one lower; format 5 has 3 in
// both. The last check ties load_symbol_parameters to the writer's column.
TEST(SymbolParametersTest, CorrectionColumnsDifferForM3MAndTheM4Levels) {
    struct Case {
        FormatNumber format;
        std::uint16_t writer;
        std::uint16_t reader;
    };
    const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 2, 2},
                          {4, 4, 3}, {5, 3, 3}, {6, 5, 4}, {7, 7, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(loaded(c.format, CorrectionColumn::WRITER).correction_limit, c.writer);
        EXPECT_EQ(loaded(c.format, CorrectionColumn::READER).correction_limit, c.reader);
        SymbolLayout writer{};
        load_symbol_parameters(writer, c.format);
        EXPECT_EQ(writer.correction_limit, c.writer);
    }
}

TEST(SymbolParametersTest, M4LevelsShareTheSymbolAndSplitItsCodewords) {
    const std::uint16_t data[] = {16, 14, 10};
    const std::uint16_t levels[] = {0, 1, 2};
    for (FormatNumber format = 5; format <= 7; ++format) {
        SCOPED_TRACE(format);
        const SymbolLayout layout = loaded(format, CorrectionColumn::WRITER);
        EXPECT_EQ(layout.version, 4);
        EXPECT_EQ(layout.symbol_width, 17);
        EXPECT_EQ(layout.total_codewords, 24);
        EXPECT_EQ(layout.codeword_capacity, 24);
        EXPECT_EQ(layout.function_module_count, 82);
        // Format 5 is index 0: 16 data and 8 correction codewords out of 24.
        EXPECT_EQ(layout.data_codewords, data[format - 5]);
        EXPECT_EQ(layout.ec_codewords, 24 - data[format - 5]);
        EXPECT_EQ(layout.data_bit_count, 8 * data[format - 5]);
        EXPECT_EQ(layout.ec_level, levels[format - 5]);
    }
}

TEST(SymbolParametersTest, MatrixAccessorsAndFunctionModules) {
    ModuleMatrix matrix{};
    set_module(matrix, 0, 0);
    set_module(matrix, 9, 2);
    set_module(matrix, 16, 16);
    // A row takes 3 bytes, leftmost module in the top bit: x = 9, y = 2 is byte 2 * 3 + 1, bit
    // 0x40.
    EXPECT_EQ(matrix.bytes[0], 0x80);
    EXPECT_EQ(matrix.bytes[2 * 3 + 1], 0x40);
    EXPECT_EQ(matrix.bytes[16 * 3 + 2], 0x80);
    EXPECT_EQ(module_at(matrix, 9, 2), 1);
    EXPECT_EQ(module_at(matrix, 8, 2), 0);
    // Coordinates run from 0 to 16; beyond them the answer is 2, neither dark nor light.
    EXPECT_EQ(module_at(matrix, 17, 0), 2);
    EXPECT_EQ(module_at(matrix, 0, 17), 2);
    invert_module(matrix, 9, 2);
    EXPECT_EQ(module_at(matrix, 9, 2), 0);

    // The format modules count as function modules here, so (8, 8) is one; row 0 and column 0 are
    // to their far ends.
    EXPECT_TRUE(is_function_module(8, 8));
    EXPECT_TRUE(is_function_module(0, 16));
    EXPECT_TRUE(is_function_module(16, 0));
    EXPECT_FALSE(is_function_module(9, 1));
    EXPECT_FALSE(is_function_module(1, 9));
    EXPECT_FALSE(is_function_module(9, 9));
}

TEST(SymbolParametersTest, AlphanumericSet) {
    for (int value = 0; value < 45; ++value) {
        EXPECT_EQ(alphanumeric_value(static_cast<unsigned char>(ALPHANUMERIC_TABLE[value])), value);
    }
    EXPECT_EQ(ALPHANUMERIC_TABLE[36], ' ');
    EXPECT_EQ(ALPHANUMERIC_TABLE[44], ':');
    // 0xAA covers bytes above the ASCII range.
    for (const int byte : {0x61, 0x7A, 0x23, 0x40, 0x00, 0xAA}) {  // a z # @ NUL
        EXPECT_EQ(alphanumeric_value(static_cast<unsigned char>(byte)), -1) << byte;
    }
}

}  // namespace
