// The reader's second chances on real files: each pass reads a picture the
// slice loop misses and --json names it; pictures that hold no Micro QR
// symbol (tests/data/images/no_symbol, made by make_no_symbol.sh) never
// give a text, whatever the passes try.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_samples.h"
#include "e2e/e2e_support.h"

using namespace glim;

namespace {

using e2e::SAMPLES;

enum class Change { NONE, INVERT, MIRROR, MIRROR_INVERT, CUT, CUT_INVERT, FORMAT };

struct PassCase {
    const char* name;
    std::size_t sample;
    bool drawn;       // drawn here without the watermark, else glimko's picture
    int depth;
    int size;         // module pixels
    int degrees;      // drawn pictures only
    Change change;
    const char* pass;  // the pass --json names
};

// The loop misses every one of them: the holes and dark-area cases are
// glimko's own pictures that it missed before the passes.
const PassCase PASS_CASES[] = {
    {"1 bit, watermark holes", 3, false, 1, 4, 0, Change::NONE, "holes"},
    {"8 bits, 15 px modules", 26, false, 8, 15, 0, Change::NONE, "dark areas"},
    {"24 bits inverted", 9, false, 24, 6, 0, Change::INVERT, "inverted"},
    {"drawn 1 bit inverted", 12, true, 1, 5, 0, Change::INVERT, "inverted"},
    {"drawn inverted, turned 30 degrees", 20, true, 8, 6, 30, Change::INVERT, "inverted"},
    {"24 bits mirrored", 9, false, 24, 6, 0, Change::MIRROR, "mirrored"},
    {"drawn mirrored, turned 90 degrees", 5, true, 8, 6, 90, Change::MIRROR, "mirrored"},
    {"drawn mirrored, turned 200 degrees", 14, true, 24, 7, 200, Change::MIRROR, "mirrored"},
    {"1 bit, watermark holes, 3 px modules", 3, false, 1, 3, 0, Change::NONE, "small modules"},
    {"drawn 2 px modules", 9, true, 8, 2, 0, Change::NONE, "small modules"},
    {"drawn 1 bit, 2 px modules", 12, true, 1, 2, 0, Change::NONE, "small modules"},
    {"drawn 1 px modules", 20, true, 24, 1, 0, Change::NONE, "small modules"},
    {"drawn 2 px modules, turned 20 degrees", 26, true, 24, 2, 20, Change::NONE, "small modules"},
    {"drawn mirrored and inverted", 5, true, 8, 6, 0, Change::MIRROR_INVERT, "inverted"},
    {"drawn mirrored and inverted, turned 90 degrees", 14, true, 24, 5, 90, Change::MIRROR_INVERT, "inverted"},
    {"drawn inverted, 2 px modules", 9, true, 8, 2, 0, Change::INVERT, "edge"},
    {"drawn, cut at its edge", 9, true, 8, 5, 0, Change::CUT, "edge"},
    {"drawn, cut at its edge, turned 180 degrees", 20, true, 24, 4, 180, Change::CUT, "small modules"},
    {"drawn inverted, cut at its edge", 12, true, 8, 6, 0, Change::CUT_INVERT, "edge"},
    {"drawn, cut at its edge, 2 px modules", 26, true, 8, 2, 0, Change::CUT, "edge"},
    {"drawn, six format modules flipped", 9, true, 8, 6, 0, Change::FORMAT, "format"},
    {"drawn, six format modules flipped, turned 30 degrees", 26, true, 24, 7, 30, Change::FORMAT, "format"},
};

// Six of the 15 format modules (column 8, rows 1 to 5, and row 8, column 1)
// turned over: beyond the BCH repair of the format information.
void damage_format(ModuleMatrix& matrix) {
    for (const auto& [x, y] : {std::pair{8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {1, 8}}) {
        matrix.bytes[static_cast<std::size_t>(y * MODULE_ROW_BYTES + x / 8)] ^=
            static_cast<std::uint8_t>(0x80U >> (x % 8));
    }
}

// The picture cut to the bounds of its dark pixels: the symbol with no quiet
// zone left.
e2e::GreyImage cut(const e2e::GreyImage& image) {
    int left = image.width, top = image.height, right = -1, bottom = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y) >= 128) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    e2e::GreyImage out = image;
    out.width = right - left + 1;
    out.height = bottom - top + 1;
    out.grey.assign(static_cast<std::size_t>(out.width * out.height), 255);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            out.grey[static_cast<std::size_t>(y * out.width + x)] = image.at(left + x, top + y);
        }
    }
    return out;
}

