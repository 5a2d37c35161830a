// The library face against the real programs: the BMP files glimko writes
// byte for byte, glimsa's reading of the same files status for status, and
// the ranges and errors of encode, render_bmp and read.
#include "glim/glim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

// The decoder's own reading of the format information checks Symbol::mask.
#include "decode/format_info.h"
#include "library/drawn_plane.h"
#include "support/status_print.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using library_test::draw_plane;
using library_test::OwnedPlane;

// Fixture for the tests that need files on disk or run the two programs. googletest builds a new
// fixture object for each test, so a file name used in one test can't meet a leftover of another,
// and all in-process reads of one test share one workspace, as a caller reading many pictures
// would.
class LibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the random characters over the trailing XXXXXX in place, so the pattern
        // has to be a writable string and the directory may be taken from it only after the call
        // has succeeded.
        std::string pattern = (fs::temp_directory_path() / "glim-library-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        workspace_ = glim::make_workspace();
        ASSERT_TRUE(workspace_);
    }
    // Removes the directory with everything in it, which includes the files written there by the
    // programs the tests start, so a test doesn't have to clean up after them.
    void TearDown() override { fs::remove_all(dir_); }

    // Returns a string by value. A `.c_str()` taken straight from the result is good only until
    // the end of the full expression, which suits an argument of a call; anything longer needs a
    // named string.
    [[nodiscard]] std::string file(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
    glim::WorkspacePtr workspace_;
};

// A file that can't be opened gives an empty vector and no error, so the callers that need the
// bytes check for emptiness first. Binary mode and streambuf iterators keep each byte as it is,
// with no newline translation and no skipped white space.
std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is flushed and closed when it goes out of scope, so the file is complete for a reader
// or a started program by the time this returns.
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Checks with EXPECT and not ASSERT, because the ASSERT macros can only be used in functions that
// return void. After a failed encode the test therefore goes on, with the cleared symbol that
// encode leaves behind.
glim::Symbol encoded(std::string_view text, glim::Mode mode, glim::Format format) {
    glim::Symbol symbol{};
    EXPECT_EQ(glim::encode(text, mode, format, symbol), glim::WriteStatus::SUCCESS) << text;
    return symbol;
}

// Sizes the buffer by bmp_size to the exact byte, so each use also checks that bmp_size and
// render_bmp agree. Settings out of range give a size of 0 and then a failed render, so this
// helper is for valid settings only.
std::vector<std::uint8_t> rendered(const glim::Symbol& symbol, const glim::BmpSettings& settings) {
    std::vector<std::uint8_t> bmp(glim::bmp_size(symbol, settings));
    EXPECT_EQ(glim::render_bmp(symbol, settings, bmp), glim::WriteStatus::SUCCESS);
    return bmp;
}

// What glimsa prints for a file: the text, or ?E and the three digits.
std::string glimsa_line(const glim::ReadResult& result) {
    // The text goes out as the symbol's raw bytes, not as UTF-8, so a kanji text is compared in
    // the byte pairs it was encoded from. A failure is padded to three digits: a status of 7 would
    // become ?E007 and a newline.
    if (result.status == glim::ReadStatus::SUCCESS) return std::string(result.text_view()) + "\n";
    char digits[12];
    std::snprintf(digits, sizeof digits, "?E%03u\n", static_cast<unsigned>(result.status));
    return digits;
}

// One row drives both sides of the comparison: the same mode, format, text, bit count and module
// size go to glimko as arguments and to the library as values. A row must stay within the ranges
// both accept, 3 to 22 pixels a module and 1, 4, 8 or 24 bits.
struct WriteCase {
    glim::Mode mode;
    glim::Format format;
    const char* text;
    std::uint16_t bit_count;
    std::uint16_t module_pixels;
};

// Every bit count, both ends of the module sizes, every format and mode.
constexpr WriteCase WRITE_CASES[] = {
    {glim::Mode::NUMERIC, glim::Format::M1, "01234", 1, 6},
    {glim::Mode::ALPHANUMERIC, glim::Format::M2_L, "AB-12", 4, 4},
    {glim::Mode::NUMERIC, glim::Format::M2_M, "01234567", 8, 5},
    {glim::Mode::BYTE, glim::Format::M3_L, "Reader!", 24, 4},
    {glim::Mode::MIXED, glim::Format::M3_M, "ABC123", 8, 22},
    {glim::Mode::MIXED, glim::Format::M4_L, "glim 01234 ABC", 24, 3},
    {glim::Mode::KANJI, glim::Format::M4_M, "\x8a\xbf\x8e\x9a\x93\xc7\x8e\xe6", 24, 8},
    {glim::Mode::MIXED, glim::Format::M4_Q, "text", 1, 22},
};

// A round trip with the program and the library crossed. glimko writes a file, the library must
// produce the same bytes and read glimko's file back to the text, and glimsa must then print what
// the library's result says.
TEST_F(LibraryTest, RendersGlimkosFilesAndReadsThemAsGlimsaDoes) {
    for (const WriteCase& c : WRITE_CASES) {
        SCOPED_TRACE(c.text);
        const std::string path = file("sym.bmp");
        // The enumerators' numeric values are the numbers glimko takes for mode and format, so
        // renumbering either enum breaks this call. The bit count travels behind a slash after the
        // path and the leading star is no part of the text: the file is found under the bare path
        // and reads back as the bare text.
        const RunResult written = run_program(
            GLIMKO_PATH,
            {std::to_string(static_cast<int>(c.mode)), std::to_string(static_cast<int>(c.format)),
             std::string("*") + c.text, path + "/" + std::to_string(c.bit_count),
             std::to_string(c.module_pixels)});
        // This has to stop the test on failure. The rounds share the name sym.bmp, so after a
        // failed run the picture of the previous round would still be there to be compared.
        ASSERT_EQ(written.exit_code, 0);
        const std::vector<std::uint8_t> from_glimko = read_bytes(path);
        ASSERT_FALSE(from_glimko.empty()) << written.out;

        const glim::Symbol symbol = encoded(c.text, c.mode, c.format);
        const glim::BmpSettings settings{c.module_pixels, c.bit_count, false};  // glimko's look
        EXPECT_EQ(glim::bmp_size(symbol, settings), from_glimko.size());
        // Compared inside EXPECT_TRUE and not with EXPECT_EQ, so that a mismatch doesn't make
        // googletest print two long byte vectors.
        EXPECT_TRUE(rendered(symbol, settings) == from_glimko);

        glim::ReadResult result{};
        EXPECT_EQ(glim::read_file(*workspace_, path.c_str(), result), glim::ReadStatus::SUCCESS);
        EXPECT_EQ(result.text_view(), c.text);
        EXPECT_EQ(result.version, symbol.version);
        EXPECT_EQ(result.ec_level, symbol.ec_level);
        // The picture is drawn without a fault, so the decoder has nothing to repair. A count
        // above 0 would mean that modules were sampled or drawn wrongly and error correction had
        // hidden it.
        EXPECT_EQ(result.corrected, 0);
        const RunResult read = run_program(GLIMSA_PATH, {path});
        EXPECT_EQ(read.out, glimsa_line(result));
        EXPECT_EQ(read.exit_code, 0);
    }
}

