// The finder pattern search: every row and column of the BinaryImage is cut
// into runs, the runs are matched against the 1:1:3:1:1 finder pattern, the
// hits are grouped into bands and the closest row/column pair is the finder.
#include "locate/finder_search.h"
#include "locate/byte_turn.h"
#include "symbol/reader_status.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace glim {

namespace {

constexpr std::int32_t BAND_GAP = 4;                // pixels between neighbouring hits of a band
constexpr std::int32_t PAIR_AXIS_LIMIT = 327;       // dx, dy beyond this: no distance taken
constexpr std::int32_t PAIR_DISTANCE_LIMIT = 1600;  // 16.00 pixels
constexpr std::int32_t PAIR_SQUARE_LIMIT = 256;     // dx^2 + dy^2 giving isqrt100 <= 1600
static_assert(PAIR_SQUARE_LIMIT <= PAIR_AXIS_LIMIT * PAIR_AXIS_LIMIT,
              "a pair close enough is always within the axis limits");

std::uint32_t row_bytes(const LocatorState& s) {
    return (s.bits_width + 7u) / 8u;
}

std::uint32_t pixel(const LocatorState& s, std::uint32_t x, std::uint32_t y) {
    return (s.bits[std::size_t{y} * row_bytes(s) + x / 8] >> (7 - x % 8)) & 1u;
}

// Last usable column and row of the window: inside the image, and inside the
// largest BinaryImage the line storage is sized for.
std::int32_t window_right(const LocatorState& s) {
    const std::int32_t width = std::min<std::int32_t>(s.bits_width, MAX_IMAGE_WIDTH);
    return std::min<std::int32_t>(s.window_right, width - 1);
}
std::int32_t window_bottom(const LocatorState& s) {
    const std::int32_t height = std::min<std::int32_t>(s.bits_height, MAX_IMAGE_HEIGHT);
    return std::min<std::int32_t>(s.window_bottom, height - 1);
}

// Each byte's bits turned round: the BinaryImage keeps its first pixel in the
// top bit, a line in the bottom one.
std::uint64_t reversed_in_bytes(std::uint64_t v) {
    v = ((v >> 1) & 0x5555555555555555ULL) | ((v & 0x5555555555555555ULL) << 1);
    v = ((v >> 2) & 0x3333333333333333ULL) | ((v & 0x3333333333333333ULL) << 2);
    return ((v >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((v & 0x0F0F0F0F0F0F0F0FULL) << 4);
}

// Eight bytes from p as a word, the first in the bottom byte.
std::uint64_t little_word(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

#if defined(__x86_64__)
// Bytes first_byte .. first_byte + 8 x words - 1 of a row as line words,
// 32 bytes at a time: each byte turned round by looking up its two halves.
// Returns the first word left.
__attribute__((target("avx2"))) std::uint32_t turn_row_avx2(const std::uint8_t* bytes,
                                                            std::uint64_t* out,
                                                            std::uint32_t words) {
    std::uint32_t w = 0;
    for (; w + 4 <= words; w += 4) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 8 * w));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + w), turn_bytes_avx2(v));
    }
    return w;
}
#endif

// Row y, columns first .. first + count - 1, into line bits. Whole words are
// read only where the row's bytes reach; the rest byte by byte.
void load_row(const LocatorState& s, std::uint32_t y, std::uint32_t first, std::uint32_t count,
              LineBits& line) {
    const std::uint32_t stride = row_bytes(s);
    const std::uint8_t* row = s.bits + std::size_t{y} * stride;
    const std::uint32_t words = (count + 63) / 64;
    const std::uint32_t first_byte = first / 8;
    const std::uint32_t shift = first % 8;
    // Words whose bytes (nine where the shift needs the ninth) all lie in the row.
    const std::uint32_t span = stride - first_byte;
    const std::uint32_t need = shift != 0 ? 9 : 8;
    const std::uint32_t whole = span >= need ? std::min(words, (span - need) / 8 + 1) : 0;
    std::uint32_t w = 0;
    if (shift == 0) {
#if defined(__x86_64__)
        if (s.finder_scratch != nullptr && s.finder_scratch->portable_lanes == 0 &&
            __builtin_cpu_supports("avx2")) {
            w = turn_row_avx2(row + first_byte, line.data(), whole);
        }
#endif
        for (; w < whole; ++w) line[w] = reversed_in_bytes(little_word(row + first_byte + 8 * w));
    } else {
        for (; w < whole; ++w) {
            const std::uint8_t* p = row + first_byte + 8 * w;
            const std::uint64_t v = reversed_in_bytes(little_word(p));
            const std::uint64_t extra = reversed_in_bytes(p[8]);
            line[w] = (v >> shift) | (extra << (64 - shift));
        }
    }
    // The words left take the row's last bytes, and zeros past its end, from
    // a copy; the bits past the line are cleared below.
    for (; w < words; ++w) {
        std::array<std::uint8_t, 16> tail{};
        const std::uint32_t at = first_byte + 8 * w;
        if (at < stride) std::memcpy(tail.data(), row + at, std::min<std::uint32_t>(9, stride - at));
        const std::uint64_t v = reversed_in_bytes(little_word(tail.data()));
        line[w] = shift == 0 ? v : (v >> shift) | (reversed_in_bytes(tail[8]) << (64 - shift));
    }
    // Clear the bits past the line.
    if (count % 64 != 0) line[words - 1] &= (std::uint64_t{1} << (count % 64)) - 1;
    line[words] = 0;
}

