// The binarization's AVX2 kernels: the block statistics four rows at a time,
// the thresholds 32 pixels to a comparison, the despeckle scans on four rows
// or four words side by side, and the BinaryImage written 32 bytes a store.
#include "locate/binarize.h"
#include "locate/binarize_kernels.h"
#include "locate/byte_turn.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <type_traits>

namespace glim {

namespace {

// Four rows (or four words of columns) side by side in one 256-bit register.
typedef std::uint64_t WordQuad __attribute__((vector_size(32)));

void store_quad(std::uint64_t* row, std::size_t words, std::uint32_t w, WordQuad v) {
    row[w] = v[0];
    row[words + w] = v[1];
    row[2 * words + w] = v[2];
    row[3 * words + w] = v[3];
}

// Words w .. w + 3 of four rows, turned into the quads of words w, w + 1,
// w + 2 and w + 3 (a 4 x 4 transpose of words), and back.
void transpose_block(const __m256i (&in)[4], WordQuad (&out)[4]) {
    const __m256i t0 = _mm256_unpacklo_epi64(in[0], in[1]);
    const __m256i t1 = _mm256_unpackhi_epi64(in[0], in[1]);
    const __m256i t2 = _mm256_unpacklo_epi64(in[2], in[3]);
    const __m256i t3 = _mm256_unpackhi_epi64(in[2], in[3]);
    out[0] = WordQuad(_mm256_permute2x128_si256(t0, t2, 0x20));
    out[1] = WordQuad(_mm256_permute2x128_si256(t1, t3, 0x20));
    out[2] = WordQuad(_mm256_permute2x128_si256(t0, t2, 0x31));
    out[3] = WordQuad(_mm256_permute2x128_si256(t1, t3, 0x31));
}

void store_block(std::uint64_t* row, std::size_t words, std::uint32_t w,
                 const WordQuad (&block)[4]) {
    const __m256i in[4] = {__m256i(block[0]), __m256i(block[1]), __m256i(block[2]),
                           __m256i(block[3])};
    WordQuad out[4];
    transpose_block(in, out);
    for (std::size_t k = 0; k < 4; ++k) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + k * words + w), __m256i(out[k]));
    }
}

}  // namespace

std::uint32_t reduce_four_rows_avx2(const std::uint8_t* p0, std::size_t stride, std::uint32_t rw,
                                    std::uint8_t* column_min, std::uint8_t* column_max) {
    const auto load = [](const std::uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    };
    std::uint32_t i = 0;
    for (; i + 32 <= rw; i += 32) {
        const __m256i a = load(p0 + i);
        const __m256i b = load(p0 + stride + i);
        const __m256i d = load(p0 + 2 * stride + i);
        const __m256i e = load(p0 + 3 * stride + i);
        const __m256i lo = _mm256_min_epu8(_mm256_min_epu8(a, b), _mm256_min_epu8(d, e));
        const __m256i hi = _mm256_max_epu8(_mm256_max_epu8(a, b), _mm256_max_epu8(d, e));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(column_min + i),
                            _mm256_min_epu8(lo, load(column_min + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(column_max + i),
                            _mm256_max_epu8(hi, load(column_max + i)));
    }
    return i;
}

void threshold_rows_avx2(const std::uint8_t* pixels, std::size_t pixel_stride,
                         const std::uint8_t* thresholds, std::uint64_t* words_out,
                         std::size_t words_stride, std::uint32_t words, std::uint32_t rows) {
    const __m256i sign = _mm256_set1_epi8(static_cast<char>(SIGN_BIT));
    const auto dark = [sign](const std::uint8_t* v, const std::uint8_t* u) {
        const __m256i a =
            _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)), sign);
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u));
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(a, b)));
    };
    for (std::uint32_t row = 0; row < rows; ++row) {
        const std::uint8_t* const p = pixels + row * pixel_stride;
        // The two halves of a word go straight to its two 32-bit halves (the
        // processor stores the low one first).
        auto* halves = reinterpret_cast<unsigned char*>(words_out + row * words_stride);
        // Four words a step, pixels and thresholds at one offset; then the
        // halves left one by one.
        std::size_t at = 0;
        const std::size_t quads_end = std::size_t{words / 4} * 4 * BINARIZE_CHUNK;
        for (; at != quads_end; at += 4 * BINARIZE_CHUNK) {
#pragma GCC unroll 8
            for (std::size_t q = 0; q < 8; ++q) {
                const std::uint32_t quarter = dark(p + at + 32 * q, thresholds + at + 32 * q);
                std::memcpy(halves + 4 * q, &quarter, sizeof quarter);
            }
            halves += 32;
        }
        const std::uint32_t left = 2 * (words % 4);  // 32-pixel halves
        for (std::uint32_t q = 0; q < left; ++q) {
            const std::uint32_t quarter = dark(p + at + 32 * q, thresholds + at + 32 * q);
            std::memcpy(halves + 4 * q, &quarter, sizeof quarter);
        }
    }
}

