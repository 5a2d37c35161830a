// Where things sit in a Micro QR symbol, as the encoder places them and the
// decoder reads them: the walk over the data modules, the half codeword, the
// format information modules and the data mask over a whole matrix.
#pragma once

#include <array>
#include <cstdint>

#include "symbol/symbol_parameters.h"

namespace glim {

// The data-module walk: two-module-wide columns from the bottom-right corner,
// the right module (even x) then the left, upward and downward in turn,
// turning at the top and bottom edges and stepping over function modules.
struct DataModuleWalk {
    std::int32_t x;
    std::int32_t y;
    bool upward;
    std::int32_t width;  // symbol side in modules, 1..17
    std::int32_t height;
};

// A walk at the first data module, (width - 1, height - 1).
[[nodiscard]] DataModuleWalk start_data_walk(std::uint16_t width, std::uint16_t height);

// Moves to the next data module; false once the walk has left the symbol
// (x then is negative).
bool next_data_module(DataModuleWalk& walk);

// Index of the half codeword (the last data codeword of M1, M3-L and M3-M,
// of which only the high four bits are placed), or total_codewords when the
// format has none.
[[nodiscard]] std::uint16_t half_codeword_index(const SymbolLayout& layout);

// The module of format information bit k (0..14): bits 0..7 down column 8,
// rows 1..8; bits 8..14 along row 8, columns 7 down to 1.
struct ModulePosition {
    std::uint16_t x;
    std::uint16_t y;
};
[[nodiscard]] constexpr ModulePosition format_module(std::uint16_t k) {
    return k < 8 ? ModulePosition{8, static_cast<std::uint16_t>(k + 1)}
                 : ModulePosition{static_cast<std::uint16_t>(15 - k), 8};
}

// Inverts every data module of the top-left side x side modules of `modules`
// where data mask `mask` (0..3) holds; applying it twice restores the matrix.
void apply_data_mask(ModuleMatrix& modules, std::uint16_t mask, std::uint16_t side);

}  // namespace glim
