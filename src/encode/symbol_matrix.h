// The finished symbol: function patterns, codeword placement, data mask and
// format information, from the data text of a WriteContext.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "encode/write_context.h"
#include "glim/status.h"
#include "symbol/symbol_parameters.h"

namespace glim {

// Encodes context.text in context.mode as a symbol of context.format into
// *context.matrix and sets context.result->size. SUCCESS, MODE_INVALID (mode
// above MIXED), FORMAT_INVALID (format above M4-Q), DATA_INVALID (text or mode
// unsuitable), DATA_TOO_LONG (text too long).
[[nodiscard]] WriteStatus encode_symbol(WriteContext& context);

// The stages of encode_symbol after the codewords exist; each works on the
// layout's matrix, of which only the top-left symbol_width modules are used.

// Function patterns of the largest symbol (finder, separators, timing), 17
// rows of 3 bytes; the format information modules are light.
extern const std::array<std::uint8_t, MAX_SIDE * MODULE_ROW_BYTES> FUNCTION_TEMPLATE;

// Sets dark the data modules whose codeword bits are 1, in the zigzag walk
// from the bottom-right corner; only the high four bits of the half codeword
// of M1, M3-L and M3-M are placed. `codewords` holds total_codewords bytes.
void place_codewords(std::span<const std::uint8_t> codewords, SymbolLayout& layout);

// Inverts every data module where mask layout.mask_pattern (0..3) holds;
// applying the same mask twice restores the matrix.
void apply_mask(SymbolLayout& layout);

// Mask score: with the dark modules of the right-hand column and of the bottom
// row (timing modules excluded), smaller sum x 16 + larger sum.
[[nodiscard]] std::uint16_t evaluate_mask(const SymbolLayout& layout);

// Tries masks 0..3, keeps the highest score (the lowest mask on a tie) in
// layout.mask_pattern and applies it.
void select_mask(SymbolLayout& layout);

// The 15-bit format information of `value` (format_number x 4 + mask, 0..31):
// BCH(15,5) code with generator 0x537, XOR FORMAT_MASK.
[[nodiscard]] std::uint16_t format_info_code(std::uint16_t value);

// Writes format_info_code(value) into the symbol: bits 0..7 to column 8,
// rows 1..8; bits 8..14 to row 8, columns 7 down to 1. A 1 bit is dark.
void write_format_info(SymbolLayout& layout, std::uint16_t value);

}  // namespace glim
