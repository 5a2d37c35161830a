// The Micro QR parameter table (ISO/IEC 18004, Table 1 and Table 7 for M1 to
// M4) with the correction-limit columns of both programs, and the shared
// matrix accessors.
#include "symbol/symbol_parameters.h"

namespace glim {

namespace {

// One array per column, indexed by FormatNumber:
//                                          M1  M2-L M2-M M3-L M3-M M4-L M4-M M4-Q
constexpr std::array<std::uint8_t, 8> VERSION{1, 2, 2, 3, 3, 4, 4, 4};
constexpr std::array<std::uint8_t, 8> SIDE{11, 13, 13, 15, 15, 17, 17, 17};
constexpr std::array<std::uint8_t, 8> EC_LEVEL{LEVEL_NONE, LEVEL_L, LEVEL_M, LEVEL_L,
                                               LEVEL_M,    LEVEL_L, LEVEL_M, LEVEL_Q};
constexpr std::array<std::uint8_t, 8> TOTAL_CODEWORDS{5, 10, 10, 17, 17, 24, 24, 24};
constexpr std::array<std::uint8_t, 8> DATA_CODEWORDS{3, 5, 4, 11, 9, 16, 14, 10};
constexpr std::array<std::uint8_t, 8> EC_CODEWORDS{2, 5, 6, 6, 8, 8, 10, 14};
// Counts bits, not whole codewords: M1 has 3 data codewords but 20 bits, since its last one is 4
// bits long (8 * 3 - 4).
constexpr std::array<std::uint8_t, 8> DATA_BITS{20, 40, 32, 84, 68, 128, 112, 80};
// Not simply EC_CODEWORDS / 2: M4-L has 8 check codewords but a limit of 3, so the column cannot
// be derived from the one above.
constexpr std::array<std::uint8_t, 8> WRITER_LIMIT{0, 1, 2, 2, 4, 3, 5, 7};
constexpr std::array<std::uint8_t, 8> READER_LIMIT{0, 1, 2, 2, 3, 3, 4, 6};

// Evaluated by the static_assert below, so a mistyped cell stops the build. EC_LEVEL is the one
// column it does not cover.
constexpr bool table_is_consistent() {
    for (std::size_t f = 0; f < 8; ++f) {
        if (TOTAL_CODEWORDS[f] != DATA_CODEWORDS[f] + EC_CODEWORDS[f]) return false;
        if (SIDE[f] != 2 * VERSION[f] + 9) return false;
        // Half codeword of 4 bits at the end of M1, M3-L and M3-M.
        const int half = (f == 0 || f == 3 || f == 4) ? 4 : 0;
        if (DATA_BITS[f] != 8 * DATA_CODEWORDS[f] - half) return false;
        // The reader never corrects more than the code can.
        if (2 * READER_LIMIT[f] > EC_CODEWORDS[f] || READER_LIMIT[f] > WRITER_LIMIT[f])
            return false;
        // The 8 is the 15 format modules less 7 for rounding up, so a closing half codeword counts
        // as one. M1: 121 - 70 - 8 = 43, and 43 / 8 = 5, though only 36 modules carry data.
        const int capacity = (SIDE[f] * SIDE[f] - (4 * VERSION[f] + 66) - 8) / 8;
        if (capacity != TOTAL_CODEWORDS[f]) return false;
    }
    return true;
}
static_assert(table_is_consistent(), "symbol parameter table");

}  // namespace

const std::array<char, 45> ALPHANUMERIC_TABLE{
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E',
    'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T',
    'U', 'V', 'W', 'X', 'Y', 'Z', ' ', '$', '%', '*', '+', '-', '.', '/', ':'};

int alphanumeric_value(unsigned char byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'A' && byte <= 'Z') return byte - 'A' + 10;
    // Values 36 to 44 are the nine symbols after the letters, from space to colon. Lower-case
    // letters match nothing and give -1.
    for (int v = 36; v < 45; ++v) {
        if (static_cast<unsigned char>(ALPHANUMERIC_TABLE[v]) == byte) return v;
    }
    return -1;
}

std::uint16_t module_at(const ModuleMatrix& matrix, std::uint16_t x, std::uint16_t y) {
    if (x >= MAX_SIDE || y >= MAX_SIDE) return 2;
    // Module (10, 2) is byte 2 * 3 + 1 = 7, bit 0x80 >> 2 = 0x20.
    return (matrix.bytes[y * MODULE_ROW_BYTES + x / 8] & (0x80 >> (x % 8))) != 0 ? 1 : 0;
}

// Only ever adds dark modules, so the matrix has to start zeroed; repeating a call changes
// nothing.
void set_module(ModuleMatrix& matrix, std::uint16_t x, std::uint16_t y) {
    matrix.bytes[y * MODULE_ROW_BYTES + x / 8] =
        static_cast<std::uint8_t>(matrix.bytes[y * MODULE_ROW_BYTES + x / 8] | (0x80 >> (x % 8)));
}

// An exclusive or: a second call on the same module restores it, so one masking pass undoes
// another.
void invert_module(ModuleMatrix& matrix, std::uint16_t x, std::uint16_t y) {
    matrix.bytes[y * MODULE_ROW_BYTES + x / 8] =
        static_cast<std::uint8_t>(matrix.bytes[y * MODULE_ROW_BYTES + x / 8] ^ (0x80 >> (x % 8)));
}

// Needs no symbol size, as timing runs along the top and left edges. Within side 17 it covers 81 +
// 16 = 97 modules: the 82 function modules and the 15 of format information.
bool is_function_module(std::uint16_t x, std::uint16_t y) {
    return (x < 9 && y < 9) || x == 0 || y == 0;
}

bool mask_condition(std::uint16_t mask, std::uint16_t x, std::uint16_t y) {
    const int product = x * y;
    switch (mask) {
        case 0:
            return y % 2 == 0;
        case 1:
            // Both divisions drop the remainder, giving blocks 3 columns wide and 2 rows high that
            // alternate.
            return (y / 2 + x / 3) % 2 == 0;
        case 2:
            return (product % 2 + product % 3) % 2 == 0;
        case 3:
            return ((x + y) % 2 + product % 3) % 2 == 0;
        // A mask above 3 inverts nothing and reports no error.
        default:
            return false;
    }
}

// The format indexes the arrays unchecked, so callers must reject FORMAT_COUNT and above first.
void load_layout_row(SymbolLayout& layout, FormatNumber format, CorrectionColumn column) {
    layout.format_number = format;
    layout.version = VERSION[format];
    layout.symbol_width = SIDE[format];
    layout.symbol_height = SIDE[format];
    layout.ec_level = EC_LEVEL[format];
    layout.total_codewords = TOTAL_CODEWORDS[format];
    layout.data_codewords = DATA_CODEWORDS[format];
    layout.ec_codewords = EC_CODEWORDS[format];
    layout.data_bit_count = DATA_BITS[format];
    layout.correction_limit =
        column == CorrectionColumn::WRITER ? WRITER_LIMIT[format] : READER_LIMIT[format];
    // Uses the version set above, so it must follow that assignment; version 4 gives 82.
    layout.function_module_count = static_cast<std::uint16_t>(4 * layout.version + 66);
    layout.format_module_count = 15;
    layout.codeword_capacity = static_cast<std::uint16_t>(
        (layout.symbol_width * layout.symbol_width - layout.function_module_count - 8) / 8);
}

void load_symbol_parameters(SymbolLayout& layout, FormatNumber format) {
    load_layout_row(layout, format, CorrectionColumn::WRITER);
}

}  // namespace glim