e2e::GreyImage changed(const e2e::GreyImage& source, Change change) {
    const e2e::GreyImage image = change == Change::CUT || change == Change::CUT_INVERT ? cut(source) : source;
    const bool invert = change == Change::INVERT || change == Change::MIRROR_INVERT || change == Change::CUT_INVERT;
    const bool mirror = change == Change::MIRROR || change == Change::MIRROR_INVERT;
    e2e::GreyImage out = image;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t& v = out.grey[static_cast<std::size_t>(y * image.width + x)];
            const std::uint8_t from = mirror ? image.at(image.width - 1 - x, y) : image.at(x, y);
            v = invert ? static_cast<std::uint8_t>(255 - from) : from;
        }
    }
    return out;
}

TEST(SecondChance, EachPassReadsWhatTheSliceLoopMisses) {
    const e2e::TempDir dir;
    for (const PassCase& c : PASS_CASES) {
        SCOPED_TRACE(c.name);
        const e2e::Sample& s = SAMPLES[c.sample];
        const std::string bmp = dir.file(std::string("case_") + std::to_string(&c - PASS_CASES) + ".bmp");
        e2e::GreyImage image;
        if (!c.drawn) {
            const e2e::RunResult written = e2e::run_program(
                GLIMKO_PATH, {std::to_string(static_cast<int>(s.mode)), std::to_string(s.format),
                              std::string("*") + s.text, bmp + "/" + std::to_string(c.depth),
                              std::to_string(c.size)});
            ASSERT_NE(written.out.find("    success!!\n"), std::string::npos) << written.out;
            ASSERT_TRUE(e2e::decode_bmp(e2e::read_file(bmp), image));
        } else {
            ModuleMatrix matrix{};
            int side = 0;
            ASSERT_TRUE(e2e::encode_text(s.format, s.mode, s.text, matrix, side));
            if (c.change == Change::FORMAT) damage_format(matrix);
            image = e2e::draw_symbol(matrix, side, c.size, c.size, c.degrees);
        }
        if (c.change != Change::NONE || c.drawn) {
            e2e::write_file(bmp, e2e::encode_bmp(changed(image, c.change), c.depth, false));
        }
        const e2e::RunResult plain = e2e::run_program(GLIMSA_PATH, {bmp});
        EXPECT_EQ(plain.out, std::string(s.text) + "\n");
        EXPECT_EQ(plain.exit_code, 0);
        const e2e::RunResult json = e2e::run_program(GLIMSA_PATH, {"--json", bmp});
        EXPECT_EQ(e2e::json_field(json.out, "status"), "0");
        EXPECT_EQ(e2e::json_field(json.out, "pass"), std::string("\"") + c.pass + "\"");
    }
}

// Pictures of glimko whose slice loop pairs the wrong finder bands (finder-like
// runs in the data area make the largest band), or whose 1-bit watermark
// holes reach the edges of modules of 3 pixels: the read-rate survey's last
// misses, with its texts.
struct WrittenCase {
    const char* name;
    int format;  // glimko's format number, 0 = M1 .. 7 = M4-Q
    int mode;    // 0 numeric, 1 alphanumeric, 2 byte, 3 kanji
    const char* text;
    int depth;
    int size;
    const char* pass;
};

const WrittenCase WRITTEN_CASES[] = {
    {"M4-L byte, 4 bits, 17 px", 5, 2, "|Za3FjwAa.9Bo-n", 4, 17, "bands"},
    {"M4-Q kanji, 8 bits, 10 px", 7, 3, "\x93u\x8B\xF4\x93\xB6", 8, 10, "bands"},
    {"M4-L alphanumeric, 1 bit, 4 px: smoothed holes", 5, 1, "YKXS*0.KLEZ51GR8$ECF7", 1, 4,
     "small modules"},
    {"M4-L byte, 1 bit, 3 px: smoothed holes", 5, 2, "9Wxj7ts", 1, 3, "small modules"},
    {"M1 numeric, 1 bit, 3 px: smoothed holes", 0, 0, "36", 1, 3, "small modules"},
};

