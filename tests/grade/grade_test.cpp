// The grader against pictures whose grades are known by construction: a
// symbol drawn at a high resolution with one fault put in on purpose (the
// contrast, some codewords' modulation or colour, the dots' growth, the
// grid's scale along one axis or its bend, the fixed patterns, the format
// bits), each graded through the public face. Then the same symbol degraded
// step by step: no grade may rise, and the overall grade is the lowest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "glim/glim.h"

namespace {

using glim::GradeParameter;

constexpr int QUIET = 4;

// A symbol drawn with its faults: `pitch` pixels a module, dark and light
// grey levels, chosen modules in a grey of their own, dark dots grown by
// `growth` pixels on every side (shrunk when negative), and the picture
// mapped through `warp` (a picture point to the drawing's point).
struct Drawing {
    glim::Symbol symbol;
    int pitch = 16;
    std::uint8_t dark = 0;
    std::uint8_t light = 255;
    std::map<std::pair<int, int>, std::uint8_t> grey;
    int growth = 0;
    double stretch_x = 1.0;
    std::function<double(double)> bend;  // drawing x of a picture x
    std::function<double(double)> lift;  // drawing y less picture y, by picture x
    double slant = 0;  // a view from below: rows scaled by 1 / (1 + slant (y - middle) / height)
};

Drawing drawing_of(const glim::Symbol& symbol) {
    Drawing d;
    d.symbol = symbol;
    return d;
}

struct Picture {
    std::vector<std::uint8_t> pixels;
    int width;
    int height;

    [[nodiscard]] glim::Pixels view() const {
        return {pixels, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                glim::PixelLayout::GREY};
    }
};

bool dark_at(const Drawing& d, int x, int y) {
    return x >= 0 && y >= 0 && x < d.symbol.side && y < d.symbol.side &&
           glim::is_dark(d.symbol, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
}

// The grey of drawing point (sx, sy), in pixels of the unstretched drawing.
std::uint8_t grey_at(const Drawing& d, double sx, double sy) {
    const double mx = sx / d.pitch - QUIET;
    const double my = sy / d.pitch - QUIET;
    const int x = static_cast<int>(std::floor(mx));
    const int y = static_cast<int>(std::floor(my));
    const auto found = d.grey.find({x, y});
    if (found != d.grey.end()) return found->second;
    const double g = static_cast<double>(d.growth) / d.pitch;
    if (g >= 0) {
        // Dark where any dark module's square, grown by g, holds the point.
        for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
                if (!dark_at(d, x + i, y + j)) continue;
                if (mx >= x + i - g && mx < x + i + 1 + g && my >= y + j - g &&
                    my < y + j + 1 + g) {
                    return d.dark;
                }
            }
        }
        return d.light;
    }
    // Shrunk: light where any light module's square, grown by -g, holds it.
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            if (dark_at(d, x + i, y + j)) continue;
            if (mx >= x + i + g && mx < x + i + 1 - g && my >= y + j + g && my < y + j + 1 - g) {
                return d.light;
            }
        }
    }
    return d.dark;
}

Picture draw(const Drawing& d) {
    Picture p;
    const int base = (d.symbol.side + 2 * QUIET) * d.pitch;
    p.width = static_cast<int>(std::lround(base * d.stretch_x));
    p.height = base;
    p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            double sx = (x + 0.5) / d.stretch_x;
            double sy = y + 0.5 + (d.lift ? d.lift(sx) : 0.0);
            if (d.slant != 0) {
                // A projective view: the far (upper) rows shorter.
                const double middle = p.height / 2.0;
                const double w = 1 + d.slant * (sy - middle) / p.height;
                sx = middle + (sx - middle) / w;
                sy = middle + (sy - middle) / w;
            }
            if (d.bend) sx = d.bend(sx);
            p.pixels[static_cast<std::size_t>(y) * p.width + x] = grey_at(d, sx, sy);
        }
    }
    return p;
}

