#include "locate/finder_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "locate/binary_art.h"
#include "support/status_print.h"

using namespace glim;
using enum glim::ReadStatus;

namespace {

using locator_test::BinaryArt;
using locator_test::draw_finder;
using locator_test::prepare_state;

std::vector<int> runs_of(const LocatorState& s) {
    return std::vector<int>(s.runs.begin(), s.runs.begin() + s.run_count);
}

std::vector<int> row_runs(const std::string& row) {
    const BinaryArt image(std::vector<std::string>{row});
    auto state = prepare_state(image);
    state->scan_line = 0;
    scan_row_runs(*state);
    return runs_of(*state);
}

// The run rule pixel by pixel: a single pixel of the other colour stays in
// the current run; at most 128 runs, then the closing run.
std::vector<int> reference_runs(const std::vector<int>& line) {
    std::vector<int> runs;
    int colour = 0;
    int length = 0;
    const std::size_t n = line.size();
    for (std::size_t p = 0; p < n; ++p) {
        if (line[p] == colour || (p + 1 < n && line[p + 1] == colour)) {
            ++length;
        } else {
            if (runs.size() < 128) runs.push_back(length);
            colour = 1 - colour;
            length = 1;
        }
    }
    runs.push_back(length);
    return runs;
}

// A row holding a finder pattern of `m`-pixel modules after `lead` light pixels.
std::string finder_row(int lead, int m, int trail) {
    return std::string(std::size_t(lead), '.') + std::string(std::size_t(m), '#') +
           std::string(std::size_t(m), '.') + std::string(std::size_t(3 * m), '#') +
           std::string(std::size_t(m), '.') + std::string(std::size_t(m), '#') +
           std::string(std::size_t(trail), '.');
}

TEST(FinderSearch, Isqrt100) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 0},
        {1, 100},
        {2, 141},
        {4, 200},
        {256, 1600},
        {257, 1603},
        {10000, 10000},
        {107374, 32767},
        {107375, 32760},
        {1000000, 100000},
        {1048576, 102400},
        {2000000, 102400},
        {2147483647, 102400},
        {-5, 0},
    };
    for (auto [n, expected] : cases) {
        SCOPED_TRACE(n);
        EXPECT_EQ(isqrt100(n), expected);
    }
}

TEST(FinderSearch, RunsSimilarAndModuleFits) {
    EXPECT_TRUE(runs_similar(3, 6));
    EXPECT_FALSE(runs_similar(3, 7));
    EXPECT_TRUE(runs_similar(7, 4));
    EXPECT_TRUE(runs_similar(0, 0));
    // a = 4: d = 2, and e = (b + 2) / 3 must lie in 3 .. 6.
    EXPECT_FALSE(module_fits(4, 6));
    EXPECT_TRUE(module_fits(4, 7));
    EXPECT_TRUE(module_fits(4, 18));
    EXPECT_FALSE(module_fits(4, 19));
}

