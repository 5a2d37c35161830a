// The symbology both programs share: the per-format parameter table, the
// SymbolLayout working record, the module matrix and its accessors, the mask
// conditions and the alphanumeric character set.
#pragma once

#include <array>
#include <cstdint>

#include "glim/encode.h"

namespace glim {

// 0..7 for M1, M2-L, M2-M, M3-L, M3-M, M4-L, M4-M, M4-Q: the row of the
// parameter table and the 3-bit symbol number of the format information.
using FormatNumber = std::uint16_t;

// The number of `format`: the public Format's values are the symbol numbers
// (Format::AUTO, which is no format, and values beyond it give FORMAT_COUNT
// or more).
[[nodiscard]] constexpr FormatNumber format_number(Format format) {
    return static_cast<FormatNumber>(format);
}
constexpr FormatNumber FORMAT_COUNT = format_number(Format::M4_Q) + 1;

// Mask of the 15-bit format information.
constexpr std::uint16_t FORMAT_MASK = 0x4445;

// The stored matrix is always MAX_SIDE x MAX_SIDE modules (17 x 17),
// MODULE_ROW_BYTES (3) bytes a row.
static_assert(MODULE_ROW_BYTES == (MAX_SIDE + 7) / 8);

// Module (column x, row y) is bit 0x80 >> (x mod 8) of byte 3y + x / 8; a set
// bit is a dark module. Row 0 is the top row; the finder sits top left.
struct ModuleMatrix {
    std::array<std::uint8_t, MAX_SIDE * MODULE_ROW_BYTES> bytes;
};

// 1 for a dark module, 0 for a light one, 2 when x or y is 17 or more.
[[nodiscard]] std::uint16_t module_at(const ModuleMatrix& matrix, std::uint16_t x, std::uint16_t y);

// Sets module (x, y) dark; x and y must be below 17.
void set_module(ModuleMatrix& matrix, std::uint16_t x, std::uint16_t y);

// Inverts module (x, y); x and y must be below 17.
void invert_module(ModuleMatrix& matrix, std::uint16_t x, std::uint16_t y);

// Finder pattern, separator, format information area and timing patterns:
// x < 9 and y < 9, or x = 0, or y = 0.
[[nodiscard]] bool is_function_module(std::uint16_t x, std::uint16_t y);

// True where data mask `mask` (0..3) inverts the data module at column x, row y.
[[nodiscard]] bool mask_condition(std::uint16_t mask, std::uint16_t x, std::uint16_t y);

// The 45 characters of alphanumeric mode, by value 0..44.
extern const std::array<char, 45> ALPHANUMERIC_TABLE;

// Value 0..44 of an alphanumeric character, or -1 for a byte outside the set.
[[nodiscard]] int alphanumeric_value(unsigned char byte);

// Which correction-limit column of the parameter table a loader reads: the
// writer's holds the full capacity, the reader's its own, more careful one.
enum class CorrectionColumn : std::uint8_t { WRITER, READER };

// The per-symbol working record of the encoder and the decoder.
struct SymbolLayout {
    ModuleMatrix* modules;
    std::uint16_t matrix_width;   // 17
    std::uint16_t matrix_height;  // 17
    std::uint16_t symbol_width;   // side in modules: 11, 13, 15 or 17
    std::uint16_t symbol_height;
    std::uint16_t function_module_count;  // 4 v + 66
    std::uint16_t format_module_count;    // 15
    std::uint16_t codeword_capacity;      // 5, 10, 17, 24
    std::uint16_t data_bit_count;
    std::uint16_t total_codewords;
    std::uint16_t data_codewords;
    std::uint16_t ec_codewords;
    std::uint16_t correction_limit;
    std::uint16_t format_number;
    std::uint16_t version;   // 1..4
    std::uint16_t ec_level;  // LEVEL_L, LEVEL_M, LEVEL_Q, or LEVEL_NONE for M1
    std::uint16_t mask_pattern;
};

// Copies row `format` (0..7) of the parameter table into fields 4 to 16 of the
// layout, the correction limit from `column`, and computes the derived values.
// Leaves modules, matrix_width, matrix_height and mask_pattern alone.
void load_layout_row(SymbolLayout& layout, FormatNumber format, CorrectionColumn column);

// The writer's loader: the row of `format` (0..7) with the writer's correction limits.
void load_symbol_parameters(SymbolLayout& layout, FormatNumber format);

}  // namespace glim