// Every file format, with and without the band, byte for byte as glimko
// writes it under a .bmp, .png or .svg name and with --plain.
TEST_F(LibraryTest, RendersEveryFileFormatAsGlimkoDoes) {
    // `name` and `format` have to agree: glimko picks the file format by the extension in the
    // name, while the library is told it by the enumerator.
    struct Case {
        const char* name;
        glim::FileFormat format;
        bool plain;
        std::uint16_t bit_count;
    };
    const Case cases[] = {
        {"a.bmp", glim::FileFormat::BMP, true, 8},  {"b.png", glim::FileFormat::PNG, false, 4},
        {"c.png", glim::FileFormat::PNG, true, 24}, {"d.svg", glim::FileFormat::SVG, false, 24},
        {"e.svg", glim::FileFormat::SVG, true, 24},
    };
    const glim::Symbol symbol = encoded("PLAIN 7", glim::Mode::ALPHANUMERIC, glim::Format::M3_L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments repeat by number what the library calls use by name: 1 is ALPHANUMERIC, 3
        // is M3_L and the closing 5 is the module size also given in the settings below. Change
        // one side and the other has to follow.
        std::vector<std::string> args = {"1", "3", "*PLAIN 7",
                                          file(c.name) + "/" + std::to_string(c.bit_count), "5"};
        // The option goes in front of the positional arguments, so their order among themselves
        // stays the same with and without it.
        if (c.plain) args.insert(args.begin(), "--plain");
        ASSERT_EQ(run_program(GLIMKO_PATH, args).exit_code, 0);
        const std::vector<std::uint8_t> from_glimko = read_bytes(file(c.name));
        ASSERT_FALSE(from_glimko.empty());

        const glim::BmpSettings settings{5, c.bit_count, c.plain};
        // One byte less than the file needs, the tightest buffer that must fail. render_file
        // reports the full size even then, so a caller can size its buffer by a failed call and
        // repeat it, as the steps below do.
        std::vector<std::uint8_t> out(from_glimko.size() - 1);
        std::uint32_t size = 0;
        EXPECT_EQ(glim::render_file(symbol, settings, c.format, out, size),
                  glim::WriteStatus::OUTPUT_TOO_SHORT);  // one byte short
        EXPECT_EQ(size, from_glimko.size());
        // An empty buffer asks the size.
        EXPECT_EQ(glim::render_file(symbol, settings, c.format, {}, size),
                  glim::WriteStatus::OUTPUT_TOO_SHORT);
        EXPECT_EQ(size, from_glimko.size());
        out.resize(size);
        ASSERT_EQ(glim::render_file(symbol, settings, c.format, out, size), glim::WriteStatus::SUCCESS);
        EXPECT_TRUE(out == from_glimko);
    }
    std::uint32_t size = 0;
    std::vector<std::uint8_t> out(100);
    // 2 pixels is one below the smallest module size. The status names the settings, although the
    // buffer of 100 bytes is small as well.
    EXPECT_EQ(glim::render_file(symbol, {2, 24, false}, glim::FileFormat::PNG, out, size),
              glim::WriteStatus::MODULE_PIXELS_INVALID);
    // A default symbol has no modules to draw. It is refused by a status of its own kind, apart
    // from those for bad settings or a short buffer.
    EXPECT_EQ(glim::render_file(glim::Symbol{}, {}, glim::FileFormat::SVG, out, size),
              glim::WriteStatus::SYSTEM_ERROR);
}

// The text as UTF-8 by glimsa --json's rule, and the segments behind it.
TEST(LibraryRead, TextAsUtf8WithKanjiSegmentsConverted) {
    const glim::WorkspacePtr workspace = glim::make_workspace();
    ASSERT_TRUE(workspace);
    // `text` is what goes into the symbol, byte for byte, and `utf8` what must come out.
    // `segments` checks the split as well: AB, one kanji and 01234 in mixed mode become three
    // segments, alphanumeric, kanji and numeric.
    struct Case {
        glim::Mode mode;
        std::string_view text;
        std::string_view utf8;
        std::uint16_t segments;
    };
    const Case cases[] = {
        {glim::Mode::KANJI, "\x8a\xbf\x8e\x9a", "\xe6\xbc\xa2\xe5\xad\x97", 1},  // 漢字
        {glim::Mode::MIXED, "AB\x8a\xbf" "01234", "AB\xe6\xbc\xa2" "01234", 3},
        {glim::Mode::BYTE, "caf\xc3\xa9", "caf\xc3\xa9", 1},   // valid UTF-8 kept
        {glim::Mode::BYTE, "\xe9t\xe9", "\xc3\xa9t\xc3\xa9", 1},  // Latin-1 bytes as U+00E9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        // M4_L has 17 modules a side, so with a quiet zone of 4 on each side and 5 pixels a module
        // the picture is (17 + 8) x 5 = 125 pixels square.
        const OwnedPlane plane = draw_plane(encoded(c.text, c.mode, glim::Format::M4_L), 5, 4);
        glim::ReadResult result{};
        ASSERT_EQ(glim::read(*workspace, plane.view(), result), glim::ReadStatus::SUCCESS);
        EXPECT_EQ(result.segment_count, c.segments);
        std::array<char, glim::UTF8_TEXT_SIZE> utf8{};
        const std::uint16_t length = glim::text_utf8(result, utf8);
        EXPECT_EQ(std::string_view(utf8.data(), length), c.utf8);
        // The returned length leaves out the terminating zero, which sits right behind the text.
        // The buffer therefore has to have room for one byte more than the longest text.
        EXPECT_EQ(utf8[length], '\0');
    }
    EXPECT_EQ(glim::english(glim::ReadStatus::FILE_NAME_ERROR), "cannot open the image");
    EXPECT_EQ(glim::english(glim::WriteStatus::DATA_TOO_LONG),
              "too much data for the format");
}