TEST(FinderSearch, RowRuns) {
    struct Case {
        const char* name;
        std::string row;
        std::vector<int> runs;
    };
    const Case cases[] = {
        {"starts dark", "##..###", {0, 2, 2, 3}},
        {"all light", "......", {6}},
        {"a speck in a light run", "...#...##", {7, 2}},
        {"a hole in a dark run", "..###.###..", {2, 7, 2}},
        {"a single pixel at the end opens a run", "....#", {4, 1}},
        {"alternating pixels stay in the light run", ".#.#.#.", {7}},
        {"but the last pixel opens its own", ".#.#.#.#", {7, 1}},
        {"two of the other colour change it", "..##..", {2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(row_runs(c.row), c.runs);
    }
}

TEST(FinderSearch, RunsMatchThePixelRuleOnRandomLines) {
    std::mt19937 random(77);
    for (int trial = 0; trial < 300; ++trial) {
        const int width = 1 + int(random() % 700);
        const int offset = int(random() % 13);
        const int density = 1 + int(random() % 6);
        BinaryArt image(static_cast<std::uint16_t>(width + offset + int(random() % 9)), 2);
        for (int x = 0; x < image.width; ++x) image.set(x, 1, random() % density == 0);
        auto state = prepare_state(image);
        state->window_left = static_cast<std::uint16_t>(offset);
        state->window_right = static_cast<std::uint16_t>(offset + width - 1);
        state->scan_line = 1;
        scan_row_runs(*state);
        std::vector<int> line;
        for (int x = offset; x < offset + width; ++x) line.push_back(image.get(x, 1));
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " width " << width);
        EXPECT_EQ(runs_of(*state), reference_runs(line));
        EXPECT_LE(state->run_count, 129);
    }
}

// Long lines of solid stretches (whole words of one colour, either way round)
// between stretches of noise, at every bit offset from the row's first byte,
// so that runs cross word boundaries and lines
// hold more than 128 runs: the cut passes a solid word over without looking
// inside, and the closing run follows the last boundary wherever it lies.
TEST(FinderSearch, RunsMatchThePixelRuleAcrossSolidWords) {
    std::mt19937 random(2026);
    for (int trial = 0; trial < 200; ++trial) {
        const int width = 64 + int(random() % 1850);
        const int offset = int(random() % 9);
        BinaryArt image(static_cast<std::uint16_t>(width + offset), 1);
        std::vector<int> line;
        while (int(line.size()) < width) {
            const int length = 1 + int(random() % 150);
            const int kind = int(random() % 3);  // light, dark, noise
            for (int k = 0; k < length && int(line.size()) < width; ++k) {
                line.push_back(kind == 2 ? int(random() % 2) : kind);
            }
        }
        for (int x = 0; x < width; ++x) image.set(x + offset, 0, line[std::size_t(x)] != 0);
        auto state = prepare_state(image);
        state->window_left = static_cast<std::uint16_t>(offset);
        state->window_right = static_cast<std::uint16_t>(offset + width - 1);
        state->scan_line = 0;
        // The row is read with the widest vectors, then with the portable words.
        test_support::finder_scratch().portable_lanes = trial % 2 == 0 ? 0 : 1;
        scan_row_runs(*state);
        test_support::finder_scratch().portable_lanes = 0;
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " width " << width);
        EXPECT_EQ(runs_of(*state), reference_runs(line));
    }
}

TEST(FinderSearch, ColumnRunsReadDownTheColumn) {
    BinaryArt image({
        "#.",
        "..",
        "#.",
        "#.",
        "..",
        "..",
        "#.",
    });
    auto state = prepare_state(image);
    state->scan_line = 0;
    scan_column_runs(*state);
    EXPECT_EQ(runs_of(*state), (std::vector<int>{2, 2, 2, 1}));
}

TEST(FinderSearch, MoreThan128RunsKeepTheClosingRun) {
    std::string row;
    for (int k = 0; k < 100; ++k) row += "..##";
    row += "......";
    const std::vector<int> runs = row_runs(row);
    ASSERT_EQ(runs.size(), 129u);
    EXPECT_EQ(runs[127], 2);
    // The closing run is the light run at the end, after 200 boundaries.
    EXPECT_EQ(runs[128], 6);
}

