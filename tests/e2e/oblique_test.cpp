// Symbols seen at a steep slant: foreshortened 1.6 to 2.2 times along one
// direction at any turn, with and without a keystone, on a plain and a
// cluttered ground, dark on light and light on dark, where the rotation estimate gives up or the
// orientation misses the timing patterns and the oblique pass reads them; the photographed labels
// of the development set that do so; and a lone finder at a slant, which gives no text.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_samples.h"
#include "e2e/e2e_support.h"

using namespace glim;

namespace {

std::string quoted_hex(const std::string& text) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += DIGITS[byte >> 4];
        out += DIGITS[byte & 15];
    }
    return out + "\"";
}

// The projective map of the unit square's corners (0, 0), (1, 0), (1, 1),
// (0, 1) to four points, as the 3 x 3 matrix h (h[8] = 1).
std::array<double, 9> square_to_quad(const std::array<std::array<double, 2>, 4>& q) {
    const double x0 = q[0][0], y0 = q[0][1], x1 = q[1][0], y1 = q[1][1];
    const double x2 = q[2][0], y2 = q[2][1], x3 = q[3][0], y3 = q[3][1];
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double den = dx1 * dy2 - dx2 * dy1;
    const double g = (sx * dy2 - dx2 * sy) / den;
    const double h = (dx1 * sy - sx * dy1) / den;
    return {
        x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1.0};
}

std::array<double, 9> inverse(const std::array<double, 9>& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
                 i = m[8];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    return {A / det, -(b * i - c * h) / det, (b * f - c * e) / det,
            B / det, (a * i - c * g) / det,  -(a * f - c * d) / det,
            C / det, -(a * h - b * g) / det, (a * e - b * d) / det};
}

struct Oblique {
    double factor;    // the foreshortening along the picture's x axis
    int degrees;      // the symbol's turn before it is foreshortened
    int turn;         // the picture's turn after it
    double keystone;  // one side that much shorter than the other
    bool cluttered;
};

