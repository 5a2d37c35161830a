// glimsa on pictures beyond the plane, made at test time: symbols glimko
// wrote, pasted on pages and photo-like backgrounds of phone and screen sizes
// by tests/e2e/make_large_picture.py (Pillow), in PNG, JPEG and BMP. Large
// modules read in the reduced plane, 3-pixel modules (which the averaging
// blurs away) in a full-resolution window, a symbol too large for the
// windows' shared band in a coarser window; a picture without a symbol
// reads nothing, and one beyond 16384 pixels a side is 122. JPEG photos
// come decoded smaller first and read the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

using e2e::run_program;
using e2e::TempDir;

const std::string MAKER = std::string(GLIM_TEST_DATA) + "/e2e/make_large_picture.py";
const std::string PYTHON = "/usr/bin/python3";

bool have_pillow() { return run_program(PYTHON, {"-c", "import PIL"}).exit_code == 0; }

struct Picture {
    const char* file;
    int width;
    int height;
    int module_pixels;  // 0: no symbol
    int x;
    int y;
    const char* background;
    const char* options;
    const char* way;  // the "large" field of the JSON record, "" for a failure
    const char* window_scale = "";  // the "window_scale" field: only for a coarser window
};

// The JSON field `name`'s raw value in `line`, "" when it is not there.
std::string field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return "";
    std::size_t end = at + key.size();
    if (line[end] == '"') {
        end = line.find('"', end + 1) + 1;
    } else {
        while (end < line.size() && line[end] != ',' && line[end] != '}') ++end;
    }
    return line.substr(at + key.size(), end - at - key.size());
}

TEST(LargeImages, GlimsaReadsPagesAndPhotosBeyondThePlane) {
    if (!have_pillow()) GTEST_SKIP() << "no python3 with Pillow";
    const TempDir dir;
    const Picture pictures[] = {
        {"page_1280x1920.png", 1280, 1920, 8, 500, 1500, "photo", "", "reduced"},
        {"screen_2560x1440.png", 2560, 1440, 6, 2200, 1100, "white", "", "reduced"},
        {"photo_3264x2448.jpg", 3264, 2448, 10, 100, 100, "photo", "quality=85", "reduced"},
        {"photo_4000x3000.jpg", 4000, 3000, 12, 2500, 1700, "photo", "quality=85", "reduced"},
        {"page_4000x3000.bmp", 4000, 3000, 20, 3000, 300, "white", "bilevel", "reduced"},
        {"small_6000x4000.png", 6000, 4000, 3, 4100, 2900, "white", "", "window"},
        {"small_interlaced_5000x3000.png", 5000, 3000, 3, 1700, 1200, "photo", "interlace", "window"},
        {"small_progressive_4000x3000.jpg", 4000, 3000, 3, 3700, 2800, "white",
         "progressive,quality=95", "window"},
        {"blank_photo_4000x3000.jpg", 4000, 3000, 0, 0, 0, "photo", "quality=85", ""},
        {"too_wide_16385x8.png", 16385, 8, 0, 0, 0, "white", "", ""},
        // 20-pixel modules, 1.6 in the reduced plane, the symbol across the
        // band two full-resolution windows share (y 5710..6130 with a
        // two-module quiet zone; windows at 4800..6080 and 5760..7040): the
        // reduced plane's small-modules pass reads it, in a window round its
        // finder enlarged 3x, before any window of the picture is tried.
        {"straddling_2000x16384.png", 2000, 16384, 20, 700, 5670, "white", "", "reduced"},
        // Phone photos, decoded at 1/2 (grey at 6000 x 4000 too) or 1/4 of
        // their size for the reduced read: a tilted, blurred label reads
        // there, 3-pixel modules in a window of the full resolution decoded
        // after it a band of windows at a time (grey, in the last band, too).
        {"label_4032x3024.jpg", 4032, 3024, 12, 2500, 1700, "photo", "quality=85,tilt=8,blur=1",
         "reduced"},
        {"small_photo_4032x3024.jpg", 4032, 3024, 3, 2000, 1500, "photo", "quality=90", "window"},
        {"small_grey_photo_4032x3024.jpg", 4032, 3024, 3, 3700, 2850, "photo", "grey,quality=90",
         "window"},
        {"grey_6001x4001.jpg", 6001, 4001, 14, 4000, 3000, "photo", "grey,quality=85", "reduced"},
        {"label_8000x6000.jpg", 8000, 6000, 20, 5000, 4000, "white", "quality=85,tilt=5",
         "reduced"},
    };
    std::vector<std::string> files;
    for (std::size_t i = 0; i < std::size(pictures); ++i) {
        const Picture& p = pictures[i];
        std::string symbol = "-";
        if (p.module_pixels != 0) {
            symbol = dir.file("symbol" + std::to_string(i) + ".bmp");
            const std::string text = "*LARGE PICTURE " + std::to_string(i);
            ASSERT_EQ(run_program(GLIMKO_PATH, {"--plain", "1", "6", text, symbol,
                                                std::to_string(p.module_pixels)})
                          .exit_code,
                      0);
        }
        files.push_back(dir.file(p.file));
        const RunResult made =
            run_program(PYTHON, {MAKER, symbol, files.back(), std::to_string(p.width),
                                 std::to_string(p.height), std::to_string(p.x), std::to_string(p.y),
                                 p.background, p.options});
        ASSERT_EQ(made.exit_code, 0) << made.err;
    }

    std::vector<std::string> args = {"--json", "--jobs", "3"};
    args.insert(args.end(), files.begin(), files.end());
    const RunResult run = run_program(GLIMSA_PATH, args);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < run.out.size();) {
        const std::size_t end = run.out.find('\n', start);
        lines.push_back(run.out.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), std::size(pictures)) << run.out;
    for (std::size_t i = 0; i < std::size(pictures); ++i) {
        const Picture& p = pictures[i];
        SCOPED_TRACE(p.file);
        const std::string& line = lines[i];
        if (p.module_pixels != 0) {
            EXPECT_EQ(field(line, "status"), "0") << line;
            EXPECT_EQ(field(line, "text"), "\"LARGE PICTURE " + std::to_string(i) + "\"");
            EXPECT_EQ(field(line, "large"), "\"" + std::string(p.way) + "\"");
            EXPECT_EQ(field(line, "window_x").empty(), std::string(p.way) != "window");
        } else {
            EXPECT_EQ(field(line, "text"), "") << line;
            EXPECT_EQ(field(line, "large"), "");
        }
    }
    for (std::size_t i = 0; i < std::size(pictures); ++i) {
        EXPECT_EQ(field(lines[i], "window_scale"), pictures[i].window_scale) << lines[i];
    }
    const std::string blank = field(lines[8], "status");
    EXPECT_TRUE(blank == "1" || blank == "2" || blank == "3" || blank == "4") << lines[8];
    EXPECT_EQ(field(lines[9], "status"), "122");
    EXPECT_EQ(run.exit_code, std::stoi(blank));

    // One image at a time, as glimsa always ran: the text, or the ?E code.
    const RunResult single = run_program(GLIMSA_PATH, {files[5]});
    EXPECT_EQ(single.exit_code, 0);
    EXPECT_EQ(single.out, "LARGE PICTURE 5\n");
    const RunResult refused = run_program(GLIMSA_PATH, {files[9]});
    EXPECT_EQ(refused.exit_code, 122);
    EXPECT_EQ(refused.out, "?E122\n");
}

}  // namespace