TEST(SecondChance, BandsAndSmoothedHolesReadTheWritersPictures) {
    const e2e::TempDir dir;
    for (const WrittenCase& c : WRITTEN_CASES) {
        SCOPED_TRACE(c.name);
        const std::string bmp =
            dir.file(std::string("written_") + std::to_string(&c - WRITTEN_CASES) + ".bmp");
        const e2e::RunResult written = e2e::run_program(
            GLIMKO_PATH,
            {std::to_string(c.mode), std::to_string(c.format), std::string("*") + c.text,
             bmp + "/" + std::to_string(c.depth), std::to_string(c.size)});
        ASSERT_NE(written.out.find("    success!!\n"), std::string::npos) << written.out;
        const e2e::RunResult plain = e2e::run_program(GLIMSA_PATH, {bmp});
        EXPECT_EQ(plain.out, std::string(c.text) + "\n");
        EXPECT_EQ(plain.exit_code, 0);
        const e2e::RunResult json = e2e::run_program(GLIMSA_PATH, {"--json", bmp});
        EXPECT_EQ(e2e::json_field(json.out, "status"), "0");
        EXPECT_EQ(e2e::json_field(json.out, "pass"), std::string("\"") + c.pass + "\"");
    }
}

// Small modules on a page too large to be enlarged whole: the pass enlarges
// a window round the finder the slice loop saw, or round a finder of 1- or
// 2-pixel modules its own search finds on the grey plane (which the loop's
// binarization despeckles, or whose finder search pairs the clutter). The
// symbol is drawn onto a white page at (x, y), mirrored when asked.
struct PageCase {
    const char* name;
    std::size_t sample;
    int depth;
    double size;  // module pixels
    int degrees;
    int width;
    int height;
    int x;
    int y;
    Change change;
};

const PageCase PAGE_CASES[] = {
    {"2 px modules, 1920 x 1280", 9, 8, 2.0, 0, 1920, 1280, 900, 600, Change::NONE},
    {"2.5 px modules, near the corner", 26, 24, 2.5, 0, 1920, 1280, 0, 0, Change::NONE},
    {"2 px modules, 1 bit, near the far corner", 12, 1, 2.0, 0, 1920, 1280, 1850, 1210,
     Change::NONE},
    {"2 px modules turned 10 degrees, 1000 x 700", 20, 8, 2.0, 10, 1000, 700, 400, 300,
     Change::NONE},
    {"1 px modules, 640 x 480", 20, 8, 1.0, 0, 640, 480, 300, 200, Change::NONE},
    {"1 px modules, 1 bit, 1920 x 1280", 5, 1, 1.0, 0, 1920, 1280, 1500, 90, Change::NONE},
    {"1 px modules mirrored, 1024 x 768", 14, 24, 1.0, 0, 1024, 768, 40, 700, Change::MIRROR},
};

TEST(SecondChance, SmallModulesOnALargePageReadInAWindow) {
    const e2e::TempDir dir;
    for (const PageCase& c : PAGE_CASES) {
        SCOPED_TRACE(c.name);
        const e2e::Sample& s = SAMPLES[c.sample];
        ModuleMatrix matrix{};
        int side = 0;
        ASSERT_TRUE(e2e::encode_text(s.format, s.mode, s.text, matrix, side));
        const e2e::GreyImage symbol =
            changed(e2e::draw_symbol(matrix, side, c.size, c.size, c.degrees), c.change);
        e2e::GreyImage page;
        page.width = c.width;
        page.height = c.height;
        page.grey.assign(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height),
                         255);
        for (int y = 0; y < symbol.height && c.y + y < c.height; ++y) {
            for (int x = 0; x < symbol.width && c.x + x < c.width; ++x) {
                page.grey[static_cast<std::size_t>((c.y + y) * c.width + c.x + x)] =
                    symbol.at(x, y);
            }
        }
        const std::string bmp =
            dir.file(std::string("page_") + std::to_string(&c - PAGE_CASES) + ".bmp");
        e2e::write_file(bmp, e2e::encode_bmp(page, c.depth, false));
        const e2e::RunResult json = e2e::run_program(GLIMSA_PATH, {"--json", bmp});
        EXPECT_EQ(e2e::json_field(json.out, "status"), "0") << json.out;
        EXPECT_EQ(e2e::json_field(json.out, "pass"), "\"small modules\"");
        const e2e::RunResult plain = e2e::run_program(GLIMSA_PATH, {bmp});
        EXPECT_EQ(plain.out, std::string(s.text) + "\n");
    }
}

