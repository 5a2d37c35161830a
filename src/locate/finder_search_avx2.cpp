// The finder search's AVX2 kernels: a row's bytes turned into line words,
// the counted run cut, the column-major copy of the window thirty-two rows at
// a time, and the finder match on sixteen start positions at once.
#include "locate/byte_turn.h"
#include "locate/finder_search_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace glim {

namespace {

// The bit count and the trailing-zero count of a word and the double shift
// as single instructions, for the counted cut's tight loop: written out so
// that no instruction clearing the result first is added before each, and no
// shift and merge in place of the double shift.
struct Counter {
    [[gnu::always_inline]] static std::uint32_t bit_count(std::uint64_t v) {
        std::uint64_t n;
        asm("popcnt %1, %0" : "=r"(n) : "r"(v) : "cc");
        return static_cast<std::uint32_t>(n);
    }
    [[gnu::always_inline]] static std::uint32_t trailing_zeros(std::uint64_t v) {
        std::uint64_t n;
        asm("tzcnt %1, %0" : "=r"(n) : "r"(v) : "cc");
        return static_cast<std::uint32_t>(n);
    }
    // The word a moved down one position, b's first bit coming in at the top.
    [[gnu::always_inline]] static std::uint64_t shift_in(std::uint64_t a, std::uint64_t b) {
        asm("shrd $1, %1, %0" : "+r"(a) : "r"(b) : "cc");
        return a;
    }
};

// (x + 2) / 3 lane by lane: the high half of (x + 2) x 43691, halved, which
// is exact below 2^17.
__m256i ceil_third(__m256i x) {
    return _mm256_srli_epi16(
        _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(2)),
                           _mm256_set1_epi16(static_cast<std::int16_t>(43691))),
        1);
}

// Lanes where a and b differ by more than the smaller: not similar.
__m256i unlike(__m256i a, __m256i b) {
    const __m256i lo = _mm256_min_epi16(a, b);
    return _mm256_cmpgt_epi16(_mm256_max_epi16(a, b), _mm256_add_epi16(lo, lo));
}

// Lanes where the module a does not fit a centre run whose third is e.
__m256i misfit(__m256i a, __m256i e) {
    const __m256i d = ceil_third(a);
    const __m256i below =
        _mm256_cmpgt_epi16(_mm256_sub_epi16(a, d), _mm256_sub_epi16(e, _mm256_set1_epi16(1)));
    return _mm256_or_si256(below, _mm256_cmpgt_epi16(e, _mm256_add_epi16(a, d)));
}

}  // namespace

std::uint32_t turn_row_avx2(const std::uint8_t* bytes, std::uint64_t* out, std::uint32_t words) {
    std::uint32_t w = 0;
    for (; w + 4 <= words; w += 4) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 8 * w));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + w), turn_bytes_avx2(v));
    }
    return w;
}

namespace {

[[gnu::always_inline]] inline void cut_runs(const std::uint64_t* line, std::uint32_t count,
                                            LocatorState& s, bool exact_closing) {
    cut_line<Counter>(line, count, s, exact_closing);
    // Boundaries to lengths (the closing run is one already and is put back
    // after), sixteen at a time from run 1 up: each step's boundaries before
    // are loaded ahead of the store of the step below, which overwrites the
    // first of them. The last step runs past the runs into the slack, whose
    // entries hold no meaning.
    static_assert(RUN_SLACK >= 31, "the last loads stay inside the runs' array");
    std::uint16_t* const runs = s.runs.data();
    const std::int32_t last = static_cast<std::int32_t>(s.run_count) - 1;  // the closing run
    const std::uint16_t closing = runs[last];
    __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs));
    for (std::int32_t k = 1; k < last; k += 16) {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + k));
        const __m256i next_before =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + k + 15));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(runs + k), _mm256_sub_epi16(at, before));
        before = next_before;
    }
    runs[last] = closing;
}

}  // namespace

void line_runs_avx2(const std::uint64_t* line, std::uint32_t count, LocatorState& s,
                    bool exact_closing) {
    cut_runs(line, count, s, exact_closing);
}

