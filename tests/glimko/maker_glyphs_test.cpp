// The maker's word as the watermark lays it over the dark modules: glyph rows
// 0..7 and columns 0..23, each entry a 2 x 2 pixel dot, repeated every 16
// pixel rows and 48 pixel columns, so every 8 glyph rows and 24 glyph columns.
// The four rules that keep that tiled pattern from costing reads are checked
// on the pattern itself, across the tile borders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encode/render/bitmap_render.h"

using namespace glim;

namespace {

// The watermark's period in glyph entries.
constexpr int TILE_ROWS = 8;
constexpr int TILE_COLUMNS = 24;

bool tiled(int row, int column) {
    const int r = ((row % TILE_ROWS) + TILE_ROWS) % TILE_ROWS;
    const int k = ((column % TILE_COLUMNS) + TILE_COLUMNS) % TILE_COLUMNS;
    return MAKER_GLYPHS[r][k] != 0;
}

// The finder's 1:1:3:1:1 test in glyph entries, as four dots in a row along
// a line with the three gaps between them: 1-2 empty, 2-6 empty, 1-2 empty.
// Inside a dark area those dots are light, so the runs between them would be
// dark 1:1:3:1:1.
bool finder_like(int first_gap, int middle_gap, int last_gap) {
    return first_gap >= 1 && first_gap <= 2 && middle_gap >= 2 && middle_gap <= 6 &&
           last_gap >= 1 && last_gap <= 2;
}

// The dots of one period of a line that start a finder-like run of four dots,
// the line repeating with `period`; `dot(i)` tells whether entry i is dark.
template <typename Dot>
std::vector<int> finder_like_starts(Dot dot, int period) {
    std::vector<int> dots;
    for (int i = 0; i < period; ++i) {
        if (dot(i)) dots.push_back(i);
    }
    std::vector<int> starts;
    const int n = static_cast<int>(dots.size());
    auto at = [&](int index) {
        return dots[static_cast<std::size_t>(index % n)] + period * (index / n);
    };
    for (int i = 0; i < n; ++i) {
        const int gap1 = at(i + 1) - at(i) - 1;
        const int gap2 = at(i + 2) - at(i + 1) - 1;
        const int gap3 = at(i + 3) - at(i + 2) - 1;
        if (finder_like(gap1, gap2, gap3)) starts.push_back(at(i));
    }
    return starts;
}

// A line as ASCII art ('#' = dot), repeating with its own length.
std::vector<int> finder_like_starts(const std::string& line) {
    return finder_like_starts([&](int i) { return line[static_cast<std::size_t>(i)] == '#'; },
                              static_cast<int>(line.size()));
}

// A finder-like run of the tiled pattern: along glyph row `line` (row) or
// glyph column `line` (column), starting at entry `start` of that line.
struct Rhythm {
    bool along_row;
    int line;
    int start;
};

std::vector<Rhythm> tiled_rhythms() {
    std::vector<Rhythm> found;
    for (int r = 0; r < TILE_ROWS; ++r) {
        for (int start : finder_like_starts([r](int k) { return tiled(r, k); }, TILE_COLUMNS)) {
            found.push_back({true, r, start});
        }
    }
    for (int k = 0; k < TILE_COLUMNS; ++k) {
        for (int start : finder_like_starts([k](int r) { return tiled(r, k); }, TILE_ROWS)) {
            found.push_back({false, k, start});
        }
    }
    return found;
}

std::string describe(const std::vector<Rhythm>& rhythms) {
    std::string text;
    for (const Rhythm& r : rhythms) {
        text += (r.along_row ? "row " : "column ") + std::to_string(r.line) + " from " +
                std::to_string(r.start) + "; ";
    }
    return text;
}

// The detector itself, on lines that repeat with their length: 1:1:3:1:1
// runs, also across the line's end, and the rhythms that stay clear of it.
TEST(MakerGlyphRules, FinderLikeRunsOfDotsAndGaps) {
    struct Case {
        const char* line;
        std::vector<int> starts;
    };
    const Case cases[] = {
        {"#.#...#.#..............", {0}},   // gaps 1, 3, 1
        {"#..#......#..#.........", {0}},   // gaps 2, 6, 2
        {"#..#..#..#.............", {0}},   // gaps 2, 2, 2
        {"#.#.......#.#..........", {}},    // middle gap 7
        {"#.#.#.#.#.#............", {}},    // evenly spaced, middle gap 1
        {"#.#...#...#.#..........", {}},    // a lone dot between pairs, gaps 3 and 3
        {"#...#.#...#............", {}},    // first gap 3
        {"..#.#..............#.#.", {19}},  // gaps 1, 3 across the end, 1
        {"#.#.#.#................", {}},    // period 23 leaves 16 empty
        {".#.#...", {1}},                   // gaps 1, 4 across the end, 1: repeats every 7
        {"......#", {}},                    // a single dot: gaps of 6
        {".......", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(finder_like_starts(c.line), c.starts);
    }
}

// Rule 1: every dot stands alone, none of its eight neighbours dark, in the
// tiled pattern; rule 2: column 0 empty; rule 4: dots on the odd rows 1, 3, 5
// and 7 only. The word keeps to rows 1..7 and columns 0..21.
TEST(MakerGlyphRules, IsolatedDotsOnOddRowsClearOfColumnZero) {
    int dots = 0;
    for (int r = 0; r < GLYPH_ROWS; ++r) {
        for (int k = 0; k < GLYPH_COLUMNS; ++k) {
            if (MAKER_GLYPHS[r][k] == 0) continue;
            ++dots;
            SCOPED_TRACE("dot at row " + std::to_string(r) + ", column " + std::to_string(k));
            EXPECT_TRUE(r >= 1 && r <= 7 && k <= 21);
            EXPECT_NE(k, 0);
            EXPECT_EQ(r % 2, 1);
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dk = -1; dk <= 1; ++dk) {
                    if (dr == 0 && dk == 0) continue;
                    EXPECT_FALSE(tiled(r + dr, k + dk)) << dr << ", " << dk;
                }
            }
        }
    }
    EXPECT_GT(dots, 0);
}

// Rule 3: along no row and no column of the tiled pattern do dots and gaps
// pass the finder's 1:1:3:1:1 test, so no fake finder hit appears inside a
// dark area.
TEST(MakerGlyphRules, NoFinderLikeRhythmInTheTiledPattern) {
    const std::vector<Rhythm> found = tiled_rhythms();
    EXPECT_TRUE(found.empty()) << describe(found);
}

}  // namespace
