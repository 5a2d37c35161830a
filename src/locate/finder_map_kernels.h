// The spot map's byte loops whose AVX2 forms live in finder_map_avx2.cpp,
// called only when avx2_kernels() is true. Each handles the leading whole
// vectors of its row and returns how many pixels it did; the portable form
// in finder_map.cpp does the rest.
#pragma once

#include <cstdint>

namespace glim {

// low[x] = min(low[x], row[x]) and high[x] = max(high[x], row[x]).
std::uint32_t widen_ranges_avx2(const std::uint8_t* row, std::uint8_t* low, std::uint8_t* high,
                                std::uint32_t width);

// dark[x] = 1 where row[x] > threshold[x], else 0.
std::uint32_t row_colours_avx2(const std::uint8_t* row, const std::uint8_t* threshold,
                               std::uint8_t* dark, std::uint32_t width);

}  // namespace glim