glim::Symbol make_symbol(glim::Format format, const char* text = "GRADE 2027") {
    glim::Symbol symbol;
    const std::string_view t(text);
    const bool digits = t.find_first_not_of("0123456789") == std::string_view::npos;
    EXPECT_EQ(glim::encode({reinterpret_cast<const std::uint8_t*>(t.data()), t.size()},
                           digits ? glim::Mode::NUMERIC : glim::Mode::ALPHANUMERIC, format, symbol),
              glim::WriteStatus::SUCCESS);
    return symbol;
}

struct Graded {
    glim::ReadStatus status;
    glim::GradeResult result;
};

Graded grade_picture(const Picture& picture, const glim::GradeOptions& options = {}) {
    static glim::WorkspacePtr workspace = glim::make_workspace();
    Graded g{};
    g.status = glim::grade(*workspace, picture.view(), g.result, options);
    return g;
}

std::uint8_t grade_of(const Graded& g, GradeParameter p) {
    return g.result.parameter(p).grade;
}

// Every value and grade, for a failure's message.
std::string summary(const Graded& g) {
    std::string s = "way " + std::to_string(static_cast<int>(g.result.way)) + " pass " +
                    std::to_string(static_cast<int>(g.result.read.pass));
    for (const glim::ParameterGrade& p : g.result.parameters) {
        s += " " + std::to_string(p.value) + "/" + std::to_string(p.grade);
    }
    s += " growth " + std::to_string(g.result.print_growth_x) + " " +
         std::to_string(g.result.print_growth_y);
    return s;
}

std::uint8_t lowest(const glim::GradeResult& r) {
    std::uint8_t low = 4;
    for (const glim::ParameterGrade& p : r.parameters) low = std::min(low, p.grade);
    return low;
}

// The eight modules of codeword k (0..11) of M4 in the placement's first
// three column pairs, all data modules: up the rightmost pair from the
// bottom corner, four rows a codeword, then down the next pair, and so on.
std::vector<std::pair<int, int>> m4_codeword_modules(int k) {
    std::vector<std::pair<int, int>> modules;
    const int pair = k / 4;
    const int step = k % 4;
    const int right = 16 - 2 * pair;
    for (int i = 0; i < 4; ++i) {
        const int row = pair % 2 == 0 ? 16 - 4 * step - i : 1 + 4 * step + i;
        modules.emplace_back(right, row);
        modules.emplace_back(right - 1, row);
    }
    return modules;
}

TEST(Grade, CleanSymbolsOfEveryFormatGradeAAllRound) {
    for (const glim::Format format :
         {glim::Format::M1, glim::Format::M2_L, glim::Format::M3_M, glim::Format::M4_Q}) {
        Drawing d = drawing_of(make_symbol(format, "12345"));
        const Graded g = grade_picture(draw(d));
        ASSERT_EQ(g.status, glim::ReadStatus::SUCCESS);
        ASSERT_EQ(g.result.way, glim::GradeWay::GRADED);
        for (std::uint16_t i = 0; i < glim::GRADE_PARAMETERS; ++i) {
            EXPECT_EQ(g.result.parameters[i].grade, 4)
                << glim::parameter_name(static_cast<GradeParameter>(i)) << " of format "
                << static_cast<int>(format);
        }
        EXPECT_EQ(g.result.overall, 4);
        EXPECT_NEAR(g.result.parameter(GradeParameter::SYMBOL_CONTRAST).value, 100.0, 0.5);
        EXPECT_NEAR(g.result.print_growth_x, 0.0, 0.03);
        EXPECT_NEAR(g.result.print_growth_y, 0.0, 0.03);
        EXPECT_NEAR(g.result.module_pixels, 16.0, 0.2);
    }
}