template <bool FILLING>
std::uint32_t despeckle_row_quads_avx2(std::uint64_t* bits, std::uint32_t rw, std::uint32_t rh,
                                       std::uint32_t words) {
    const RowScanEnd end = row_scan_end(rw);
    const std::uint32_t last_word = end.word;
    const std::uint64_t last_keep = end.keep;
    const WordQuad all = WordQuad{} + ~std::uint64_t{0};
    const WordQuad not_first = WordQuad{} + ~std::uint64_t{1};
    // One word of each of the four rows, picked up by one gather.
    const __m256i row_offsets =
        _mm256_setr_epi64x(0, static_cast<long long>(words), 2 * static_cast<long long>(words),
                           3 * static_cast<long long>(words));
    std::uint32_t r = 0;
    for (; r + 4 <= rh; r += 4) {
        std::uint64_t* row = bits + std::size_t{r} * words;
        RowScan<WordQuad> scan;
        // Four words of the four rows at a time while a fifth follows them:
        // four whole loads turned into four quads, and back. `keep` masks
        // the first word's changes.
        const auto block_step = [&](std::uint32_t w, WordQuad keep) {
            __m256i in[4];
            for (std::size_t k = 0; k < 4; ++k) {
                in[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + k * words + w));
            }
            const WordQuad following = WordQuad(_mm256_i64gather_epi64(
                reinterpret_cast<const long long*>(row + w + 4), row_offsets, 8));
            // Sixteen light words, and the next word's first pixels light
            // too: no position changes, so nothing is scanned away, and the
            // scan goes on with no change behind it and no carry. The first
            // row's words are asked first, which is all that most blocks of
            // a busy picture need.
            if (_mm256_testz_si256(in[0], in[0]) != 0) {
                const __m256i first_pixels =
                    _mm256_and_si256(__m256i(following), _mm256_set1_epi64x(1));
                const __m256i any = _mm256_or_si256(_mm256_or_si256(in[1], in[2]),
                                                    _mm256_or_si256(in[3], first_pixels));
                if (_mm256_testz_si256(any, any) != 0) {
                    scan.previous_change = WordQuad{};
                    scan.carry = WordQuad{};
                    return;
                }
            }
            WordQuad block[4];
            transpose_block(in, block);
            WordQuad result[4];
            result[0] = scan.step<FILLING>(block[0], block[1], keep);
            result[1] = scan.step<FILLING>(block[1], block[2], all);
            result[2] = scan.step<FILLING>(block[2], block[3], all);
            result[3] = scan.step<FILLING>(block[3], following, all);
            store_block(row, words, w, result);
        };
        std::uint32_t w = 0;
        if (4 <= last_word) {
            block_step(0, not_first);
            for (w = 4; w + 4 <= last_word; w += 4) block_step(w, all);
        }
        WordQuad keep = w == 0 ? not_first : all;
        const auto gather = [&](std::uint32_t at) {
            return WordQuad(_mm256_i64gather_epi64(reinterpret_cast<const long long*>(row + at),
                                                   row_offsets, 8));
        };
        WordQuad current = gather(w);
        for (; w < last_word; ++w) {
            const WordQuad next_word = gather(w + 1);
            store_quad(row, words, w, scan.step<FILLING>(current, next_word, keep));
            keep = all;
            current = next_word;
        }
        const WordQuad next_word = last_word + 1 < words ? gather(last_word + 1) : WordQuad{};
        const WordQuad result = scan.step<FILLING>(current, next_word, keep);
        store_quad(row, words, last_word, (result & last_keep) | (current & ~last_keep));
    }
    return r;
}