// Symbols seen at a slant, made as a photograph would show them: glimko's
// plain picture through ImageMagick's perspective distortion (the far edge
// 15% or 30% shorter, or one corner drawn in on both edges), turned, and for
// two of them blurred, grained and saved as JPEG, one seen from behind
// (mirrored). The slice loop misses every one; the perspective pass reads
// them.
TEST(SecondChance, PerspectiveReadsSlantedSymbols) {
    const std::string convert = e2e::find_tool("/usr/bin/convert");
    if (convert.empty()) GTEST_SKIP() << "no ImageMagick convert";
    struct SlantCase {
        std::size_t sample;
        int module_pixels;
        int percent;   // how much shorter the far edge is
        bool corner;   // one corner drawn in on both its edges instead
        int degrees;
        bool photo;    // blurred, grained, JPEG
        bool mirrored;
    };
    static constexpr SlantCase CASES[] = {
        {22, 8, 15, false, 0, false, false},  {22, 8, 30, false, 90, false, false},
        {0, 6, 30, false, 0, false, false},   {5, 6, 30, false, 200, false, false},
        {9, 10, 30, false, 315, false, false}, {29, 6, 30, true, 30, false, false},
        {22, 5, 30, false, 120, true, false}, {9, 8, 30, false, 45, true, false},
        {22, 8, 30, false, 135, false, true},
    };
    const e2e::TempDir dir;
    std::vector<std::string> pictures;
    for (const SlantCase& c : CASES) {
        const e2e::Sample& s = SAMPLES[c.sample];
        const std::string name = dir.file("slant" + std::to_string(&c - CASES));
        const e2e::RunResult written =
            e2e::run_program(GLIMKO_PATH, {"--plain", std::to_string(static_cast<int>(s.mode)),
                                           std::to_string(s.format), std::string("*") + s.text,
                                           name + ".png", std::to_string(c.module_pixels)});
        ASSERT_EQ(written.exit_code, 0) << written.out;
        // The plain picture's side in pixels: the symbol and a quiet zone of 4 modules each side.
        const int w = (e2e::symbol_side(s.format) + 8) * c.module_pixels + 80;
        const int d = (w - 80) * c.percent / (c.corner ? 100 : 200);
        const auto at = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y) + " "; };
        std::string corners = at(40, 40) + (c.corner ? at(40, 40) : at(40 + d, 40)) + at(w - 40, 40) +
                              (c.corner ? at(w - 40 - d, 40 + d / 2) : at(w - 40 - d, 40)) + at(40, w - 40) +
                              at(40, w - 40) + at(w - 40, w - 40) +
                              (c.corner ? at(w - 40 - d / 2, w - 40 - d) : at(w - 40, w - 40));
        std::vector<std::string> args = {name + ".png", "-colorspace", "gray", "-bordercolor", "white", "-border", "40",
                                         "-virtual-pixel", "white", "-distort", "Perspective", corners,
                                         "-background", "white", "-rotate", std::to_string(c.degrees)};
        if (c.photo) args.insert(args.end(), {"-blur", "0x0.8", "-seed", "7", "-attenuate", "0.4", "+noise", "Gaussian"});
        if (c.mirrored) args.push_back("-flop");
        const std::string picture = name + (c.photo ? ".jpg" : ".png");
        args.insert(args.end(), {"-colorspace", "gray", "-quality", "85", picture});
        ASSERT_EQ(e2e::run_program(convert, args).exit_code, 0);
        pictures.push_back(picture);
    }
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), pictures.begin(), pictures.end());
    const e2e::RunResult json = e2e::run_program(GLIMSA_PATH, args);
    std::size_t start = 0;
    for (const SlantCase& c : CASES) {
        SCOPED_TRACE(pictures[static_cast<std::size_t>(&c - CASES)]);
        const std::size_t end = json.out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string record = json.out.substr(start, end - start);
        start = end + 1;
        EXPECT_EQ(e2e::json_field(record, "status"), "0") << record;
        EXPECT_EQ(e2e::json_field(record, "pass"), "\"perspective\"");
        EXPECT_EQ(e2e::json_field(record, "text"), std::string("\"") + SAMPLES[c.sample].text + "\"");
    }
}