TEST(Grade, SymbolContrastFallsIntoEachBand) {
    // Light 255 and dark raised: the contrast is (255 - dark) / 255.
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> cases{
        {51, 4}, {102, 3}, {140, 2}, {178, 1}, {217, 0}};
    for (const auto& [dark, expected] : cases) {
        Drawing d = drawing_of(make_symbol(glim::Format::M4_M));
        d.dark = dark;
        const Graded g = grade_picture(draw(d));
        ASSERT_EQ(g.status, glim::ReadStatus::SUCCESS) << int{dark};
        ASSERT_EQ(g.result.way, glim::GradeWay::GRADED)
            << int{dark} << " pass " << int(g.result.read.pass);
        EXPECT_NEAR(g.result.parameter(GradeParameter::SYMBOL_CONTRAST).value,
                    (255 - dark) * 100.0 / 255, 0.6);
        EXPECT_EQ(grade_of(g, GradeParameter::SYMBOL_CONTRAST), expected) << int{dark};
        EXPECT_EQ(g.result.overall, lowest(g.result));
    }
}

TEST(Grade, CalibrationMapsTheGivenGreysToFullScale) {
    Drawing d = drawing_of(make_symbol(glim::Format::M4_M));
    d.dark = 60;
    d.light = 200;
    const Graded plain = grade_picture(draw(d));
    EXPECT_EQ(grade_of(plain, GradeParameter::SYMBOL_CONTRAST), 2);
    glim::GradeOptions calibrated;
    calibrated.white = 200;
    calibrated.black = 60;
    const Graded g = grade_picture(draw(d), calibrated);
    EXPECT_NEAR(g.result.parameter(GradeParameter::SYMBOL_CONTRAST).value, 100.0, 0.5);
    EXPECT_EQ(grade_of(g, GradeParameter::SYMBOL_CONTRAST), 4);
}

// Codewords of M4-Q (14 codewords of correction capacity) whose dark modules
// are lightened to a modulation of 0.35 (grade C), or whose modules are
// turned to the wrong colour: the overlay with the unused error correction.
TEST(Grade, ModulationAndMarginFollowTheCodewordsTheyWeaken) {
    struct Case {
        int weak;   // codewords lightened to modulation 0.35
        int wrong;  // codewords with one module of the wrong colour
        std::uint8_t modulation;
        std::uint8_t margin;
        std::uint8_t unused;
    };
    // Weak codewords are erasures above level C: 1 - k / 14 leaves A for up
    // to 5 (0.64), B for 6 (0.57). A wrong codeword is an error (two of the
    // capacity) for the unused error correction and the margin, which judge
    // the colour; the modulation sees its modules' full contrast.
    const std::vector<Case> cases{
        {0, 0, 4, 4, 4}, {1, 0, 4, 4, 4}, {5, 0, 4, 4, 4}, {6, 0, 3, 3, 4}, {8, 0, 2, 2, 4},
        {0, 3, 4, 3, 3}, {0, 4, 4, 2, 2}, {0, 5, 4, 1, 1}, {0, 6, 4, 0, 0}, {5, 1, 4, 3, 4},
    };
    for (const Case& c : cases) {
        Drawing d = drawing_of(make_symbol(glim::Format::M4_Q));
        for (int k = 0; k < c.weak; ++k) {
            for (const auto& [x, y] : m4_codeword_modules(k)) {
                // Dark at 32.5% reflectance against a threshold of 50.
                if (glim::is_dark(d.symbol, x, y)) d.grey[{x, y}] = 83;
            }
        }
        for (int k = 0; k < c.wrong; ++k) {
            const auto [x, y] = m4_codeword_modules(k)[0];
            d.grey[{x, y}] = glim::is_dark(d.symbol, x, y) ? 255 : 0;
        }
        const Graded g = grade_picture(draw(d));
        ASSERT_EQ(g.status, glim::ReadStatus::SUCCESS) << c.weak << " " << c.wrong;
        EXPECT_EQ(grade_of(g, GradeParameter::MODULATION), c.modulation)
            << c.weak << " " << c.wrong;
        EXPECT_EQ(grade_of(g, GradeParameter::REFLECTANCE_MARGIN), c.margin)
            << c.weak << " " << c.wrong;
        EXPECT_EQ(grade_of(g, GradeParameter::UNUSED_ERROR_CORRECTION), c.unused)
            << c.weak << " " << c.wrong;
        EXPECT_NEAR(g.result.parameter(GradeParameter::UNUSED_ERROR_CORRECTION).value,
                    1.0 - 2.0 * c.wrong / 14, 1e-9);
        EXPECT_EQ(g.result.overall, lowest(g.result));
    }
}