// Row y from column `first` on as line words: in place where the state has
// the binarization's words and the row starts at a word, else loaded into
// `buffer`.
const std::uint64_t* row_line(const LocatorState& s, std::uint32_t y, std::uint32_t first,
                              std::uint32_t count, LineBits& buffer) {
    if (s.line_rows != nullptr && first % 64 == 0) {
        return s.line_rows + std::size_t{y} * s.line_row_words + first / 64;
    }
    load_row(s, y, first, count, buffer);
    return buffer.data();
}

// Cuts a line of `count` pixels into runs: words 0 .. (count + 63) / 64 - 1
// of `line`, whose bits past the line are never looked at. A run of colour C
// ends at the first position p whose pixel differs from C and either is the
// last one or is followed by a second such pixel: one pixel of the other
// colour is taken into the run. Without `exact_closing` the cut stops once 128 runs are
// stored and the rest of the line stands in for the closing run: the finder
// match never tests the closing run (it is r6 at most), so only the last line
// of a search, whose runs stay behind in the state, needs the true one.
//
// A dark event is a position where a dark run may begin (a dark pixel
// followed by another, or dark on the last position), a light event
// likewise; the run's colour at a position is that of the latest event at or
// before it, and a run ends wherever that colour changes. A word without an
// event of the other colour holds no boundary and is passed over at once.
// Otherwise the carry of an addition, which runs along the line, fills in
// the colour of the whole word: from a dark event it runs through every
// position up to the next light event, the colour at the end of the word
// before coming in as the carry. The boundaries are then read off with bit
// scans.
#if defined(__x86_64__)
// The bit count and the trailing-zero count of a word as single
// instructions, for the counted cut's tight loop, which runs only where the
// processor has them: written out so that no instruction clearing the
// result first is added before each.
[[gnu::always_inline]] inline std::uint32_t bit_count(std::uint64_t v) {
    std::uint64_t n;
    asm("popcnt %1, %0" : "=r"(n) : "r"(v) : "cc");
    return static_cast<std::uint32_t>(n);
}
[[gnu::always_inline]] inline std::uint32_t trailing_zeros(std::uint64_t v) {
    std::uint64_t n;
    asm("tzcnt %1, %0" : "=r"(n) : "r"(v) : "cc");
    return static_cast<std::uint32_t>(n);
}
#else
inline std::uint32_t bit_count(std::uint64_t v) {
    return static_cast<std::uint32_t>(std::popcount(v));
}
inline std::uint32_t trailing_zeros(std::uint64_t v) {
    return static_cast<std::uint32_t>(std::countr_zero(v));
}
#endif

// The colour at each position of a word, from its dark and light events and
// the colour coming in from the word before (`dark`, 0 or 1): the carry of an
// addition enters at each dark event, and with the incoming colour, and stops
// at the first light event after it.
[[gnu::always_inline]] inline std::uint64_t run_colours(std::uint64_t dark_events,
                                                        std::uint64_t light_events,
                                                        std::uint64_t dark) {
    const std::uint64_t not_light = ~light_events;
    const std::uint64_t carried = (not_light + dark_events + dark) ^ not_light ^ dark_events;
    return dark_events | (carried & not_light);
}

