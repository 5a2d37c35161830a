// What read_large.cpp and read_large_avx2.cpp share: the taps of the area
// reduction's pass across a plane row, and that pass's AVX2 form, called
// only when avx2_kernels() is true.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glim {

// The columns one plane pixel takes across: at most this many (the picture's
// side over the plane's, at most 16384 / 1280, plus the one each end shares).
constexpr std::uint32_t MAX_REDUCTION_TAPS = 15;

// Plane pixel x of a row is the sum over k < taps of weight[k][x] x
// column[min(start[x] + k, last)], divided by `total` and rounded (weights
// past a pixel's own columns 0): the pass across one plane row.
struct ReductionTaps {
    std::uint32_t taps;
    std::uint32_t last;  // the picture's last column
    const std::uint32_t* start;
    const std::uint32_t* weight;  // taps rows of `stride` weights
    std::size_t stride;
};

#if defined(__x86_64__)
// The AVX2 form, eight pixels at a time, for sums below 2^32 (a total below
// 2^24): plane pixels 0 .. out_width - 1 of the row from `column` into
// `out`; returns the first pixel left (a multiple of 8).
[[nodiscard]] std::uint32_t reduce_row_avx2(const ReductionTaps& taps, const std::uint32_t* column,
                                            std::uint32_t out_width, std::uint32_t total,
                                            std::uint8_t* out);
#endif

}  // namespace glim
