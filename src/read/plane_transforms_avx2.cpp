// The AVX2 form of invert_plane's loop: a plane's bytes complemented 64 at a
// time, two 32-byte vectors a step. Built for AVX2 (glim_avx2_sources) and
// called only when avx2_kernels() is true; the portable form is in
// plane_transforms.cpp.
#include "read/plane_transforms.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace glim {

std::size_t complement_bytes_avx2(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
    const __m256i ones = _mm256_set1_epi8(-1);
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_xor_si256(a, ones));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), _mm256_xor_si256(b, ones));
    }
    return i;
}

}  // namespace glim

#endif
