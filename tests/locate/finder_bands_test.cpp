// The band fallback's lists: bands grouped as the finder search groups them,
// the largest first, and the pairs it locates beyond the search's own.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "locate/finder_bands.h"

using namespace glim;

namespace {

std::vector<FinderCandidate> with_keys(std::initializer_list<std::uint16_t> keys) {
    std::vector<FinderCandidate> list;
    for (const std::uint16_t key : keys) list.push_back({0, 0, 0, key});
    return list;
}

TEST(FinderBands, ListsBandsLargestFirstEarliestAmongEqual) {
    struct Case {
        const char* name;
        std::vector<FinderCandidate> list;
        std::vector<FinderBand> bands;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"one hit", with_keys({7}), {{0, 1}}},
        // Gaps of up to 4 join, 5 splits; a fall of the key joins.
        {"gap 4 joins, 5 splits", with_keys({10, 14, 19, 20}), {{0, 2}, {2, 2}}},
        {"a fall joins",
         with_keys({30, 30, 50, 50, 68, 68, 62, 62, 62, 62}),
         {{4, 6}, {0, 2}, {2, 2}}},
        {"the largest last", with_keys({1, 20, 40, 41, 42}), {{2, 3}, {0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<FinderBand, MAX_BANDS> bands{};
        const std::uint16_t count = list_finder_bands(c.list, bands);
        ASSERT_EQ(count, c.bands.size());
        for (std::size_t i = 0; i < c.bands.size(); ++i) {
            EXPECT_EQ(bands[i].start, c.bands[i].start) << i;
            EXPECT_EQ(bands[i].size, c.bands[i].size) << i;
        }
    }
}

TEST(FinderBands, KeepsTheLargestBandsWhenThereAreMore) {
    // Twelve bands 10 apart; band 9 has three hits, band 11 two.
    std::vector<FinderCandidate> list;
    for (std::uint16_t b = 0; b < 12; ++b) {
        const std::uint16_t hits = b == 9 ? 3 : b == 11 ? 2 : 1;
        for (std::uint16_t h = 0; h < hits; ++h)
            list.push_back({0, 0, 0, static_cast<std::uint16_t>(10 * b + h)});
    }
    std::array<FinderBand, MAX_BANDS> bands{};
    ASSERT_EQ(list_finder_bands(list, bands), MAX_BANDS);
    EXPECT_EQ(bands[0].start, 9);
    EXPECT_EQ(bands[0].size, 3);
    EXPECT_EQ(bands[1].start, 13);
    EXPECT_EQ(bands[1].size, 2);
    // Then the single hits in their order, as far as there is room.
    for (std::uint16_t i = 2; i < MAX_BANDS; ++i) {
        EXPECT_EQ(bands[i].start, i - 2);
        EXPECT_EQ(bands[i].size, 1);
    }
}

}  // namespace

namespace {

// Row hits (x, row) and column hits (column, y) as the search lists them.
LocatorState searched_with(std::initializer_list<std::array<std::uint16_t, 2>> rows,
                           std::initializer_list<std::array<std::uint16_t, 2>> columns) {
    LocatorState state{};
    for (const auto& r : rows)
        state.row_candidates[state.row_candidate_count++] = {0, 0, r[0], r[1]};
    for (const auto& c : columns) {
        state.column_candidates[state.column_candidate_count++] = {0, 0, c[0], c[1]};
    }
    return state;
}

TEST(FinderBands, OtherBandsMeetOnlyWhenAPairBesidesTheLargestIsClose) {
    struct Case {
        const char* name;
        LocatorState state;
        bool meet;
    };
    const Case cases[] = {
        // Rows: a band of three at x 100 (the largest), one hit at x 20.
        // Columns: one hit at y 30, a band of three at y 200 (the largest).
        {"the small bands meet",
         searched_with({{100, 10}, {100, 11}, {100, 12}, {20, 30}},
                       {{20, 30}, {105, 200}, {106, 200}, {107, 200}}),
         true},
        // (A fall of the key joins a band, so the lone column hit comes first.)
        {"the largest row band with the small column band",
         searched_with({{100, 10}, {100, 11}, {100, 12}, {20, 300}},
                       {{100, 12}, {105, 200}, {106, 200}, {107, 200}}),
         true},
        {"nothing close besides the largest pair",
         searched_with({{100, 10}, {100, 11}, {100, 12}, {20, 300}},
                       {{100, 10}, {100, 11}, {100, 12}, {500, 30}}),
         false},
        {"one band each way", searched_with({{20, 30}, {20, 31}}, {{20, 30}}), false},
        {"17 pixels apart is too far",
         searched_with({{100, 10}, {100, 11}, {20, 30}}, {{37, 30}, {105, 200}, {106, 200}}),
         false},
        {"16 pixels apart is close enough",
         searched_with({{100, 10}, {100, 11}, {20, 30}}, {{36, 30}, {105, 200}, {106, 200}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocatorState state = c.state;
        EXPECT_EQ(other_bands_meet(state), c.meet);
    }
}

}  // namespace
