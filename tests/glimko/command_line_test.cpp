// The command line's number and output-name parsing, and the words beside
// the numbers.
#include "glimko/command_line.h"

#include <gtest/gtest.h>

#include <string>

#include "glimko/writer_options.h"

using namespace glim;

namespace {

// The parser limits length as well as value: the seven characters of 0065535 pass, while ten zeros
// are refused though they amount to 0. Since 61166 is the marker's own value, a caller cannot tell
// that input from a refusal.
TEST(ParseDecimal, DigitsUpTo65535AndTheInvalidMarker) {
    const struct {
        const char* text;
        std::uint16_t value;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"4", 4},
        {"007", 7},
        {"65535", 65535},
        {"0065535", 65535},
        {"65536", INVALID_NUMBER},  // never wrapped: 65536 is not 0
        {"65558", INVALID_NUMBER},  // nor 22
        {"999999999", INVALID_NUMBER},
        {"1234567890", INVALID_NUMBER},  // ten characters
        {"0000000000", INVALID_NUMBER},
        {"61166", INVALID_NUMBER},  // equals the marker itself
        {"x", INVALID_NUMBER},
        {"1x", INVALID_NUMBER},
        {"-1", INVALID_NUMBER},
        {" 1", INVALID_NUMBER},
        {"4 ", INVALID_NUMBER},
    };
    // The text is quoted in the failure message so that the empty case and those with a leading or
    // trailing space can be recognised.
    for (const auto& c : cases) EXPECT_EQ(parse_decimal(c.text), c.value) << '"' << c.text << '"';
}

// A suffix counts only if it is exactly /1, /4, /8 or /24 and at least one character stands before
// the slash. Otherwise the name stays whole and the depth is 24, so "/8" remains a name.
TEST(ParseOutputSuffix, DepthFromTheSuffixAndTheNameCutAtTheSlash) {
    const struct {
        std::string name;
        std::uint16_t bit_count;
        std::string left;
    } cases[] = {
        {"out.bmp", 24, "out.bmp"},
        {"out.bmp/1", 1, "out.bmp"},
        {"out.bmp/4", 4, "out.bmp"},
        {"out.bmp/8", 8, "out.bmp"},
        {"out.bmp/24", 24, "out.bmp"},
        {"out.bmp/2", 24, "out.bmp/2"},
        {"out.bmp/16", 24, "out.bmp/16"},
        {"a/1", 1, "a"},
        {"/8", 24, "/8"},
        {"/24", 24, "/24"},
        {"x/24", 24, "x"},
        {"@cb/8", 8, "@cb"},
        {"@cb", 24, "@cb"},
        {"", 24, ""},
        {"ab", 24, "ab"},
        {std::string(255, 'n'), 24, std::string(255, 'n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parser cuts the name in its own buffer, so it gets a writable copy of the constant
        // table entry.
        std::string name = c.name;
        BmpSettings settings{};
        // 99 is no depth in the table, so a parser that forgot to set the default of 24 would be
        // noticed.
        settings.bit_count = 99;
        EXPECT_EQ(parse_output_suffix(name.data(), settings), 0);
        EXPECT_EQ(settings.bit_count, c.bit_count);
        // Going through c_str() stops at the NUL that makes the cut. The string object keeps its
        // old length: "out.bmp/8" still has size 9 after its text has become "out.bmp", and
        // comparing it directly would fail.
        EXPECT_EQ(std::string(name.c_str()), c.left);
    }
}

// The table above accepts 255 characters. Here 256 stand before the slash, so a valid suffix does
// not rescue the name.
TEST(ParseOutputSuffix, NameOf256CharactersIsAFileNameError) {
    std::string name(256, 'n');
    name += "/8";
    BmpSettings settings{};
    EXPECT_EQ(parse_output_suffix(name.data(), settings), 121);
    EXPECT_EQ(name.size(), 258u);  // left as it was
}

}  // namespace

namespace glim_words {

using namespace glim;

// A word that is not recognised gives an empty result, which differs from Mode::NUMERIC, the
// result for "0".
TEST(WriterWords, ModeAndFormatNamesInAnyCaseBesideTheNumbers) {
    EXPECT_EQ(parse_mode_word("0"), Mode::NUMERIC);
    EXPECT_EQ(parse_mode_word("4"), Mode::MIXED);
    EXPECT_EQ(parse_mode_word("AlNuM"), Mode::ALPHANUMERIC);
    EXPECT_EQ(parse_mode_word("alphanumeric"), Mode::ALPHANUMERIC);
    EXPECT_EQ(parse_mode_word("KANJI"), Mode::KANJI);
    EXPECT_EQ(parse_mode_word("Auto"), Mode::AUTO);
    // Numbers beyond one digit are left to the number parser, as before.
    for (const char* word : {"5", "04", "", "auto ", "mix", "numerics"})
        EXPECT_FALSE(parse_mode_word(word)) << '"' << word << '"';
    EXPECT_EQ(parse_format_word("m4-q"), Format::M4_Q);
    EXPECT_EQ(parse_format_word("M1"), Format::M1);
    EXPECT_EQ(parse_format_word("7"), Format::M4_Q);
    EXPECT_EQ(parse_format_word("AUTO"), Format::AUTO);
    // The whole name has to match: M1 takes no level, M4 cannot go without one, and the separator
    // must be a hyphen.
    for (const char* word : {"8", "M1-L", "M4", "M2L", "m3_l"})
        EXPECT_FALSE(parse_format_word(word)) << '"' << word << '"';
}

TEST(WriterWords, ColoursAndFileTypes) {
    // Six digits give an opaque colour with alpha 0xFF; eight digits carry their own alpha.
    EXPECT_EQ(parse_colour("#1A2b3C"), (Colour{0x1A, 0x2B, 0x3C, 0xFF}));
    EXPECT_EQ(parse_colour("#1a2b3c80"), (Colour{0x1A, 0x2B, 0x3C, 0x80}));
    for (const char* text : {"1a2b3c", "#1a2b3", "#1a2b3c8", "#1a2b3g", "#", "red"})
        EXPECT_FALSE(parse_colour(text)) << text;
    EXPECT_EQ(parse_file_type("PDF"), FileFormat::PDF);
    EXPECT_FALSE(parse_file_type("jpg"));
    EXPECT_EQ(file_format_of_name("a.EPS"), FileFormat::EPS);
    // Only the last suffix decides, and a name without a dot, such as "eps", falls back to BMP.
    EXPECT_EQ(file_format_of_name("a.pdf.bmp"), FileFormat::BMP);
    EXPECT_EQ(file_format_of_name("eps"), FileFormat::BMP);
    EXPECT_TRUE(has_foreign_picture_suffix("photo.JPEG"));
    EXPECT_FALSE(has_foreign_picture_suffix("photo.png"));
}

}  // namespace glim_words
