// The band fallback: every band of the row and column candidate lists, and
// the pairs of them beyond the largest two, located one after the other.
#include "locator/finder_bands.h"

#include "locator/finder_search.h"
#include "locator/rotation.h"
#include "locator/sampling.h"
#include "locator/symbol_frame.h"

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

}  // namespace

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
    pairs.row_count = list_finder_bands(
        std::span<const FinderCandidate>(searched.row_candidates.data(), searched.row_candidate_count),
        pairs.row_bands);
    pairs.column_count = list_finder_bands(
        std::span<const FinderCandidate>(searched.column_candidates.data(),
                                         searched.column_candidate_count),
        pairs.column_bands);
    pairs.next = 1;  // pair 0 is the search's own
    return pairs.row_count * pairs.column_count > 1;
}

bool next_located_pair(const LocatorState& searched, BandPairs& pairs, LocatorState& located) {
    // Pair k of the order: rank sums 0, 1, 1, 2, 2, 2, ...; within one sum
    // the row band's rank rises.
    constexpr std::uint16_t total = (2 * MAX_BANDS - 1) * (2 * MAX_BANDS) / 2;  // sums 0 .. 14
    while (pairs.next < total) {
        std::uint16_t k = pairs.next++;
        std::uint16_t sum = 0;
        while (k > sum) {
            k = static_cast<std::uint16_t>(k - sum - 1);
            ++sum;
        }
        const std::uint16_t row = k;
        const std::uint16_t column = static_cast<std::uint16_t>(sum - k);
        if (row >= pairs.row_count || column >= pairs.column_count) continue;
        located = searched;
        located.row_group_start = pairs.row_bands[row].start;
        located.row_group_size = pairs.row_bands[row].size;
        located.column_group_start = pairs.column_bands[column].start;
        located.column_group_size = pairs.column_bands[column].size;
        if (pair_finder_bands(located) != 0) continue;
        if (estimate_rotation(located) != 0) continue;
        if (determine_orientation(located) != 0) continue;
        measure_finder_extent(located);
        return true;
    }
    return false;
}

}  // namespace glim