TEST(Grade, PrintGrowthIsMeasuredAndNotGraded) {
    for (const int growth : {-2, -1, 1, 2}) {
        Drawing d = drawing_of(make_symbol(glim::Format::M4_M));
        d.growth = growth;
        const Graded g = grade_picture(draw(d));
        ASSERT_EQ(g.status, glim::ReadStatus::SUCCESS) << growth;
        ASSERT_EQ(g.result.way, glim::GradeWay::GRADED) << growth << " " << summary(g);
        SCOPED_TRACE(summary(g));
        // Each edge moves by `growth` pixels: a dark module is 2 growth wider.
        EXPECT_NEAR(g.result.print_growth_x, 2.0 * growth / 16, 0.04) << growth;
        EXPECT_NEAR(g.result.print_growth_y, 2.0 * growth / 16, 0.04) << growth;
        EXPECT_EQ(grade_of(g, GradeParameter::GRID_NONUNIFORMITY), 4) << growth;
        EXPECT_EQ(grade_of(g, GradeParameter::AXIAL_NONUNIFORMITY), 4) << growth;
    }
}

TEST(Grade, AxialNonUniformityOfAStretchedGrid) {
    // A stretch s along the rows: |s - 1| / ((s + 1) / 2).
    const std::vector<std::pair<double, std::uint8_t>> cases{{1.03, 4}, {1.07, 3}, {1.09, 2},
                                                             {1.11, 1}, {1.14, 0}, {0.93, 3}};
    for (const auto& [stretch, expected] : cases) {
        Drawing d = drawing_of(make_symbol(glim::Format::M4_M));
        d.stretch_x = stretch;
        const Graded g = grade_picture(draw(d));
        ASSERT_EQ(g.status, glim::ReadStatus::SUCCESS) << stretch;
        ASSERT_EQ(g.result.way, glim::GradeWay::GRADED) << stretch;
        SCOPED_TRACE(summary(g));
        EXPECT_NEAR(g.result.parameter(GradeParameter::AXIAL_NONUNIFORMITY).value,
                    std::abs(stretch - 1) / ((stretch + 1) / 2), 0.01)
            << stretch;
        EXPECT_EQ(grade_of(g, GradeParameter::AXIAL_NONUNIFORMITY), expected) << stretch;
        EXPECT_EQ(grade_of(g, GradeParameter::GRID_NONUNIFORMITY), 4) << stretch;
    }
}

TEST(Grade, GridNonUniformityOfABentGrid) {
    // The rows bent by a bump round column 12: module k of the timing row
    // sits amplitude x exp(-(k - 12)^2 / 4) modules off, which a line
    // through the row's other centres leaves standing at about 0.55 of the
    // amplitude. Beyond B the reader no longer reads the symbol.
    const std::vector<std::pair<double, std::uint8_t>> cases{{0.15, 4}, {0.6, 4}, {0.8, 3}};
    for (const auto& [amplitude, expected] : cases) {
        Drawing d = drawing_of(make_symbol(glim::Format::M4_L));
        const double pitch = d.pitch;
        d.bend = [=](double x) {
            const double k = x / pitch - QUIET - 0.5;
            return x + amplitude * pitch * std::exp(-(k - 12) * (k - 12) / 4);
        };
        const Graded g = grade_picture(draw(d));
        ASSERT_EQ(g.status, glim::ReadStatus::SUCCESS) << amplitude;
        ASSERT_EQ(g.result.way, glim::GradeWay::GRADED) << amplitude;
        SCOPED_TRACE(summary(g));
        EXPECT_EQ(grade_of(g, GradeParameter::GRID_NONUNIFORMITY), expected)
            << amplitude << ": " << g.result.parameter(GradeParameter::GRID_NONUNIFORMITY).value;
        EXPECT_EQ(g.result.overall, lowest(g.result));
    }
}

