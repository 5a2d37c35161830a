// Each byte of a 256-bit vector with its bits turned round (bit 0 becomes
// bit 7), by looking up its two halves: the BinaryImage keeps a row's first
// pixel in a byte's highest bit, the finder search's line words in the
// lowest. Only for the *_avx2.cpp kernels, which are built for AVX2.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

namespace glim {

inline __m256i turn_bytes_avx2(__m256i v) {
    // Nibble n turned round, as the low half of a byte; shifted, as the high.
    const __m256i low_half = _mm256_setr_epi8(0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5,
                                              0xD, 0x3, 0xB, 0x7, 0xF, 0x0, 0x8, 0x4, 0xC, 0x2, 0xA,
                                              0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF);
    const __m256i high_half = _mm256_slli_epi16(low_half, 4);  // no half crosses a byte
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_and_si256(v, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    return _mm256_or_si256(_mm256_shuffle_epi8(high_half, low), _mm256_shuffle_epi8(low_half, high));
}

}  // namespace glim
#endif
