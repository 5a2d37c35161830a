// Turning the corrected data codewords into text: numeric, alphanumeric, byte
// and kanji segments, and the used share of the data capacity.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "glim/read.h"
#include "glim/status.h"
#include "symbol/symbol_parameters.h"

namespace glim {

// The segments of a decoded text in their order, each its mode (NUMERIC..KANJI)
// and its bytes text[start, start + length), as the public face's DataSegment
// has them: a front end needs them to tell kanji bytes (Shift_JIS) from the
// others. Segments that add no text (a count of 0) are left out. The smallest
// segment that adds text takes 13 bits (an M4 numeric digit: 3 + 6 + 4), so
// the 128 data bits of M4-L hold at most MAX_TEXT_SEGMENTS (9) of them.
struct TextSegments {
    std::uint16_t count;  // 0..MAX_TEXT_SEGMENTS
    std::array<DataSegment, MAX_TEXT_SEGMENTS> segments;
    std::uint16_t length;  // the text's bytes, NUL bytes inside it included (on success)
};

// Decodes the low bytes of the first data_codewords words into `text` (at
// least 128 bytes, NUL-terminated on success) and writes used_percent in every
// case; with `segments`, also where each segment's bytes lie (on success).
// `strict` also asks for a clean tail behind the last segment: the
// terminator's zero bits, zero bits to the codeword's end, then the pad
// codewords 0xEC and 0x11 in turn (and a zero half codeword). SUCCESS or
// BIT_STREAM_ERROR.
[[nodiscard]] ReadStatus decode_bit_stream(const SymbolLayout& layout,
                                           std::span<const std::uint16_t> corrected_words,
                                           char* text, std::uint16_t& used_percent,
                                           TextSegments* segments = nullptr, bool strict = false);

}  // namespace glim