TEST(SecondChance, PicturesWithoutASymbolGiveNoText) {
    const std::filesystem::path folder = std::string(GLIM_TEST_DATA) + "/data/images/no_symbol";
    std::vector<std::string> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") pictures.push_back(entry.path().string());
    }
    std::sort(pictures.begin(), pictures.end());
    ASSERT_FALSE(pictures.empty());
    for (const std::string& picture : pictures) {
        SCOPED_TRACE(picture);
        const e2e::RunResult read = e2e::run_program(GLIMSA_PATH, {picture});
        EXPECT_EQ(read.out.rfind("?E", 0), 0U) << read.out;
        EXPECT_NE(read.exit_code, 0);
    }
    // The same through --json, all at once: not one record carries a text.
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), pictures.begin(), pictures.end());
    const e2e::RunResult json = e2e::run_program(GLIMSA_PATH, args);
    EXPECT_EQ(json.out.find("\"text\""), std::string::npos) << json.out;
    EXPECT_EQ(static_cast<std::size_t>(std::count(json.out.begin(), json.out.end(), '\n')),
              pictures.size());
}

// The same pictures in the ways a Micro QR symbol may lie, which the second
// chances try: turned, seen from behind, light on dark, cut at their edge
// (as a symbol without a quiet zone would be), and slanted and turned by any
// angle, as they are and light on dark (the perspective tries on the
// inverted plane), and cut at their edge in the corner of a page too large
// for the edge pass's margin (the edge windows); still no text.
TEST(SecondChance, PicturesWithoutASymbolGiveNoTextHoweverTheyLie) {
    const std::string convert = e2e::find_tool("/usr/bin/convert");
    if (convert.empty()) GTEST_SKIP() << "/usr/bin/convert is not installed";
    const std::filesystem::path folder = std::string(GLIM_TEST_DATA) + "/data/images/no_symbol";
    const e2e::TempDir dir;
    const std::vector<std::vector<std::string>> WAYS = {
        {"-rotate", "90"}, {"-flop"}, {"-negate", "-transpose"}, {"-trim"}, {"-trim", "-negate"},
        {"-background", "white", "-shear", "14x0", "-rotate", "37"},
        {"-background", "white", "-flop", "-shear", "-12x0", "-rotate", "200", "-negate"},
        {"-trim", "-background", "white", "-gravity", "southeast", "-extent", "1920x1280"},
    };
    std::vector<std::string> args = {"--json"};
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".png") continue;
        for (std::size_t w = 0; w < WAYS.size(); ++w) {
            const std::string out = dir.file(entry.path().stem().string() + "_" + std::to_string(w) + ".png");
            std::vector<std::string> command = {entry.path().string()};
            command.insert(command.end(), WAYS[w].begin(), WAYS[w].end());
            command.push_back(out);
            ASSERT_EQ(e2e::run_program(convert, command).exit_code, 0) << out;
            args.push_back(out);
        }
    }
    const e2e::RunResult json = e2e::run_program(GLIMSA_PATH, args);
    EXPECT_EQ(json.out.find("\"text\""), std::string::npos) << json.out;
    EXPECT_EQ(static_cast<std::size_t>(std::count(json.out.begin(), json.out.end(), '\n')),
              args.size() - 1);
}

}  // namespace

// The last chance: pictures from the field benchmark's generator (bench/field,
// its class of 2.5-pixel modules) that every pass misses on the whole plane,
// read in a window round one of the picture's finder-like spots.
TEST(SecondChance, FinderWindowsReadWhatEveryPassMisses) {
    struct Case {
        const char* file;
        const char* bytes;  // the text's bytes, hexadecimal
    };
    const Case cases[] = {{"tiny_2.5px_a.png", "96ca"}, {"tiny_2.5px_b.png", "4b"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path =
            std::string(GLIM_TEST_DATA) + "/data/images/finder_windows/" + c.file;
        const e2e::RunResult json = e2e::run_program(GLIMSA_PATH, {"--json", path});
        EXPECT_EQ(e2e::json_field(json.out, "status"), "0") << json.out;
        EXPECT_EQ(e2e::json_field(json.out, "pass"), "\"finder windows\"");
        EXPECT_EQ(e2e::json_field(json.out, "bytes"), std::string("\"") + c.bytes + "\"");
        EXPECT_NE(e2e::json_field(json.out, "corners"), "null");
    }
}