// A UTF-8 text made ready for encode: kanji mode's characters as their code
// page 932 pairs, mixed mode's too unless a character kanji mode lacks keeps
// the text UTF-8 in byte mode, other modes and other bytes as they are.
TEST(LibraryText, TextFromUtf8ForEachMode) {
    // `fault` is the byte offset, not the character index, of the first character that can't be
    // converted. In the case of a kanji followed by a Latin letter it is 3, since the kanji takes
    // three bytes in UTF-8; behind two kanji it is 6.
    struct Case {
        std::string_view utf8;
        glim::Mode mode;
        glim::WriteStatus status;
        std::string_view bytes;
        glim::Mode encoded_mode;
        std::uint16_t fault;
    };
    using glim::Mode;
    using glim::WriteStatus;
    // clang-format off
    const Case cases[] = {
        {"漢字テスト", Mode::KANJI, WriteStatus::SUCCESS, "\x8a\xbf\x8e\x9a\x83\x65\x83\x58\x83\x67", Mode::KANJI, 0},
        {"①－～", Mode::KANJI, WriteStatus::SUCCESS, "\x87\x40\x81\x7c\x81\x60", Mode::KANJI, 0},  // code page 932's own
        {"漢a字", Mode::KANJI, WriteStatus::DATA_INVALID, "", Mode::KANJI, 3},       // ASCII has no kanji code
        {"漢字髙", Mode::KANJI, WriteStatus::DATA_INVALID, "", Mode::KANJI, 6},      // 0xFBFC: beyond kanji mode's rows
        {"ｱ", Mode::KANJI, WriteStatus::DATA_INVALID, "", Mode::KANJI, 0},           // one byte in code page 932
        {"AB漢01", Mode::MIXED, WriteStatus::SUCCESS, "AB\x8a\xbf" "01", Mode::MIXED, 0},
        {"café漢", Mode::MIXED, WriteStatus::SUCCESS, "caf\xc3\xa9\xe6\xbc\xa2", Mode::BYTE, 0},
        {"😀", Mode::MIXED, WriteStatus::SUCCESS, "\xf0\x9f\x98\x80", Mode::BYTE, 0},
        {"HELLO", Mode::MIXED, WriteStatus::SUCCESS, "HELLO", Mode::MIXED, 0},
        {"漢字", Mode::BYTE, WriteStatus::SUCCESS, "\xe6\xbc\xa2\xe5\xad\x97", Mode::BYTE, 0},
        {"\x8a\xbf", Mode::KANJI, WriteStatus::SUCCESS, "\x8a\xbf", Mode::KANJI, 0},     // not UTF-8: bytes
        {std::string_view("\xe9t\xe9", 3), Mode::MIXED, WriteStatus::SUCCESS, "\xe9t\xe9", Mode::MIXED, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.utf8));
        glim::TextBytes out{};
        EXPECT_EQ(glim::text_from_utf8(c.utf8, c.mode, out), c.status);
        // For the failing cases this expects an empty view, so a failed conversion leaves no part
        // of the text it had already converted.
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(out.bytes.data()), out.length),
                  c.bytes);
        // The mode is compared for successful conversions only. There it matters, because mixed
        // mode may come back as byte mode and the caller has to encode with the mode returned, not
        // with the one it asked for.
        if (c.status == WriteStatus::SUCCESS) {
            EXPECT_EQ(out.mode, c.encoded_mode);
        }
        // A fault of 0 stands both for a success and for a first character that fails, as with the
        // half-width katakana above. Only the status tells the two apart.
        EXPECT_EQ(out.fault, c.fault);
    }
    glim::TextBytes out{};
    EXPECT_EQ(glim::text_from_utf8(std::string(256, 'a'), Mode::BYTE, out),
              WriteStatus::DATA_TOO_LONG);

    std::uint16_t length = 0;
    // Only the first character is looked at: of two kanji the code of the first comes back, with
    // its length of 3 bytes. A valid character without a kanji code gives code 0 but still its
    // length, so a caller can step over it. A malformed byte gives length 0, and a loop that
    // advances by the length has to stop there.
    EXPECT_EQ(glim::kanji_code("亜唖", length), 0x889F);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(glim::kanji_code("é", length), 0);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(glim::kanji_code("\xff", length), 0);
    EXPECT_EQ(length, 0);
    // The edges of kanji mode's range: EBBF is its last code and EBC0 the first beyond. In the
    // last check the lead byte 88 is in range, but 3F is one below 40, the lowest second byte
    // Shift_JIS has.
    EXPECT_TRUE(glim::is_kanji_code(0xEB, 0xBF));
    EXPECT_FALSE(glim::is_kanji_code(0xEB, 0xC0));
    EXPECT_FALSE(glim::is_kanji_code(0x88, 0x3F));
}

// A mixed text written from UTF-8 reads back as the same UTF-8, a lone kanji
// in a byte segment too; byte segments by each character set.
TEST(LibraryText, MixedTextsReadBackAndByteSegmentsByCharset) {
    const glim::WorkspacePtr workspace = glim::make_workspace();
    ASSERT_TRUE(workspace);
    // The texts place a kanji between, before and after characters of other kinds, to make the
    // writer choose between a kanji segment and kanji pairs kept inside a byte segment. Either
    // choice must read back as the same UTF-8.
    for (const std::string_view utf8 : {"a漢b", "ABC漢字123", "漢a字", "カナ 12"}) {
        SCOPED_TRACE(std::string(utf8));
        glim::TextBytes bytes{};
        ASSERT_EQ(glim::text_from_utf8(utf8, glim::Mode::MIXED, bytes), glim::WriteStatus::SUCCESS);
        // The view points into `bytes` and carries its own length, so `bytes` has to live until
        // the symbol is encoded. The mode passed along with it is the one the conversion returned,
        // which needn't be the MIXED it was given.
        const std::string_view text(reinterpret_cast<const char*>(bytes.bytes.data()),
                                    bytes.length);
        const OwnedPlane plane = draw_plane(encoded(text, bytes.mode, glim::Format::M4_L), 5, 4);
        glim::ReadResult result{};
        ASSERT_EQ(glim::read(*workspace, plane.view(), result), glim::ReadStatus::SUCCESS);
        std::array<char, glim::UTF8_TEXT_SIZE> out{};
        // The order in which the two arguments are evaluated doesn't matter: the array's address
        // stays the same while text_utf8 fills it.
        EXPECT_EQ(std::string_view(out.data(), glim::text_utf8(result, out)), utf8);
    }
    // The same bytes are read under several character sets to show what the choice alone changes.
    // 83 65 is one katakana in Shift_JIS, the control character U+0083 and an e in ISO-8859-1, and
    // in UTF-8 a stray continuation byte, replaced by U+FFFD, and an e.
    struct Case {
        std::string_view bytes;
        glim::Charset charset;
        std::string_view utf8;
    };
    // clang-format off
    const Case cases[] = {
        {"\x83\x65\x83\x58", glim::Charset::AUTO,       "テス"},
        {"\x83\x65\x83\x58", glim::Charset::SHIFT_JIS,  "テス"},
        {"\x83\x65\x83\x58", glim::Charset::ISO_8859_1, "\u0083e\u0083X"},
        {"\x83\x65\x83\x58", glim::Charset::UTF_8,      "\uFFFDe\uFFFDX"},
        {"a\xff",             glim::Charset::AUTO,       "a\u00ff"},       // no Shift_JIS: ISO-8859-1
        {"a\xff",             glim::Charset::SHIFT_JIS,  "a\uFFFD"},
        {"\xb1\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xba\xbb\xbc\xbd\xbe\xbf", glim::Charset::AUTO,
         "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿ"},                                           // three bytes from each
        {"caf\xc3\xa9",        glim::Charset::ISO_8859_1, "café"},         // UTF-8 stays UTF-8
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.utf8));
        const OwnedPlane plane =
            draw_plane(encoded(c.bytes, glim::Mode::BYTE, glim::Format::M4_L), 5, 4);
        // The character set is no part of the read. The result keeps the segments' bytes, and only
        // the conversion to UTF-8 interprets them, so one read could be converted several times.
        glim::ReadResult result{};
        ASSERT_EQ(glim::read(*workspace, plane.view(), result), glim::ReadStatus::SUCCESS);
        std::array<char, glim::UTF8_TEXT_SIZE> out{};
        EXPECT_EQ(std::string_view(out.data(), glim::text_utf8(result, out, c.charset)), c.utf8);
    }
}

