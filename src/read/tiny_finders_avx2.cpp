// The tiny finders' AVX2 row scan: the row test on thirty-two neighbouring
// pixels a step, the dark samples' least darkness less the light ones'
// greatest, kept where it exceeds RUN_MARGIN.
#include "read/tiny_finders_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace glim {

namespace {

constexpr std::size_t WIDE_LANES = 32;

std::uint32_t row_tests_avx2(const std::uint8_t* at, std::size_t m) {
    const auto get = [at](std::ptrdiff_t offset) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + offset));
    };
    const auto d = static_cast<std::ptrdiff_t>(m);
    const __m256i dark = _mm256_min_epu8(
        _mm256_min_epu8(_mm256_min_epu8(get(-3 * d), get(-d)), _mm256_min_epu8(get(0), get(d))),
        get(3 * d));
    const __m256i light = _mm256_max_epu8(_mm256_max_epu8(get(-2 * d), get(2 * d)),
                                          _mm256_max_epu8(get(-4 * d), get(4 * d)));
    const __m256i over = _mm256_subs_epu8(_mm256_subs_epu8(dark, light),
                                          _mm256_set1_epi8(static_cast<char>(RUN_MARGIN)));
    return ~static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(over, _mm256_setzero_si256())));
}

}  // namespace

std::size_t next_row_hits_avx2(const std::uint8_t* row, std::size_t x, std::size_t last,
                               std::size_t m, std::uint32_t& passed) {
    for (; x < last; x += WIDE_LANES) {
        passed = row_tests_avx2(row + (x < last - WIDE_LANES ? x : last - WIDE_LANES), m);
        if (passed != 0) return x;
    }
    passed = 0;
    return x;
}

}  // namespace glim

#endif
