// The band fallback of the finder search: when the largest row band and the
// largest column band give no symbol, the other bands of the same candidate
// lists are paired in turn, largest first, and each pair that meets is
// located as the search's own pair would be.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "locate/locator_state.h"

namespace glim {

constexpr std::uint16_t MAX_BANDS = 8;  // bands kept per direction, the largest ones

// A run of neighbouring candidates of one list: list[start .. start + size - 1].
struct FinderBand {
    std::uint16_t start;
    std::uint16_t size;
};

// The bands of a candidate list, grouped as the finder search groups them
// (keys at most 4 apart, a fall of the key also joins), the largest first
// and among equal sizes the earliest first; at most MAX_BANDS of them, the
// count returned.
[[nodiscard]] std::uint16_t list_finder_bands(std::span<const FinderCandidate> list,
                                              std::array<FinderBand, MAX_BANDS>& bands);

// The candidate lists of one finder search, kept for a later try of its
// other bands on the same BinaryImage.
struct FinderHits {
    std::array<FinderCandidate, MAX_CANDIDATES> row_candidates;
    std::array<FinderCandidate, MAX_CANDIDATES> column_candidates;
    std::uint16_t row_count;
    std::uint16_t column_count;
};

void keep_finder_hits(const LocatorState& searched, FinderHits& hits);

// `state` (set up by prepare_locator over the same BinaryImage) with the
// kept lists, as the finder search left them.
void restore_finder_hits(const FinderHits& hits, LocatorState& state);

// True when some pair of bands besides the search's own has a row hit and a
// column hit close enough to pair. Changes the state's bands and finder.
[[nodiscard]] bool other_bands_meet(LocatorState& searched);

// The pairs of bands still to try on one slice's candidate lists, in order of
// the sum of their ranks (the search's own pair, rank 0 + 0, is never tried).
struct BandPairs {
    std::array<FinderBand, MAX_BANDS> row_bands;
    std::array<FinderBand, MAX_BANDS> column_bands;
    std::uint16_t row_count;
    std::uint16_t column_count;
    std::uint16_t next;  // index into the rank-sum order of all pairs
};

// Sets up the pairs from a state the finder search has filled (its
// candidate lists); false when there is no pair besides the search's own.
[[nodiscard]] bool start_band_pairs(const LocatorState& searched, BandPairs& pairs);

// A pair of bands whose candidates meet but whose direction or quarter turn
// could not be found, handed to `call` before the search goes on.
struct UnsettledPair {
    void (*call)(void* user, const LocatorState& state);
    void* user;
};

// The next pair of bands whose candidates meet and whose symbol is located
// (rotation, orientation and extent found): `located` is a copy of
// `searched` with that pair's finder and frame. False once no pair is left.
// With `unsettled`, each pair passed over on the way that met but was not
// located goes to it.
[[nodiscard]] bool next_located_pair(const LocatorState& searched, BandPairs& pairs,
                                     LocatorState& located,
                                     const UnsettledPair* unsettled = nullptr);

}  // namespace glim