// A symbol with a quiet zone of two modules, `module` pixels a module before
// the slant: keystoned (its top edge shorter), turned by `degrees`,
// foreshortened along x by `factor`, turned by `turn`, on a light ground
// with a gentle gradient, and with `cluttered` dark bars and frames about it
// (none on the symbol). 4 x 4 supersampled.
e2e::GreyImage draw_oblique(const ModuleMatrix& matrix, int side, double module, const Oblique& o,
                            std::uint32_t seed) {
    const double pi = std::acos(-1.0);
    const double full = (side + 4) * module;
    std::array<std::array<double, 2>, 4> q = {{{-full / 2, -full / 2},
                                               {full / 2, -full / 2},
                                               {full / 2, full / 2},
                                               {-full / 2, full / 2}}};
    q[0][0] += full * o.keystone / 2;
    q[1][0] -= full * o.keystone / 2;
    const double a = o.degrees * pi / 180.0;
    const double t = o.turn * pi / 180.0;
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (auto& p : q) {
        double x = p[0] * std::cos(a) - p[1] * std::sin(a);
        const double y = p[0] * std::sin(a) + p[1] * std::cos(a);
        x /= o.factor;
        p = {x * std::cos(t) - y * std::sin(t), x * std::sin(t) + y * std::cos(t)};
        left = std::min(left, p[0]), right = std::max(right, p[0]);
        top = std::min(top, p[1]), bottom = std::max(bottom, p[1]);
    }
    const int margin = o.cluttered ? 60 : 12;
    e2e::GreyImage image;
    image.width = static_cast<int>(right - left) + 2 * margin;
    image.height = static_cast<int>(bottom - top) + 2 * margin;
    for (auto& p : q) p = {p[0] - left + margin, p[1] - top + margin};
    const std::array<double, 9> to_symbol = inverse(square_to_quad(q));
    image.grey.assign(
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0);
    std::uint32_t state = seed * 2654435761u + 1u;
    const auto next = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
    };
    // The clutter: bars and frames in the margin, clear of the symbol's box.
    std::vector<std::array<int, 5>> marks;  // x, y, w, h, frame
    if (o.cluttered) {
        for (int k = 0; k < 14; ++k) {
            const int w = 4 + next(40), h = 4 + next(40);
            const int x = next(std::max(1, image.width - w)),
                      y = next(std::max(1, image.height - h));
            const bool clear = x + w + 6 < margin + 0 || y + h + 6 < margin ||
                               x - 6 > image.width - margin || y - 6 > image.height - margin;
            if (clear) marks.push_back({x, y, w, h, next(2)});
        }
    }
    constexpr int SUB = 4;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            int dark = 0;
            for (int j = 0; j < SUB; ++j) {
                for (int i = 0; i < SUB; ++i) {
                    const double px = x + (i + 0.5) / SUB;
                    const double py = y + (j + 0.5) / SUB;
                    const double w = to_symbol[6] * px + to_symbol[7] * py + to_symbol[8];
                    const double u = (to_symbol[0] * px + to_symbol[1] * py + to_symbol[2]) / w;
                    const double v = (to_symbol[3] * px + to_symbol[4] * py + to_symbol[5]) / w;
                    const int mx = static_cast<int>(std::floor(u * (side + 4))) - 2;
                    const int my = static_cast<int>(std::floor(v * (side + 4))) - 2;
                    if (mx >= 0 && my >= 0 && mx < side && my < side &&
                        module_at(matrix, static_cast<std::uint16_t>(mx),
                                  static_cast<std::uint16_t>(my)) == 1) {
                        ++dark;
                    }
                }
            }
            double level = 215.0 + 20.0 * (x - image.width / 2.0) / image.width;
            for (const auto& m : marks) {
                const bool inside = x >= m[0] && x < m[0] + m[2] && y >= m[1] && y < m[1] + m[3];
                const bool rim =
                    x < m[0] + 2 || x >= m[0] + m[2] - 2 || y < m[1] + 2 || y >= m[1] + m[3] - 2;
                if (inside && (m[4] == 0 || rim)) level = 40.0;
            }
            const double grey = level - (level - 25.0) * dark / (SUB * SUB) + (next(7) - 3);
            image.grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                       static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(std::clamp(grey, 0.0, 255.0));
        }
    }
    return image;
}

struct ObliqueCase {
    std::size_t sample;
    double module;
    Oblique view;
    // The perspective pass, which comes first, reads it already (its finder
    // gave a direction and its sides stay within the perspective fit's reach).
    bool perspective = false;
};

// Every format, every foreshortening, turns spread over the whole circle.
const ObliqueCase OBLIQUE_CASES[] = {
    {0, 6, {2.0, 0, 0, 0.0, false}},           {2, 5, {2.0, 15, 40, 0.25, false}},
    {5, 6, {2.0, 30, 100, 0.0, true}},         {9, 5, {2.0, 45, 200, 0.25, true}, true},
    {13, 6, {2.0, 60, 300, 0.0, false}},       {18, 7, {2.0, 75, 10, 0.25, false}},
    {23, 6, {2.0, 90, 120, 0.0, true}},        {28, 5, {2.0, 105, 250, 0.25, true}},
    {1, 7, {2.0, 120, 330, 0.0, false}},       {3, 8, {2.0, 135, 60, 0.25, false}, true},
    {8, 6, {2.0, 150, 170, 0.0, true}},        {14, 7, {2.0, 165, 280, 0.25, true}},
    {17, 8, {2.0, 180, 20, 0.0, false}},       {24, 6, {2.0, 195, 140, 0.25, false}},
    {29, 7, {2.0, 210, 230, 0.0, true}},       {32, 8, {2.0, 225, 310, 0.25, true}, true},
    {6, 6, {2.0, 240, 80, 0.0, false}},        {10, 7, {2.0, 255, 190, 0.25, false}},
    {19, 8, {2.0, 270, 260, 0.0, true}},       {26, 6, {2.0, 285, 350, 0.25, true}},
    {4, 7, {2.0, 300, 30, 0.0, false}},        {12, 8, {2.0, 315, 110, 0.25, false}},
    {20, 6, {2.0, 330, 220, 0.0, true}},       {30, 7, {2.0, 345, 290, 0.25, true}},
    {0, 5, {1.6, 20, 70, 0.0, false}, true},   {9, 4, {1.6, 65, 150, 0.25, true}},
    {18, 5, {1.6, 110, 240, 0.0, true}, true}, {27, 4, {1.6, 155, 320, 0.25, false}},
    {5, 5, {1.6, 200, 50, 0.0, false}},        {13, 4, {1.6, 245, 130, 0.25, true}},
    {23, 5, {1.6, 290, 210, 0.0, true}},       {31, 4, {1.6, 335, 300, 0.25, false}},
    {2, 6, {2.2, 10, 90, 0.0, false}},         {8, 7, {2.2, 55, 180, 0.25, true}, true},
    {16, 8, {2.2, 100, 270, 0.0, true}},       {21, 6, {2.2, 145, 0, 0.25, false}},
    {7, 7, {2.2, 190, 45, 0.0, false}},        {15, 8, {2.2, 235, 135, 0.25, true}},
    {25, 6, {2.2, 280, 225, 0.0, true}},       {32, 7, {2.2, 325, 315, 0.25, false}},
};