// The cut itself, for line_runs' two forms: with COUNTED the processor
// counts a word's boundaries in one instruction, and the whole words whose
// boundaries all fit among the 128 are stored without a check per run.
template <bool COUNTED>
[[gnu::always_inline]] inline void cut_line(const std::uint64_t* line, std::uint32_t count,
                                            LocatorState& s, bool exact_closing) {
    if (count == 0) {
        s.runs[0] = 0;
        s.run_count = 1;
        return;
    }
    const std::uint32_t words = (count + 63) / 64;
    std::uint16_t* const runs = s.runs.data();
    std::uint32_t run_count = 0;
    std::uint32_t run_start = 0;
    std::uint64_t dark = 0;  // 1: the colour at the end of the word before is dark
    bool going = true;
    // Word w, whose positions are those of `valid`, `last_bit` marking the
    // line's last position if the word holds it.
    auto cut_word = [&](std::uint32_t w, std::uint64_t following, std::uint64_t valid,
                        std::uint64_t last_bit) {
        const std::uint64_t a = line[w];
        const std::uint64_t next = (a >> 1) | (following << 63);
        const std::uint64_t dark_events = a & (next | last_bit) & valid;
        const std::uint64_t light_events = ~a & (~next | last_bit) & valid;
        if ((dark != 0 ? light_events : dark_events) == 0) return;
        const std::uint64_t colour = run_colours(dark_events, light_events, dark);
        std::uint64_t ends = colour ^ ((colour << 1) | dark);
        dark = colour >> 63;
        const std::uint32_t base = 64 * w;
        // With COUNTED the boundaries themselves are stored; cut_line turns
        // them into lengths at the end.
        while (ends != 0) {
            const auto boundary = base + static_cast<std::uint32_t>(std::countr_zero(ends));
            if (run_count < MAX_RUNS) {
                runs[run_count] =
                    static_cast<std::uint16_t>(COUNTED ? boundary : boundary - run_start);
                ++run_count;
            } else if (!exact_closing) {
                going = false;
                return;
            } else {
                // Only the last boundary matters now: it opens the closing run.
                run_start = base + 63 - static_cast<std::uint32_t>(std::countl_zero(ends));
                return;
            }
            run_start = boundary;
            ends &= ends - 1;
        }
    };
    std::uint32_t w = 0;
    if constexpr (COUNTED) {
        // The whole words before the last, as long as their boundaries fit
        // among the 128: the same cut with nothing to mask and no early
        // test, since a word of one colour throughout is passed over first
        // and few others lack a boundary. The run start is needed only once
        // the word that overflows is reached, or at the line's end.
        const std::uint64_t* word = line;
        const std::uint64_t* const last_word = line + (words - 1);
        for (; word != last_word; ++word) {
            const std::uint64_t a = *word;
            if (a == std::uint64_t{0} - dark) continue;
            const std::uint64_t next = (a >> 1) | (word[1] << 63);
            const std::uint64_t colour = run_colours(a & next, ~(a | next), dark);
            std::uint64_t ends = colour ^ ((colour << 1) | dark);
            const std::uint32_t boundaries = bit_count(ends);
            if (run_count + boundaries > MAX_RUNS) break;
            dark = colour >> 63;
            if (ends == 0) continue;
            std::uint16_t* out = runs + run_count;
            run_count += boundaries;
            const auto base = static_cast<std::uint32_t>(64 * (word - line));
            do {
                *out++ = static_cast<std::uint16_t>(base + trailing_zeros(ends));
                ends &= ends - 1;
            } while (ends != 0);
        }
        w = static_cast<std::uint32_t>(word - line);
        run_start = run_count != 0 ? runs[run_count - 1] : 0;
    }
    for (; w + 1 < words && going; ++w) {
        // A word of one colour throughout, the current run's, holds no boundary.
        if (line[w] == (dark != 0 ? ~std::uint64_t{0} : 0)) continue;
        cut_word(w, line[w + 1] & 1, ~std::uint64_t{0}, 0);
    }
    if (going) {
        const std::uint32_t used = count - 64 * (words - 1);  // 1 .. 64
        const std::uint64_t valid =
            used == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << used) - 1;
        cut_word(words - 1, 0, valid, std::uint64_t{1} << (used - 1));
    }
    // The closing run is always stored.
    runs[run_count] = static_cast<std::uint16_t>(count - run_start);
    s.run_count = static_cast<std::uint16_t>(run_count + 1);
}

#if defined(__x86_64__)
// With the bit-count, bit-scan and 256-bit instructions of newer processors.
__attribute__((target("avx2,popcnt,bmi,bmi2"))) void line_runs_counted(const std::uint64_t* line,
                                                                       std::uint32_t count,
                                                                       LocatorState& s,
                                                                       bool exact_closing) {
    cut_line<true>(line, count, s, exact_closing);
    // Boundaries to lengths (the closing run is one already), from the top
    // down so that each difference reads boundaries not yet turned: sixteen
    // at a time, then one by one.
    std::uint16_t* const runs = s.runs.data();
    auto k = static_cast<std::int32_t>(s.run_count) - 1 - 16;
    for (; k >= 1; k -= 16) {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + k));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + k - 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(runs + k), _mm256_sub_epi16(at, before));
    }
    for (std::int32_t j = k + 15; j >= 1; --j) {
        runs[j] = static_cast<std::uint16_t>(runs[j] - runs[j - 1]);
    }
}

#endif

// Whether line_runs may use line_runs_counted: where the processor has its
// instructions, unless the scratch asks for the portable forms.
bool counted_cut(const LocatorState& s) {
#if defined(__x86_64__)
    return (s.finder_scratch == nullptr || s.finder_scratch->portable_lanes == 0) &&
           __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
    (void)s;
    return false;
#endif
}

