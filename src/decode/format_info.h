// Format information of a sampled symbol: the 15 modules beside the finder,
// unmasked and corrected with the (15,5) BCH code, and the decoder's layout.
#pragma once

#include <array>
#include <cstdint>

#include "glim/status.h"
#include "symbol/symbol_parameters.h"

namespace glim {


// Corrected format bits 10..14: bytes 0-1 the mask pattern (byte 0 least
// significant), bytes 2-4 the symbol number (byte 2 least significant); each 0 or 1.
struct FormatBits {
    std::array<std::uint8_t, 5> bits;
};

// Corrects a 15-bit unmasked format word in place (bit i = coefficient of x^i).
// True when it lay within 2 bits of a valid word, which then replaces it.
[[nodiscard]] bool correct_format_bits(std::array<std::uint8_t, 15>& bits);

// Reads the format modules of `modules`, stride (matrix_width + 7) / 8 bytes.
// SUCCESS, or FORMAT_UNCORRECTABLE when not within 2 bits of a valid word;
// format_bits is written in both cases.
[[nodiscard]] ReadStatus decode_format_info(const ModuleMatrix& modules, FormatBits& format_bits,
                                            std::uint16_t matrix_width);

// The reader's loader: format_number and mask_pattern from the bits, the rest
// from the parameter table with the reader's correction limits.
void load_symbol_parameters(SymbolLayout& layout, const FormatBits& format_bits);

}  // namespace glim