TEST(FinderSearch, MatchOnOneLine) {
    struct Case {
        const char* name;
        std::string row;
        std::uint16_t status;
        std::uint16_t start, end, center;
    };
    const Case cases[] = {
        {"module 2 after 5 light", finder_row(5, 2, 4), 0, 5, 18, 12},
        {"at pixel 0", finder_row(0, 3, 2), 0, 0, 20, 10},
        {"one-pixel modules", finder_row(3, 1, 3), 1, 0, 0, 0},
        {"touching the right edge", finder_row(4, 3, 0), 1, 0, 0, 0},
        {"one light pixel after it opens the closing run", finder_row(4, 3, 1), 0, 4, 24, 14},
        {"two light pixels after it", finder_row(4, 3, 2), 0, 4, 24, 14},
        {"centre too short", "..##..##..##..", 1, 0, 0, 0},
        {"after a non-pattern", "..######....##..##..######..##..##...", 0, 16, 29, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BinaryArt image(std::vector<std::string>{c.row});
        auto state = prepare_state(image);
        state->scan_line = 0;
        scan_row_runs(*state);
        ASSERT_EQ(match_finder_runs(*state), c.status);
        if (c.status == 0) {
            EXPECT_EQ(state->pattern_start, c.start);
            EXPECT_EQ(state->pattern_end, c.end);
            EXPECT_EQ(state->pattern_center, c.center);
        }
    }
}

// The match with the widest vectors and with the portable test agree on run
// lists of every length, hits near the end of the list included: runs of 1 to
// 12 pixels, a pattern planted now and then.
TEST(FinderSearch, MatchIsTheSameWithEveryLane) {
    std::mt19937 random(4242);
    BinaryArt image(8, 1);
    for (int trial = 0; trial < 3000; ++trial) {
        auto state = prepare_state(image);
        const auto count = static_cast<std::uint16_t>(1 + random() % (MAX_RUNS + 1));
        state->run_count = count;
        for (std::uint16_t k = 0; k < count; ++k) {
            state->runs[k] = static_cast<std::uint16_t>(1 + random() % 12);
        }
        if (count > 7 && random() % 2 == 0) {
            const auto at = static_cast<std::size_t>(2 * (random() % ((count - 6) / 2)));
            const auto m = static_cast<std::uint16_t>(1 + random() % 5);
            for (std::size_t k = 1; k <= 5; ++k) state->runs[at + k] = k == 3 ? 3 * m : m;
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " count " << count);
        test_support::finder_scratch().portable_lanes = 1;
        const std::uint16_t portable = match_finder_runs(*state);
        const auto portable_pattern = std::array<std::uint16_t, 3>{
            state->pattern_start, state->pattern_end, state->pattern_center};
        test_support::finder_scratch().portable_lanes = 0;
        state->pattern_start = state->pattern_end = state->pattern_center = 0;
        ASSERT_EQ(match_finder_runs(*state), portable);
        if (portable == 0) {
            EXPECT_EQ((std::array<std::uint16_t, 3>{state->pattern_start, state->pattern_end,
                                                    state->pattern_center}),
                      portable_pattern);
        }
    }
}

TEST(FinderSearch, FindsAnUprightFinder) {
    struct Case {
        int x, y, m;
    };
    const Case cases[] = {{10, 12, 3}, {0, 0, 4}, {33, 5, 2}, {60, 70, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " module " << c.m);
        BinaryArt image(static_cast<std::uint16_t>(c.x + 7 * c.m + 20),
                        static_cast<std::uint16_t>(c.y + 7 * c.m + 20));
        draw_finder(image, c.x, c.y, c.m);
        auto state = prepare_state(image);
        ASSERT_EQ(find_finder_pattern(*state), SUCCESS);
        // Rows and columns through the three centre modules hit.
        EXPECT_EQ(state->row_candidate_count, 3 * c.m);
        EXPECT_EQ(state->column_candidate_count, 3 * c.m);
        EXPECT_EQ(state->row_group_size, 3 * c.m);
        const int center = 2 * c.m + (3 * c.m) / 2;
        EXPECT_EQ(state->finder_x, c.x + center);
        EXPECT_EQ(state->finder_y, c.y + center);
        EXPECT_EQ(state->pattern_start, c.x);
        EXPECT_EQ(state->pattern_end, c.x + 7 * c.m - 1);
        // The row of the first closest row hit: the one level with the
        // column hits' centre.
        EXPECT_EQ(state->scan_line, c.y + center);
    }
}

TEST(FinderSearch, FinderAtTheRightEdgeIsNotFoundOnItsRows) {
    BinaryArt image(40, 40);
    draw_finder(image, 40 - 21, 5, 3);
    auto state = prepare_state(image);
    EXPECT_EQ(find_finder_pattern(*state), FINDER_NOT_FOUND);
    EXPECT_EQ(state->row_candidate_count, 0);
}

TEST(FinderSearch, RowsWithoutColumnsGiveOne) {
    // Vertical stripes 1:1:3:1:1: every row hits, no column does.
    BinaryArt image(40, 30);
    image.fill(5, 3, 8, 25);
    image.fill(11, 3, 20, 25);
    image.fill(23, 3, 26, 25);
    auto state = prepare_state(image);
    EXPECT_EQ(find_finder_pattern(*state), FINDER_NOT_FOUND);
    EXPECT_EQ(state->row_candidate_count, 22);
    EXPECT_EQ(state->column_candidate_count, 0);
}

// Vertical stripes (row hits, centre x = x0 + 7, rows y0 .. y1 - 1) and
// horizontal stripes (column hits, centre y = y0 + 7, columns x0 .. x1 - 1),
// both of 2-pixel modules.
void row_only_pattern(BinaryArt& image, int x0, int y0, int y1) {
    image.fill(x0, y0, x0 + 2, y1);
    image.fill(x0 + 4, y0, x0 + 10, y1);
    image.fill(x0 + 12, y0, x0 + 14, y1);
}
void column_only_pattern(BinaryArt& image, int y0, int x0, int x1) {
    image.fill(x0, y0, x1, y0 + 2);
    image.fill(x0, y0 + 4, x1, y0 + 10);
    image.fill(x0, y0 + 12, x1, y0 + 14);
}

TEST(FinderSearch, PairingLimitIs1600) {
    struct Case {
        const char* name;
        int row_first;  // first row of the row hits
        int gap_x;      // from the row hits' centre to the first column hit
        ReadStatus status;
    };
    const Case cases[] = {
        {"16 across, level: d = 1600", 20, 16, SUCCESS},
        {"16 across, 1 down: d = 1603", 31, 16, FINDER_UNCONFIRMED},
        {"15 across, 5 down: d = 1581", 35, 15, SUCCESS},
        {"far apart", 20, 60, FINDER_UNCONFIRMED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryArt image(120, 60);
        row_only_pattern(image, 10, c.row_first, 50);                     // centre x 17
        column_only_pattern(image, 23, 17 + c.gap_x, 17 + c.gap_x + 20);  // centre y 30
        auto state = prepare_state(image);
        ASSERT_EQ(find_finder_pattern(*state), c.status);
        if (c.status == SUCCESS) {
            EXPECT_EQ(state->finder_x, 17);
            EXPECT_EQ(state->finder_y, 30);
            EXPECT_EQ(state->scan_line, std::max(30, c.row_first));
            EXPECT_EQ(state->pattern_start, 10);
            EXPECT_EQ(state->pattern_end, 23);
        }
    }
}

TEST(FinderSearch, TheLargerOfTwoFindersWins) {
    BinaryArt image(120, 110);
    draw_finder(image, 5, 5, 3);    // 9 hits each way
    draw_finder(image, 50, 50, 5);  // 15 hits each way
    auto state = prepare_state(image);
    ASSERT_EQ(find_finder_pattern(*state), SUCCESS);
    EXPECT_EQ(state->row_candidate_count, 24);
    EXPECT_EQ(state->row_group_start, 9);
    EXPECT_EQ(state->row_group_size, 15);
    EXPECT_EQ(state->column_group_start, 9);
    EXPECT_EQ(state->column_group_size, 15);
    EXPECT_EQ(state->finder_x, 50 + 17);
    EXPECT_EQ(state->finder_y, 50 + 17);
}

TEST(FinderSearch, RowBandWalkStopsEarlyNearTheTop) {
    // Finder A (module 5) hits rows 10..24; finder B (module 6), to its right,
    // rows 29..46. After A's band the walk meets row 29 at index 15, and
    // 15 > 29 - 15 ends it: A's band is kept though B's is larger. The
    // columns have no such stop and keep B's band, so no pair is close enough.
    BinaryArt image(100, 70);
    draw_finder(image, 0, 0, 5);
    draw_finder(image, 50, 17, 6);
    auto state = prepare_state(image);
    EXPECT_EQ(find_finder_pattern(*state), FINDER_UNCONFIRMED);
    EXPECT_EQ(state->row_candidate_count, 33);
    EXPECT_EQ(state->row_group_start, 0);
    EXPECT_EQ(state->row_group_size, 15);
    EXPECT_EQ(state->column_group_start, 15);
    EXPECT_EQ(state->column_group_size, 18);
}

TEST(FinderSearch, ColumnBandTakesCentresThatFall) {
    // Column hits whose centres climb (each 1 pixel higher) all join one band:
    // only a rise of more than 4 pixels opens a new band.
    BinaryArt image(80, 60);
    row_only_pattern(image, 55, 2, 8);  // some row hits, so that the bands are formed
    for (int k = 0; k < 12; ++k) column_only_pattern(image, 30 - k, 20 + 2 * k, 22 + 2 * k);
    auto state = prepare_state(image);
    (void)find_finder_pattern(*state);
    EXPECT_EQ(state->column_candidate_count, 24);
    EXPECT_EQ(state->column_group_start, 0);
    EXPECT_EQ(state->column_group_size, 24);
}

TEST(FinderSearch, CandidateListsHold128) {
    BinaryArt image(60, 220);
    row_only_pattern(image, 10, 2, 210);
    auto state = prepare_state(image);
    EXPECT_EQ(find_finder_pattern(*state), FINDER_NOT_FOUND);
    EXPECT_EQ(state->row_candidate_count, 128);
    EXPECT_EQ(state->row_candidates[127].center_y, 2 + 127);
}

// Once 128 column hits are stored the scan goes to the last column, here in
// a stripe of its own, and leaves that column's runs behind all the same.
TEST(FinderSearch, FullColumnListJumpsToTheLastColumn) {
    BinaryArt image(300, 60);
    row_only_pattern(image, 200, 40, 46);   // row hits, so that the columns are scanned
    column_only_pattern(image, 5, 0, 139);  // 140 column hits, 128 of them kept
    for (int y = 0; y < 60; y += 3) image.set(299, y, true);
    image.fill(299, 20, 300, 29);
    image.fill(299, 40, 300, 43);
    for (std::uint8_t portable = 0; portable < 2; ++portable) {
        SCOPED_TRACE(int(portable));
        test_support::finder_scratch().portable_lanes = portable;
        auto state = prepare_state(image);
        (void)find_finder_pattern(*state);
        EXPECT_EQ(state->column_candidate_count, 128);
        EXPECT_EQ(state->column_candidates[127].center_x, 127);
        EXPECT_EQ(state->scan_line, 299);
        auto direct = prepare_state(image);
        direct->scan_line = 299;
        scan_column_runs(*direct);
        EXPECT_EQ(runs_of(*state), runs_of(*direct));
        EXPECT_GT(state->run_count, 3);
    }
    test_support::finder_scratch().portable_lanes = 0;
}

// Run with the widest vectors the processor has, then with the portable ones.
TEST(FinderSearch, ColumnHitsMatchTheDirectColumnScan) {
    std::mt19937 random(99);
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        test_support::finder_scratch().portable_lanes = trial % 2 == 0 ? 0 : 1;
        const auto w = static_cast<std::uint16_t>(30 + random() % 300);
        const auto h = static_cast<std::uint16_t>(30 + random() % 300);
        BinaryArt image(w, h);
        // Noise, or a light page of scattered dots whose light stretches the
        // copy stores as such.
        const bool sparse = trial % 4 >= 2;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) image.set(x, y, random() % (sparse ? 997 : 3) == 0);
        }
        for (int k = 0; k < 4; ++k) {
            const int m = 2 + int(random() % 4);
            draw_finder(image, int(random() % (w - 7 * m)), int(random() % (h - 7 * m)), m);
        }
        auto state = prepare_state(image);
        state->window_top = static_cast<std::uint16_t>(trial % 5);
        (void)find_finder_pattern(*state);

        auto direct = prepare_state(image);
        direct->window_top = state->window_top;
        std::vector<FinderCandidate> expected;
        for (int x = 0; x < w; ++x) {
            direct->scan_line = static_cast<std::uint16_t>(x);
            scan_column_runs(*direct);
            if (match_finder_runs(*direct) == 0 && expected.size() < 128) {
                expected.push_back({direct->pattern_start, direct->pattern_end, direct->scan_line,
                                    direct->pattern_center});
            }
        }
        ASSERT_EQ(state->column_candidate_count, expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(state->column_candidates[i].edge_first, expected[i].edge_first);
            EXPECT_EQ(state->column_candidates[i].edge_last, expected[i].edge_last);
            EXPECT_EQ(state->column_candidates[i].center_x, expected[i].center_x);
            EXPECT_EQ(state->column_candidates[i].center_y, expected[i].center_y);
        }
        // The last column scanned leaves its runs behind.
        EXPECT_EQ(runs_of(*state), runs_of(*direct));
    }
    test_support::finder_scratch().portable_lanes = 0;
}