// `counted` as counted_cut says, asked once per search.
void line_runs(const std::uint64_t* line, std::uint32_t count, LocatorState& s, bool counted,
               bool exact_closing = true) {
#if defined(__x86_64__)
    if (counted) {
        line_runs_counted(line, count, s, exact_closing);
        return;
    }
#else
    (void)counted;
#endif
    cut_line<false>(line, count, s, exact_closing);
}

// Groups candidates into bands of keys at most 4 apart (a fall of the key
// also joins); the first largest band wins. The walk stops early once the
// best band is larger than the current key minus its index.
void find_band(const std::array<FinderCandidate, MAX_CANDIDATES>& list, std::uint16_t count,
               std::uint16_t& group_start, std::uint16_t& group_size) {
    group_start = 0;
    group_size = 0;
    std::int32_t size = 1;
    std::int32_t start = 0;
    for (std::int32_t i = 1; i < count; ++i) {
        const std::int32_t key = list[i].center_y;
        const std::int32_t previous = list[i - 1].center_y;
        if (key - previous <= BAND_GAP) {
            ++size;
            continue;
        }
        if (size > group_size) {
            group_size = static_cast<std::uint16_t>(size);
            group_start = static_cast<std::uint16_t>(start);
        }
        if (std::int32_t{group_size} > key - i) return;
        start = i;
        size = 1;
    }
    if (size > group_size) {
        group_size = static_cast<std::uint16_t>(size);
        group_start = static_cast<std::uint16_t>(start);
    }
}

std::uint32_t isqrt32(std::uint32_t n) {
    std::uint32_t root = 0;
    std::uint32_t bit = 1u << 30;
    while (bit > n) bit >>= 2;
    while (bit != 0) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}

// The column-major copy of rows top .. top + height - 1, by 8 x 8 bit
// transposes of one byte from each of eight rows. Each column's bytes are
// written in line order and their bits turned round afterwards; bits past
// the column's last row are never looked at.
[[maybe_unused]] void transpose_window_bytes(const LocatorState& s, std::uint32_t top,
                                             std::uint32_t height, std::uint32_t first_byte,
                                             std::uint32_t width) {
    auto& column_bits = s.finder_scratch->column_bits;
    static const std::array<std::uint8_t, MAX_IMAGE_WIDTH / 8> zero_row{};
    const std::uint32_t stride = row_bytes(s);
    const std::uint32_t byte_columns = (width + 7) / 8;
    for (std::uint32_t y0 = 0; y0 < height; y0 += 8) {
        std::array<const std::uint8_t*, 8> rows{};
        for (std::uint32_t k = 0; k < 8; ++k) {
            rows[k] =
                y0 + k < height ? s.bits + std::size_t{top + y0 + k} * stride : zero_row.data();
        }
        const std::uint32_t line_byte = y0 / 8;
        for (std::uint32_t b = first_byte; b < byte_columns; ++b) {
            // Row y0 + k's byte in bits 63 - 8k .. 56 - 8k.
            std::uint64_t m = 0;
            for (std::uint32_t k = 0; k < 8; ++k) m = (m << 8) | rows[k][b];
            // Transpose the 8 x 8 bit matrix: afterwards byte k (from the
            // top) holds column 8b + k, row y0 first.
            std::uint64_t t = (m ^ (m >> 7)) & 0x00AA00AA00AA00AAULL;
            m ^= t ^ (t << 7);
            t = (m ^ (m >> 14)) & 0x0000CCCC0000CCCCULL;
            m ^= t ^ (t << 14);
            t = (m ^ (m >> 28)) & 0x00000000F0F0F0F0ULL;
            m ^= t ^ (t << 28);
            const std::uint32_t columns = std::min<std::uint32_t>(8, width - 8 * b);
            for (std::uint32_t k = 0; k < columns; ++k) {
                auto* column = reinterpret_cast<std::uint8_t*>(column_bits[8 * b + k].data());
                column[line_byte] = static_cast<std::uint8_t>(m >> (56 - 8 * k));
            }
        }
    }
    // Each byte holds its first row in the top bit; the line wants it at the bottom.
    const std::uint32_t words = (height + 63) / 64;
    for (std::uint32_t x = 8 * first_byte; x < width; ++x) {
        for (std::uint32_t w = 0; w < words; ++w) {
            std::uint64_t& v = column_bits[x][w];
            v = reversed_in_bytes(v);
            if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        }
    }
}