TEST(Grade, GridNonUniformityOfRowsBentSideways) {
    // The same bump across the rows: the timing row's modules round column
    // 12 sit amplitude x exp(-(k - 12)^2 / 4) modules lower. The modules'
    // outer edges against the quiet zone see it, the line fit leaving about
    // 0.6 of it, up to half a module; the grade stays A.
    double previous = 0;
    for (const double amplitude : {0.15, 0.3, 0.45}) {
        Drawing d = drawing_of(make_symbol(glim::Format::M4_L));
        const double pitch = d.pitch;
        d.lift = [=](double x) {
            const double k = x / pitch - QUIET - 0.5;
            return amplitude * pitch * std::exp(-(k - 12) * (k - 12) / 4);
        };
        const Graded g = grade_picture(draw(d));
        ASSERT_EQ(g.status, glim::ReadStatus::SUCCESS) << amplitude;
        ASSERT_EQ(g.result.way, glim::GradeWay::GRADED) << amplitude;
        SCOPED_TRACE(summary(g));
        const double value = g.result.parameter(GradeParameter::GRID_NONUNIFORMITY).value;
        EXPECT_GT(value, 0.4 * amplitude);
        EXPECT_LT(value, 0.8 * amplitude);
        EXPECT_GT(value, previous);
        previous = value;
        EXPECT_EQ(grade_of(g, GradeParameter::GRID_NONUNIFORMITY), 4);
        EXPECT_EQ(grade_of(g, GradeParameter::MODULATION), 4);
    }
}

TEST(Grade, ASymbolSeenAtASlantIsGradedOnItsProjectiveGrid) {
    // The far rows up to a tenth shorter than the near ones: the grid the
    // timing lines give is projective, and every module lies where it
    // should, so the print grades A but for the foreshortening's axial
    // non-uniformity, which is the view's. (Steeper views, which only the
    // perspective pass reads, lose the timing lines from the grid the slice
    // loop located.)
    for (const double slant : {0.05, 0.1}) {
        Drawing d = drawing_of(make_symbol(glim::Format::M4_M));
        d.slant = slant;
        const Graded g = grade_picture(draw(d));
        ASSERT_EQ(g.status, glim::ReadStatus::SUCCESS) << slant;
        ASSERT_EQ(g.result.way, glim::GradeWay::GRADED) << slant;
        SCOPED_TRACE(summary(g));
        for (const GradeParameter p :
             {GradeParameter::DECODE, GradeParameter::MODULATION,
              GradeParameter::REFLECTANCE_MARGIN, GradeParameter::FIXED_PATTERN_DAMAGE,
              GradeParameter::GRID_NONUNIFORMITY, GradeParameter::UNUSED_ERROR_CORRECTION}) {
            EXPECT_EQ(grade_of(g, p), 4) << slant << " " << glim::parameter_name(p);
        }
    }
}

