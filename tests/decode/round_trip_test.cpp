// Writer symbols decode back to their text: every format, every mask and
// every mode the format allows, empty texts and full symbols included.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "decoder_support.h"
#include "support/status_print.h"

using namespace glim;
using enum glim::ReadStatus;
using enum glim::Mode;

namespace {

// Shift_JIS kanji: "日本語" and the first codes of both ranges.
const std::string KANJI_3 = "\x93\xfa\x96\x7b\x8c\xea";
// Nine characters in 18 bytes, two bytes each: KANJI_3 twice, then 81 40 and 9F FC, the two ends
// of the first range, and E0 40, the start of the second. KANJI_3 has to stand above it, because
// these strings are built at start-up in the order they are written.
const std::string KANJI_9 = KANJI_3 + KANJI_3 + "\x81\x40\x9f\xfc\xe0\x40";

// One row of the round trip: the text is written as this format and mode, then read back. Both
// tests that walk the table rely on every row fitting its format, since a refused write ends the
// test.
struct RoundTrip {
    FormatNumber format;
    // MIXED leaves the split into segments to the writer, so those rows cannot state a fixed used
    // size and carry 999 below.
    Mode mode;
    std::string text;
    // The bytes are rounded down, the percentage to the nearest. "12345" as format 0 takes 3 count
    // bits and 17 data bits, so 20 bits hold 2 whole bytes of 3 codewords: 67. An empty
    // alphanumeric text as format 5 takes 3 + 5 + 9 = 17 bits, 2 bytes of 16: 12.5, given as 13.
    std::uint16_t used_percent;  // 999: the segmentation is the writer's choice
};

// Used sizes: the bits of mode indicator, count, data and terminator, in
// whole bytes read, over the data codewords.
const RoundTrip ROUND_TRIPS[] = {
    {0, NUMERIC, "", 0},
    {0, NUMERIC, "0", 33},
    {0, NUMERIC, "123", 67},
    {0, NUMERIC, "12345", 67},
    {1, NUMERIC, "", 0},
    {1, NUMERIC, "0123456789", 100},
    {1, ALPHANUMERIC, "", 20},
    {1, ALPHANUMERIC, "AC-42", 80},
    {1, ALPHANUMERIC, "A B$%", 80},
    {1, ALPHANUMERIC, "*+-./:", 100},
    {2, NUMERIC, "", 0},
    {2, NUMERIC, "98765432", 100},
    {2, ALPHANUMERIC, "", 25},
    {2, ALPHANUMERIC, "HELLO", 100},
    {3, NUMERIC, "", 0},
    {3, NUMERIC, "31415926535897932384626", 100},
    {3, ALPHANUMERIC, "", 9},
    {3, ALPHANUMERIC, "MICRO QR CODE:", 100},
    {3, BYTE, "", 9},
    {3, BYTE, "hello!?\x01\xff", 91},
    {3, KANJI, "", 9},
    {3, KANJI, KANJI_3 + KANJI_3, 100},
    {4, NUMERIC, "", 0},
    {4, NUMERIC, "000000000000000009", 100},
    {4, ALPHANUMERIC, "", 11},
    {4, ALPHANUMERIC, "ZZZZZZZZZZZ", 100},
    {4, BYTE, "", 11},
    {4, BYTE, "Vesk\t\r\n", 89},
    {4, KANJI, "", 11},
    {4, KANJI, KANJI_3 + "\xe0\x40", 89},
    {5, NUMERIC, "", 6},
    {5, NUMERIC, "12345678901234567890123456789012345", 100},
    {5, ALPHANUMERIC, "", 13},
    {5, ALPHANUMERIC, "HTTP://EXAMPLE.ORG/A1", 100},
    {5, BYTE, "", 13},
    {5, BYTE, "abc", 31},
    {5, BYTE, "glimko & glimsa", 100},
    {5, KANJI, "", 13},
    {5, KANJI, KANJI_9, 100},
    {6, NUMERIC, "", 7},
    {6, NUMERIC, "999999999999999999999999999999", 100},
    {6, ALPHANUMERIC, "", 14},
    {6, ALPHANUMERIC, "ISO/IEC 18004 2015", 100},
    {6, BYTE, "", 14},
    {6, BYTE, "Micro QR Code", 100},
    {6, KANJI, "", 14},
    {6, KANJI, KANJI_3 + KANJI_3 + "\x9f\xfc\xeb\xbf", 100},
    {7, NUMERIC, "", 10},
    {7, NUMERIC, "000111222333444555666", 100},
    {7, ALPHANUMERIC, "", 20},
    {7, ALPHANUMERIC, "M4-Q $12.50 *", 100},
    {7, BYTE, "", 20},
    {7, BYTE, "\x80\x81\xfe\xff", 60},
    {7, BYTE, "lowercase", 100},
    {7, KANJI, "", 20},
    {7, KANJI, KANJI_3 + "\x81\x40\x9f\xfc", 100},
    {3, MIXED, "12345678ABCD", 999},
    {4, MIXED, "abc123", 999},
    {5, MIXED, "0123456789" + KANJI_3 + "xyz", 999},
    {6, MIXED, "AB12345678901234cd", 999},
    {7, MIXED, KANJI_3 + "12345", 999},
};

// Indexed by format number, 0 to 7: format 0 is M1, 1 and 2 are M2, 3 and 4 are M3, 5 to 7 are M4.
// A new format needs an entry here and in LEVELS.
constexpr std::uint16_t VERSIONS[] = {1, 2, 2, 3, 3, 4, 4, 4};
// 99 stands for no level: M1 only detects errors and has no L, M or Q. For the others 0 is L, 1 is
// M and 2 is Q.
constexpr std::uint16_t LEVELS[] = {99, 0, 1, 0, 1, 0, 1, 2};

TEST(RoundTrip, EveryFormatMaskAndModeDecodesToItsText) {
    for (const RoundTrip& c : ROUND_TRIPS) {
        const std::string& text = c.text;
        // All four masks are forced on each text, because the writer picks just one by itself and
        // the other three would stay untested.
        for (std::uint16_t mask = 0; mask < 4; ++mask) {
            SCOPED_TRACE("format " + std::to_string(c.format) + " mode " +
                         std::to_string(static_cast<int>(c.mode)) + " mask " +
                         std::to_string(mask) + " text \"" + text + "\"");
            // A fresh, all-light matrix for each pass, so that no dark module of the previous
            // symbol is left over.
            ModuleMatrix matrix{};
            // A failed ASSERT leaves the whole test, not just this pass, so the rows after it are
            // not run. The trace above tells which row and mask it was.
            ASSERT_EQ(test_support::write_symbol(matrix, text, c.mode, c.format),
                      WriteStatus::SUCCESS);
            remask_symbol(matrix, c.format, mask);
            const DecodeOutcome out = decode_sampled(matrix);
            ASSERT_EQ(out.status, SUCCESS);
            // The decoder is handed only the matrix, so format and mask must have been read from
            // the symbol itself.
            EXPECT_EQ(out.layout.format_number, c.format);
            EXPECT_EQ(out.layout.mask_pattern, mask);
            EXPECT_EQ(out.text, text);
            // Nothing was damaged. A count above 0 would mean that writer and reader disagree on
            // some codeword and error correction hid it.
            EXPECT_EQ(out.info.corrected, 0);
            EXPECT_EQ(out.info.version, VERSIONS[c.format]);
            EXPECT_EQ(out.info.ec_level, LEVELS[c.format]);
            if (c.used_percent != 999) {
                EXPECT_EQ(out.info.used_percent, c.used_percent);
            }
        }
    }
}

// Here the symbol stays as the writer drew it, without remask_symbol. The mask is the writer's
// choice, so only the status and the text are checked.
TEST(RoundTrip, TheWritersOwnMaskChoiceDecodes) {
    for (const RoundTrip& c : ROUND_TRIPS) {
        const std::string& text = c.text;
        SCOPED_TRACE("format " + std::to_string(c.format) + " text \"" + text + "\"");
        ModuleMatrix matrix{};
        ASSERT_EQ(test_support::write_symbol(matrix, text, c.mode, c.format), WriteStatus::SUCCESS);
        const DecodeOutcome out = decode_sampled(matrix);
        ASSERT_EQ(out.status, SUCCESS);
        EXPECT_EQ(out.text, text);
    }
}

// The typical road of the writer: *01234 as M1 gives A0 62 20 and 7D 9F.
TEST(RoundTrip, M1DigitsGiveTheKnownCodewords) {
    ModuleMatrix matrix{};
    ASSERT_EQ(test_support::write_symbol(matrix, "01234", NUMERIC, 0), WriteStatus::SUCCESS);
    const DecodeOutcome out = decode_sampled(matrix);
    ASSERT_EQ(out.status, SUCCESS);
    // No mask was asked for, so this pins the writer's own choice. The M1 symbol of the other
    // encoder below has mask 1 for the same text.
    EXPECT_EQ(out.layout.mask_pattern, 1);
    // The count 5 is 101, 012 is 0000001100 in ten bits and 34 is 0100010 in seven. Joined and cut
    // into bytes: 10100000, 01100010 and the half codeword 0010, kept in the high half as 0x20.
    // The last two are the EC codewords.
    const std::uint8_t expected[] = {0xA0, 0x62, 0x20, 0x7D, 0x9F};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(out.codewords[k], expected[k]) << "codeword " << k;
    EXPECT_EQ(out.text, "01234");
    EXPECT_EQ(out.info.used_percent, 67);
}

// ---- Symbols of another encoder (zint 2.11, "zint -b 97 --dump"), as drawn ----

// A matrix from rows of '#' (dark) and '.' (light).
ModuleMatrix from_art(const char* art) {
    // Starts all light, so only '#' needs a call. Any other character except a line break just
    // moves one column on.
    ModuleMatrix matrix{};
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    for (const char* p = art; *p != '\0'; ++p) {
        // The line break ends a row without taking a column. The side of the symbol is given
        // nowhere else, so the rows must be drawn in full.
        if (*p == '\n') {
            x = 0;
            ++y;
            continue;
        }
        if (*p == '#') set_module(matrix, x, y);
        ++x;
    }
    return matrix;
}

// The name is more than a label: the damage test finds its symbol by it, so names must be unique
// and stay in step with that test's table.
struct ForeignSymbol {
    const char* name;
    const char* art;
    std::string text;
    FormatNumber format;
    // 999 means that the mask is not checked.
    std::uint16_t mask;
};

// The kanji text is split into two literals on purpose. A hex escape takes in every hex digit that
// follows, so "\xea12345" would be read as one oversized escape instead of a byte and five digits.
const ForeignSymbol FOREIGN_SYMBOLS[] = {
    {"M1 01234",
     "#######.#.#\n"
     "#.....#...#\n"
     "#.###.#.###\n"
     "#.###.#..#.\n"
     "#.###.#....\n"
     "#.....#.#.#\n"
     "#######.#.#\n"
     "........###\n"
     "##.....#...\n"
     "....###.#.#\n"
     "###.#.####.\n",
     "01234", 0, 1},
    {"M2-L AC-42",
     "#######.#.#.#\n"
     "#.....#..#...\n"
     "#.###.#..###.\n"
     "#.###.#...#.#\n"
     "#.###.#..##..\n"
     "#.....#...#.#\n"
     "#######..##..\n"
     "........#..##\n"
     "##.########..\n"
     ".##.#..##.##.\n"
     "##.#.#####.##\n"
     "....##.###..#\n"
     "#.##..##.....\n",
     "AC-42", 1, 999},
    {"M2-M 31415, mask 2",
     "#######.#.#.#\n"
     "#.....#.#...#\n"
     "#.###.#..###.\n"
     "#.###.#.#.##.\n"
     "#.###.#.##.##\n"
     "#.....#.#####\n"
     "#######.##..#\n"
     "........#.##.\n"
     "###.##.##..##\n"
     "..#....###...\n"
     "#.....#.####.\n"
     ".#..#..#.###.\n"
     "#..###..#..##\n",
     "31415", 2, 2},
    {"M3-L ABC123456789",
     "#######.#.#.#.#\n"
     "#.....#....#..#\n"
     "#.###.#..######\n"
     "#.###.#....#...\n"
     "#.###.#.#....#.\n"
     "#.....#.#.#.##.\n"
     "#######.#....#.\n"
     "........#..#..#\n"
     "####.##..##...#\n"
     "...#.####.....#\n"
     "#..#..##.###...\n"
     "..#.#..........\n"
     "#..#.#..###....\n"
     "..#.#..###.....\n"
     "#.##..#.#.#.#.#\n",
     "ABC123456789", 3, 999},
    {"M3-M hello",
     "#######.#.#.#.#\n"
     "#.....#.##..#..\n"
     "#.###.#...#...#\n"
     "#.###.#..#####.\n"
     "#.###.#.#..#..#\n"
     "#.....#..#..#.#\n"
     "#######.##....#\n"
     "........#..###.\n"
     "#.....######.##\n"
     ".##........#.#.\n"
     "#..#.#.#.###..#\n"
     ".#.###.#####.#.\n"
     "#.#...#####.#.#\n"
     ".#####..#.#.#.#\n"
     "#.#####.#..#..#\n",
     "hello", 4, 999},
    {"M4-L Micro QR 2026",
     "#######.#.#.#.#.#\n"
     "#.....#.#...##.##\n"
     "#.###.#..##.#..##\n"
     "#.###.#.#.......#\n"
     "#.###.#..#####..#\n"
     "#.....#.#..#.#.#.\n"
     "#######.###..#.#.\n"
     "............###.#\n"
     "#..#.###.####...#\n"
     ".###...####....#.\n"
     "##.#..#..#...#...\n"
     ".#.#####.##...#..\n"
     "#.#.##..####.##.#\n"
     "..#######..#####.\n"
     "#.#..###..#####.#\n"
     "..##....#..#.##..\n"
     "###..#.##.#...#.#\n",
     "Micro QR 2026", 5, 999},
    {"M4-Q kanji and digits",
     "#######.#.#.#.#.#\n"
     "#.....#.#.###.##.\n"
     "#.###.#.##..##...\n"
     "#.###.#...##...##\n"
     "#.###.#...##.....\n"
     "#.....#....##.###\n"
     "#######.###..#..#\n"
     "........##....#.#\n"
     "#.##.#..#..#.###.\n"
     ".#..#.#........##\n"
     "##.#..#.#..######\n"
     ".#.#..#.#.....#.#\n"
     "#.###.#.#.####...\n"
     "...#.#.#...#....#\n"
     "###.#...........#\n"
     "...##..##...###.#\n"
     "#.#..#...###..#.#\n",
     "\x93\xfa\x96\x7b\x8c\xea"
     "12345",
     7, 999},
};

// The round trips would still pass if writer and reader shared the same mistake. These symbols
// come from elsewhere, so they check the reader on its own.
TEST(ForeignSymbols, DecodeToTheirText) {
    for (const ForeignSymbol& c : FOREIGN_SYMBOLS) {
        SCOPED_TRACE(c.name);
        const DecodeOutcome out = decode_sampled(from_art(c.art));
        ASSERT_EQ(out.status, SUCCESS);
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(out.layout.format_number, c.format);
        if (c.mask != 999) {
            EXPECT_EQ(out.layout.mask_pattern, c.mask);
        }
        // This also guards the drawings: a mistyped module in the data region could be corrected
        // silently and still give the right text, but it would be counted here.
        EXPECT_EQ(out.info.corrected, 0);
    }
}

// Damaged modules in the data region, up to the reader's limit of wrong
// codewords: each flipped module spoils the one codeword it belongs to.
TEST(ForeignSymbols, DamagedModulesAreCorrected) {
    struct Damage {
        const char* name;
        // Entries left out are filled with (0, 0). That corner belongs to the finder pattern and
        // is never a data module, so it can serve as the mark for unused.
        std::array<std::pair<std::uint16_t, std::uint16_t>, 6> modules;  // (x, y); (0, 0) = unused
        // The expected number of corrected codewords, compared only on SUCCESS. Rows that expect a
        // refusal hold 0, whatever the number of modules they flip.
        std::uint16_t count;
        ReadStatus status;
    };
    // The rows sit at the limit or one past it: M2-L corrects one wrong codeword and refuses two,
    // M3-M corrects three and M4-Q six. M1 corrects none, so a single flipped module is already
    // refused.
    const Damage damages[] = {
        // Bottom-right corner: codeword 0 of every symbol.
        {"M2-L AC-42", {{{12, 12}}}, 1, SUCCESS},
        {"M2-L AC-42", {{{12, 12}, {1, 12}}}, 0, DATA_UNCORRECTABLE},
        {"M3-M hello", {{{14, 14}, {1, 14}, {13, 9}}}, 3, SUCCESS},
        {"M4-Q kanji and digits", {{{16, 16}, {1, 16}, {16, 9}, {9, 9}, {1, 9}, {14, 12}}}, 6,
         SUCCESS},
        {"M1 01234", {{{10, 10}}}, 0, DATA_UNCORRECTABLE},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(std::string(d.name) + " with " + std::to_string(d.count));
        const ForeignSymbol* symbol = nullptr;
        for (const ForeignSymbol& c : FOREIGN_SYMBOLS) {
            // Compared as std::string, since == on two const char* would compare addresses and not
            // the characters.
            if (std::string(c.name) == d.name) symbol = &c;
        }
        // Stops at a name that matches no symbol, before the pointer is used below.
        ASSERT_NE(symbol, nullptr);
        ModuleMatrix matrix = from_art(symbol->art);
        for (const auto& [x, y] : d.modules) {
            if (x != 0 || y != 0) invert_module(matrix, x, y);
        }
        const DecodeOutcome out = decode_sampled(matrix);
        ASSERT_EQ(out.status, d.status);
        // A refused symbol has no text or count to compare, so the status alone decides those
        // rows.
        if (d.status == SUCCESS) {
            EXPECT_EQ(out.text, symbol->text);
            EXPECT_EQ(out.info.corrected, d.count);
        }
    }
}

}  // namespace