#if defined(__SSE2__)
// The same copy sixteen rows and sixteen bytes at a time: a 16 x 16 byte
// transpose by unpacking, then each bit plane taken with a byte mask. The
// rows go into the lanes in order, so that a mask holds the column's sixteen
// pixels with the first row in its bottom bit, as the line keeps them.
void transpose_window_sse2(const LocatorState& s, std::uint32_t top, std::uint32_t height,
                           std::uint32_t first_byte, std::uint32_t width) {
    auto& column_bits = s.finder_scratch->column_bits;
    alignas(16) static const std::array<std::uint8_t, MAX_IMAGE_WIDTH / 8 + 16> zero_row{};
    const std::uint32_t stride = row_bytes(s);
    const std::uint32_t byte_columns = (width + 7) / 8;
    for (std::uint32_t y0 = 0; y0 < height; y0 += 16) {
        std::array<const std::uint8_t*, 16> rows{};
        for (std::uint32_t i = 0; i < 16; ++i) {
            const std::uint32_t y = y0 + i;
            rows[i] = y < height ? s.bits + std::size_t{top + y} * stride : zero_row.data();
        }
        const std::uint32_t chunk = y0 / 16;  // 16-bit chunk of each column line
        for (std::uint32_t b0 = first_byte; b0 < byte_columns; b0 += 16) {
            __m128i t[16];
            const std::uint32_t avail = std::min<std::uint32_t>(16, stride - b0);
            for (std::uint32_t i = 0; i < 16; ++i) {
                if (avail == 16) {
                    t[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + b0));
                } else {
                    alignas(16) std::array<std::uint8_t, 16> tail{};
                    std::memcpy(tail.data(), rows[i] + b0, avail);
                    t[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(tail.data()));
                }
            }
            // Four rounds of interleaving vector i with vector i + 8: each
            // round turns the 8-bit (vector, byte) index left by one bit, so
            // after four t[j] holds byte b0 + j of the sixteen rows.
            for (std::uint32_t round = 0; round < 4; ++round) {
                __m128i u[16];
                for (std::uint32_t i = 0; i < 8; ++i) {
                    u[2 * i] = _mm_unpacklo_epi8(t[i], t[i + 8]);
                    u[2 * i + 1] = _mm_unpackhi_epi8(t[i], t[i + 8]);
                }
                std::memcpy(t, u, sizeof t);
            }
            const std::uint32_t columns = std::min<std::uint32_t>(16, byte_columns - b0);
            for (std::uint32_t j = 0; j < columns; ++j) {
                __m128i plane = t[j];
                const std::uint32_t x0 = 8 * (b0 + j);
                const std::uint32_t bits = std::min<std::uint32_t>(8, width - x0);
                for (std::uint32_t k = 0; k < bits; ++k) {
                    const auto mask = static_cast<std::uint16_t>(_mm_movemask_epi8(plane));
                    auto* line = reinterpret_cast<unsigned char*>(column_bits[x0 + k].data());
                    std::memcpy(line + 2 * chunk, &mask, sizeof mask);
                    plane = _mm_add_epi8(plane, plane);
                }
            }
        }
    }
}
#endif