// Pictures in the other formats glimko writes, read from the file and from
// its bytes in memory, with glimsa's outcome.
TEST_F(LibraryTest, ReadsPictureFilesAndTheirBytes) {
    // The names carry glimko's bit count behind a slash, and the first has none and so gets the
    // program's default. All three must read alike, whatever depth the pixels are stored at.
    for (const char* name : {"sym.png", "sym4.png/4", "sym1.png/1"}) {
        SCOPED_TRACE(name);
        const std::string target = file(name);
        // Cuts the bit count off again, since the readers want the plain file name: of sym4.png/4
        // everything up to and including .png stays, which leaves sym4.png.
        const std::string path = target.substr(0, target.find(".png") + 4);
        const RunResult written = run_program(GLIMKO_PATH, {"--plain", "1", "4", "*HELLO 42", target, "6"});
        ASSERT_EQ(written.exit_code, 0) << written.out;
        glim::ReadResult from_file{};
        EXPECT_EQ(glim::read_file(*workspace_, path.c_str(), from_file), glim::ReadStatus::SUCCESS);
        EXPECT_EQ(from_file.text_view(), "HELLO 42");
        glim::ReadResult from_bytes{};
        EXPECT_EQ(glim::read_file_bytes(*workspace_, read_bytes(path), from_bytes), glim::ReadStatus::SUCCESS);
        EXPECT_EQ(from_bytes.text_view(), "HELLO 42");
        EXPECT_EQ(run_program(GLIMSA_PATH, {path}).out, glimsa_line(from_file));
    }
    glim::ReadResult result{};
    // A PNG signature and then two bytes of the first chunk's length field, where the file ends.
    // The bytes are enough to be taken for a PNG but not to be decoded. The exact status is left
    // open; what counts is that the read fails and yields no text.
    const std::vector<std::uint8_t> cut = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
    EXPECT_NE(glim::read_file_bytes(*workspace_, cut, result), glim::ReadStatus::SUCCESS);
    EXPECT_EQ(result.text_length, 0);
}

// Phone photos of 4032 x 3024 (JPEG) are read first decoded at half their
// size: a label of 12-pixel modules reads in the reduced plane without the
// full resolution ever being held of the memory budget; one of 3-pixel
// modules, which the reduction blurs away, reads in a full-resolution window,
// decoded once the reduced read has failed a band of windows at a time (the
// whole full resolution never held), from a file and from bytes alike.
TEST_F(LibraryTest, PhotosAreDecodedAtFullResolutionOnlyForTheWindows) {
    // The pictures are made by a Python script, so the test is skipped, not failed, where Pillow
    // can't be imported. GTEST_SKIP returns from the test at once.
    if (run_program("/usr/bin/python3", {"-c", "import PIL"}).exit_code != 0) {
        GTEST_SKIP() << "no python3 with Pillow";
    }
    const std::string maker = std::string(GLIM_TEST_DATA) + "/e2e/make_large_picture.py";
    // Numbers are kept as strings because they are passed on as command line arguments. `way` is
    // the route by which the library must have found the symbol: modules of 12 pixels are still 6
    // wide at half size, those of 3 only 1.5.
    struct Photo {
        const char* name;
        const char* modules;
        const char* x;
        const char* y;
        const char* options;
        glim::LargeWay way;
    };
    const Photo photos[] = {
        {"label.jpg", "12", "2500", "1700", "quality=85,tilt=8,blur=1", glim::LargeWay::REDUCED},
        {"small.jpg", "3", "2000", "1500", "quality=90", glim::LargeWay::WINDOW},
    };
    // The bytes of the whole picture at one byte a pixel: 4032 x 3024 = 12192768. A peak below
    // this proves that the full resolution was not held at one time.
    constexpr std::uint64_t FULL_BLOCK = std::uint64_t{4032} * 3024;
    for (const Photo& photo : photos) {
        SCOPED_TRACE(photo.name);
        const std::string symbol = file("symbol.bmp");
        const std::string path = file(photo.name);
        ASSERT_EQ(
            run_program(GLIMKO_PATH, {"--plain", "1", "6", "*PHONE PHOTO", symbol, photo.modules})
                .exit_code,
            0);
        const RunResult made = run_program(
            "/usr/bin/python3",
            {maker, symbol, path, "4032", "3024", photo.x, photo.y, "photo", photo.options});
        ASSERT_EQ(made.exit_code, 0) << made.err;
        const std::uint64_t file_bytes = fs::file_size(path);

        // A new budget for each photo, so that the peak is that of this photo alone. The limit of
        // 1 GiB is far above what a read needs here; the budget serves to measure, not to refuse.
        glim::MemoryBudget budget(std::uint64_t{1} << 30);
        // The options keep a pointer to the budget, which therefore has to outlive both reads. The
        // peak is examined before the second read, which draws on the same budget and could raise
        // it.
        const glim::ReaderOptions options{glim::Passes::ALL, &budget};
        glim::ReadResult from_file{};
        ASSERT_EQ(glim::read_file(*workspace_, path.c_str(), from_file, options),
                  glim::ReadStatus::SUCCESS);
        EXPECT_EQ(from_file.text_view(), "PHONE PHOTO");
        EXPECT_EQ(from_file.large, photo.way);
        if (photo.way == glim::LargeWay::REDUCED) {
            // The half-size darkness and the file's bytes, never the full block.
            EXPECT_LT(budget.peak(), FULL_BLOCK);
            // The lower bound shows that the budget does count the planes: 2016 x 1512 = 3048192
            // bytes of half-size darkness and the file. Without it a budget that was never charged
            // would pass the upper bound.
            EXPECT_GE(budget.peak(), std::uint64_t{2016} * 1512 + file_bytes);
        } else {
            // The half-size darkness, the file's bytes and one band of
            // full-resolution windows (1280 rows), less than the full block.
            EXPECT_EQ(from_file.window_scale, 1u);
            EXPECT_LT(budget.peak(), FULL_BLOCK);
            // The band adds 4032 x 1280 = 5160960 bytes to the half-size plane, 8209152 in all.
            // That leaves just under 4 million bytes for the JPEG before the bound of the full
            // block is reached, so a much larger file would break this test without any change in
            // the reader.
            EXPECT_GE(budget.peak(), std::uint64_t{2016} * 1512 + file_bytes + 4032 * 1280);
        }
        glim::ReadResult from_bytes{};
        ASSERT_EQ(glim::read_file_bytes(*workspace_, read_bytes(path), from_bytes, options),
                  glim::ReadStatus::SUCCESS);
        EXPECT_EQ(from_bytes.text_view(), "PHONE PHOTO");
        // The same route and the same window position show that reading from memory goes through
        // the same steps as reading from a file, and doesn't just happen on the same text.
        EXPECT_EQ(from_bytes.large, from_file.large);
        EXPECT_EQ(from_bytes.window_x, from_file.window_x);
        EXPECT_EQ(from_bytes.window_y, from_file.window_y);
        EXPECT_EQ(run_program(GLIMSA_PATH, {path}).out, glimsa_line(from_file));
    }
}

