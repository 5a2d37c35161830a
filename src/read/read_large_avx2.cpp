// The AVX2 form of the area reduction's pass across a plane row: each tap's
// columns gathered for eight pixels, weighed and summed in 32 bits, and the
// sums divided by the total in double precision, exactly. Built for AVX2
// (glim_avx2_sources) and called only when avx2_kernels() is true; the
// portable form is in read_large.cpp.
#include "read/read_large_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace glim {

std::uint32_t reduce_row_avx2(const ReductionTaps& taps, const std::uint32_t* column,
                              std::uint32_t out_width, std::uint32_t total, std::uint8_t* out) {
    // floor((n + total / 2) / total) for n + total / 2 below 2^32: the
    // quotient is below 256, so the product with the rounded inverse is
    // within 2^-43 of it, while a quotient short of an integer is short by
    // at least 1 / total >= 2^-24; 2^-30 added carries an exact quotient
    // over its integer without carrying any other to the next.
    const __m256d inverse = _mm256_set1_pd(1.0 / static_cast<double>(total));
    const __m256d nudge = _mm256_set1_pd(1.0 / static_cast<double>(1u << 30));
    const __m256d high_bit = _mm256_set1_pd(2147483648.0);
    const __m256i sign = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    const __m256i half = _mm256_set1_epi32(static_cast<int>(total / 2));
    const __m256i last = _mm256_set1_epi32(static_cast<int>(taps.last));
    const auto* const columns = reinterpret_cast<const int*>(column);
    // Four unsigned 32-bit lanes as doubles, divided and floored.
    const auto quotient = [&](__m128i lanes) {
        const __m256d wide = _mm256_add_pd(
            _mm256_cvtepi32_pd(_mm_xor_si128(lanes, _mm256_castsi256_si128(sign))), high_bit);
        return _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(wide, inverse), nudge));
    };
    std::uint32_t x = 0;
    for (; x + 8 <= out_width; x += 8) {
        const __m256i start = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.start + x));
        __m256i sum = half;
        for (std::uint32_t k = 0; k < taps.taps; ++k) {
            const __m256i at = _mm256_min_epu32(
                _mm256_add_epi32(start, _mm256_set1_epi32(static_cast<int>(k))), last);
            const __m256i values = _mm256_i32gather_epi32(columns, at, 4);
            const __m256i weight = _mm256_loadu_si256(
                reinterpret_cast<const __m256i*>(taps.weight + k * taps.stride + x));
            sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(values, weight));
        }
        const __m128i low = quotient(_mm256_castsi256_si128(sum));
        const __m128i high = quotient(_mm256_extracti128_si256(sum, 1));
        const __m128i words = _mm_packus_epi32(low, high);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(words, words));
    }
    return x;
}

}  // namespace glim

#endif