// The search cuts rows in place where the state has them as line words (as
// the binarization leaves them) and loads them from the BinaryImage
// otherwise: both give the same hits, bands and finder, windows starting on
// a word and off one included.
TEST(FinderSearch, RowsCutInPlaceGiveTheSameSearch) {
    std::mt19937 random(515);
    for (int trial = 0; trial < 40; ++trial) {
        const auto width = static_cast<std::uint16_t>(80 + random() % 500);
        const auto height = static_cast<std::uint16_t>(60 + random() % 200);
        BinaryArt image(width, height);
        const int density = 2 + int(random() % 5);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) image.set(x, y, random() % density == 0);
        }
        for (int k = 0; k < 3; ++k) {
            const int m = 1 + int(random() % 4);
            draw_finder(image, int(random() % (width - 7 * m)), int(random() % (height - 7 * m)),
                        m);
        }
        const std::size_t words = (width + 63u) / 64u;
        std::vector<std::uint64_t> lines(words * height, 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (image.get(x, y))
                    lines[std::size_t(y) * words + std::size_t(x) / 64] |= std::uint64_t{1}
                                                                           << (x % 64);
            }
        }
        auto loaded = prepare_state(image);
        auto in_place = prepare_state(image);
        in_place->line_rows = lines.data();
        in_place->line_row_words = static_cast<std::uint32_t>(words);
        const std::uint16_t left = trial % 3 == 0 ? 64 : trial % 3 == 1 ? 0 : 5;
        for (auto* state : {&loaded, &in_place}) {
            (*state)->window_left = std::min<std::uint16_t>(left, width - 1);
            (*state)->window_top = static_cast<std::uint16_t>(trial % 4);
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " left " << left);
        const ReadStatus status = find_finder_pattern(*loaded);
        ASSERT_EQ(find_finder_pattern(*in_place), status);
        ASSERT_EQ(in_place->row_candidate_count, loaded->row_candidate_count);
        ASSERT_EQ(in_place->column_candidate_count, loaded->column_candidate_count);
        for (std::uint16_t i = 0; i < loaded->row_candidate_count; ++i) {
            EXPECT_EQ(in_place->row_candidates[i].center_x, loaded->row_candidates[i].center_x);
            EXPECT_EQ(in_place->row_candidates[i].center_y, loaded->row_candidates[i].center_y);
        }
        EXPECT_EQ(in_place->row_group_start, loaded->row_group_start);
        EXPECT_EQ(in_place->row_group_size, loaded->row_group_size);
        EXPECT_EQ(in_place->finder_x, loaded->finder_x);
        EXPECT_EQ(in_place->finder_y, loaded->finder_y);
        EXPECT_EQ(runs_of(*in_place), runs_of(*loaded));
    }
}

