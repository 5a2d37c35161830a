// Symbols made by independent encoders (zint and python3-segno), turned into
// BMP files of 24, 8, 4 and 1 bits by the encoders themselves or by
// ImageMagick's convert, are read by glimsa with the right text, in every format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_samples.h"
#include "e2e/e2e_support.h"
#include "symbol/bmp_layout.h"

using namespace glim;

namespace {

const std::string CONVERT = "/usr/bin/convert";

struct ForeignSymbol {
    FormatNumber format;
    const char* mode;      // segno's mode name
    const char* text;      // bytes as glimsa prints them (kanji in Shift_JIS)
    const char* zint_text; // the same text for zint's command line (UTF-8), or nullptr
};

// clang-format off
constexpr std::array<ForeignSymbol, 22> FOREIGN = {{
    {0, "numeric",      "01234",                   "01234"},
    {1, "numeric",      "0123456789",              "0123456789"},
    {1, "alphanumeric", "AC-42",                   "AC-42"},
    {2, "numeric",      "31415926",                "31415926"},
    {2, "alphanumeric", "HI $%",                   "HI $%"},
    {3, "numeric",      "12345678901234567890123", "12345678901234567890123"},
    {3, "alphanumeric", "HELLO WORLD 42",          "HELLO WORLD 42"},
    {3, "byte",         "mixed.Cas",               "mixed.Cas"},
    {3, "kanji",        "\x8A\xBF\x8E\x9A\x93\xFA", "\xE6\xBC\xA2\xE5\xAD\x97\xE6\x97\xA5"},
    {4, "numeric",      "987654321098765432",      "987654321098765432"},
    {4, "alphanumeric", "MICRO-QR.M3",             "MICRO-QR.M3"},
    {4, "byte",         "Byte!7x",                 "Byte!7x"},
    {4, "kanji",        "\x8A\xBF\x8E\x9A",         "\xE6\xBC\xA2\xE5\xAD\x97"},
    {5, "numeric",      "31415926535897932384626433832795028", "31415926535897932384626433832795028"},
    {5, "alphanumeric", "THE QUICK BROWN FOX 1",   "THE QUICK BROWN FOX 1"},
    {5, "byte",         "lower case 15by",         "lower case 15by"},
    {6, "alphanumeric", "HTTP://A.B/C+D*E",        "HTTP://A.B/C+D*E"},
    {6, "byte",         "caf\xE9 42!",             nullptr},
    {6, "kanji",        "\x93\xFA\x96\x7B\x8C\xEA", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {7, "numeric",      "141421356237309504880",   "141421356237309504880"},
    {7, "alphanumeric", "M4-Q $/%:+.*",            "M4-Q $/%:+.*"},
    {7, "byte",         "#q level",                "#q level"},
}};
// clang-format on

constexpr std::array<const char*, 8> VERSION = {"M1", "M2", "M2", "M3", "M3", "M4", "M4", "M4"};
constexpr std::array<const char*, 8> LEVEL = {"None", "'L'", "'M'", "'L'", "'M'", "'L'", "'M'", "'Q'"};
constexpr std::array<int, 8> ZINT_SECURE = {1, 1, 2, 1, 2, 1, 2, 3};
constexpr std::array<int, 8> ZINT_VERSION = {1, 2, 2, 3, 3, 4, 4, 4};

std::string hex_bytes(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        static constexpr char DIGITS[] = "0123456789abcdef";
        const auto b = static_cast<unsigned char>(*p);
        out += "\\x";
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    return out;
}

// A python3 that has segno, or an empty string.
std::string segno_python() {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const std::string path = e2e::find_tool(candidate);
        if (path.empty()) continue;
        if (e2e::run_program(path, {"-c", "import segno; print('ok')"}).out == "ok\n") return path;
    }
    return "";
}

// Converts `source` to a BMP with a 40-byte header: "24" and "1" keep the
// module edges sharp; "8" and "4" resample by `scale` with a triangle filter,
// so that the edges turn grey and the palette has more than two entries.
bool convert_to_bmp(const std::string& source, const std::string& depth, int scale, const std::string& target) {
    std::vector<std::string> args = {source};
    const std::string percent = std::to_string(scale * 100) + "%";
    if (depth == "24") {
        args.insert(args.end(), {"-filter", "Point", "-resize", percent, "-type", "TrueColor"});
    } else if (depth == "1") {
        args.insert(args.end(), {"-filter", "Point", "-resize", percent, "-type", "Bilevel"});
    } else if (depth == "8") {
        args.insert(args.end(), {"-filter", "Triangle", "-resize", percent, "-type", "Palette"});
    } else {
        args.insert(args.end(), {"-filter", "Triangle", "-resize", percent, "-colors", "16"});
    }
    args.insert(args.end(), {"-compress", "None", "BMP3:" + target});
    if (e2e::run_program(CONVERT, args).exit_code != 0) return false;
    // The depth asked for, uncompressed, behind a 40-byte info header.
    const std::vector<std::uint8_t> bmp = e2e::read_file(target);
    return bmp.size() > 34 && get_u32(bmp.data() + 14) == INFO_HEADER_SIZE &&
           std::to_string(get_u16(bmp.data() + 28)) == depth && get_u32(bmp.data() + 30) == 0;
}

struct Rendering {
    const char* depth;
    int scale;  // pixels per module
};
constexpr std::array<Rendering, 8> RENDERINGS = {{
    {"24", 3}, {"24", 9}, {"8", 5}, {"8", 12}, {"4", 4}, {"4", 7}, {"1", 6}, {"1", 10},
}};

// Every FOREIGN symbol drawn by segno in one python run, `scale` pixels a
// module and a border of 2, as segno<i>.png in `dir`.
bool make_segno_symbols(const std::string& python, const e2e::TempDir& dir, int scale) {
    std::string script = "import segno\n";
    for (std::size_t i = 0; i < FOREIGN.size(); ++i) {
        const ForeignSymbol& f = FOREIGN[i];
        const std::string raw = "b'" + hex_bytes(f.text) + "'";
        const std::string content = std::string(f.mode) == "kanji" ? raw + ".decode('shift_jis')"
                                    : std::string(f.mode) == "byte" ? raw
                                                                    : raw + ".decode('ascii')";
        script += "segno.make_micro(" + content + ", version='" + VERSION[f.format] + "', error=" + LEVEL[f.format] +
                  ", mode='" + f.mode + "', boost_error=False).save('" + dir.file("segno" + std::to_string(i) + ".png") +
                  "', scale=" + std::to_string(scale) + ", border=2)\n";
    }
    const e2e::RunResult made = e2e::run_program(python, {"-c", script});
    EXPECT_EQ(made.exit_code, 0) << script;
    return made.exit_code == 0;
}

TEST(Interop, SegnoSymbolsRead) {
    const std::string python = segno_python();
    if (python.empty()) GTEST_SKIP() << "python3 with segno is not installed";
    if (e2e::find_tool(CONVERT).empty()) GTEST_SKIP() << CONVERT << " is not installed";
    const e2e::TempDir dir;
    // One python run makes every symbol at one pixel per module, border 2.
    ASSERT_TRUE(make_segno_symbols(python, dir, 1));
    for (std::size_t i = 0; i < FOREIGN.size(); ++i) {
        const ForeignSymbol& f = FOREIGN[i];
        // Each symbol in two renderings, rotating through the list.
        for (std::size_t k = 0; k < 2; ++k) {
            const Rendering& r = RENDERINGS[(2 * i + k) % RENDERINGS.size()];
            SCOPED_TRACE(std::string("segno ") + e2e::FORMAT_NAMES[f.format] + " " + f.mode + ", " + r.depth +
                         " bits, " + std::to_string(r.scale) + " px");
            const std::string bmp = dir.file("segno.bmp");
            ASSERT_TRUE(convert_to_bmp(dir.file("segno" + std::to_string(i) + ".png"), r.depth, r.scale, bmp));
            const e2e::RunResult read = e2e::run_program(GLIMSA_PATH, {bmp});
            EXPECT_EQ(read.out, std::string(f.text) + "\n");
        }
    }
}

// Every way a symbol can lie, on segno's symbols (whose padding after the
// terminator does not always follow the rule, which the second chances must
// take from codewords that need no repair): seen from behind, light on dark,
// both and turned, and cut at the symbol's edge with no quiet zone, as it is
// and light on dark.
TEST(Interop, SegnoSymbolsReadHoweverTheyLie) {
    const std::string python = segno_python();
    if (python.empty()) GTEST_SKIP() << "python3 with segno is not installed";
    if (e2e::find_tool(CONVERT).empty()) GTEST_SKIP() << CONVERT << " is not installed";
    const e2e::TempDir dir;
    ASSERT_TRUE(make_segno_symbols(python, dir, 4));
    const std::vector<std::vector<std::string>> WAYS = {
        {"-flop"}, {"-negate"}, {"-negate", "-transpose", "-rotate", "90"}, {"-rotate", "180", "-flop"},
        {"-trim"}, {"-trim", "-negate", "-rotate", "270"},
    };
    for (std::size_t i = 0; i < FOREIGN.size(); ++i) {
        const ForeignSymbol& f = FOREIGN[i];
        for (const std::vector<std::string>& way : WAYS) {
            std::string named;
            for (const std::string& word : way) named += " " + word;
            SCOPED_TRACE(std::string("segno ") + e2e::FORMAT_NAMES[f.format] + " " + f.mode + "," + named);
            const std::string png = dir.file("way.png");
            std::vector<std::string> args = {dir.file("segno" + std::to_string(i) + ".png")};
            args.insert(args.end(), way.begin(), way.end());
            args.push_back(png);
            ASSERT_EQ(e2e::run_program(CONVERT, args).exit_code, 0);
            EXPECT_EQ(e2e::run_program(GLIMSA_PATH, {png}).out, std::string(f.text) + "\n");
        }
    }
}

TEST(Interop, ZintSymbolsRead) {
    const std::string zint = e2e::find_tool("zint");
    if (zint.empty()) GTEST_SKIP() << "zint is not installed";
    const bool have_convert = !e2e::find_tool(CONVERT).empty();
    const e2e::TempDir dir;
    // zint's own BMP is 1 bit with white as entry 0; its scale counts half modules.
    static constexpr std::array<const char*, 5> ZINT_SCALES = {"1.5", "2", "3", "4", "5.5"};
    for (std::size_t i = 0; i < FOREIGN.size(); ++i) {
        const ForeignSymbol& f = FOREIGN[i];
        if (f.zint_text == nullptr) continue;
        const std::string vers = "--vers=" + std::to_string(ZINT_VERSION[f.format]);
        const std::string secure = "--secure=" + std::to_string(ZINT_SECURE[f.format]);
        const char* scale = ZINT_SCALES[i % ZINT_SCALES.size()];
        SCOPED_TRACE(std::string("zint ") + e2e::FORMAT_NAMES[f.format] + " " + f.mode + ", scale " + scale);
        const std::string bmp = dir.file("zint.bmp");
        const e2e::RunResult made =
            e2e::run_program(zint, {"-b", "MICROQR", vers, secure, "--quietzones", "--filetype=BMP",
                                    std::string("--scale=") + scale, "-o", bmp, "-d", f.zint_text});
        ASSERT_EQ(made.exit_code, 0) << made.out;
        EXPECT_EQ(e2e::run_program(GLIMSA_PATH, {bmp}).out, std::string(f.text) + "\n") << "zint's BMP";
        if (!have_convert) continue;
        // The same symbol as a PNG of one pixel per module, then through convert.
        const std::string png = dir.file("zint.png");
        ASSERT_EQ(e2e::run_program(zint, {"-b", "MICROQR", vers, secure, "--quietzones", "--filetype=PNG",
                                          "--scale=0.5", "-o", png, "-d", f.zint_text})
                      .exit_code,
                  0);
        const Rendering& r = RENDERINGS[(i + 3) % RENDERINGS.size()];
        SCOPED_TRACE(std::string(r.depth) + " bits, " + std::to_string(r.scale) + " px");
        ASSERT_TRUE(convert_to_bmp(png, r.depth, r.scale, bmp));
        EXPECT_EQ(e2e::run_program(GLIMSA_PATH, {bmp}).out, std::string(f.text) + "\n") << "converted";
    }
}

}  // namespace
