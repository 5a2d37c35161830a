// Turning the corrected data codewords into text: numeric, alphanumeric, byte
// and kanji segments, and the used share of the data capacity.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "glim/status.h"
#include "symbol/symbol_parameters.h"

namespace glim {


// The reader's text buffer: up to 127 text bytes and the terminating NUL.
constexpr std::uint16_t TEXT_SIZE = 128;

// One segment's share of the decoded text: its mode (0..3, data_modes.h) and
// its bytes text[start, start + length). A front end needs it to tell kanji
// bytes (Shift_JIS) from the others.
struct TextSegment {
    std::uint8_t mode;
    std::uint8_t start;   // 0..127
    std::uint8_t length;  // 1..127
};

// The smallest segment that adds text takes 13 bits (an M4 numeric digit:
// 3 + 6 + 4), so the 128 data bits of M4-L hold at most 9 of them.
constexpr std::uint16_t SEGMENT_LIMIT = 9;

// The segments of a decoded text in their order; segments that add no text
// (a count of 0) are left out.
struct TextSegments {
    std::uint16_t count;  // 0..SEGMENT_LIMIT
    std::array<TextSegment, SEGMENT_LIMIT> segments;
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
