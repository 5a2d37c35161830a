// Bit stream decoding: segments of every mode written out bit by bit, the
// used size, the end of the data, and streams that must be refused.
#include "decode/bit_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decoder_support.h"
#include "support/status_print.h"

using namespace glim;
using enum glim::ReadStatus;

namespace {

// Data words from a string of '0' and '1' (spaces ignored), zero-filled to
// the format's data codewords.
std::array<std::uint16_t, MAX_CODEWORDS> words_of(const std::string& bits) {
    std::array<std::uint16_t, MAX_CODEWORDS> words{};
    std::size_t position = 0;
    for (const char c : bits) {
        if (c == ' ') continue;
        if (c == '1') words[position / 8] |= static_cast<std::uint16_t>(0x80 >> (position % 8));
        ++position;
    }
    return words;
}

struct StreamCase {
    const char* name;
    FormatNumber format;
    const char* bits;
    ReadStatus status;
    std::string text;  // when status is 0
    std::uint16_t used_percent;
};

const StreamCase STREAM_CASES[] = {
    // M1: count 3 bits, one group, the 3-bit terminator: 16 bits, byte 2 of 3.
    {"M1 123", 0, "011 0001111011 000", SUCCESS, "123", 67},
    // M1 full: the low half of the third byte is never data.
    {"M1 12345", 0, "101 0001111011 0101101", SUCCESS, "12345", 67},
    {"M1 empty", 0, "000", SUCCESS, "", 0},
    // M4-L: byte mode, count 15, every data bit used, no terminator.
    {"M4-L full byte segment", 5,
     "010 01111 01000001 01000010 01000011 01000100 01000101 01000110 01000111 01001000"
     " 01001001 01001010 01001011 01001100 01001101 01001110 01001111",
     SUCCESS, "ABCDEFGHIJKLMNO", 100},
    // M2-M: eight digits fill the 32 bits; the next indicator reads zeros.
    {"M2-M full numeric", 2, "0 1000 0001111011 0111001000 1001110", SUCCESS, "12345678", 100},
    // M2: an empty alphanumeric segment, then digits.
    {"M2 empty alphanumeric", 1, "1 000 0 0010 0001100 00000", SUCCESS, "12", 40},
    {"numeric 7 bits 99", 3, "00 00010 1100011 0000000", SUCCESS, "99", 18},
    {"numeric 4 bits 7", 3, "00 00001 0111 0000000", SUCCESS, "7", 18},
    {"numeric 999", 5, "000 000011 1111100111 000000000", SUCCESS, "999", 19},
    {"alphanumeric 2024 and 44", 5, "001 00011 11111101000 101100 000000000", SUCCESS, ":::", 25},
    // M4 kanji 0, 5948 (30 x 192 + 188) and 5952 (31 x 192).
    {"kanji range ends", 5, "011 0011 0000000000000 1011100111100 1011101000000 000000000", SUCCESS,
     "\x81\x40\x9f\xfc\xe0\x40", 38},
    // 0x829F = 0x8140 + 0x15F.
    {"M3 kanji", 3, "11 001 0000100011111 0000000", SUCCESS, "\x82\x9f", 27},
    // Segments of all four modes in one M4-L stream.
    {"mixed segments", 5,
     "000 000010 0001100 001 00010 00111001101 010 00001 01111010 011 0001 0000000000001"
     " 000000000",
     SUCCESS, "12ABz\x81\x41", 63},
    // Mended: byte and kanji segments of count 0 hold nothing.
    {"byte count 0", 5, "010 00000 010 00001 01000001 000000000", SUCCESS, "A", 25},
    {"kanji count 0", 4, "11 000 00 00001 0101 0000000", SUCCESS, "5", 22},
    // Failures.
    {"M4 mode indicator 7", 5, "111 00001 01000001", BIT_STREAM_ERROR, "", 0},
    {"M4 mode indicator 4", 7, "010 00001 01000001 100", BIT_STREAM_ERROR, "", 20},
    {"count past the data", 5, "010 00010 01000001 01000010 010 11111", BIT_STREAM_ERROR, "", 25},
    {"M2-L numeric count 15", 1, "0 1111", BIT_STREAM_ERROR, "", 0},
    // Mended: group values that the mode cannot hold.
    {"numeric 10 bits 1000", 5, "000 000011 1111101000", BIT_STREAM_ERROR, "", 13},
    {"numeric 7 bits 100", 5, "000 000010 1100100", BIT_STREAM_ERROR, "", 13},
    {"numeric 4 bits 10", 5, "000 000001 1010", BIT_STREAM_ERROR, "", 6},
    {"alphanumeric 11 bits 2025", 5, "001 00010 11111101001", BIT_STREAM_ERROR, "", 13},
    {"alphanumeric 6 bits 45", 5, "001 00001 101101", BIT_STREAM_ERROR, "", 6},
};

TEST(BitStream, SegmentsTerminatorAndFailures) {
    for (const StreamCase& c : STREAM_CASES) {
        SCOPED_TRACE(c.name);
        ModuleMatrix matrix{};
        const SymbolLayout layout = reader_layout(matrix, c.format, 0);
        const auto words = words_of(c.bits);
        std::array<char, READ_TEXT_SIZE> text{};
        text.fill('?');
        std::uint16_t used = 0xBEEF;
        const ReadStatus status = decode_bit_stream(
            layout, std::span<const std::uint16_t>(words.data(), layout.total_codewords),
            text.data(), used);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(used, c.used_percent);
        if (c.status == SUCCESS) {
            EXPECT_EQ(std::string(text.data(), strnlen(text.data(), text.size())), c.text);
        }
    }
}

// The strict form asks for the tail a writer leaves behind the last segment;
// the plain form takes every stream of the table below.
struct TailCase {
    const char* name;
    FormatNumber format;
    const char* bits;
    ReadStatus strict_status;
};

// M4-L "1": mode, count, one digit and the terminator take 22 bits, two zero
// bits end byte 2, then thirteen pad codewords.
#define M4L_ONE "000 000001 0001 000000000 00 "
const TailCase TAIL_CASES[] = {
    {"M1 clean", 0, "011 0001111011 000 0000", SUCCESS},
    {"M1 bit in the half codeword", 0, "011 0001111011 000 1000", BIT_STREAM_ERROR},
    {"M1 full, no terminator", 0, "101 0001111011 0101101", SUCCESS},
    {"M4-L padded", 5, M4L_ONE "11101100 00010001 11101100 00010001 11101100 00010001 11101100 00010001 11101100 00010001 11101100 00010001 11101100", SUCCESS},
    {"M4-L last pad wrong", 5, M4L_ONE "11101100 00010001 11101100 00010001 11101100 00010001 11101100 00010001 11101100 00010001 11101100 00010001 00010001", BIT_STREAM_ERROR},
    {"M4-L no pad codewords", 5, M4L_ONE, BIT_STREAM_ERROR},
    {"M4-L bit before the pads", 5, "000 000001 0001 000000000 01 11101100 00010001 11101100 00010001 11101100 00010001 11101100 00010001 11101100 00010001 11101100 00010001 11101100", BIT_STREAM_ERROR},
    {"M4-L full byte segment", 5,
     "010 01111 01000001 01000010 01000011 01000100 01000101 01000110 01000111 01001000"
     " 01001001 01001010 01001011 01001100 01001101 01001110 01001111",
     SUCCESS},
    // Seven digits leave 3 bits: the terminator is cut short.
    {"M2-M terminator cut short", 2, "0 0111 0001111011 0111001000 0111 000", SUCCESS},
    {"M2-M cut terminator not zero", 2, "0 0111 0001111011 0111001000 0111 100",
     BIT_STREAM_ERROR},
};
#undef M4L_ONE

TEST(BitStream, StrictFormAsksForACleanTail) {
    for (const TailCase& c : TAIL_CASES) {
        SCOPED_TRACE(c.name);
        ModuleMatrix matrix{};
        const SymbolLayout layout = reader_layout(matrix, c.format, 0);
        const auto words = words_of(c.bits);
        const std::span<const std::uint16_t> data(words.data(), layout.total_codewords);
        std::array<char, READ_TEXT_SIZE> text{};
        std::uint16_t used = 0;
        EXPECT_EQ(decode_bit_stream(layout, data, text.data(), used), SUCCESS);
        EXPECT_EQ(decode_bit_stream(layout, data, text.data(), used, nullptr, true),
                  c.strict_status);
    }
}

// Only the low byte of each of the first data_codewords words is data.
TEST(BitStream, OnlyLowBytesOfTheDataWordsAreRead) {
    ModuleMatrix matrix{};
    const SymbolLayout layout = reader_layout(matrix, 1, 0);  // M2-L: 5 data codewords
    auto words = words_of("0 0011 0001111011 00000");
    for (auto& w : words) w = static_cast<std::uint16_t>(w | 0xAB00);
    words[5] = 0xFF;  // the first EC codeword
    std::array<char, READ_TEXT_SIZE> text{};
    std::uint16_t used = 0;
    ASSERT_EQ(decode_bit_stream(layout, std::span<const std::uint16_t>(words.data(), 10),
                                text.data(), used),
              SUCCESS);
    EXPECT_STREQ(text.data(), "123");
}

// A fixed-seed sweep of arbitrary data words: never a byte written beyond
// the reader's 128-byte buffer, success always ends in a NUL within the
// longest text a symbol holds (35 digits), and used_percent is a share.
TEST(BitStream, ArbitraryStreamsStayInsideTheTextBuffer) {
    std::uint32_t state = 0x2545F491;
    for (FormatNumber format = 0; format < 8; ++format) {
        SCOPED_TRACE(format);
        ModuleMatrix matrix{};
        const SymbolLayout layout = reader_layout(matrix, format, 0);
        int decoded = 0;
        for (int trial = 0; trial < 20000; ++trial) {
            std::array<std::uint16_t, MAX_CODEWORDS> words{};
            for (auto& w : words) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                w = static_cast<std::uint16_t>(state & 0xFF);
            }
            // Every other trial starts with a short segment header to reach deeper.
            if (trial % 2 == 0 && layout.version > 1) words[0] &= 0x1F;
            std::array<char, READ_TEXT_SIZE + 64> guarded{};
            guarded.fill('\x7f');
            std::uint16_t used = 0xBEEF;
            const ReadStatus status = decode_bit_stream(
                layout, std::span<const std::uint16_t>(words.data(), layout.total_codewords),
                guarded.data(), used);
            for (std::size_t i = READ_TEXT_SIZE; i < guarded.size(); ++i)
                ASSERT_EQ(guarded[i], '\x7f');
            ASSERT_LE(used, 100);
            ASSERT_TRUE(status == SUCCESS || status == BIT_STREAM_ERROR);
            if (status != SUCCESS) continue;
            ++decoded;
            const void* end = std::memchr(guarded.data(), 0, 36);
            ASSERT_NE(end, nullptr);
            if (layout.version == 1) {
                for (const char* p = guarded.data(); p != end; ++p)
                    ASSERT_TRUE(*p >= '0' && *p <= '9');
            }
        }
        EXPECT_GT(decoded, 0);
    }
}

}  // namespace