// The two 128-bit lanes hold two bands of sixteen rows, transposed side by
// side, so that one mask gives two 16-bit chunks of a column, the upper
// band's in the low half. Where the rows end inside the second band its
// missing rows count as light; bits past the column's last row are never
// looked at.
void transpose_window_avx2(const LocatorState& s, std::uint32_t top, std::uint32_t height,
                           std::uint32_t first_byte, std::uint32_t width) {
    auto& column_bits = s.finder_scratch->column_bits;
    const std::uint32_t stride = (s.bits_width + 7u) / 8u;
    const std::uint32_t byte_columns = (width + 7) / 8;
    for (std::uint32_t y0 = 0; y0 < height; y0 += 32) {
        const std::uint32_t chunk = y0 / 16;
        const bool all_rows = y0 + 32 <= height;
        // Lane 0 takes rows y0 .. y0 + 15, lane 1 rows y0 + 16 .. y0 + 31.
        const std::uint8_t* const band = s.bits + std::size_t{top + y0} * stride;
        for (std::uint32_t b0 = first_byte; b0 < byte_columns; b0 += 16) {
            __m256i t[16];
            const std::uint32_t avail = std::min<std::uint32_t>(16, stride - b0);
            if (all_rows && avail == 16) {
                const std::uint8_t* row = band + b0;
                const std::size_t lower = std::size_t{16} * stride;
                __m256i any = _mm256_setzero_si256();
                for (std::uint32_t i = 0; i < 16; ++i) {
                    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
                    const __m128i high =
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + lower));
                    t[i] = _mm256_set_m128i(high, low);
                    any = _mm256_or_si256(any, t[i]);
                    row += stride;
                }
                // Thirty-two light rows: each column's chunk is zero, stored
                // without the transpose.
                if (_mm256_testz_si256(any, any) != 0) {
                    const std::uint32_t x_end = std::min<std::uint32_t>(8 * (b0 + 16), width);
                    auto* line = reinterpret_cast<unsigned char*>(column_bits.data()) +
                                 std::size_t{8 * b0} * sizeof(LineBits) + 2 * std::size_t{chunk};
                    const std::uint32_t zero = 0;
#pragma GCC unroll 8
                    for (std::uint32_t x = 8 * b0; x < x_end; ++x) {
                        std::memcpy(line, &zero, sizeof zero);
                        line += sizeof(LineBits);
                    }
                    continue;
                }
            } else {
                for (std::uint32_t i = 0; i < 16; ++i) {
                    __m128i lane[2];
                    for (std::uint32_t h = 0; h < 2; ++h) {
                        const std::uint32_t y = i + 16 * h;
                        if (y0 + y >= height) {
                            lane[h] = _mm_setzero_si128();  // past the last row: light
                            continue;
                        }
                        const std::uint8_t* row = band + std::size_t{y} * stride;
                        if (avail == 16) {
                            lane[h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + b0));
                        } else {
                            alignas(16) std::array<std::uint8_t, 16> tail{};
                            std::memcpy(tail.data(), row + b0, avail);
                            lane[h] = _mm_load_si128(reinterpret_cast<const __m128i*>(tail.data()));
                        }
                    }
                    t[i] = _mm256_set_m128i(lane[1], lane[0]);
                }
            }
            for (std::uint32_t round = 0; round < 4; ++round) {
                __m256i u[16];
                for (std::uint32_t i = 0; i < 8; ++i) {
                    u[2 * i] = _mm256_unpacklo_epi8(t[i], t[i + 8]);
                    u[2 * i + 1] = _mm256_unpackhi_epi8(t[i], t[i + 8]);
                }
                std::memcpy(t, u, sizeof t);
            }
            const std::uint32_t columns = std::min<std::uint32_t>(16, byte_columns - b0);
            for (std::uint32_t j = 0; j < columns; ++j) {
                __m256i plane = t[j];
                const std::uint32_t x0 = 8 * (b0 + j);
                const std::uint32_t bits = std::min<std::uint32_t>(8, width - x0);
                // Column x0 + k's chunk; the lines lie one LineBits apart.
                auto* line = reinterpret_cast<unsigned char*>(column_bits.data()) +
                             std::size_t{x0} * sizeof(LineBits) + 2 * chunk;
                if (bits == 8) {
#pragma GCC unroll 8
                    for (std::uint32_t k = 0; k < 8; ++k) {
                        const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(plane));
                        std::memcpy(line + k * sizeof(LineBits), &mask, sizeof mask);
                        plane = _mm256_add_epi8(plane, plane);
                    }
                    continue;
                }
                for (std::uint32_t k = 0; k < bits; ++k) {
                    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(plane));
                    std::memcpy(line + k * sizeof(LineBits), &mask, sizeof mask);
                    plane = _mm256_add_epi8(plane, plane);
                }
            }
        }
    }
}

