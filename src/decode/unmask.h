// Removing the data mask and reading the codewords in placement order.
#pragma once

#include <cstdint>

#include "symbol/symbol_parameters.h"

namespace glim {

constexpr std::uint16_t MAX_CODEWORDS = 24;

struct CodewordBuffer {
    std::uint8_t* bytes;  // caller's array of MAX_CODEWORDS bytes
    std::uint16_t count;
};

// Inverts every data module of *layout.modules where layout.mask_pattern holds.
void unmask_modules(const SymbolLayout& layout, ModuleMatrix& modules);

// Reads the data modules of *layout.modules into codewords (count = the symbol's
// codeword capacity), the 4-bit codeword of M1 and M3 in its high half.
void extract_codewords(CodewordBuffer& codewords, const SymbolLayout& layout);

}  // namespace glim
