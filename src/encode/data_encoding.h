// Data encoding: splits the data text into segments, writes each as mode
// indicator, character count and packed data into a bit stream, and completes
// the stream with terminator, bit padding and pad codewords.
#pragma once

#include <array>
#include <cstdint>

#include "encode/write_context.h"

namespace glim {

// Bytes of a data text that are looked at; 36 exceed every symbol's capacity.
constexpr std::uint16_t MAX_TEXT_LENGTH = 36;

// Size of the bit buffer that a BitStream writes into.
constexpr std::uint16_t BIT_BUFFER_SIZE = 128;

// The bit writer: bits go into `buffer` (BIT_BUFFER_SIZE bytes, zero at the
// start) from the most significant bit of each byte.
struct BitStream {
    std::uint8_t* buffer;
    const unsigned char* text;
    std::uint16_t byte_index;    // byte that receives the next bit, from 0
    std::uint16_t bit_position;  // bit of that byte, 7 (most significant) down to 0
    std::uint16_t text_length;   // text bytes to encode, at most MAX_TEXT_LENGTH
    SegmentRecord* record = nullptr;  // when set, each segment written is noted here
};

// A run of characters of one class in mixed mode: its length in bytes (a
// kanji character counts two) and its class.
struct CharRun {
    std::uint16_t length;
    Mode mode;
};

// Number of bytes of `text` before the first NUL, at most MAX_TEXT_LENGTH;
// 0 for a null pointer.
[[nodiscard]] std::uint16_t data_text_length(const unsigned char* text);

// True when first x 256 + second is a Shift_JIS kanji value: in 0x8140..0x9FFC
// or 0xE040..0xEBBF, with a second byte of 0x40 or more.
[[nodiscard]] bool is_kanji_pair(unsigned char first, unsigned char second);

// Appends the `count` (0..16) low bits of `value`, most significant first.
// Bits that would fall beyond the buffer are dropped.
void put_bits(BitStream& stream, std::uint16_t value, std::uint16_t count);

// Validates and writes one segment of `length` bytes of `text` in `mode`
// (NUMERIC..KANJI) for `version` (1..4). 0 on success; 1 when the text cannot be encoded
// in that mode or the mode is not allowed in that version (nothing written).
[[nodiscard]] std::uint16_t encode_segment(BitStream& stream, const unsigned char* text,
                                           std::uint16_t length, Mode mode, std::uint16_t version);

// Class of the character at `position` of the `length` bytes of `text`:
// KANJI when it and the next byte form a kanji value, else NUMERIC for a
// digit, ALPHANUMERIC for the rest of the alphanumeric set, else BYTE.
[[nodiscard]] Mode classify_char(const unsigned char* text, std::uint16_t position,
                                 std::uint16_t length);

// The longest stretch of characters of one class that starts at `position`
// (below `length`).
[[nodiscard]] CharRun char_run(const unsigned char* text, std::uint16_t position,
                               std::uint16_t length);

// Splits the stream's text into segments by the mixed-mode rules and writes
// each with encode_segment. 0 on success, 1 when a segment cannot be written.
[[nodiscard]] std::uint16_t encode_mixed(BitStream& stream, std::uint16_t version);

// Bits of one segment of `length` bytes of `text` in `mode` (NUMERIC..KANJI)
// for `version` (1..4), header included; NO_SEGMENT when the mode cannot
// carry those bytes, is not allowed in that version, or the count does not
// fit its field.
constexpr std::uint32_t NO_SEGMENT = 0xFFFFFFFF;
[[nodiscard]] std::uint32_t segment_bits(const unsigned char* text, std::uint16_t length, Mode mode,
                                         std::uint16_t version);

// Splits the stream's text, at its character boundaries (a kanji pair is one
// character), into the segments of the shortest bit stream for `version`
// and writes them. 0 on success, 1 when no split can be written.
[[nodiscard]] std::uint16_t encode_shortest(BitStream& stream, std::uint16_t version);

// Capacity check against `data_bit_count`, then terminator (2 version + 1
// zero bits), bit padding and the pad codewords 0xEC, 0x11 up to byte
// data_bit_count / 8. 0 on success, 1 (nothing changed) when the data do not fit.
[[nodiscard]] std::uint16_t terminate_and_pad(BitStream& stream, std::uint16_t data_bit_count,
                                              std::uint16_t version);

}  // namespace glim
