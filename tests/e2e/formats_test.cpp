// Picture formats end to end: the reading table (one fixture per format and
// layout, tests/data/images/formats, made by make_fixtures.sh), damaged copies
// of each container, standard input, pipes and FIFOs, and glimko's PNG, SVG
// and plain output checked by independent tools (Pillow, rsvg-convert).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "glim/status.h"
#include "picture/image_acquisition.h"
#include "picture/image_load.h"
#include "support/status_print.h"
#include "symbol/bmp_layout.h"

using namespace glim;

namespace e2e {
namespace {

const std::string FORMATS = std::string(GLIM_TEST_DATA) + "/data/images/formats/";
const std::string TEXT = "glimsa reads";
const std::string READ = TEXT + "\n";

// What a shell command line printed and its exit status.
struct ShellResult {
    int exit_code;
    std::string out;
};

ShellResult shell(const std::string& command) {
    ShellResult result{-1, ""};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    return result;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A ?E line's code, or -1 for any other line.
int status_of_line(const std::string& line) {
    if (line.size() != 6 || line.compare(0, 2, "?E") != 0 || line[5] != '\n') return -1;
    return std::stoi(line.substr(2, 3));
}

// The python3 with Pillow: Debian's, or the first on PATH; empty without one.
std::string pillow_python() {
    for (const std::string& python : {std::string("/usr/bin/python3"), find_tool("python3")}) {
        if (!python.empty() && shell(quoted(python) + " -c 'import PIL' 2>/dev/null").exit_code == 0) return python;
    }
    return "";
}

struct Fixture {
    const char* file;
    bool exact;  // lossless from the symbol: the plane equals the symbol's
};

// One per format and layout. Not exact: lossy coding, fewer grey levels or
// colour bits than the symbol's black, white and 25% grey.
constexpr Fixture FIXTURES[] = {
    {"png_grey1.png", false},        {"png_grey2.png", false},       {"png_grey4.png", false},
    {"png_grey8.png", true},         {"png_grey16.png", true},       {"png_grey8_trns.png", true},
    {"png_greyalpha8.png", true},    {"png_greyalpha16.png", true},  {"png_palette1.png", false},
    {"png_palette2.png", true},      {"png_palette4.png", true},     {"png_palette8.png", true},
    {"png_palette_trns.png", true},  {"png_rgb8.png", true},         {"png_rgb16.png", true},
    {"png_rgba8.png", true},         {"png_rgba16.png", true},       {"png_interlaced.png", true},
    {"jpeg_baseline.jpg", false},    {"jpeg_progressive.jpg", false}, {"jpeg_grey.jpg", false},
    {"webp_lossy.webp", false},      {"webp_lossless.webp", true},   {"webp_alpha.webp", true},
    {"pnm_p5.pgm", true},            {"pnm_p6.ppm", true},           {"pnm_p2.pgm", true},
    {"pnm_p3.ppm", true},            {"pnm_p5_16.pgm", true},        {"bmp_rle8.bmp", true},
    {"bmp_rle8_delta.bmp", true},    {"bmp_rle4.bmp", true},         {"bmp_555.bmp", false},
    {"bmp_565.bmp", false},          {"bmp_32.bmp", true},           {"bmp_argb.bmp", true},
    {"bmp_core.bmp", true},          {"bmp_topdown.bmp", true},
};

PixelPlane plane;
PixelPlane symbol_plane;

TEST(Formats, ReadingTable) {
    ASSERT_EQ(load_bmp_file((FORMATS + "symbol.bmp").c_str(), symbol_plane), ReadStatus::SUCCESS);
    const std::size_t pixels = std::size_t{symbol_plane.width} * symbol_plane.height;
    for (const Fixture& f : FIXTURES) {
        SCOPED_TRACE(f.file);
        const RunResult run = run_program(GLIMSA_PATH, {FORMATS + f.file});
        EXPECT_EQ(run.out, READ);
        EXPECT_EQ(run.exit_code, 0);
        if (!f.exact) continue;
        ASSERT_EQ(load_image_file((FORMATS + f.file).c_str(), plane), ReadStatus::SUCCESS);
        ASSERT_EQ(plane.width, symbol_plane.width);
        ASSERT_EQ(plane.height, symbol_plane.height);
        EXPECT_EQ(std::memcmp(plane.pixels.data(), symbol_plane.pixels.data(), pixels), 0);
    }
}

// The format comes from the bytes: a PNG under a .bmp name, a BMP under .jpg.
TEST(Formats, NamesDoNotChooseTheFormat) {
    TempDir dir;
    write_file(dir.file("picture.bmp"), read_file(FORMATS + "png_rgb8.png"));
    write_file(dir.file("picture.jpg"), read_file(FORMATS + "bmp_rle4.bmp"));
    write_file(dir.file("notes.png"), std::vector<std::uint8_t>{'n', 'o', 't', 'e', 's', '\n'});
    EXPECT_EQ(run_program(GLIMSA_PATH, {dir.file("picture.bmp")}).out, READ);
    EXPECT_EQ(run_program(GLIMSA_PATH, {dir.file("picture.jpg")}).out, READ);
    const RunResult text = run_program(GLIMSA_PATH, {dir.file("notes.png")});
    EXPECT_EQ(text.out, "?E121\n");
    EXPECT_EQ(text.exit_code, 121);
}

// What glimsa writes on standard error for `file`.
std::string error_output(const std::string& file) {
    return shell(quoted(GLIMSA_PATH) + " " + quoted(file) + " 2>&1 >/dev/null").out;
}

// glimsa's one line for a failed read of `file`: the program, the file, the
// English text of the status, perhaps a cause after it, and its code.
void expect_diagnostic_line(const std::string& line, const std::string& file, int code) {
    const std::string lead =
        "glimsa: " + file + ": " + std::string(english(static_cast<ReadStatus>(code)));
    const std::string end = " (status " + std::to_string(code) + ")\n";
    EXPECT_EQ(line.rfind(lead, 0), 0u) << line;
    ASSERT_GE(line.size(), lead.size() + end.size()) << line;
    EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}

// Every container cut short is a ?E code; bytes flipped past the signature
// give a ?E code or, where the coding hides the change, the text. Never a
// crash (the asan build runs this under the sanitizers), never other text,
// and on standard error only glimsa's own line: the decoders' own messages stay silent.
TEST(Formats, DamagedCopiesOfEachContainer) {
    const char* const containers[] = {"png_rgb8.png",    "png_interlaced.png", "png_palette4.png", "jpeg_baseline.jpg",
                                      "jpeg_progressive.jpg", "webp_lossy.webp", "webp_lossless.webp",
                                      "pnm_p6.ppm",      "pnm_p3.ppm",         "bmp_rle8.bmp",     "bmp_rle4.bmp",
                                      "bmp_565.bmp",     "bmp_argb.bmp",       "bmp_core.bmp"};
    TempDir dir;
    std::mt19937 random(20261414);
    for (const char* name : containers) {
        const std::vector<std::uint8_t> original = read_file(FORMATS + name);
        ASSERT_GT(original.size(), 64u) << name;
        for (const std::size_t thirds : {1u, 2u}) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(thirds) + "/3");
            std::vector<std::uint8_t> cut(original.begin(),
                                          original.begin() + static_cast<std::ptrdiff_t>(original.size() * thirds / 3));
            write_file(dir.file("damaged"), cut);
            const RunResult run = run_program(GLIMSA_PATH, {dir.file("damaged")});
            const int code = status_of_line(run.out);
            EXPECT_GE(code, 100) << run.out;
            EXPECT_EQ(run.exit_code, code);
            expect_diagnostic_line(error_output(dir.file("damaged")), dir.file("damaged"), code);
        }
        for (int round = 0; round < 12; ++round) {
            std::vector<std::uint8_t> flipped = original;
            std::string where;
            for (int k = 0; k < 1 + round % 4; ++k) {
                const std::size_t at = 16 + random() % (flipped.size() - 16);
                flipped[at] = static_cast<std::uint8_t>(flipped[at] ^ (1u + random() % 255));
                where += " " + std::to_string(at);
            }
            SCOPED_TRACE(std::string(name) + " flipped at" + where);
            write_file(dir.file("damaged"), flipped);
            const RunResult run = run_program(GLIMSA_PATH, {dir.file("damaged")});
            if (run.out == READ) {
                EXPECT_EQ(error_output(dir.file("damaged")), "");
                continue;
            }
            const int code = status_of_line(run.out);
            EXPECT_GT(code, 0) << run.out;
            EXPECT_EQ(run.exit_code, code);
            expect_diagnostic_line(error_output(dir.file("damaged")), dir.file("damaged"), code);
        }
    }
}

TEST(Formats, StandardInputPipesAndFifos) {
    const std::string glimsa = quoted(GLIMSA_PATH);
    EXPECT_EQ(shell(glimsa + " - < " + quoted(FORMATS + "png_rgb8.png")).out, READ);
    EXPECT_EQ(shell("cat " + quoted(FORMATS + "symbol.bmp") + " | " + glimsa + " -").out, READ);
    EXPECT_EQ(shell("cat " + quoted(FORMATS + "jpeg_progressive.jpg") + " | " + glimsa + " - @ts").exit_code, 0);

    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(shell("cat " + quoted(FORMATS + "webp_lossless.webp") + " > " + quoted(fifo) + " & " + glimsa + " " +
                    quoted(fifo) + "; wait")
                  .out,
              READ);

    struct Case {
        const char* what;
        std::string command;
        int status;
    };
    const Case refusals[] = {
        {"nothing on standard input", glimsa + " - < /dev/null", 121},
        {"text on standard input", "echo hello | " + glimsa + " -", 121},
        {"a PNG cut short through a pipe", "head -c 300 " + quoted(FORMATS + "png_rgb8.png") + " | " + glimsa + " -", 122},
        // The signature, then more than 256 MiB: refused at the bound, not read to its end.
        {"a pipe beyond 256 MiB",
         "{ printf '\\211PNG\\r\\n\\032\\n'; head -c 268435456 /dev/zero; } | " + glimsa + " -", 122},
        {"a device that is no picture", glimsa + " /dev/zero", 121},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.what);
        const ShellResult result = shell(c.command + " 2>/dev/null");
        EXPECT_EQ(status_of_line(result.out), c.status) << result.out;
        EXPECT_EQ(result.exit_code, c.status);
    }
}

