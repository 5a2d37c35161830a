// The band fallback: every band of the row and column candidate lists, and
// the pairs of them beyond the largest two, located one after the other.
#include "locate/finder_bands.h"

#include <algorithm>

#include "locate/finder_search.h"
#include "locate/rotation.h"
#include "locate/sampling.h"
#include "locate/symbol_frame.h"

namespace glim {

namespace {

constexpr std::int32_t BAND_GAP = 4;  // the finder search's gap between hits of one band

// Keeps `band` among the largest MAX_BANDS of `bands` (sorted, largest
// first; a later band of equal size goes after the earlier ones).
void keep_band(FinderBand band, std::array<FinderBand, MAX_BANDS>& bands, std::uint16_t& count) {
    std::uint16_t at = count;
    while (at > 0 && bands[at - 1].size < band.size) --at;
    if (at >= MAX_BANDS) return;
    const std::uint16_t last = count < MAX_BANDS ? count : MAX_BANDS - 1;
    for (std::uint16_t k = last; k > at; --k) bands[k] = bands[k - 1];
    bands[at] = band;
    if (count < MAX_BANDS) ++count;
}

// The pair of bands of rank-sum order index k: (row rank, column rank).
void pair_ranks(std::uint16_t k, std::uint16_t& row, std::uint16_t& column) {
    std::uint16_t sum = 0;
    while (k > sum) {
        k = static_cast<std::uint16_t>(k - sum - 1);
        ++sum;
    }
    row = k;
    column = static_cast<std::uint16_t>(sum - k);
}

// Pairs of bands with ranks below MAX_BANDS: rank sums 0 .. 14.
constexpr std::uint16_t PAIR_ORDER = (2 * MAX_BANDS - 1) * (2 * MAX_BANDS) / 2;

// The state's bands set to row band `row` and column band `column`.
void set_bands(const BandPairs& pairs, std::uint16_t row, std::uint16_t column,
               LocatorState& state) {
    state.row_group_start = pairs.row_bands[row].start;
    state.row_group_size = pairs.row_bands[row].size;
    state.column_group_start = pairs.column_bands[column].start;
    state.column_group_size = pairs.column_bands[column].size;
}

}  // namespace

void keep_finder_hits(const LocatorState& searched, FinderHits& hits) {
    hits.row_count = std::min(searched.row_candidate_count, MAX_CANDIDATES);
    hits.column_count = std::min(searched.column_candidate_count, MAX_CANDIDATES);
    std::copy_n(searched.row_candidates.begin(), hits.row_count, hits.row_candidates.begin());
    std::copy_n(searched.column_candidates.begin(), hits.column_count,
                hits.column_candidates.begin());
}

void restore_finder_hits(const FinderHits& hits, LocatorState& state) {
    state.row_candidate_count = hits.row_count;
    state.column_candidate_count = hits.column_count;
    std::copy_n(hits.row_candidates.begin(), hits.row_count, state.row_candidates.begin());
    std::copy_n(hits.column_candidates.begin(), hits.column_count, state.column_candidates.begin());
}

bool other_bands_meet(LocatorState& searched) {
    BandPairs pairs;
    if (!start_band_pairs(searched, pairs)) return false;
    for (std::uint16_t k = 1; k < PAIR_ORDER; ++k) {
        std::uint16_t row = 0;
        std::uint16_t column = 0;
        pair_ranks(k, row, column);
        if (row >= pairs.row_count || column >= pairs.column_count) continue;
        set_bands(pairs, row, column, searched);
        if (pair_finder_bands(searched) == ReadStatus::SUCCESS) return true;
    }
    return false;
}

std::uint16_t list_finder_bands(std::span<const FinderCandidate> list,
                                std::array<FinderBand, MAX_BANDS>& bands) {
    std::uint16_t count = 0;
    if (list.empty()) return 0;
    std::uint16_t start = 0;
    for (std::size_t i = 1; i <= list.size(); ++i) {
        if (i < list.size() &&
            std::int32_t{list[i].center_y} - std::int32_t{list[i - 1].center_y} <= BAND_GAP) {
            continue;
        }
        keep_band({start, static_cast<std::uint16_t>(i - start)}, bands, count);
        start = static_cast<std::uint16_t>(i);
    }
    return count;
}

bool start_band_pairs(const LocatorState& searched, BandPairs& pairs) {
    pairs = BandPairs{};
    pairs.row_count =
        list_finder_bands(std::span<const FinderCandidate>(searched.row_candidates.data(),
                                                           searched.row_candidate_count),
                          pairs.row_bands);
    pairs.column_count =
        list_finder_bands(std::span<const FinderCandidate>(searched.column_candidates.data(),
                                                           searched.column_candidate_count),
                          pairs.column_bands);
    pairs.next = 1;  // pair 0 is the search's own
    return pairs.row_count * pairs.column_count > 1;
}

bool next_located_pair(const LocatorState& searched, BandPairs& pairs, LocatorState& located,
                       const UnsettledPair* unsettled) {
    // Pair k of the order: rank sums 0, 1, 1, 2, 2, 2, ...; within one sum
    // the row band's rank rises.
    // A pairing that fails changes nothing but the bands, so `located` is
    // copied afresh only after one that meets.
    located = searched;
    while (pairs.next < PAIR_ORDER) {
        std::uint16_t row = 0;
        std::uint16_t column = 0;
        pair_ranks(pairs.next++, row, column);
        if (row >= pairs.row_count || column >= pairs.column_count) continue;
        set_bands(pairs, row, column, located);
        if (pair_finder_bands(located) != ReadStatus::SUCCESS) continue;
        if (estimate_rotation(located) == 0 && determine_orientation(located) == 0) {
            measure_finder_extent(located);
            return true;
        }
        if (unsettled != nullptr) unsettled->call(unsettled->user, located);
        located = searched;
    }
    return false;
}

}  // namespace glim