TEST(Oblique, ForeshortenedSymbolsReadAtEveryTurn) {
    const e2e::TempDir dir;
    for (const ObliqueCase& c : OBLIQUE_CASES) {
        const std::size_t index = static_cast<std::size_t>(&c - OBLIQUE_CASES);
        const e2e::Sample& s = e2e::SAMPLES[c.sample];
        SCOPED_TRACE(std::string(e2e::FORMAT_NAMES[s.format]) + ", " + std::to_string(c.module) +
                     " px, foreshortened " + std::to_string(c.view.factor) + " at " +
                     std::to_string(c.view.degrees) + " degrees, turned " +
                     std::to_string(c.view.turn) + (c.view.keystone > 0 ? ", keystone" : "") +
                     (c.view.cluttered ? ", cluttered" : ""));
        ModuleMatrix matrix{};
        int side = 0;
        ASSERT_TRUE(e2e::encode_text(s.format, s.mode, s.text, matrix, side));
        const std::string bmp = dir.file("oblique_" + std::to_string(index) + ".bmp");
        e2e::write_file(bmp, e2e::encode_bmp(draw_oblique(matrix, side, c.module, c.view,
                                                          static_cast<std::uint32_t>(index)),
                                             8, false));
        const e2e::RunResult json = e2e::run_program(GLIMSA_PATH, {"--json", bmp});
        EXPECT_EQ(e2e::json_field(json.out, "status"), "0") << json.out;
        EXPECT_EQ(e2e::json_field(json.out, "bytes"), quoted_hex(s.text)) << json.out;
        EXPECT_EQ(json.exit_code, 0);
        EXPECT_EQ(e2e::json_field(json.out, "pass"), c.perspective ? "\"perspective\"" : "\"oblique\"")
            << json.out;
    }
}

// Light on dark at a slant: the inverted pass's plane gives the oblique fit
// its finders; a gentler slant the inverted pass's own perspective tries
// read first.
TEST(Oblique, LightOnDarkSymbolsReadAtASlant) {
    const e2e::TempDir dir;
    const ObliqueCase cases[] = {{9, 6, {2.0, 30, 100, 0.0, false}},
                                 {23, 7, {2.0, 200, 10, 0.25, true}},
                                 {14, 6, {1.6, 290, 250, 0.0, false}}};
    for (const ObliqueCase& c : cases) {
        const e2e::Sample& s = e2e::SAMPLES[c.sample];
        SCOPED_TRACE(std::string(e2e::FORMAT_NAMES[s.format]) + " at " +
                     std::to_string(c.view.degrees) + " degrees");
        ModuleMatrix matrix{};
        int side = 0;
        ASSERT_TRUE(e2e::encode_text(s.format, s.mode, s.text, matrix, side));
        e2e::GreyImage image = draw_oblique(matrix, side, c.module, c.view, 3);
        for (std::uint8_t& v : image.grey) v = static_cast<std::uint8_t>(255 - v);
        const std::string bmp = dir.file("light_on_dark.bmp");
        e2e::write_file(bmp, e2e::encode_bmp(image, 8, false));
        const e2e::RunResult json = e2e::run_program(GLIMSA_PATH, {"--json", bmp});
        EXPECT_EQ(e2e::json_field(json.out, "bytes"), quoted_hex(s.text)) << json.out;
        const std::string pass = e2e::json_field(json.out, "pass");
        EXPECT_TRUE(pass == "\"oblique\"" || pass == "\"inverted\"") << json.out;
    }
}