namespace {

// Odd start positions are tested as well and then dropped. Runs are at most
// 1920 pixels, so every sum fits 16 bits.
[[gnu::always_inline]] inline std::int32_t first_match(const LocatorState& state) {
    const std::int32_t count = state.run_count;
    if (count <= 6) return -1;
    // Only the even start positions count, so the runs are taken as pairs
    // (runs 2k and 2k + 1 in one 32-bit lane), and sixteen even starts are
    // tested a step: for the start 2k, r1, r3 and r5 are the odd runs of
    // pairs k, k + 1 and k + 2, r2 and r4 the even runs of pairs k + 1 and
    // k + 2. Loads reach up to 36 entries past a step's first start, inside
    // the slack after the runs; the lanes past the last start are dropped.
    static_assert(RUN_SLACK >= 29, "the last loads stay inside the runs' array");
    const std::uint16_t* const runs = state.runs.data();
    const __m256i low_half = _mm256_set1_epi32(0xFFFF);
    // Eight pairs from run k on, and the eight after them.
#define GLIM_LOAD_PAIRS(k) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + (k)))
    // The packing works within each 128-bit half, so the sixteen values of
    // two vectors of pairs come out as pairs 0-3, 8-11, 4-7, 12-15; every
    // run vector is packed alike, and the mask is put back in order below.
    const std::int32_t last = count - 7;  // the last start position
    for (std::int32_t i0 = 0; i0 <= last; i0 += 32) {
        const __m256i p0 = GLIM_LOAD_PAIRS(i0);
        const __m256i q0 = GLIM_LOAD_PAIRS(i0 + 16);
        const __m256i p1 = GLIM_LOAD_PAIRS(i0 + 2);
        const __m256i q1 = GLIM_LOAD_PAIRS(i0 + 18);
        const __m256i p2 = GLIM_LOAD_PAIRS(i0 + 4);
        const __m256i q2 = GLIM_LOAD_PAIRS(i0 + 20);
        const __m256i r1 =
            _mm256_packus_epi32(_mm256_srli_epi32(p0, 16), _mm256_srli_epi32(q0, 16));
        const __m256i r2 =
            _mm256_packus_epi32(_mm256_and_si256(p1, low_half), _mm256_and_si256(q1, low_half));
        const __m256i r3 =
            _mm256_packus_epi32(_mm256_srli_epi32(p1, 16), _mm256_srli_epi32(q1, 16));
        const __m256i r4 =
            _mm256_packus_epi32(_mm256_and_si256(p2, low_half), _mm256_and_si256(q2, low_half));
        const __m256i r5 =
            _mm256_packus_epi32(_mm256_srli_epi32(p2, 16), _mm256_srli_epi32(q2, 16));
        const __m256i e = ceil_third(r3);
        const __m256i bad = _mm256_or_si256(
            _mm256_or_si256(unlike(r1, r2), unlike(r4, r5)),
            _mm256_or_si256(misfit(_mm256_srli_epi16(_mm256_add_epi16(r1, r2), 1), e),
                            misfit(_mm256_srli_epi16(_mm256_add_epi16(r4, r5), 1), e)));
        // Two mask bits a lane, once the second and third fours of lanes
        // swap back.
        std::uint32_t good = ~static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_permute4x64_epi64(bad, 0b11011000)));
        const std::int32_t lanes = std::min<std::int32_t>(16, (last - i0) / 2 + 1);
        if (lanes < 16) good &= (std::uint32_t{1} << (2 * lanes)) - 1;
        if (good != 0) return i0 + 2 * (std::countr_zero(good) / 2);
    }
#undef GLIM_LOAD_PAIRS
    return -1;
}

}  // namespace

std::int32_t first_match_avx2(const LocatorState& state) {
    return first_match(state);
}

std::int32_t line_match_avx2(const std::uint64_t* line, std::uint32_t count, LocatorState& s,
                             bool exact_closing) {
    cut_runs(line, count, s, exact_closing);
    return first_match(s);
}

}  // namespace glim

#endif
