// The picture loaders' AVX2 kernel: stored 24-bit rows into darkness bytes,
// 32 pixels a step.
#include "picture/image_acquisition_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace glim {

// Eight pixels to a load: each 128-bit lane takes four, a byte shuffle
// spreads them to four bytes each (b g r and a zero), a multiply-add gives
// 33 b + 34 g and 33 r side by side, and a horizontal add their sum, which
// is 25500 less the sum of the inverted ones. Only the 96 bytes of 32 pixels
// are read, and none before them: a load starting 4 bytes early puts pixels
// 0..3 at bytes 4..15 of the lower lane and pixels 4..7 at bytes 0..11 of
// the upper, so one shuffle spreads both; the first load of a row, which has
// no bytes before it, and the last load of each step, which would read past
// them, move their dwords between the lanes first.
std::size_t convert_row_avx2(const std::uint8_t* row, std::uint8_t* out, std::size_t width) {
    // Lower lane, upper lane.
    // clang-format off
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i spread_early = _mm256_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1,
                                                  0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i spread_last = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                                 4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    // clang-format on
    const __m256i weights = _mm256_set1_epi32(33 | 34 << 8 | 33 << 16);
    // Dwords 0..3 to the lower lane, 3..6 to the upper: pixels 0..3 and 4..7.
    const __m256i halves = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
    const __m256i halves_last = _mm256_setr_epi32(2, 3, 4, 5, 4, 5, 6, 7);
    const __m256i full = _mm256_set1_epi16(static_cast<std::int16_t>(MAX_WEIGHTED_SUM));
    const __m256i divide = _mm256_set1_epi16(static_cast<std::int16_t>(DIVIDE_100_FACTOR));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    // The two weighted parts of eight pixels, 16 bits each.
    const auto parts = [&](__m256i pixels) { return _mm256_maddubs_epi16(pixels, weights); };
    const auto moved = [&](const std::uint8_t* p, __m256i pick, __m256i shuffle) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        return parts(_mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, pick), shuffle));
    };
    const auto early = [&](const std::uint8_t* p) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 4));
        return parts(_mm256_shuffle_epi8(v, spread_early));
    };
    const auto darkness = [&](__m256i weighted) {
        return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_sub_epi16(full, weighted), divide),
                                 DIVIDE_100_SHIFT - 16);
    };
    // Pixels 0..3, 8..11 in the lower lane, 4..7, 12..15 in the upper; then
    // 16.. likewise. The sums are at most 25500, so 16 bits hold them.
    const auto step = [&](std::size_t x, __m256i first_parts) {
        const std::uint8_t* bgr = row + 3 * x;
        const __m256i first = _mm256_hadd_epi16(first_parts, early(bgr + 24));
        const __m256i second =
            _mm256_hadd_epi16(early(bgr + 48), moved(bgr + 64, halves_last, spread_last));
        // Fours of pixels in the order 0 8 16 24 | 4 12 20 28, put back in order.
        const __m256i bytes = _mm256_packus_epi16(darkness(first), darkness(second));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_permutevar8x32_epi32(bytes, order));
    };
    if (width < 32) return 0;
    step(0, moved(row, halves, spread));
    std::size_t x = 32;
    for (; x + 32 <= width; x += 32) step(x, early(row + 3 * x));
    return x;
}

}  // namespace glim

#endif
