// Where a read symbol lies, against the truth of symbols drawn turned by any
// angle at any module size, mirrored and light on dark; and the refinement
// of a position keeping what the read gave where the picture's edges do not
// bear a fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "glim/glim.h"
#include "library/drawn_plane.h"
#include "refine_position.h"

namespace {

using library_test::draw_turned_plane;
using library_test::OwnedPlane;
using library_test::TrueCorners;

// The largest distance of a result's corner from the truth, in modules.
double corner_error(const glim::ReadResult& result, const TrueCorners& truth, double pitch) {
    double worst = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const double dx = result.corners[k].x - truth[k][0];
        const double dy = result.corners[k].y - truth[k][1];
        worst = std::max(worst, std::sqrt(dx * dx + dy * dy) / pitch);
    }
    return worst;
}

glim::Symbol symbol_of(const char* text, glim::Format format) {
    glim::Symbol symbol{};
    EXPECT_EQ(glim::encode(text, glim::Mode::AUTO, format, symbol), glim::WriteStatus::SUCCESS);
    return symbol;
}

struct TurnedCase {
    double degrees;
    double pitch;
    glim::Format format;
    bool mirrored;
    bool inverted;
    double slant = 0;
};

std::string name_of(const TurnedCase& c) {
    return std::to_string(static_cast<int>(c.degrees)) + " degrees, " + std::to_string(c.pitch) +
           " px" + (c.mirrored ? ", mirrored" : "") + (c.inverted ? ", light on dark" : "") +
           (c.slant > 0 ? ", slant " + std::to_string(c.slant) : "");
}

}  // namespace

// The corners, angle and module size of clean pictures within a tenth of a
// module, square or seen at a slant: the grid the reader sampled alone is up
// to two thirds of a module out at the far corners and a degree off, more at
// a slant.
TEST(Position, TurnedSymbolsLieWhereTheyWereDrawn) {
    const TurnedCase cases[] = {
        {3, 3.0, glim::Format::M4_L, false, false},
        {17, 4.0, glim::Format::M4_M, false, false},
        {30, 5.5, glim::Format::M3_L, false, false},
        {45, 6.0, glim::Format::M4_L, false, false},
        {60, 7.3, glim::Format::M2_L, false, false},
        {200, 8.0, glim::Format::M4_Q, false, false},
        {3, 10.0, glim::Format::M1, false, false},
        {17, 9.0, glim::Format::M4_L, true, false},
        {30, 5.0, glim::Format::M4_L, false, true},
        {200, 4.5, glim::Format::M3_M, true, false},
        {60, 6.5, glim::Format::M4_M, false, true},
        {45, 3.5, glim::Format::M2_M, false, false},
        {100, 4.0, glim::Format::M4_L, false, false},
        {285, 6.0, glim::Format::M4_M, true, false},
        // Seen at a slant: the left side up to a twentieth taller than the right.
        {10, 6.0, glim::Format::M4_L, false, false, 0.04},
        {40, 8.0, glim::Format::M4_M, false, false, 0.05},
        {200, 5.0, glim::Format::M3_L, true, false, 0.03},
        {120, 7.0, glim::Format::M4_L, false, true, 0.05},
    };
    const glim::WorkspacePtr workspace = glim::make_workspace();
    ASSERT_TRUE(workspace);
    for (const TurnedCase& c : cases) {
        SCOPED_TRACE(name_of(c));
        const char* text = c.format == glim::Format::M1 ? "12345" : "AB12";
        const glim::Symbol symbol = symbol_of(text, c.format);
        TrueCorners truth{};
        const OwnedPlane plane =
            draw_turned_plane(symbol, c.pitch, c.degrees, c.mirrored, c.inverted, truth, c.slant);
        glim::ReadResult result{};
        ASSERT_EQ(glim::read(*workspace, plane.view(), result), glim::ReadStatus::SUCCESS);
        EXPECT_EQ(result.text_view(), text);
        ASSERT_TRUE(result.located);
        EXPECT_EQ(result.mirrored, c.mirrored);
        EXPECT_EQ(result.inverted, c.inverted);
        EXPECT_LT(corner_error(result, truth, c.pitch), 0.1);
        // The direction and the length of the true row 0.
        const double dx = truth[1][0] - truth[0][0];
        const double dy = truth[1][1] - truth[0][1];
        const double row_degrees = std::atan2(dy, dx) * 180 / 3.14159265358979323846;
        const double turn = std::fmod(result.angle - row_degrees + 720 + 180, 360.0) - 180;
        EXPECT_LT(std::abs(turn), 0.3);
        EXPECT_NEAR(result.module_px, std::sqrt(dx * dx + dy * dy) / symbol.side, 0.02 * c.pitch);
    }
}

// A picture blurred and grainy: the fit is held to what its edges show, and
// is still within a fifth of a module.
TEST(Position, BlurredGrainySymbolStaysNearItsTruth) {
    const glim::Symbol symbol = symbol_of("GRAIN", glim::Format::M4_L);
    TrueCorners truth{};
    OwnedPlane plane = draw_turned_plane(symbol, 5.0, 23.0, false, false, truth);
    // A 3 x 3 box blur, then noise of +-40 from a fixed seed.
    std::vector<std::uint8_t> blurred = plane.pixels;
    const int w = plane.width;
    std::uint32_t state = 7;
    for (int y = 1; y + 1 < plane.height; ++y) {
        for (int x = 1; x + 1 < w; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) sum += plane.pixels[(y + dy) * w + x + dx];
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 24) * 80 / 255 - 40;
            blurred[y * w + x] = static_cast<std::uint8_t>(std::clamp(sum / 9 + noise, 0, 255));
        }
    }
    plane.pixels = blurred;
    const glim::WorkspacePtr workspace = glim::make_workspace();
    ASSERT_TRUE(workspace);
    glim::ReadResult result{};
    ASSERT_EQ(glim::read(*workspace, plane.view(), result), glim::ReadStatus::SUCCESS);
    ASSERT_TRUE(result.located);
    EXPECT_LT(corner_error(result, truth, 5.0), 0.2);
}

