// The AVX2 forms of the spot map's byte loops: a band's column ranges and a
// row's colours, 32 pixels a step. Built for AVX2 (glim_avx2_sources) and
// called only when avx2_kernels() is true; the portable forms are in
// finder_map.cpp.
#include "locate/finder_map_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace glim {

std::uint32_t widen_ranges_avx2(const std::uint8_t* row, std::uint8_t* low, std::uint8_t* high,
                                std::uint32_t width) {
    std::uint32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        auto* lo = reinterpret_cast<__m256i*>(low + x);
        auto* hi = reinterpret_cast<__m256i*>(high + x);
        _mm256_storeu_si256(lo, _mm256_min_epu8(_mm256_loadu_si256(lo), pixels));
        _mm256_storeu_si256(hi, _mm256_max_epu8(_mm256_loadu_si256(hi), pixels));
    }
    return x;
}

std::uint32_t row_colours_avx2(const std::uint8_t* row, const std::uint8_t* threshold,
                               std::uint8_t* dark, std::uint32_t width) {
    const __m256i one = _mm256_set1_epi8(1);
    std::uint32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        const __m256i limit = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(threshold + x));
        // pixel <= threshold where the smaller of the two is the pixel.
        const __m256i light = _mm256_cmpeq_epi8(_mm256_min_epu8(pixels, limit), pixels);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dark + x), _mm256_andnot_si256(light, one));
    }
    return x;
}

}  // namespace glim

#endif
