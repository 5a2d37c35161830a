// Reed-Solomon correction of the extracted codewords, within the reader's
// correction limit of the format.
#pragma once

#include <cstdint>
#include <span>

#include "glim/status.h"
#include "symbol/symbol_parameters.h"

namespace glim {

// Corrects the first codeword_capacity bytes of codeword_bytes into
// corrected_words (total_codewords words, 0..255). Writes the locator's degree
// to corrected_count. SUCCESS, DATA_UNCORRECTABLE (more errors than the
// limit) or DATA_ERROR (the locator does not fit the word); on a failure the
// words are delivered uncorrected.
[[nodiscard]] ReadStatus correct_codewords(const SymbolLayout& layout,
                                           std::span<const std::uint8_t> codeword_bytes,
                                           std::span<std::uint16_t> corrected_words,
                                           std::uint16_t& corrected_count);

}  // namespace glim
