// Reed-Solomon correction of the extracted codewords, within the reader's
// correction limit of the format.
#pragma once

#include <cstdint>
#include <span>

#include "symbol/symbol_parameters.h"
#include "symbol/reader_status.h"

namespace glim {


// Corrects the first codeword_capacity bytes of codeword_bytes into
// corrected_words (total_codewords words, 0..255). Writes the locator's degree
// to corrected_count. Status 0, 21 (more errors than the limit) or 22 (the
// locator does not fit the word); on 21 and 22 the words are delivered uncorrected.
[[nodiscard]] Status correct_codewords(const SymbolLayout& layout,
                                       std::span<const std::uint8_t> codeword_bytes,
                                       std::span<std::uint16_t> corrected_words,
                                       std::uint16_t& corrected_count);

}  // namespace glim