// A finder alone, foreshortened at a slant, with a bar where a timing
// pattern would start: the oblique fit finds its ring but no symbol, and the
// picture keeps the slice loop's status.
TEST(Oblique, ALoneFinderAtASlantGivesNoText) {
    ModuleMatrix matrix{};
    for (std::uint16_t y = 0; y < 7; ++y) {
        for (std::uint16_t x = 0; x < 7; ++x) {
            const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
            if (ring != 2) {
                matrix.bytes[static_cast<std::size_t>(y) * MODULE_ROW_BYTES + x / 8] |=
                    static_cast<std::uint8_t>(0x80U >> (x % 8));
            }
        }
    }
    matrix.bytes[8 / 8] |= static_cast<std::uint8_t>(0x80U >> (8 % 8));
    const e2e::TempDir dir;
    for (const Oblique& view : {Oblique{2.0, 30, 0, 0.0, false}, Oblique{2.0, 70, 0, 0.25, true},
                                Oblique{1.6, 200, 45, 0.0, false}}) {
        const std::string bmp = dir.file("finder.bmp");
        e2e::write_file(bmp, e2e::encode_bmp(draw_oblique(matrix, 11, 6, view, 7), 8, false));
        const e2e::RunResult json = e2e::run_program(GLIMSA_PATH, {"--json", bmp});
        EXPECT_NE(e2e::json_field(json.out, "status"), "0") << json.out;
        EXPECT_EQ(e2e::json_field(json.out, "text"), "") << json.out;
        EXPECT_NE(json.exit_code, 0);
    }
}

// The development set's photographed labels that only the oblique fit reads:
// a table shot whose labels are foreshortened about 2:1, two of them of
// modules under 2 pixels across the slant, which the fit reads on the
// small-modules pass's enlarged picture (../shared/pictures/real, beside the
// repository).
TEST(Oblique, PhotographedLabelsAtASlantRead) {
    const std::filesystem::path real =
        std::filesystem::path(GLIM_TEST_DATA) / ".." / ".." / "shared" / "pictures" / "real";
    if (!std::filesystem::is_directory(real)) GTEST_SKIP() << "no development pictures at " << real;
    struct Label {
        const char* file;
        const char* text;
    };
    for (const Label& label :
         {Label{"boofcv-crops/image03_0.png", "2"}, Label{"boofcv-crops/image03_1.png", "1"},
          Label{"boofcv-crops/image03_2.png", "3"}, Label{"boofcv-crops/image03_3.png", "LOTS"},
          Label{"boofcv-crops/image03_4.png", "LOTS OF"},
          Label{"boofcv-crops/image03_5.png", "LOTS OF STUFF 2"},
          Label{"boofcv-photos/image03.jpg", "1"}}) {
        SCOPED_TRACE(label.file);
        const std::filesystem::path file = real / label.file;
        if (!std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;
        const e2e::RunResult json = e2e::run_program(GLIMSA_PATH, {"--json", file.string()});
        EXPECT_EQ(e2e::json_field(json.out, "status"), "0") << json.out;
        EXPECT_EQ(e2e::json_field(json.out, "text"), std::string("\"") + label.text + "\"") << json.out;
        EXPECT_EQ(e2e::json_field(json.out, "pass"), "\"oblique\"") << json.out;
    }
}

}  // namespace
