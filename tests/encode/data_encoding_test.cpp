#include "encode/data_encoding.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "encode/symbol_matrix.h"
#include "support/status_print.h"
#include "support/write_symbol.h"

using namespace glim;
using enum glim::WriteStatus;
using enum glim::Mode;

namespace {

const unsigned char* bytes_of(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.c_str());
}

// A bit stream over its own zeroed buffer.
struct Stream {
    std::array<std::uint8_t, BIT_BUFFER_SIZE> buffer{};
    BitStream bits{};
    explicit Stream(const std::string& text) {
        bits = BitStream{buffer.data(), bytes_of(text), 0, 7, data_text_length(bytes_of(text))};
    }
    int bits_used() const { return bits.byte_index * 8 + 7 - bits.bit_position; }
};

WriteStatus encode(const std::string& text, Mode mode, FormatNumber format) {
    ModuleMatrix matrix{};
    return test_support::write_symbol(matrix, text, mode, format);
}

// 亜 (0x889F) in Shift_JIS.
const std::string KANJI_CHARACTER = "\x88\x9F";

std::string repeat(const std::string& unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += unit;
    return text;
}

TEST(DataEncodingTest, PutBitsPacksFromTheMostSignificantBitAcrossBytes) {
    Stream stream("");
    put_bits(stream.bits, 0x5, 3);      // 101
    put_bits(stream.bits, 0x1FFF, 13);  // thirteen ones
    put_bits(stream.bits, 0x0, 2);
    put_bits(stream.bits, 0x3, 2);
    EXPECT_EQ(stream.buffer[0], 0xBF);
    EXPECT_EQ(stream.buffer[1], 0xFF);
    EXPECT_EQ(stream.buffer[2], 0x30);
    EXPECT_EQ(stream.bits_used(), 20);

    // Bits beyond the 128-byte buffer are dropped, never written.
    Stream full("");
    for (int i = 0; i < BIT_BUFFER_SIZE; ++i) put_bits(full.bits, 0xFF, 8);
    put_bits(full.bits, 0xFFFF, 16);
    EXPECT_EQ(full.bits.byte_index, BIT_BUFFER_SIZE);
}

