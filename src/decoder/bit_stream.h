// Turning the corrected data codewords into text: numeric, alphanumeric, byte
// and kanji segments, and the used share of the data capacity.
#pragma once

#include <cstdint>
#include <span>

#include "symbology/symbol_parameters.h"
#include "symbology/reader_status.h"

namespace glim {


// The reader's text buffer: up to 127 text bytes and the terminating NUL.
constexpr std::uint16_t TEXT_SIZE = 128;

// Decodes the low bytes of the first data_codewords words into `text` (at
// least 128 bytes, NUL-terminated on success) and writes used_percent in every
// case. Status 0 or 31.
[[nodiscard]] Status decode_bit_stream(const SymbolLayout& layout,
                                       std::span<const std::uint16_t> corrected_words, char* text,
                                       std::uint16_t& used_percent);

}  // namespace glim