// glimko's PNG at every depth decodes (Pillow) to the mode and the very
// pixels of its BMP of the same run, with and without --plain; the name's
// case does not matter.
TEST(Formats, PngOutputHasTheBitmapsPixels) {
    const std::string python = pillow_python();
    if (python.empty()) GTEST_SKIP() << "no python3 with Pillow";
    TempDir dir;
    const char* const compare =
        "import sys\n"
        "from PIL import Image\n"
        "png, bmp, mode = Image.open(sys.argv[1]), Image.open(sys.argv[2]), sys.argv[3]\n"
        "assert png.format == 'PNG', png.format\n"
        "assert png.mode == mode, png.mode\n"
        "assert png.size == bmp.size, (png.size, bmp.size)\n"
        "assert list(png.convert('RGB').getdata()) == list(bmp.convert('RGB').getdata())\n"
        "if mode != '1': assert list(png.getdata()) == list(bmp.getdata())\n"
        "print('same')\n";
    write_file(dir.file("compare.py"), std::vector<std::uint8_t>(compare, compare + std::strlen(compare)));
    const std::pair<const char*, const char*> depths[] = {{"1", "1"}, {"4", "P"}, {"8", "P"}, {"24", "RGB"}};
    for (const bool plain : {false, true}) {
        for (const auto& [depth, mode] : depths) {
            SCOPED_TRACE(std::string("depth ") + depth + (plain ? ", plain" : ""));
            std::vector<std::string> args = {"4", "6", "*PNG 1234", "", "7"};
            if (plain) args.insert(args.begin(), "--plain");
            const std::size_t name_at = plain ? 4 : 3;
            args[name_at] = dir.file("out.bmp/") + depth;
            ASSERT_EQ(run_program(GLIMKO_PATH, args).exit_code, 0);
            args[name_at] = dir.file(std::string("OUT") + depth + ".Png/") + depth;
            const RunResult written = run_program(GLIMKO_PATH, args);
            ASSERT_NE(written.out.find("success!!"), std::string::npos) << written.out;
            const std::string png = dir.file(std::string("OUT") + depth + ".Png");
            const ShellResult same = shell(quoted(python) + " " + quoted(dir.file("compare.py")) + " " + quoted(png) +
                                           " " + quoted(dir.file("out.bmp")) + " " + mode + " 2>&1");
            EXPECT_EQ(same.out, "same\n");
            // At one bit the watermark's white dots can stop the read; plain reads always.
            if (std::strcmp(depth, "1") != 0 || plain) {
                EXPECT_EQ(run_program(GLIMSA_PATH, {png}).out, "PNG 1234\n");
            }
        }
    }
}

