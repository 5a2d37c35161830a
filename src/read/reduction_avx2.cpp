// The AVX2 form of the area reduction's row loop: four plane pixels a step,
// their group sums gathered from the running column sums and the shares of
// the straddling columns from the columns themselves, worked in doubles.
// Built for AVX2 (glim_avx2_sources) and called only when avx2_kernels() is
// true; the portable form is in read_large.cpp.
#include "read/reduction_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace glim {

std::uint32_t put_reduced_row_avx2(const ReductionRow& row, std::uint8_t* out) {
    const auto* running = reinterpret_cast<const int*>(row.running);
    const auto* column = reinterpret_cast<const int*>(row.column);
    const __m256d out_width = _mm256_set1_pd(static_cast<double>(row.out_width));
    const __m256d total = _mm256_set1_pd(static_cast<double>(row.total));
    const __m256d inverse = _mm256_set1_pd(1.0 / static_cast<double>(row.total));
    const __m256d half = _mm256_set1_pd(static_cast<double>(row.total / 2));
    const __m256d one = _mm256_set1_pd(1.0);
    const __m128i ones = _mm_set1_epi32(1);
    std::uint32_t x = 1;
    for (; x + 4 <= row.out_width; x += 4) {
        const auto at = [](const std::uint32_t* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        const __m128i start = at(row.group_start + x);
        const __m128i end = at(row.group_start + x + 1);
        const __m128i sum = _mm_sub_epi32(_mm_i32gather_epi32(running, end, 4),
                                          _mm_i32gather_epi32(running, start, 4));
        const __m128i last = _mm_i32gather_epi32(column, _mm_sub_epi32(end, ones), 4);
        const __m128i before = _mm_i32gather_epi32(column, _mm_sub_epi32(start, ones), 4);
        const __m256d given =
            _mm256_mul_pd(_mm256_cvtepi32_pd(at(row.rest + x)), _mm256_cvtepi32_pd(last));
        const __m256d carried =
            _mm256_mul_pd(_mm256_cvtepi32_pd(at(row.rest + x - 1)), _mm256_cvtepi32_pd(before));
        const __m256d weighed = _mm256_add_pd(
            _mm256_sub_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(sum), out_width), given), carried);
        const __m256d n = _mm256_add_pd(weighed, half);
        __m256d q = _mm256_floor_pd(_mm256_mul_pd(n, inverse));
        const __m256d remainder = _mm256_sub_pd(n, _mm256_mul_pd(q, total));
        q = _mm256_sub_pd(
            q, _mm256_and_pd(_mm256_cmp_pd(remainder, _mm256_setzero_pd(), _CMP_LT_OQ), one));
        q = _mm256_add_pd(q, _mm256_and_pd(_mm256_cmp_pd(remainder, total, _CMP_GE_OQ), one));
        const __m128i words = _mm_packus_epi32(_mm256_cvttpd_epi32(q), _mm_setzero_si128());
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, _mm_setzero_si128()));
        __builtin_memcpy(out + x, &bytes, 4);
    }
    return x;
}

}  // namespace glim

#endif