TEST_F(LibraryTest, FailsOnTheFilesGlimsaFailsOnWithItsStatus) {
    glim::Symbol symbol = encoded("01234", glim::Mode::NUMERIC, glim::Format::M2_L);
    const std::vector<std::uint8_t> bmp = rendered(symbol, {4, 24});
    std::vector<std::uint8_t> noise = bmp;
    std::uint32_t state = 7;
    // Starts at 54, behind the 14-byte file header and the 40-byte information header. A 24-bit
    // BMP has no palette, so only pixels are overwritten and the file still opens as a picture.
    for (std::size_t i = 54; i < noise.size(); ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
        // The top byte is taken because the low bits of such a generator repeat after very short
        // periods.
        state = state * 1664525u + 1013904223u;
        noise[i] = static_cast<std::uint8_t>(state >> 24);
    }
    std::vector<std::uint8_t> blank = bmp;
    std::fill(blank.begin() + 54, blank.end(), 0xFF);
    struct FileCase {
        const char* name;
        std::vector<std::uint8_t> bytes;
        glim::ReadStatus status;  // SUCCESS: any reader failure of a located or unlocated symbol
    };
    const FileCase cases[] = {
        {"noise.bmp", noise, glim::ReadStatus::SUCCESS},
        {"blank.bmp", blank, glim::ReadStatus::FINDER_NOT_FOUND},
        {"cut.bmp",
         {bmp.begin(), bmp.begin() + static_cast<long>(bmp.size() / 2)},
         glim::ReadStatus::FILE_SIZE_OVER},
        {"text.bmp", {'0', '1', '2', '3', '4'}, glim::ReadStatus::FILE_NAME_ERROR},
        {"missing.bmp", {}, glim::ReadStatus::FILE_NAME_ERROR},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty bytes mean that no file is written at all. That is how missing.bmp comes to be
        // missing; an empty file would be another case.
        if (!c.bytes.empty()) write_bytes(file(c.name), c.bytes);
        glim::ReadResult result{};
        const glim::ReadStatus status = glim::read_file(*workspace_, file(c.name).c_str(), result);
        EXPECT_NE(status, glim::ReadStatus::SUCCESS);
        if (c.status != glim::ReadStatus::SUCCESS) {
            EXPECT_EQ(status, c.status);
        }
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.text_length, 0);
        EXPECT_EQ(result.text[0], '\0');
        // Relies on the order of the status codes: those from FILE_NAME_ERROR upwards report a
        // file that couldn't be loaded, so no slice was binarized. Below them the read had begun,
        // and a grey picture without a readable symbol goes through all 17 slices before it fails.
        EXPECT_EQ(result.slices, glim::code(status) >= glim::code(glim::ReadStatus::FILE_NAME_ERROR) ? 0 : 17);
        const RunResult read = run_program(GLIMSA_PATH, {file(c.name)});
        EXPECT_EQ(read.out, glimsa_line(result));
        // glimsa's exit code is the library's status code, so a script can tell the failures apart
        // without parsing the output. A new status has to fit the 8 bits of a process exit code.
        EXPECT_EQ(read.exit_code, glim::code(status));
    }
}

TEST(LibraryEncode, AcceptsAndRejectsTextsAsTheWriterDoes) {
    // The explicit length of 5 keeps the zero byte and what follows it; without it the string
    // would end after 12. The literal is split in two because 34 written directly behind the zero
    // would be read as part of one octal escape.
    const std::string nul_inside(
        "12\0"
        "34",
        5);
    // The text is an owning string, which carries a zero byte inside and the texts built by
    // length. Several cases come in pairs around a limit: M1 takes 5 digits and not 6, M4_L takes
    // 15 bytes and not 16.
    struct Case {
        glim::Mode mode;
        glim::Format format;
        std::string text;
        glim::WriteStatus status;
    };
    const Case cases[] = {
        {glim::Mode::NUMERIC, glim::Format::M1, "12345", glim::WriteStatus::SUCCESS},
        {glim::Mode::NUMERIC, glim::Format::M1, "123456", glim::WriteStatus::DATA_TOO_LONG},
        {glim::Mode::BYTE, glim::Format::M4_L, std::string(15, 'x'), glim::WriteStatus::SUCCESS},
        {glim::Mode::BYTE, glim::Format::M4_L, std::string(16, 'x'),
         glim::WriteStatus::DATA_TOO_LONG},
        {glim::Mode::NUMERIC, glim::Format::M4_L, std::string(256, '1'),
         glim::WriteStatus::DATA_TOO_LONG},
        {glim::Mode::ALPHANUMERIC, glim::Format::M2_L, "abc", glim::WriteStatus::DATA_INVALID},
        {glim::Mode::KANJI, glim::Format::M4_L, "\x8a\xbf\x8e", glim::WriteStatus::DATA_INVALID},
        {glim::Mode::NUMERIC, glim::Format::M4_L, nul_inside, glim::WriteStatus::DATA_INVALID},
        {static_cast<glim::Mode>(6), glim::Format::M4_L, "1", glim::WriteStatus::MODE_INVALID},
        {glim::Mode::NUMERIC, static_cast<glim::Format>(9), "1", glim::WriteStatus::FORMAT_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " format "
                                        << static_cast<int>(c.format) << " text " << c.text);
        glim::Symbol symbol{};
        symbol.side = 99;  // encode must clear it on a failure
        EXPECT_EQ(glim::encode(c.text, c.mode, c.format, symbol), c.status);
        // What follows applies to failures only: a refused encode must leave a symbol that can't
        // be drawn by mistake, with side 0, a file size of 0 and a render that is refused even
        // with a buffer large enough for any file.
        if (c.status == glim::WriteStatus::SUCCESS) continue;
        EXPECT_EQ(symbol.side, 0);
        EXPECT_EQ(glim::bmp_size(symbol, {}), 0u);
        std::vector<std::uint8_t> out(glim::MAX_BMP_BYTES);
        EXPECT_EQ(glim::render_bmp(symbol, {}, out), glim::WriteStatus::SYSTEM_ERROR);
        EXPECT_NE(glim::english(c.status), "unknown status");
    }
}