TEST(Grade, FixedPatternDamageCountsTheWrongModules) {
    // Modules of the finder's light ring made dark, of the timing row
    // flipped, of the quiet zone made dark.
    const std::vector<std::pair<int, int>> ring{{1, 1}, {5, 5}, {1, 5}, {5, 1}};
    for (int n = 0; n <= 4; ++n) {
        Drawing d = drawing_of(make_symbol(glim::Format::M4_M));
        for (int i = 0; i < n; ++i) d.grey[ring[static_cast<std::size_t>(i)]] = 0;
        const Graded g = grade_picture(draw(d));
        ASSERT_EQ(g.status, glim::ReadStatus::SUCCESS) << n;
        EXPECT_EQ(g.result.parameter(GradeParameter::FIXED_PATTERN_DAMAGE).value, n);
        EXPECT_EQ(grade_of(g, GradeParameter::FIXED_PATTERN_DAMAGE), 4 - n) << n;
    }
    Drawing timing = drawing_of(make_symbol(glim::Format::M4_M));
    timing.grey[{10, 0}] = 255;
    const Graded t = grade_picture(draw(timing));
    ASSERT_EQ(t.status, glim::ReadStatus::SUCCESS);
    EXPECT_EQ(grade_of(t, GradeParameter::FIXED_PATTERN_DAMAGE), 3);
    const auto& flipped = t.result.modules[2 * glim::GRADE_GRID_SIDE + 12];
    EXPECT_EQ(flipped.damaged, 1);
    EXPECT_EQ(flipped.kind, glim::ModuleKind::FIXED_PATTERN);

    Drawing quiet = drawing_of(make_symbol(glim::Format::M4_M));
    quiet.grey[{12, -1}] = 0;
    quiet.grey[{-2, 12}] = 0;
    const Graded q = grade_picture(draw(quiet));
    ASSERT_EQ(q.status, glim::ReadStatus::SUCCESS);
    EXPECT_EQ(grade_of(q, GradeParameter::FIXED_PATTERN_DAMAGE), 2);
}

TEST(Grade, FormatInformationCountsTheBitsRepaired) {
    // Format modules: column 8 rows 1..8, row 8 columns 1..7.
    // Three bits are past the reader's repair: the format pass reads the
    // symbol, and the grade measures it over the grid the loop located.
    const std::vector<std::pair<int, int>> bits{{8, 2}, {4, 8}, {8, 6}};
    for (int n = 0; n <= 3; ++n) {
        Drawing d = drawing_of(make_symbol(glim::Format::M4_M));
        for (int i = 0; i < n; ++i) {
            const auto [x, y] = bits[static_cast<std::size_t>(i)];
            d.grey[{x, y}] = glim::is_dark(d.symbol, x, y) ? 255 : 0;
        }
        const Graded g = grade_picture(draw(d));
        ASSERT_EQ(g.status, glim::ReadStatus::SUCCESS) << n;
        EXPECT_EQ(g.result.parameter(GradeParameter::FORMAT_INFORMATION).value, n);
        EXPECT_EQ(grade_of(g, GradeParameter::FORMAT_INFORMATION), 4 - n);
    }
}

TEST(Grade, APictureBeyondThePlaneIsGradedOnItsReduction) {
    Drawing d = drawing_of(make_symbol(glim::Format::M4_M));
    d.pitch = 100;  // 2500 x 2500 pixels, read reduced to 1280 x 1280
    d.dark = 102;   // contrast B
    const Graded g = grade_picture(draw(d));
    ASSERT_EQ(g.status, glim::ReadStatus::SUCCESS);
    EXPECT_EQ(g.result.read.large, glim::LargeWay::REDUCED);
    ASSERT_EQ(g.result.way, glim::GradeWay::GRADED);
    EXPECT_NEAR(g.result.module_pixels, 100.0 * 1280 / 2500, 0.5);
    EXPECT_EQ(grade_of(g, GradeParameter::SYMBOL_CONTRAST), 3);
    EXPECT_EQ(g.result.overall, 3);
}

TEST(Grade, AnUnreadPictureGradesFAndScansAverage) {
    Picture blank{std::vector<std::uint8_t>(200 * 200, 255), 200, 200};
    const Graded g = grade_picture(blank);
    EXPECT_NE(g.status, glim::ReadStatus::SUCCESS);
    EXPECT_EQ(g.result.way, glim::GradeWay::NOT_READ);
    EXPECT_EQ(g.result.overall, 0);
    EXPECT_EQ(grade_of(g, GradeParameter::DECODE), 0);

    Drawing d = drawing_of(make_symbol(glim::Format::M4_M));
    d.dark = 140;  // contrast C
    std::vector<glim::GradeResult> scans{grade_picture(draw(d)).result, g.result,
                                         grade_picture(draw(drawing_of(d.symbol))).result};
    EXPECT_DOUBLE_EQ(glim::scans_grade(scans), 2.0);
    EXPECT_EQ(glim::mean_grade_letter(2.0), 'C');
    EXPECT_EQ(glim::mean_grade_letter(3.49), 'B');
    EXPECT_EQ(glim::grade_letter(4), 'A');
    EXPECT_EQ(glim::grade_letter(0), 'F');
}