namespace {

// A located result at `corners`, M4.
glim::ReadResult located_at(const TrueCorners& corners) {
    glim::ReadResult result{};
    result.status = glim::ReadStatus::SUCCESS;
    result.version = 4;
    result.located = true;
    for (std::size_t k = 0; k < 4; ++k) {
        result.corners[k] = {static_cast<float>(corners[k][0]), static_cast<float>(corners[k][1])};
    }
    return result;
}

// `corners` of an M4 symbol moved `modules` modules along row 0 and along
// column 0, and stretched by `stretch` about the first.
TrueCorners moved(const TrueCorners& corners, double modules, double stretch) {
    TrueCorners out{};
    const double row[2] = {(corners[1][0] - corners[0][0]) / 17,
                           (corners[1][1] - corners[0][1]) / 17};
    const double column[2] = {(corners[3][0] - corners[0][0]) / 17,
                              (corners[3][1] - corners[0][1]) / 17};
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::size_t i = 0; i < 2; ++i) {
            out[k][i] = corners[0][i] + stretch * (corners[k][i] - corners[0][i]) +
                        modules * (row[i] + column[i]);
        }
    }
    return out;
}

}  // namespace

TEST(Position, RefinementStartsFromTheReadsCornersAndKeepsThemWhereNoFitHolds) {
    const glim::Symbol symbol = symbol_of("START", glim::Format::M4_L);
    TrueCorners truth{};
    const OwnedPlane plane = draw_turned_plane(symbol, 6.0, 12.0, false, false, truth);
    const glim::DarknessRows rows{nullptr, plane.width, plane.height, 1.0, 1.0};
    // The reader's darkness: 0 white .. 255 black.
    std::vector<std::uint8_t> darkness(plane.pixels.size());
    for (std::size_t i = 0; i < darkness.size(); ++i)
        darkness[i] = static_cast<std::uint8_t>(255 - plane.pixels[i]);
    glim::DarknessRows picture = rows;
    picture.pixels = darkness.data();
    // Started a third of a module off and 1.5 % too large, the far corner
    // three quarters of a module out, as a coarse grid is: the
    // fit finds the drawing.
    glim::ReadResult result = located_at(moved(truth, 0.3, 1.015));
    glim::refine_position(picture, result);
    EXPECT_LT(corner_error(result, truth, 6.0), 0.1);
    EXPECT_NEAR(result.module_px, 6.0, 0.06);
    // The same in a picture given at half its size, scaled back.
    std::vector<std::uint8_t> half(std::size_t{plane.width / 2u} * (plane.height / 2u));
    const std::size_t hw = plane.width / 2u;
    for (std::size_t y = 0; y < plane.height / 2u; ++y) {
        for (std::size_t x = 0; x < hw; ++x) {
            const std::size_t at = 2 * y * plane.width + 2 * x;
            half[y * hw + x] = static_cast<std::uint8_t>((darkness[at] + darkness[at + 1] +
                                                          darkness[at + plane.width] +
                                                          darkness[at + plane.width + 1] + 2) /
                                                         4);
        }
    }
    result = located_at(moved(truth, 0.3, 1.015));
    glim::refine_position(
        {half.data(), static_cast<std::uint32_t>(hw), plane.height / 2u, 2.0, 2.0}, result);
    EXPECT_LT(corner_error(result, truth, 6.0), 0.15);
    // Kept as they were: corners three modules away, a blank picture,
    // modules under two pixels of the rows measured, and a slanted read's.
    struct Kept {
        const char* what;
        TrueCorners corners;
        glim::DarknessRows rows;
        glim::Pass pass = glim::Pass::SLICES;
    };
    const std::vector<std::uint8_t> blank(darkness.size(), 0);
    const Kept kept[] = {
        {"three modules off", moved(truth, 3.0, 1.0), picture},
        {"blank", truth, {blank.data(), plane.width, plane.height, 1.0, 1.0}},
        {"small modules", truth, {darkness.data(), plane.width, plane.height, 3.5, 3.5}},
        {"perspective", moved(truth, 0.3, 1.015), picture, glim::Pass::PERSPECTIVE},
        {"oblique", moved(truth, 0.3, 1.015), picture, glim::Pass::OBLIQUE},
    };
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.what);
        glim::ReadResult before = located_at(k.corners);
        before.pass = k.pass;
        result = before;
        glim::refine_position(k.rows, result);
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_EQ(result.corners[c].x, before.corners[c].x);
            EXPECT_EQ(result.corners[c].y, before.corners[c].y);
        }
    }
    // Not located: nothing to refine.
    result = located_at(truth);
    result.located = false;
    result.corners = {};
    glim::refine_position(picture, result);
    EXPECT_EQ(result.corners[2].x, 0.0f);
}
