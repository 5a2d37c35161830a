// The picture loaders' AVX2 kernel: stored 24-bit rows into darkness bytes,
// 32 pixels a step.
#include "picture/image_acquisition_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace glim {

// Eight pixels to a load: each 128-bit lane takes four, a byte shuffle
// spreads them to four bytes each (b g r and a zero), and two multiply-adds
// give the weighted sum of the stored channels, 33 b + 34 g + 33 r, which is
// 25500 less the sum of the inverted ones. Only the 96 bytes of 32 pixels
// are read: the last load starts 8 bytes early and its upper lane finds its
// pixels 4 bytes on.
std::size_t convert_row_avx2(const std::uint8_t* row, std::uint8_t* out, std::size_t width) {
    // Lower lane, upper lane.
    // clang-format off
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i spread_last = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                                 4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    // clang-format on
    const __m256i weights = _mm256_set1_epi32(33 | 34 << 8 | 33 << 16);
    const __m256i ones = _mm256_set1_epi16(1);
    // Dwords 0..3 to the lower lane, 3..6 to the upper: pixels 0..3 and 4..7.
    const __m256i halves = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
    const __m256i halves_last = _mm256_setr_epi32(2, 3, 4, 5, 4, 5, 6, 7);
    const __m256i full = _mm256_set1_epi16(static_cast<std::int16_t>(MAX_WEIGHTED_SUM));
    const __m256i divide = _mm256_set1_epi16(static_cast<std::int16_t>(DIVIDE_100_FACTOR));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const auto sums = [&](const std::uint8_t* p, __m256i pick, __m256i shuffle) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i pixels = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, pick), shuffle);
        return _mm256_madd_epi16(_mm256_maddubs_epi16(pixels, weights), ones);
    };
    const auto darkness = [&](__m256i weighted) {
        return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_sub_epi16(full, weighted), divide),
                                 DIVIDE_100_SHIFT - 16);
    };
    std::size_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const std::uint8_t* bgr = row + 3 * x;
        // Pixels 0..3, 8..11 in the lower lane, 4..7, 12..15 in the upper;
        // then 16.. likewise.
        const __m256i first =
            _mm256_packus_epi32(sums(bgr, halves, spread), sums(bgr + 24, halves, spread));
        const __m256i second = _mm256_packus_epi32(sums(bgr + 48, halves, spread),
                                                   sums(bgr + 64, halves_last, spread_last));
        // Fours of pixels in the order 0 8 16 24 | 4 12 20 28, put back in order.
        const __m256i bytes = _mm256_packus_epi16(darkness(first), darkness(second));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_permutevar8x32_epi32(bytes, order));
    }
    return x;
}

}  // namespace glim

#endif