TEST(LibraryEncode, SummaryOfEveryFormatAndTheMaskTheReaderSees) {
    struct Expected {
        std::uint16_t side;
        std::uint16_t version;
        std::uint16_t ec_level;
    };
    // Indexed by the format's number, so the rows have to stay in the order of the enumerators, M1
    // first and M4_Q last.
    constexpr Expected EXPECTED[] = {
        {11, 1, glim::LEVEL_NONE}, {13, 2, glim::LEVEL_L}, {13, 2, glim::LEVEL_M},
        {15, 3, glim::LEVEL_L},    {15, 3, glim::LEVEL_M}, {17, 4, glim::LEVEL_L},
        {17, 4, glim::LEVEL_M},    {17, 4, glim::LEVEL_Q},
    };
    // Collects the masks over all 96 symbols. If the writer got stuck on one mask, each symbol
    // could still agree with its own format information, and only the count at the end would show
    // it.
    std::set<std::uint16_t> masks;
    for (std::uint16_t format = 0; format < 8; ++format) {
        for (int number = 0; number < 12; ++number) {
            SCOPED_TRACE(testing::Message() << "format " << format << " text " << number);
            // The largest text is 11 x 7919 = 87109, five digits, which is just what M1 can hold.
            // A larger factor or more rounds would make the M1 cases fail as too long.
            const glim::Symbol symbol = encoded(std::to_string(number * 7919), glim::Mode::NUMERIC,
                                                static_cast<glim::Format>(format));
            EXPECT_EQ(symbol.side, EXPECTED[format].side);
            EXPECT_EQ(symbol.version, EXPECTED[format].version);
            EXPECT_EQ(symbol.ec_level, EXPECTED[format].ec_level);
            EXPECT_TRUE(glim::is_dark(symbol, 0, 0));  // the finder's corner
            // `side` is one past the last module. is_dark answers false there, in x as in y, so
            // callers may ask about the light surroundings without a check of their own.
            EXPECT_FALSE(glim::is_dark(symbol, symbol.side, 0));
            EXPECT_FALSE(glim::is_dark(symbol, 0, symbol.side));

            // The decoder's reading of the format information beside the finder.
            glim::ModuleMatrix matrix{symbol.modules};
            glim::FormatBits bits{};
            ASSERT_EQ(glim::decode_format_info(matrix, bits, glim::MAX_SIDE),
                      glim::ReadStatus::SUCCESS);
            // The bits are stored lowest first: two for the mask, then three for the format. M4_L,
            // number 5, has 1, 0, 1 in places 2 to 4, since 1 + 0 + 4 = 5, and mask 2 has 0, 1 in
            // places 0 and 1.
            EXPECT_EQ(bits.bits[2] + 2 * bits.bits[3] + 4 * bits.bits[4], format);
            EXPECT_EQ(bits.bits[0] + 2 * bits.bits[1], symbol.mask);
            masks.insert(symbol.mask);
        }
    }
    EXPECT_EQ(masks.size(), 4u);
}

TEST(LibraryRender, SettingsOutsideTheirRangesAndBufferSizes) {
    const glim::Symbol symbol = encoded("123", glim::Mode::NUMERIC, glim::Format::M4_Q);
    // 16 bytes more than the largest file, and all filled with a marker value, so that both a
    // write by a refused call and a write past the end of the file can be seen.
    std::vector<std::uint8_t> out(glim::MAX_BMP_BYTES + 16, 0xA5);
    // 2 and 23 lie just outside the module sizes 3 to 22. The bit counts are 0, one between valid
    // depths and one above the highest. The other setting of each pair is valid, so the status can
    // only come from the one tested.
    const std::pair<glim::BmpSettings, glim::WriteStatus> settings_cases[] = {
        {{2, 24}, glim::WriteStatus::MODULE_PIXELS_INVALID},
        {{23, 24}, glim::WriteStatus::MODULE_PIXELS_INVALID},
        {{4, 0}, glim::WriteStatus::BIT_COUNT_INVALID},
        {{4, 2}, glim::WriteStatus::BIT_COUNT_INVALID},
        {{4, 32}, glim::WriteStatus::BIT_COUNT_INVALID},
    };
    for (const auto& [settings, status] : settings_cases) {
        SCOPED_TRACE(testing::Message()
                     << settings.module_pixels << " pixels, " << settings.bit_count << " bits");
        EXPECT_EQ(glim::bmp_size(symbol, settings), 0u);
        EXPECT_EQ(glim::render_bmp(symbol, settings, out), status);
    }

    // The largest file is the bound callers size their buffers by.
    const glim::BmpSettings largest{22, 24, false};  // with the band
    // M4_Q has 17 modules a side, the most a symbol has, and the settings take the largest module,
    // the deepest colour and the band. Anything that makes files larger has to raise MAX_BMP_BYTES
    // too, or this equality fails.
    const std::uint32_t size = glim::bmp_size(symbol, largest);
    EXPECT_EQ(size, glim::MAX_BMP_BYTES);
    EXPECT_EQ(glim::render_bmp(symbol, largest, std::span(out).first(size - 1)),
              glim::WriteStatus::OUTPUT_TOO_SHORT);
    EXPECT_EQ(out[0], 0xA5);  // nothing drawn
    EXPECT_EQ(glim::render_bmp(symbol, largest, out), glim::WriteStatus::SUCCESS);
    EXPECT_EQ(out[0], 'B');
    // The span given to the successful call includes these 16 bytes, so they are still marked only
    // because the renderer stops at the file's size and doesn't fill the buffer it got.
    EXPECT_EQ(std::count(out.begin() + size, out.end(), 0xA5), 16);
}

// Each symbol is drawn with chosen modules in the wrong colour, and the result must report the
// repair. In the table `corrected` equals the number of flipped modules, while `used_percent`
// stays 67 for CORRECT with one flip and with two: repairs don't change it. M1 can only detect
// errors, so its case has no flip.
TEST(LibraryRead, SummaryOfPlainAndRepairedSymbols) {
    struct Case {
        glim::Mode mode;
        glim::Format format;
        const char* text;
        std::vector<std::pair<int, int>> flipped;
        std::uint16_t corrected;
        std::uint16_t used_percent;
    };
    const Case cases[] = {
        {glim::Mode::NUMERIC, glim::Format::M1, "31415", {}, 0, 67},
        {glim::Mode::ALPHANUMERIC, glim::Format::M3_M, "CORRECT", {{14, 14}}, 1, 67},
        {glim::Mode::ALPHANUMERIC, glim::Format::M3_M, "CORRECT", {{14, 14}, {10, 5}}, 2, 67},
        {glim::Mode::BYTE, glim::Format::M4_L, "three fixed", {{16, 16}, {10, 9}, {13, 3}}, 3, 81},
    };
    const glim::WorkspacePtr workspace = glim::make_workspace();
    ASSERT_TRUE(workspace);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << ", " << c.flipped.size() << " flipped");
        const glim::Symbol symbol = encoded(c.text, c.mode, c.format);
        const OwnedPlane plane = draw_plane(symbol, 6, 4, c.flipped);
        glim::ReadResult result{};
        EXPECT_EQ(glim::read(*workspace, plane.view(), result), glim::ReadStatus::SUCCESS);
        EXPECT_EQ(result.text_view(), c.text);
        EXPECT_EQ(result.version, symbol.version);
        EXPECT_EQ(result.ec_level, symbol.ec_level);
        EXPECT_EQ(result.corrected, c.corrected);
        EXPECT_EQ(result.used_percent, c.used_percent);
        // draw_plane marks its plane as two-level, and then one threshold separates the colours,
        // so one slice is enough even when modules have to be repaired.
        EXPECT_EQ(result.slices, 1);
    }
}