TEST(FinderSearch, EmptyWindowsFindNothing) {
    BinaryArt image(50, 40);
    draw_finder(image, 10, 10, 3);
    struct Case {
        const char* name;
        std::uint16_t width, height, left, top, right, bottom;
    };
    const Case cases[] = {
        {"no columns", 0, 40, 0, 0, 65535, 39},
        {"no rows", 50, 0, 0, 0, 49, 65535},
        {"left past right", 50, 40, 30, 0, 20, 39},
        {"top past bottom", 50, 40, 0, 30, 49, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = prepare_state(image);
        state->bits_width = c.width;
        state->bits_height = c.height;
        state->window_left = c.left;
        state->window_top = c.top;
        state->window_right = c.right;
        state->window_bottom = c.bottom;
        EXPECT_EQ(find_finder_pattern(*state), FINDER_NOT_FOUND);
    }
}

TEST(FinderSearch, WindowPastTheImageIsClipped) {
    BinaryArt image(50, 40);
    draw_finder(image, 10, 10, 3);
    auto state = prepare_state(image);
    state->window_right = 4000;
    state->window_bottom = 4000;
    EXPECT_EQ(find_finder_pattern(*state), SUCCESS);
    EXPECT_EQ(state->finder_x, 10 + 10);
}

}  // namespace