#if defined(__x86_64__)
// The same copy thirty-two rows at a time: the two 128-bit lanes hold two
// bands of sixteen rows, transposed side by side, so that one mask gives two
// 16-bit chunks of a column, the upper band's in the low half. Where the
// rows end inside the second band its missing rows count as light; bits past
// the column's last row are never looked at.
__attribute__((target("avx2"))) void transpose_window_avx2(const LocatorState& s,
                                                           std::uint32_t top,
                                                           std::uint32_t height,
                                                           std::uint32_t first_byte,
                                                           std::uint32_t width) {
    auto& column_bits = s.finder_scratch->column_bits;
    const std::uint32_t stride = row_bytes(s);
    const std::uint32_t byte_columns = (width + 7) / 8;
    for (std::uint32_t y0 = 0; y0 < height; y0 += 32) {
        std::array<const std::uint8_t*, 32> rows{};
        for (std::uint32_t i = 0; i < 32; ++i) {
            // Lane 0 takes rows y0 .. y0 + 15, lane 1 rows y0 + 16 .. y0 + 31.
            const std::uint32_t y = y0 + i;
            rows[i] = y < height ? s.bits + std::size_t{top + y} * stride : nullptr;
        }
        const std::uint32_t chunk = y0 / 16;
        const bool all_rows = y0 + 32 <= height;
        for (std::uint32_t b0 = first_byte; b0 < byte_columns; b0 += 16) {
            __m256i t[16];
            const std::uint32_t avail = std::min<std::uint32_t>(16, stride - b0);
            if (all_rows && avail == 16) {
                for (std::uint32_t i = 0; i < 16; ++i) {
                    const __m128i low =
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + b0));
                    const __m128i high =
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i + 16] + b0));
                    t[i] = _mm256_set_m128i(high, low);
                }
            } else {
                for (std::uint32_t i = 0; i < 16; ++i) {
                    __m128i lane[2];
                    for (std::uint32_t h = 0; h < 2; ++h) {
                        const std::uint8_t* row = rows[i + 16 * h];
                        if (row == nullptr) {
                            lane[h] = _mm_setzero_si128();  // past the last row: light
                        } else if (avail == 16) {
                            lane[h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + b0));
                        } else {
                            alignas(16) std::array<std::uint8_t, 16> tail{};
                            std::memcpy(tail.data(), row + b0, avail);
                            lane[h] =
                                _mm_load_si128(reinterpret_cast<const __m128i*>(tail.data()));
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
#endif

// Columns 8 x first_byte .. width - 1 of the copy (first_byte a multiple of 16).
void transpose_window(const LocatorState& s, std::uint32_t top, std::uint32_t height,
                      std::uint32_t first_byte, std::uint32_t width) {
#if defined(__x86_64__)
    if (s.finder_scratch->portable_lanes == 0 && __builtin_cpu_supports("avx2")) {
        transpose_window_avx2(s, top, height, first_byte, width);
        return;
    }
#endif
#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    transpose_window_sse2(s, top, height, first_byte, width);
#else
    transpose_window_bytes(s, top, height, first_byte, width);
#endif
}

// Column x, rows first .. first + count - 1, into line bits, pixel by pixel.
void load_column(const LocatorState& s, std::uint32_t x, std::uint32_t first, std::uint32_t count,
                 LineBits& line) {
    std::fill(line.begin(), line.end(), 0);
    for (std::uint32_t p = 0; p < count; ++p) {
        line[p / 64] |= std::uint64_t{pixel(s, x, first + p)} << (p % 64);
    }
}

std::uint16_t append_hit(const LocatorState& s, std::array<FinderCandidate, MAX_CANDIDATES>& list,
                         std::uint16_t count, bool row) {
    if (count >= MAX_CANDIDATES) return count;
    list[count] =
        row ? FinderCandidate{s.pattern_start, s.pattern_end, s.pattern_center, s.scan_line}
            : FinderCandidate{s.pattern_start, s.pattern_end, s.scan_line, s.pattern_center};
    return static_cast<std::uint16_t>(count + 1);
}

}  // namespace

void scan_row_runs(LocatorState& state) {
    const std::int32_t left = state.window_left;
    const std::int32_t right = window_right(state);
    if (state.scan_line >= state.bits_height || right < left) {
        state.runs[0] = 0;
        state.run_count = 1;
        return;
    }
    LineBits buffer;
    const auto count = static_cast<std::uint32_t>(right - left + 1);
    const std::uint64_t* line =
        row_line(state, state.scan_line, static_cast<std::uint32_t>(left), count, buffer);
    line_runs(line, count, state, counted_cut(state));
}

void scan_column_runs(LocatorState& state) {
    const std::int32_t top = state.window_top;
    const std::int32_t bottom = window_bottom(state);
    if (state.scan_line >= state.bits_width || bottom < top) {
        state.runs[0] = 0;
        state.run_count = 1;
        return;
    }
    LineBits line;
    const auto count = static_cast<std::uint32_t>(bottom - top + 1);
    load_column(state, state.scan_line, static_cast<std::uint32_t>(top), count, line);
    line_runs(line.data(), count, state, counted_cut(state));
}

bool runs_similar(std::int32_t a, std::int32_t b) {
    const std::int32_t lo = std::min(a, b);
    const std::int32_t hi = std::max(a, b);
    return hi - lo <= lo;
}

bool module_fits(std::int32_t a, std::int32_t b) {
    const std::int32_t d = (a + 2) / 3;
    const std::int32_t e = (b + 2) / 3;
    return a - d < e && e <= a + d;
}

namespace {

// Sets the pattern fields for the match at runs i .. i + 5.
void set_pattern(LocatorState& state, std::int32_t i) {
    const auto& runs = state.runs;
    std::int32_t first = 0;
    for (std::int32_t k = 0; k <= i; ++k) first += runs[static_cast<std::size_t>(k)];
    const std::int32_t r1 = runs[static_cast<std::size_t>(i) + 1];
    const std::int32_t r2 = runs[static_cast<std::size_t>(i) + 2];
    const std::int32_t r3 = runs[static_cast<std::size_t>(i) + 3];
    const std::int32_t r4 = runs[static_cast<std::size_t>(i) + 4];
    const std::int32_t r5 = runs[static_cast<std::size_t>(i) + 5];
    state.pattern_start = static_cast<std::uint16_t>(first);
    state.pattern_end = static_cast<std::uint16_t>(first + r1 + r2 + r3 + r4 + r5 - 1);
    state.pattern_center = static_cast<std::uint16_t>(first + r1 + r2 + r3 / 2);
}

// The first light run i (even) that opens a 1:1:3:1:1 pattern, or -1; the
// pattern runs are i + 1 .. i + 5 and i + 6 must exist.
std::int32_t first_match_portable(const LocatorState& state) {
    const std::int32_t count = state.run_count;
    const auto& runs = state.runs;
    for (std::int32_t i = 0; count - i > 6; i += 2) {
        const std::int32_t r1 = runs[static_cast<std::size_t>(i) + 1];
        const std::int32_t r2 = runs[static_cast<std::size_t>(i) + 2];
        const std::int32_t r3 = runs[static_cast<std::size_t>(i) + 3];
        const std::int32_t r4 = runs[static_cast<std::size_t>(i) + 4];
        const std::int32_t r5 = runs[static_cast<std::size_t>(i) + 5];
        if (runs_similar(r1, r2) && module_fits((r1 + r2) / 2, r3) &&
            module_fits((r4 + r5) / 2, r3) && runs_similar(r4, r5)) {
            return i;
        }
    }
    return -1;
}

#if defined(__x86_64__)
// (x + 2) / 3 lane by lane: the high half of (x + 2) x 43691, halved, which
// is exact below 2^17.
__attribute__((target("avx2"))) __m256i ceil_third(__m256i x) {
    return _mm256_srli_epi16(
        _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(2)),
                           _mm256_set1_epi16(static_cast<std::int16_t>(43691))),
        1);
}

// Lanes where a and b differ by more than the smaller: not similar.
__attribute__((target("avx2"))) __m256i unlike(__m256i a, __m256i b) {
    const __m256i lo = _mm256_min_epi16(a, b);
    return _mm256_cmpgt_epi16(_mm256_max_epi16(a, b), _mm256_add_epi16(lo, lo));
}

// Lanes where the module a does not fit a centre run whose third is e.
__attribute__((target("avx2"))) __m256i misfit(__m256i a, __m256i e) {
    const __m256i d = ceil_third(a);
    const __m256i below = _mm256_cmpgt_epi16(_mm256_sub_epi16(a, d),
                                             _mm256_sub_epi16(e, _mm256_set1_epi16(1)));
    return _mm256_or_si256(below, _mm256_cmpgt_epi16(e, _mm256_add_epi16(a, d)));
}

// The same test on sixteen start positions at once, odd ones included and
// then dropped. Runs are at most 1920 pixels, so every sum fits 16 bits.
__attribute__((target("avx2"))) std::int32_t first_match_avx2(const LocatorState& state) {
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
        // Two mask bits a lane, a byte for four pairs: bytes 1 and 2 swap.
        const auto packed = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(bad));
        std::uint32_t good =
            (packed & 0xFF0000FFu) | (packed >> 8 & 0x0000FF00u) | (packed << 8 & 0x00FF0000u);
        const std::int32_t lanes = std::min<std::int32_t>(16, (last - i0) / 2 + 1);
        if (lanes < 16) good &= (std::uint32_t{1} << (2 * lanes)) - 1;
        if (good != 0) return i0 + 2 * (std::countr_zero(good) / 2);
    }