TEST(LibraryRead, PixelsOutsideTheRangesOrWithoutASymbol) {
    const glim::WorkspacePtr workspace = glim::make_workspace();
    ASSERT_TRUE(workspace);
    // One white buffer of 19210 bytes serves all cases, each taking as many from the front as it
    // claims to have. It must be at least as long as the longest: 16385 x 1 pixels fit, so the
    // case that is too wide is refused for its width and not for missing bytes.
    const std::vector<std::uint8_t> white(1921 * 10, 255);
    struct Case {
        const char* name;
        std::size_t pixels;
        std::uint16_t width;
        std::uint16_t height;
        bool two_level;
        // The status and the slice count are checked together because they tell how far the read
        // came: 0 when the arguments are refused, 1 when the first slice already ends it or the
        // pixels are two-level, 17 when a grey picture is searched in full.
        glim::ReadStatus status;
        std::uint16_t slices;
    };
    // Pixels that are refused before the read have no slice; a read that
    // starts binarizes one at least.
    const Case cases[] = {
        {"empty", 0, 0, 0, false, glim::ReadStatus::IMAGE_SIZE_INVALID, 0},
        {"too wide", 1921 * 10, 16385, 1, false, glim::ReadStatus::IMAGE_SIZE_INVALID, 0},
        {"pixels short", 99 * 100, 100, 100, false, glim::ReadStatus::IMAGE_SIZE_INVALID, 0},
        {"four wide", 4 * 100, 4, 100, false, glim::ReadStatus::REGION_INVALID, 1},
        {"white", 100 * 100, 100, 100, false, glim::ReadStatus::FINDER_NOT_FOUND, 17},
        {"white two-level", 100 * 100, 100, 100, true, glim::ReadStatus::FINDER_NOT_FOUND, 1},
    };
    // A good read first: no failure may leave its text behind.
    const OwnedPlane good = draw_plane(encoded("1", glim::Mode::NUMERIC, glim::Format::M1), 4, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glim::ReadResult result{};
        // The good read goes into the same result and workspace as the failing one after it. Only
        // so can the checks below show that the failure clears the text and status of the read
        // before.
        ASSERT_EQ(glim::read(*workspace, good.view(), result), glim::ReadStatus::SUCCESS);
        const glim::Pixels pixels{std::span(white).first(c.pixels), c.width, c.height,
                                  glim::PixelLayout::GREY, c.two_level};
        EXPECT_EQ(glim::read(*workspace, pixels, result), c.status);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.slices, c.slices);
        EXPECT_EQ(result.text_length, 0);
        EXPECT_EQ(result.text[0], '\0');
        EXPECT_NE(glim::english(c.status), "unknown status");
    }
}

TEST(LibraryRead, PixelsInEveryLayoutReadAsTheirDarknessPlane) {
    const glim::WorkspacePtr workspace = glim::make_workspace();
    ASSERT_TRUE(workspace);
    const glim::Symbol symbol = encoded("PIXELS 42", glim::Mode::ALPHANUMERIC, glim::Format::M3_L);
    const OwnedPlane plane = draw_plane(symbol, 5, 4);
    glim::ReadResult expected{};
    ASSERT_EQ(glim::read(*workspace, plane.view(), expected), glim::ReadStatus::SUCCESS);

    // Each darkness byte d as the colour of that darkness: grey 255 - d; RGB
    // with dark pixels in red, so the channels' weights matter; RGBA with the
    // light pixels fully transparent black, light only once composited on white.
    struct Case {
        glim::PixelLayout layout;
        std::size_t channels;
    };
    for (const Case c : {Case{glim::PixelLayout::GREY, 1}, Case{glim::PixelLayout::RGB, 3},
                         Case{glim::PixelLayout::RGBA, 4}}) {
        SCOPED_TRACE(c.channels);
        // Starts at zero because the RGBA branch writes the alpha byte alone and relies on the
        // three colour bytes staying black.
        std::vector<std::uint8_t> bytes(plane.pixels.size() * c.channels, 0);
        for (std::size_t i = 0; i < plane.pixels.size(); ++i) {
            const bool dark = plane.pixels[i] == 255;
            std::uint8_t* pixel = bytes.data() + i * c.channels;
            if (c.channels == 1) pixel[0] = dark ? 0 : 255;
            if (c.channels == 3) {
                pixel[0] = dark ? 40 : 255;
                pixel[1] = dark ? 0 : 255;
                pixel[2] = dark ? 0 : 255;
            }
            if (c.channels == 4) pixel[3] = dark ? 255 : 0;
        }
        // Declared as not two-level although it holds just two colours, so the reader has to find
        // its own thresholds. That is why the slice count below is only bounded and not fixed.
        const glim::Pixels pixels{bytes, plane.width, plane.height, c.layout, false};
        glim::ReadResult result{};
        EXPECT_EQ(glim::read(*workspace, pixels, result), glim::ReadStatus::SUCCESS);
        EXPECT_EQ(result.text_view(), expected.text_view());
        EXPECT_EQ(result.used_percent, expected.used_percent);
        EXPECT_GE(result.slices, 1);

        // A single byte missing from the last pixel is enough for a refusal. The result still
        // holds the text of the successful read just above, which the refusal has to clear.
        const glim::Pixels short_bytes{std::span(bytes).first(bytes.size() - 1), plane.width,
                                       plane.height, c.layout, false};
        EXPECT_EQ(glim::read(*workspace, short_bytes, result),
                  glim::ReadStatus::IMAGE_SIZE_INVALID);
        EXPECT_EQ(result.text_length, 0);
    }
    EXPECT_EQ(glim::darkness(255, 255, 255), 0);
    EXPECT_EQ(glim::darkness(0, 0, 0), 255);
    EXPECT_EQ(glim::darkness(0, 255, 255), 84);  // red: (255 x 33) / 100
    // (255 x 34) / 100 is 86.7, cut to 86 by integer division. For black to reach exactly 255 the
    // three weights have to add up to 100, which leaves 33 for blue.
    EXPECT_EQ(glim::darkness(255, 0, 255), 86);  // green weighs 34

    // Pixels beyond the plane are read reduced and in windows, up to 16384 a side.
    const std::vector<std::uint8_t> grey(16385 * 5, 255);
    // One result and one buffer of 81925 bytes serve the four reads below. The buffer is long
    // enough for each of the sizes, so no refusal comes from missing bytes. A side of 5 pixels is
    // still searched, one of 4 is not.
    glim::ReadResult result{};
    EXPECT_EQ(glim::read(*workspace, {grey, 16385, 5, glim::PixelLayout::GREY, false}, result),
              glim::ReadStatus::IMAGE_SIZE_INVALID);
    EXPECT_EQ(glim::read(*workspace, {grey, 1921, 5, glim::PixelLayout::GREY, false}, result),
              glim::ReadStatus::FINDER_NOT_FOUND);
    EXPECT_EQ(glim::read(*workspace, {grey, 4, 5, glim::PixelLayout::GREY, false}, result),
              glim::ReadStatus::REGION_INVALID);
    // A layout with the value 2 is refused before any pixel is looked at, with the status used for
    // a bad size.
    EXPECT_EQ(glim::read(*workspace, {grey, 5, 5, static_cast<glim::PixelLayout>(2), false},
                                result),
              glim::ReadStatus::IMAGE_SIZE_INVALID);
}

}  // namespace