// The SVG rendered at one unit a pixel (rsvg-convert) is the 24-bit BMP
// pixel for pixel, band and watermark included, and reads back; a depth
// suffix changes nothing.
TEST(Formats, SvgOutputRendersToTheBitmap) {
    const std::string rsvg = find_tool("rsvg-convert");
    const std::string python = pillow_python();
    if (rsvg.empty() || python.empty()) GTEST_SKIP() << "no rsvg-convert, or no python3 with Pillow";
    TempDir dir;
    for (const bool plain : {false, true}) {
        for (const char* size : {"3", "5", "12", "22"}) {
            SCOPED_TRACE(std::string("module size ") + size + (plain ? ", plain" : ""));
            std::vector<std::string> args = {"4", "7", "*MICRO 42", dir.file("out.bmp"), size};
            if (plain) args.insert(args.begin(), "--plain");
            ASSERT_EQ(run_program(GLIMKO_PATH, args).exit_code, 0);
            args[plain ? 4 : 3] = dir.file("out.svg/8");
            ASSERT_EQ(run_program(GLIMKO_PATH, args).exit_code, 0);
            ASSERT_EQ(shell(quoted(rsvg) + " " + quoted(dir.file("out.svg")) + " -o " + quoted(dir.file("svg.png")))
                          .exit_code,
                      0);
            const ShellResult same = shell(
                quoted(python) + " -c 'import sys\nfrom PIL import Image\n"
                                 "a, b = (Image.open(p).convert(\"RGB\") for p in sys.argv[1:])\n"
                                 "print(a.size == b.size and list(a.getdata()) == list(b.getdata()))' " +
                quoted(dir.file("svg.png")) + " " + quoted(dir.file("out.bmp")) + " 2>&1");
            EXPECT_EQ(same.out, "True\n");
            EXPECT_EQ(run_program(GLIMSA_PATH, {dir.file("svg.png")}).out, "MICRO 42\n");
        }
    }
}

// --plain: just the symbol in its quiet zone (a square picture, no band) at
// every module size, each read back.
TEST(Formats, PlainSymbolsAtEveryModuleSize) {
    TempDir dir;
    for (int size = 3; size <= 22; ++size) {
        SCOPED_TRACE("module size " + std::to_string(size));
        const std::string name = dir.file("plain.bmp");
        const RunResult written = run_program(GLIMKO_PATH, {"--plain", "2", "5", "*plain symbol", name, std::to_string(size)});
        ASSERT_NE(written.out.find("success!!"), std::string::npos) << written.out;
        const std::vector<std::uint8_t> bmp = read_file(name);
        ASSERT_GT(bmp.size(), 54u);
        const std::int32_t width = get_i32(&bmp[18]);
        EXPECT_EQ(width, (17 + 8) * size);
        EXPECT_EQ(get_i32(&bmp[22]), width);
        EXPECT_EQ(run_program(GLIMSA_PATH, {name}).out, "plain symbol\n");
    }
}

}  // namespace
}  // namespace e2e