#undef GLIM_LOAD_PAIRS
    return -1;
}
#endif

}  // namespace

std::uint16_t match_finder_runs(LocatorState& state) {
    std::int32_t i = -1;
#if defined(__x86_64__)
    const bool portable =
        state.finder_scratch != nullptr && state.finder_scratch->portable_lanes != 0;
    if (!portable && __builtin_cpu_supports("avx2")) {
        i = first_match_avx2(state);
    } else {
        i = first_match_portable(state);
    }
#else
    i = first_match_portable(state);
#endif
    if (i < 0) return 1;
    set_pattern(state, i);
    return 0;
}

namespace {

// Row hits. Once 128 are stored no later row can change the list; the column
// scans then overwrite what the rows left in the state.
void collect_row_hits(LocatorState& state, std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom) {
    state.row_candidate_count = 0;
    const bool counted = counted_cut(state);
    LineBits buffer;
    const std::int32_t row_end = right >= left ? bottom : top - 1;  // an empty window has no rows
    for (std::int32_t y = top; y <= row_end && state.row_candidate_count < MAX_CANDIDATES; ++y) {
        state.scan_line = static_cast<std::uint16_t>(y);
        const auto count = static_cast<std::uint32_t>(right - left + 1);
        const std::uint64_t* line = row_line(state, static_cast<std::uint32_t>(y),
                                             static_cast<std::uint32_t>(left), count, buffer);
        line_runs(line, count, state, counted, false);
        if (match_finder_runs(state) == 0) {
            state.row_candidate_count =
                append_hit(state, state.row_candidates, state.row_candidate_count, true);
        }
    }
}

// Column hits, from a column-major copy of the window, made a stripe of 128
// columns at a time as the scan reaches it. Once 128 hits are stored the scan
// goes straight to the last column, whose runs stay behind as after a full
// scan.
void collect_column_hits(LocatorState& state, std::int32_t left, std::int32_t top,
                         std::int32_t right, std::int32_t bottom) {
    state.column_candidate_count = 0;
    if (bottom < top || right < left) return;
    constexpr std::int32_t STRIPE = 128;
    const bool counted = counted_cut(state);
    const auto height = static_cast<std::uint32_t>(bottom - top + 1);
    std::int32_t stripe_begin = 0;
    std::int32_t stripe_end = 0;
    LineBits last_column;
    for (std::int32_t x = left; x <= right; ++x) {
        const LineBits* line = nullptr;
        if (state.column_candidate_count >= MAX_CANDIDATES && x < right) {
            // Straight to the last column; outside the stripe in hand it is
            // read pixel by pixel rather than copied with a stripe of its own.
            x = right;
            if (x >= stripe_end) {
                load_column(state, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(top),
                            height, last_column);
                line = &last_column;
            }
        }
        if (line == nullptr) {
            if (x < stripe_begin || x >= stripe_end) {
                stripe_begin = x / STRIPE * STRIPE;
                stripe_end = std::min(stripe_begin + STRIPE, right + 1);
                transpose_window(state, static_cast<std::uint32_t>(top), height,
                                 static_cast<std::uint32_t>(stripe_begin / 8),
                                 static_cast<std::uint32_t>(stripe_end));
            }
            line = &state.finder_scratch->column_bits[static_cast<std::uint32_t>(x)];
        }
        state.scan_line = static_cast<std::uint16_t>(x);
        line_runs(line->data(), height, state, counted, x == right);
        if (match_finder_runs(state) == 0) {
            state.column_candidate_count =
                append_hit(state, state.column_candidates, state.column_candidate_count, false);
        }
    }
}

// Pairing: the closest row hit and column hit of the two bands. Only a pair
// within 16 pixels can be accepted, and there isqrt100 grows with
// dx^2 + dy^2, so the first smallest square is the first smallest distance.
// Status 0 with the finder set, 2 when no pair is close enough.
Status pair_bands(LocatorState& state) {
    std::int32_t best = -1;
    std::int32_t best_row = 0;
    std::int32_t best_column = 0;
    for (std::int32_t i = state.row_group_start; i < state.row_group_start + state.row_group_size;
         ++i) {
        const FinderCandidate& p = state.row_candidates[i];
        for (std::int32_t j = state.column_group_start;
             j < state.column_group_start + state.column_group_size; ++j) {
            const FinderCandidate& q = state.column_candidates[j];
            const std::int32_t dx = std::abs(std::int32_t{p.center_x} - std::int32_t{q.center_x});
            const std::int32_t dy = std::abs(std::int32_t{p.center_y} - std::int32_t{q.center_y});
            if (dx > PAIR_AXIS_LIMIT || dy > PAIR_AXIS_LIMIT) continue;
            const std::int32_t square = dx * dx + dy * dy;
            if (square <= PAIR_SQUARE_LIMIT && (best < 0 || square < best)) {
                best = square;
                best_row = i;
                best_column = j;
            }
        }
    }
    if (best < 0 || isqrt100(best) > PAIR_DISTANCE_LIMIT) return reader_status::FINDER_UNCONFIRMED;

    const FinderCandidate& p = state.row_candidates[best_row];
    const FinderCandidate& q = state.column_candidates[best_column];
    state.finder_x = static_cast<std::int16_t>(p.center_x);
    state.finder_y = static_cast<std::int16_t>(q.center_y);
    state.scan_line = p.center_y;
    state.pattern_start = p.edge_first;
    state.pattern_end = p.edge_last;
    return reader_status::SUCCESS;
}

}  // namespace