template <bool FILLING>
std::uint32_t despeckle_column_quads_avx2(std::uint64_t* bits, std::uint32_t rh,
                                          std::uint32_t words) {
    std::uint32_t w = 0;
    // Sixteen words at a time, four quads down the rows side by side, then eight.
    const auto scan = [&]<std::size_t Quads>(std::integral_constant<std::size_t, Quads>) {
        for (; w + 4 * Quads <= words; w += 4 * Quads) {
            std::uint64_t* line = bits + w + words;  // row 1
            const std::uint64_t* end = bits + w + std::size_t{rh - 3} * words;
            WordQuad prev[Quads];
            WordQuad cur[Quads];
            std::memcpy(prev, bits + w, sizeof prev);
            std::memcpy(cur, line, sizeof cur);
            for (; line != end; line += words) {
                for (std::size_t k = 0; k < Quads; ++k) {
                    WordQuad next;
                    std::memcpy(&next, line + words + 4 * k, sizeof next);
                    const WordQuad hit = (prev[k] ^ cur[k]) & ~(prev[k] ^ next);
                    const WordQuad result = FILLING ? cur[k] | hit : cur[k] & ~hit;
                    std::memcpy(line + 4 * k, &result, sizeof result);
                    prev[k] = cur[k] ^ hit;
                    cur[k] = next;
                }
            }
        }
    };
    scan(std::integral_constant<std::size_t, 4>{});
    scan(std::integral_constant<std::size_t, 2>{});
    for (; w + 4 <= words; w += 4) despeckle_column_words<FILLING, WordQuad>(bits + w, rh, words);
    if (w == words || words < 4) return w;
    // The last one to three words as a quad ending at the row's last word:
    // the columns are independent lines, and those of the words already
    // scanned take no hit, so that they are stored as they are.
    const std::uint32_t first = words - 4;
    WordQuad take{};
    for (std::uint32_t k = 0; k < 4; ++k) take[k] = first + k >= w ? ~std::uint64_t{0} : 0;
    std::uint64_t* line = bits + first + words;  // row 1
    const std::uint64_t* end = bits + first + std::size_t{rh - 3} * words;
    WordQuad prev;
    WordQuad cur;
    std::memcpy(&prev, bits + first, sizeof prev);
    std::memcpy(&cur, line, sizeof cur);
    for (; line != end; line += words) {
        WordQuad next;
        std::memcpy(&next, line + words, sizeof next);
        const WordQuad hit = (prev ^ cur) & ~(prev ^ next) & take;
        const WordQuad result = FILLING ? cur | hit : cur & ~hit;
        std::memcpy(line, &result, sizeof result);
        prev = cur ^ hit;
        cur = next;
    }
    return words;
}

template std::uint32_t despeckle_row_quads_avx2<false>(std::uint64_t*, std::uint32_t, std::uint32_t,
                                                       std::uint32_t);
template std::uint32_t despeckle_row_quads_avx2<true>(std::uint64_t*, std::uint32_t, std::uint32_t,
                                                      std::uint32_t);
template std::uint32_t despeckle_column_quads_avx2<false>(std::uint64_t*, std::uint32_t,
                                                          std::uint32_t);
template std::uint32_t despeckle_column_quads_avx2<true>(std::uint64_t*, std::uint32_t,
                                                         std::uint32_t);

std::uint32_t write_quads_avx2(const std::uint64_t* words_in, std::uint8_t* out,
                               std::uint32_t words, std::uint32_t stride, std::uint32_t rows) {
    std::uint32_t whole = 0;
    while (whole + 4 <= words && 8 * whole + 32 <= stride) whole += 4;
    // The bytes past the whole quads, where the row has 32 bytes to end them.
    const bool tail = 8 * whole < stride && stride >= 32;
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint64_t* row = words_in + std::size_t{r} * words;
        std::uint8_t* bytes = out + std::size_t{r} * stride;
#pragma GCC unroll 4
        for (std::uint32_t w = 0; w < whole; w += 4) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + w));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + 8 * w), turn_bytes_avx2(v));
        }
        if (tail) {
            // The row's last 32 bytes, which the words hold byte for byte
            // (the processor keeps a word's first byte first): the bytes
            // stored twice are the same both times.
            const auto* last = reinterpret_cast<const std::uint8_t*>(row) + (stride - 32);
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + (stride - 32)),
                                turn_bytes_avx2(v));
        }
    }
    return tail ? words : whole;
}

}  // namespace glim

#endif