namespace {

// Shows how the two modes part on the same text, and when mixed mode gives up its own split for
// the shortest one. `shortest_split` tells a caller that this has happened.
TEST(LibraryEncode, AutoModeIsTheSmallestAndMixedModeTakesItWhereItsOwnSplitFitsNoFormat) {
    glim::Symbol symbol{};
    // As one byte segment the 13 characters take 3 bits for the mode, 5 for the count and 104 for
    // the text, 112 in all, which is just what M4_M holds. Mixed mode splits the text by its own
    // rules, needs more and ends in M4_L.
    ASSERT_EQ(glim::encode("Micro QR test", glim::Mode::AUTO, glim::Format::AUTO, symbol),
              glim::WriteStatus::SUCCESS);
    EXPECT_EQ(symbol.format, glim::Format::M4_M);
    ASSERT_EQ(glim::encode("Micro QR test", glim::Mode::MIXED, glim::Format::AUTO, symbol),
              glim::WriteStatus::SUCCESS);
    EXPECT_EQ(symbol.format, glim::Format::M4_L);  // mixed mode keeps its own split
    EXPECT_FALSE(symbol.shortest_split);
    // The fallback must work both when the format is chosen and when it is given, since the two
    // requests may meet the failure of the first split at different points.
    for (const glim::Format format : {glim::Format::AUTO, glim::Format::M4_L}) {
        ASSERT_EQ(glim::encode("https://ex.am/q", glim::Mode::MIXED, format, symbol),
                  glim::WriteStatus::SUCCESS);
        EXPECT_EQ(symbol.format, glim::Format::M4_L);
        EXPECT_TRUE(symbol.shortest_split);
        ASSERT_EQ(symbol.segment_count, 1);
        EXPECT_EQ(symbol.segments[0].mode, glim::Mode::BYTE);
        // 3 + 5 + 15 x 8 = 128, the full capacity of M4_L. The text is chosen to leave no bit
        // over: any second segment would not fit, and the text with one more character below would
        // need 136.
        EXPECT_EQ(symbol.data_bits, 128);
    }
    // Where no split fits, the status of the run rules' split stays.
    EXPECT_EQ(glim::encode("https://ex.am/qq", glim::Mode::MIXED, glim::Format::AUTO, symbol),
              glim::WriteStatus::DATA_TOO_LONG);
    // The same symbol held a good result before, so this shows that a failed encode clears it, the
    // split flag included.
    EXPECT_EQ(symbol.side, 0);
    EXPECT_FALSE(symbol.shortest_split);
}

TEST(LibraryEncode, TheMaskAskedForIsTheMaskDrawn) {
    glim::Symbol symbol{};
    for (std::uint16_t mask = 0; mask < 4; ++mask) {
        ASSERT_EQ(glim::encode("MASK", glim::Mode::ALPHANUMERIC, glim::Format::M2_L,
                               glim::EncodeOptions{mask}, symbol),
                  glim::WriteStatus::SUCCESS);
        EXPECT_EQ(symbol.mask, mask);  // read back from the format information
    }
    // Masks run from 0 to 3. A number outside is refused by its own status, not reduced to the
    // range, so a caller's mistake can't pass as another mask.
    EXPECT_EQ(glim::encode("MASK", glim::Mode::ALPHANUMERIC, glim::Format::M2_L,
                           glim::EncodeOptions{5}, symbol),
              glim::WriteStatus::MASK_INVALID);
}

}  // namespace

namespace {

// Three symbols side by side on one grey page, modules of 4 pixels, each
// inside its own quiet zone of 4 modules; the left edge of each in `lefts`.
library_test::OwnedPlane three_symbols(std::vector<int>& lefts) {
    // The page isn't marked as two-level, unlike the tiles copied into it, so reading it takes the
    // grey path. It starts all light, which keeps the gaps between the tiles and the margins free
    // of edges.
    library_test::OwnedPlane page;
    page.width = 600;
    page.height = 200;
    page.pixels.assign(std::size_t{page.width} * page.height, 255);
    int left = 0;
    for (const char* text : {"WEST", "MIDDLE", "EAST"}) {
        const library_test::OwnedPlane tile = library_test::draw_plane(
            encoded(text, glim::Mode::ALPHANUMERIC, glim::Format::M3_L), 4, 4);
        for (std::uint16_t y = 0; y < tile.height; ++y) {
            // Copies one row of the tile at a time, since tile and page have different widths. The
            // tiles start 10 rows down, so with a quiet zone of 16 pixels the symbols' upper edge
            // is at 26, the value the test of the corners expects.
            std::copy_n(tile.pixels.begin() + std::ptrdiff_t{y} * tile.width, tile.width,
                        page.pixels.begin() + std::ptrdiff_t{y + 10} * page.width + left);
        }
        // The symbol begins behind 4 quiet modules of 4 pixels. A tile is (15 + 8) x 4 = 92 wide
        // and the next starts 40 further on, so the edges are at 16, 148 and 280 and the last tile
        // ends at 356, well inside the 600.
        lefts.push_back(left + 16);
        left += tile.width + 40;
    }
    return page;
}

}  // namespace

TEST(LibraryRead, ReadAllFillsTheCallersSpanInReadingOrder) {
    const glim::WorkspacePtr workspace = glim::make_workspace();
    ASSERT_TRUE(workspace);
    std::vector<int> lefts;
    const library_test::OwnedPlane page = three_symbols(lefts);
    // Four places for three symbols, so the returned count has to come from the page and not from
    // the length of the span.
    std::array<glim::ReadResult, 4> results{};
    ASSERT_EQ(glim::read_all(*workspace, page.view(), results), 3);
    const char* texts[] = {"WEST", "MIDDLE", "EAST"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(results[i].text_view(), texts[i]);
        ASSERT_TRUE(results[i].located);
        // The finder's outer corner where the tile put it, to the pixel.
        EXPECT_FLOAT_EQ(results[i].corners[0].x, static_cast<float>(lefts[i]));
        // Float comparisons within a few units of the last place: the symbol stands upright on
        // whole pixels, so the corner, the module size and the angle must come out practically
        // exact. A turned or scaled page would need a tolerance.
        EXPECT_FLOAT_EQ(results[i].corners[0].y, 26.0f);
        EXPECT_FLOAT_EQ(results[i].module_px, 4.0f);
        EXPECT_FLOAT_EQ(results[i].angle, 0.0f);
    }
    // A shorter span holds as many as it can: the first read, in reading order.
    std::array<glim::ReadResult, 2> two{};
    EXPECT_EQ(glim::read_all(*workspace, page.view(), two), 2);
    // An empty span is allowed and gives 0. There is then no first result that could carry a
    // status, so a caller who wants the reason for a 0 has to pass at least one place.
    EXPECT_EQ(glim::read_all(*workspace, page.view(), std::span<glim::ReadResult>()), 0);
    // No symbol: 0, and the failed read's status in the first result.
    const library_test::OwnedPlane blank = library_test::noise_plane(300, 200, 5);
    // `results` still holds the three symbols of the first call. The checks below show that its
    // first entry is overwritten by the failure, so the old text can't be mistaken for a new one.
    EXPECT_EQ(glim::read_all(*workspace, blank.view(), results), 0);
    EXPECT_NE(results[0].status, glim::ReadStatus::SUCCESS);
    EXPECT_EQ(results[0].text_length, 0);
}