Status find_finder_pattern(LocatorState& state) {
    const std::int32_t left = state.window_left;
    const std::int32_t top = state.window_top;
    const std::int32_t right = window_right(state);
    const std::int32_t bottom = window_bottom(state);

    collect_row_hits(state, left, top, right, bottom);
    // Without a row hit the search fails whatever the columns hold, so they
    // are not scanned at all.
    if (state.row_candidate_count == 0) {
        state.column_candidate_count = 0;
        return reader_status::FINDER_NOT_FOUND;
    }
    collect_column_hits(state, left, top, right, bottom);

    find_band(state.row_candidates, state.row_candidate_count, state.row_group_start,
              state.row_group_size);
    if (state.column_candidate_count == 0) return reader_status::FINDER_NOT_FOUND;
    find_band(state.column_candidates, state.column_candidate_count, state.column_group_start,
              state.column_group_size);
    return pair_bands(state);
}

Status pair_finder_bands(LocatorState& state) {
    return pair_bands(state);
}

std::int32_t isqrt100(std::int32_t n) {
    constexpr std::int32_t FINE_LIMIT = 107374;  // n x 10000 still fits 31 bits
    constexpr std::int32_t CAP = 102400;
    constexpr std::int32_t CAP_ARGUMENT = 1048576;  // 10 x sqrt(100 n) reaches the cap
    if (n <= 0) return 0;
    if (n <= FINE_LIMIT)
        return static_cast<std::int32_t>(isqrt32(static_cast<std::uint32_t>(n) * 10000u));
    if (n >= CAP_ARGUMENT) return CAP;
    return std::min(CAP,
                    10 * static_cast<std::int32_t>(isqrt32(static_cast<std::uint32_t>(n) * 100u)));
}

}  // namespace glim
