// The decoder's face: a sampled module matrix in, the text and the symbol's
// summary out, through format information, unmasking, codeword extraction,
// Reed-Solomon correction and the bit stream.
#pragma once

#include <cstdint>
#include <span>

#include "decode/bit_stream.h"
#include "decode/format_info.h"
#include "decode/rs_decoder.h"
#include "symbol/symbol_parameters.h"

namespace glim {

// Summary of the symbol a decode read; all zero at the start of each decode.
struct SymbolInfo {
    std::uint16_t version;       // 1..4 for M1..M4
    std::uint16_t ec_level;      // LEVEL_L, LEVEL_M, LEVEL_Q, or LEVEL_NONE for M1
    std::uint16_t corrected;     // codewords repaired
    std::uint16_t used_percent;  // used share of the data capacity
    std::uint16_t mask;          // 0..3, the data mask the format information names
    TextSegments segments;       // the text's segments, on success
};

// Decodes `sampled` (17 x 17, finder top left, 1 = dark). SUCCESS: the text,
// NUL-terminated, in `text` (at least READ_TEXT_SIZE bytes) and `info` filled;
// FORMAT_UNCORRECTABLE for format information beyond repair;
// DATA_UNCORRECTABLE for more errors than the reader's limit; DATA_ERROR for a
// locator that does not fit the codewords, or a bit stream that does not
// decode. On a failure `info` holds what the decode got to: version
// and level once the format information read, the locator's degree once the
// correction ran. `sound_only` takes only a symbol beyond doubt, for the
// reader's second chances: a bit stream with a clean tail (decode_bit_stream's
// strict form) where a codeword was repaired or the symbol is M1, and for M1,
// which only detects errors, no codeword repaired; anything less is
// DATA_ERROR.
[[nodiscard]] ReadStatus decode_matrix(const ModuleMatrix& sampled, std::span<char> text,
                                       SymbolInfo& info, bool sound_only = false);

// The same for a grid whose format information is beyond its BCH repair:
// every symbol number and mask of each version whose timing patterns the
// grid shows, sound symbols only with a clean tail. SUCCESS when exactly one
// of them decodes (text and info as decode_matrix gives them), else
// FORMAT_UNCORRECTABLE.
[[nodiscard]] ReadStatus decode_matrix_any_format(const ModuleMatrix& sampled, std::span<char> text,
                                              SymbolInfo& info);

}  // namespace glim
