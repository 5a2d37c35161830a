// What read_large.cpp and reduction_avx2.cpp share: one plane row of the
// area reduction from its weighed column sums, and the AVX2 form of its loop
// (built through glim_avx2_sources), called only when avx2_kernels() is true.
#pragma once

#include <cstdint>

namespace glim {

// A finished plane row of the reduction: plane pixel x sums the weighed
// columns group_start[x] .. group_start[x + 1] - 1 (`running` holds their
// sums from column 0, modulo 2^32: a group's sum is below 2^26), times
// `out_width`, gives the share rest[x - 1] of the column before the group to
// it and rest[x] of its own last column to the next pixel; the result over
// `total`, rounded, is the pixel.
struct ReductionRow {
    const std::uint32_t* group_start;  // out_width + 1 entries
    const std::uint32_t* rest;         // out_width entries
    const std::uint32_t* column;
    const std::uint32_t* running;  // width + 1 entries
    std::uint32_t out_width;
    std::uint64_t total;  // width x height, at most 2^28
};

#if defined(__x86_64__)
// Plane pixels 1 .. into `out`, four at a time, as far as whole fours go;
// returns the first pixel left. The sums (below 2^37) are exact as doubles,
// and each quotient is corrected by its remainder, so every pixel is the
// rounded mean the portable form gives.
[[nodiscard]] std::uint32_t put_reduced_row_avx2(const ReductionRow& row, std::uint8_t* out);
#endif

}  // namespace glim