// A box-filter reduction by `factor` and a blur of `radius` pixels.
Picture degrade(const Picture& p, int factor, int radius) {
    Picture small;
    small.width = p.width / factor;
    small.height = p.height / factor;
    small.pixels.resize(static_cast<std::size_t>(small.width) * small.height);
    for (int y = 0; y < small.height; ++y) {
        for (int x = 0; x < small.width; ++x) {
            int sum = 0;
            for (int j = 0; j < factor; ++j) {
                for (int i = 0; i < factor; ++i) {
                    sum += p.pixels[static_cast<std::size_t>(y * factor + j) * p.width +
                                    x * factor + i];
                }
            }
            small.pixels[static_cast<std::size_t>(y) * small.width + x] =
                static_cast<std::uint8_t>(sum / (factor * factor));
        }
    }
    for (int pass = 0; pass < 2 && radius > 0; ++pass) {
        std::vector<std::uint8_t> out(small.pixels.size());
        for (int y = 0; y < small.height; ++y) {
            for (int x = 0; x < small.width; ++x) {
                int sum = 0, n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int xx = pass == 0 ? std::clamp(x + k, 0, small.width - 1) : x;
                    const int yy = pass == 1 ? std::clamp(y + k, 0, small.height - 1) : y;
                    sum += small.pixels[static_cast<std::size_t>(yy) * small.width + xx];
                    ++n;
                }
                out[static_cast<std::size_t>(y) * small.width + x] =
                    static_cast<std::uint8_t>(sum / n);
            }
        }
        small.pixels = out;
    }
    return small;
}

TEST(Grade, GradesNeverRiseAsThePictureDegrades) {
    Drawing d = drawing_of(make_symbol(glim::Format::M3_M, "DEGRADE"));
    d.pitch = 24;
    const Picture sharp = draw(d);
    // Blur in steps at each of three sizes (8, 6 and 4 pixels a module).
    for (const int factor : {3, 4, 6}) {
        std::uint8_t previous = 4;
        for (const int radius : {0, 1, 2, 3, 4}) {
            const Graded g = grade_picture(degrade(sharp, factor, radius));
            EXPECT_EQ(g.result.overall, lowest(g.result)) << factor << " " << radius;
            EXPECT_LE(g.result.overall, previous) << factor << " " << radius;
            previous = g.result.overall;
        }
        EXPECT_LT(previous, 4) << factor;
    }
}

TEST(Grade, GradePictureDrawsTheGrid) {
    static glim::WorkspacePtr workspace = glim::make_workspace();
    Drawing d = drawing_of(make_symbol(glim::Format::M2_L, "12"));
    d.grey[{10, 0}] = 255;
    glim::GradeResult result{};
    ASSERT_EQ(glim::grade(*workspace, draw(d).view(), result), glim::ReadStatus::SUCCESS);
    std::uint32_t size = 0;
    std::vector<std::uint8_t> none;
    EXPECT_EQ(glim::grade_picture_png(*workspace, result, none, size),
              glim::WriteStatus::OUTPUT_TOO_SHORT);
    ASSERT_GT(size, 100u);
    std::vector<std::uint8_t> png(size);
    ASSERT_EQ(glim::grade_picture_png(*workspace, result, png, size), glim::WriteStatus::SUCCESS);
    EXPECT_EQ(png[1], 'P');
    // The symbol, its quiet zone and a module round it, at the picture's own scale.
    const std::uint32_t width = std::uint32_t{png[16]} << 24 | std::uint32_t{png[17]} << 16 |
                                std::uint32_t{png[18]} << 8 | png[19];
    EXPECT_GE(width, 13u * 16);
    EXPECT_LE(width, 21u * 16);
}

}  // namespace