TEST(DataEncodingTest, SegmentsInEachMode) {
    struct Case {
        std::string text;
        Mode mode;
        std::uint16_t version;
        std::vector<std::uint8_t> bytes;  // the stream up to its last bit
        int bits;
    };
    const Case cases[] = {
        // M1: count 5 in 3 bits, 012 in 10 bits, 34 in 7 bits.
        {"01234", NUMERIC, 1, {0xA0, 0x62, 0x20}, 20},
        // M2: indicator 0, count 4 in 4 bits; 999 in 10 bits; 9 in 4 bits.
        {"9999", NUMERIC, 2, {0x27, 0xCF, 0x20}, 19},
        // M3: indicator 01, count 3 in 4 bits; AC = 10 x 45 + 12 = 462 in 11 bits;
        // ':' = 44 in 6 bits.
        {"AC:", ALPHANUMERIC, 3, {0x4C, 0xE7, 0x58}, 23},
        // M4: indicator 010, count 1 in 5 bits, then the byte.
        {"a", BYTE, 4, {0x41, 0x61}, 16},
        // M3 kanji: indicator 11, count 1 in 3 bits; 0x8140 is value 0, 0x9FFC value 5948.
        {"\x81\x40", KANJI, 3, {0xC8, 0x00, 0x00}, 18},
        {"\x9F\xFC", KANJI, 3, {0xCD, 0xCF, 0x00}, 18},
        // 0xE040 is value 5952, 0xEBBF the largest, 8191.
        {"\xE0\x40", KANJI, 3, {0xCD, 0xD0, 0x00}, 18},
        {"\xEB\xBF", KANJI, 3, {0xCF, 0xFF, 0xC0}, 18},
        // An empty numeric segment is its header alone.
        {"", NUMERIC, 4, {0x00, 0x00}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Stream stream(c.text);
        ASSERT_EQ(encode_segment(stream.bits, bytes_of(c.text), stream.bits.text_length, c.mode,
                                 c.version),
                  0);
        EXPECT_EQ(stream.bits_used(), c.bits);
        const std::vector<std::uint8_t> written(
            stream.buffer.begin(), stream.buffer.begin() + static_cast<long>(c.bytes.size()));
        EXPECT_EQ(written, c.bytes);
    }
}

TEST(DataEncodingTest, SegmentsThatCannotBeEncodedWriteNothing) {
    struct Case {
        std::string text;
        Mode mode;
        std::uint16_t version;
    };
    const Case cases[] = {
        {"12a", NUMERIC, 4},
        {"AB", ALPHANUMERIC, 1},
        {"ab", ALPHANUMERIC, 4},
        {"a", BYTE, 2},
        {KANJI_CHARACTER, KANJI, 2},
        {KANJI_CHARACTER + "\x88", KANJI, 4},  // ends in a lone lead byte
        {"\x82\x20", KANJI, 4},                // second byte below 0x40
        {"ab", KANJI, 4},
        {"1", static_cast<Mode>(5), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Stream stream(c.text);
        EXPECT_EQ(encode_segment(stream.bits, bytes_of(c.text), stream.bits.text_length, c.mode,
                                 c.version),
                  1);
        EXPECT_EQ(stream.bits_used(), 0);
        EXPECT_EQ(stream.buffer[0], 0);
    }
}

TEST(DataEncodingTest, KanjiValuesNeedASecondByteOf0x40OrMore) {
    struct Case {
        unsigned char first;
        unsigned char second;
        bool kanji;
    };
    const Case cases[] = {
        {0x81, 0x40, true},  {0x81, 0x3F, false}, {0x81, 0x7F, true},  {0x81, 0xFF, true},
        {0x82, 0x20, false}, {0x9F, 0xFC, true},  {0x9F, 0xFD, false}, {0xE0, 0x3F, false},
        {0xE0, 0x40, true},  {0xEB, 0xBF, true},  {0xEB, 0xC0, false}, {0xE2, 0x80, true},
        {0x9C, 0x31, false}, {0x81, 0x00, false}, {0x80, 0xFF, false}, {0xA0, 0x40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.first} << " " << int{c.second});
        EXPECT_EQ(is_kanji_pair(c.first, c.second), c.kanji);
    }
}

// Mixed mode: the stream must equal the one written segment by segment.
TEST(DataEncodingTest, MixedModeSegmentation) {
    struct Segment {
        Mode mode;
        std::string text;
    };
    struct Case {
        const char* name;
        std::string text;
        std::vector<Segment> segments;
    };
    const std::string K = KANJI_CHARACTER;
    const std::string K2 = "\x8A\xBF";  // 漢
    const Case cases[] = {
        {"123ABC", "123ABC", {{ALPHANUMERIC, "123ABC"}}},
        {"1234ABC", "1234ABC", {{NUMERIC, "1234"}, {ALPHANUMERIC, "ABC"}}},
        {"A123", "A123", {{ALPHANUMERIC, "A123"}}},
        {"A1234", "A1234", {{ALPHANUMERIC, "A"}, {NUMERIC, "1234"}}},
        {"a1", "a1", {{BYTE, "a1"}}},
        {"1a", "1a", {{BYTE, "1a"}}},
        {"12a", "12a", {{NUMERIC, "12"}, {BYTE, "a"}}},
        {"ab12cd", "ab12cd", {{BYTE, "ab"}, {NUMERIC, "12"}, {BYTE, "cd"}}},
        {"kanji between bytes", "abc" + K + "def", {{BYTE, "abc" + K + "def"}}},
        {"two kanji after ab", "ab" + K + K2, {{BYTE, "ab"}, {KANJI, K + K2}}},
        {"single kanji then digits", K + "123", {{KANJI, K}, {NUMERIC, "123"}}},
        {"single kanji then byte", K + "a", {{BYTE, K + "a"}}},
        {"two kanji then letters", K + K2 + "AB", {{KANJI, K + K2}, {ALPHANUMERIC, "AB"}}},
        {"lone lead byte at the end", "ab\x88", {{BYTE, "ab\x88"}}},
        {"82 20 is no kanji", "\x82\x20", {{BYTE, "\x82\x20"}}},
        {"UTF-8 quotes around a digit",
         "\xE2\x80\x9C"
         "1"
         "\xE2\x80\x9D",
         {{BYTE,
           "\xE2\x80\x9C"
           "1"
           "\xE2\x80\x9D"}}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream mixed(c.text);
        ASSERT_EQ(encode_mixed(mixed.bits, 4), 0);
        Stream expected(c.text);
        for (const Segment& segment : c.segments) {
            ASSERT_EQ(
                encode_segment(expected.bits, bytes_of(segment.text),
                               static_cast<std::uint16_t>(segment.text.size()), segment.mode, 4),
                0);
        }
        EXPECT_EQ(mixed.bits_used(), expected.bits_used());
        EXPECT_EQ(mixed.buffer, expected.buffer);
    }
}

TEST(DataEncodingTest, CharacterClassesAndRuns) {
    const std::string text = "12AB" + KANJI_CHARACTER + KANJI_CHARACTER + "ab\x88";
    const auto* t = bytes_of(text);
    const auto length = static_cast<std::uint16_t>(text.size());
    EXPECT_EQ(classify_char(t, 0, length), NUMERIC);
    EXPECT_EQ(classify_char(t, 2, length), ALPHANUMERIC);
    EXPECT_EQ(classify_char(t, 4, length), KANJI);
    EXPECT_EQ(classify_char(t, 8, length), BYTE);
    // A lead byte whose partner lies outside the text is a byte.
    EXPECT_EQ(classify_char(t, 10, length), BYTE);
    EXPECT_EQ(classify_char(t, 10, 11), BYTE);
    const CharRun runs[] = {char_run(t, 0, length), char_run(t, 2, length), char_run(t, 4, length),
                            char_run(t, 8, length)};
    EXPECT_EQ(runs[0].length, 2);
    EXPECT_EQ(runs[1].length, 2);
    EXPECT_EQ(runs[1].mode, ALPHANUMERIC);
    EXPECT_EQ(runs[2].length, 4);
    EXPECT_EQ(runs[2].mode, KANJI);
    EXPECT_EQ(runs[3].length, 3);
    EXPECT_EQ(runs[3].mode, BYTE);
}

TEST(DataEncodingTest, TerminatorAndPadCodewords) {
    struct Case {
        const char* name;
        std::string text;
        Mode mode;
        FormatNumber format;
        std::vector<std::uint8_t> data_codewords;
    };
    const Case cases[] = {
        // Exactly 20 bits: the terminator lies wholly beyond the capacity.
        {"01234 in M1", "01234", NUMERIC, 0, {0xA0, 0x62, 0x20}},
        // Header 000 and terminator 000; the half codeword is never padded.
        {"empty numeric in M1", "", NUMERIC, 0, {0x00, 0xEC, 0x00}},
        {"empty mixed in M2-L", "", MIXED, 1, {0x00, 0xEC, 0x11, 0xEC, 0x11}},
        // 7 + 4 data bits + 7 terminator bits, then pad from byte 3 to byte 10.
        {"1 in M3-L",
         "1",
         NUMERIC,
         3,
         {0x02, 0x20, 0x00, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x00}},
        // 35 data bits and the 5-bit terminator fill M2-L exactly.
        {"nine digits in M2-L", "123456789", NUMERIC, 1, {0x48, 0xF6, 0xE4, 0x62, 0xA0}},
        // 39 data bits: the terminator runs 4 bits past the 40-bit capacity.
        {"ten digits in M2-L", "1234567890", NUMERIC, 1, {0x50, 0xF6, 0xE4, 0x62, 0xA0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream stream(c.text);
        SymbolLayout layout{};
        load_symbol_parameters(layout, c.format);
        const std::uint16_t encoded =
            c.mode == MIXED ? encode_mixed(stream.bits, layout.version)
                            : encode_segment(stream.bits, bytes_of(c.text), stream.bits.text_length,
                                             c.mode, layout.version);
        ASSERT_EQ(encoded, 0);
        ASSERT_EQ(terminate_and_pad(stream.bits, layout.data_bit_count, layout.version), 0);
        const std::vector<std::uint8_t> written(stream.buffer.begin(),
                                                stream.buffer.begin() + layout.data_codewords);
        EXPECT_EQ(written, c.data_codewords);
    }

    // One bit over the capacity fails and leaves the stream as it was.
    Stream over("");
    put_bits(over.bits, 0, 20);
    put_bits(over.bits, 1, 1);
    const BitStream before = over.bits;
    EXPECT_EQ(terminate_and_pad(over.bits, 20, 1), 1);
    EXPECT_EQ(over.bits.byte_index, before.byte_index);
    EXPECT_EQ(over.bits.bit_position, before.bit_position);
    EXPECT_EQ(over.buffer[3], 0);
}

TEST(DataEncodingTest, TextLengthStopsAtNulOr36Bytes) {
    EXPECT_EQ(data_text_length(nullptr), 0);
    EXPECT_EQ(data_text_length(bytes_of("")), 0);
    EXPECT_EQ(data_text_length(bytes_of("abc")), 3);
    EXPECT_EQ(data_text_length(bytes_of(std::string(40, '7'))), MAX_TEXT_LENGTH);
}

// Largest text per format and mode; one more character gives 3, a mode the
// version does not allow gives 4 for any text, the empty one included.
TEST(DataEncodingTest, CapacityOfEveryFormatAndMode) {
    struct Case {
        const char* format_name;
        std::array<int, 4> largest;  // numeric, alphanumeric, byte, kanji; 0 = not allowed
    };
    const std::array<Case, 8> cases{{
        {"M1", {5, 0, 0, 0}},
        {"M2-L", {10, 6, 0, 0}},
        {"M2-M", {8, 5, 0, 0}},
        {"M3-L", {23, 14, 9, 6}},
        {"M3-M", {18, 11, 7, 4}},
        {"M4-L", {35, 21, 15, 9}},
        {"M4-M", {30, 18, 13, 8}},
        {"M4-Q", {21, 13, 9, 5}},
    }};
    const std::array<std::string, 4> units{"7", "Z", "z", KANJI_CHARACTER};
    for (FormatNumber format = 0; format < FORMAT_COUNT; ++format) {
        for (std::uint16_t m = 0; m < 4; ++m) {
            const Mode mode = static_cast<Mode>(m);  // NUMERIC..KANJI
            SCOPED_TRACE(testing::Message() << cases[format].format_name << " mode " << m);
            const int largest = cases[format].largest[m];
            if (largest == 0) {
                EXPECT_EQ(encode("", mode, format), DATA_INVALID);
                EXPECT_EQ(encode(units[m], mode, format), DATA_INVALID);
                continue;
            }
            EXPECT_EQ(encode(repeat(units[m], largest), mode, format), SUCCESS);
            EXPECT_EQ(encode(repeat(units[m], largest + 1), mode, format), DATA_TOO_LONG);
        }
    }
}

TEST(DataEncodingTest, InvalidDataBeatsTooLongData) {
    // 36 lower-case letters are too long for any symbol, but invalid first.
    EXPECT_EQ(encode(std::string(36, 'a'), ALPHANUMERIC, 5), DATA_INVALID);
    EXPECT_EQ(encode(std::string(36, 'a'), NUMERIC, 5), DATA_INVALID);
    // Lower-case letters form byte segments in mixed mode, which M2 rejects.
    EXPECT_EQ(encode("ab", MIXED, 1), DATA_INVALID);
    EXPECT_EQ(encode("ab", MIXED, 3), SUCCESS);
    // Bytes after the 36th are not looked at: 36 digits and a letter are too long, not invalid.
    EXPECT_EQ(encode(std::string(36, '1') + "a", NUMERIC, 5), DATA_TOO_LONG);
}

}  // namespace

namespace {

// The segments a stream recorded, as "A3 N8" (mode letter, characters).
std::string segments_of(const SegmentRecord& record) {
    std::string text;
    for (std::uint16_t i = 0; i < record.count; ++i) {
        const WrittenSegment& s = record.segments[i];
        if (!text.empty()) text += ' ';
        text += "NABK"[static_cast<int>(s.mode)];
        text += std::to_string(s.mode == KANJI ? s.length / 2 : s.length);
    }
    return text;
}

TEST(DataEncodingTest, ShortestSplitTakesTheFewestBits) {
    const std::string kanji2 = repeat(KANJI_CHARACTER, 2);
    const struct {
        std::string text;
        std::uint16_t version;
        const char* segments;  // nullptr: no split can be written
        int bits;
    } cases[] = {
        {"0123456789", 2, "N10", 39},
        {"01234567", 1, "N2 N6", 33},          // M1's count holds 7 at most
        {"ABC12345678", 3, "A3 N8", 57},       // one alphanumeric segment takes 67
        {"https://ex.am/q", 4, "B15", 128},    // mixed mode's run split takes more
        {kanji2 + "123456", 4, "K2 N6", 62},   // one byte segment takes 88
        {"a" + KANJI_CHARACTER, 3, "B3", 30},  // a lone kanji costs more than its bytes
        {"A1B2C3", 2, "A6", 37},
        {"12A", 2, "A3", 21},
        {"hello", 2, nullptr, 0},  // no byte mode in M2
        {"", 3, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " in M" + std::to_string(c.version));
        Stream stream(c.text);
        SegmentRecord record{};
        stream.bits.record = &record;
        const std::uint16_t failed = encode_shortest(stream.bits, c.version);
        if (c.segments == nullptr) {
            EXPECT_EQ(failed, 1);
            continue;
        }
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(segments_of(record), c.segments);
        EXPECT_EQ(stream.bits_used(), c.bits);
    }
}

TEST(DataEncodingTest, ShortestSplitIsNeverLongerThanMixedOrOneMode) {
    // Random texts of digits, alphanumerics, bytes and kanji; each split
    // must cover the text in order, and weigh no more than any other writer's.
    std::uint32_t seed = 25;
    const auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245U + 12345U;
        return (seed >> 16) % bound;
    };
    const std::string pieces[] = {"0", "7", "A", " ", ":", "a", "~", KANJI_CHARACTER, "\xE0\x40"};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const std::uint32_t count = 1 + next(14);
        for (std::uint32_t i = 0; i < count; ++i) text += pieces[next(std::size(pieces))];
        for (std::uint16_t version = 1; version <= 4; ++version) {
            SCOPED_TRACE(text + " in M" + std::to_string(version));
            Stream shortest(text);
            SegmentRecord record{};
            shortest.bits.record = &record;
            const bool written = encode_shortest(shortest.bits, version) == 0;
            std::uint16_t end = 0;
            for (std::uint16_t i = 0; written && i < record.count; ++i) {
                EXPECT_EQ(record.segments[i].start, end);
                end = static_cast<std::uint16_t>(end + record.segments[i].length);
            }
            if (written) {
                EXPECT_EQ(end, text.size());
            }
            // Streams beyond the version's capacity may overflow a count
            // field in the other splits; only those that fit are weighed.
            const int capacity = std::array{20, 40, 84, 128}[version - 1];
            Stream mixed(text);
            if (encode_mixed(mixed.bits, version) == 0 && mixed.bits_used() <= capacity) {
                EXPECT_TRUE(written);
                EXPECT_LE(shortest.bits_used(), mixed.bits_used());
            }
            for (const Mode mode : {NUMERIC, ALPHANUMERIC, BYTE, KANJI}) {
                Stream one(text);
                if (segment_bits(bytes_of(text), static_cast<std::uint16_t>(text.size()), mode,
                                 version) > static_cast<std::uint32_t>(capacity)) {
                    continue;
                }
                ASSERT_EQ(encode_segment(one.bits, bytes_of(text),
                                         static_cast<std::uint16_t>(text.size()), mode, version),
                          0);
                EXPECT_TRUE(written);
                EXPECT_LE(shortest.bits_used(), one.bits_used());
            }
        }
    }
}

}  // namespace
