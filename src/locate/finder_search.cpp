// The finder pattern search: every row and column of the BinaryImage is cut
// into runs, the runs are matched against the 1:1:3:1:1 finder pattern, the
// hits are grouped into bands and the closest row/column pair is the finder.
#include "locate/finder_search.h"
#include "glim/status.h"
#include "locate/finder_search_kernels.h"
#include "symbol/processor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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
    const std::int32_t width = std::min<std::int32_t>(s.bits_width, MAX_PLANE_WIDTH);
    return std::min<std::int32_t>(s.window_right, width - 1);
}
std::int32_t window_bottom(const LocatorState& s) {
    const std::int32_t height = std::min<std::int32_t>(s.bits_height, MAX_PLANE_HEIGHT);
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

// Whether the search runs the AVX2 kernels (finder_search_avx2.cpp): where
// the processor runs them, unless the scratch asks for the portable forms.
// Asked once per search and handed down as `wide`.
bool wide_lanes(const LocatorState& s) {
    return (s.finder_scratch == nullptr || s.finder_scratch->portable_lanes == 0) && avx2_kernels();
}

// Row y, columns first .. first + count - 1, into line bits. Whole words are
// read only where the row's bytes reach; the rest byte by byte. `wide` as
// wide_lanes says.
void load_row(const LocatorState& s, std::uint32_t y, std::uint32_t first, std::uint32_t count,
              LineBits& line, bool wide) {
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
        if (wide) w = turn_row_avx2(row + first_byte, line.data(), whole);
#else
        (void)wide;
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
                              std::uint32_t count, LineBits& buffer, bool wide) {
    if (s.line_rows != nullptr && first % 64 == 0) {
        return s.line_rows + std::size_t{y} * s.line_row_words + first / 64;
    }
    load_row(s, y, first, count, buffer, wide);
    return buffer.data();
}

// The runs of a line into the state (cut_line).
void line_runs(const std::uint64_t* line, std::uint32_t count, LocatorState& s, bool wide,
               bool exact_closing = true) {
#if defined(__x86_64__)
    if (wide) {
        line_runs_avx2(line, count, s, exact_closing);
        return;
    }
#else
    (void)wide;
#endif
    cut_line<void>(line, count, s, exact_closing);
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
    static const std::array<std::uint8_t, MAX_PLANE_WIDTH / 8> zero_row{};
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
    alignas(16) static const std::array<std::uint8_t, MAX_PLANE_WIDTH / 8 + 16> zero_row{};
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

// Columns 8 x first_byte .. width - 1 of the copy (first_byte a multiple of 16).
void transpose_window(const LocatorState& s, std::uint32_t top, std::uint32_t height,
                      std::uint32_t first_byte, std::uint32_t width, bool wide) {
#if defined(__x86_64__)
    if (wide) {
        transpose_window_avx2(s, top, height, first_byte, width);
        return;
    }
#else
    (void)wide;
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
    const bool wide = wide_lanes(state);
    const std::uint64_t* line =
        row_line(state, state.scan_line, static_cast<std::uint32_t>(left), count, buffer, wide);
    line_runs(line, count, state, wide);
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
    line_runs(line.data(), count, state, wide_lanes(state));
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

// The runs of a line into the state (cut_line), then the finder match on
// them as match_runs makes it: one call to the AVX2 kernels for both.
std::uint16_t line_match(const std::uint64_t* line, std::uint32_t count, LocatorState& state,
                         bool wide, bool exact_closing) {
#if defined(__x86_64__)
    const std::int32_t i = wide ? line_match_avx2(line, count, state, exact_closing) : [&] {
        cut_line<void>(line, count, state, exact_closing);
        return first_match_portable(state);
    }();
#else
    (void)wide;
    cut_line<void>(line, count, state, exact_closing);
    const std::int32_t i = first_match_portable(state);
#endif
    if (i < 0) return 1;
    set_pattern(state, i);
    return 0;
}

// match_finder_runs with `wide` as wide_lanes says.
std::uint16_t match_runs(LocatorState& state, bool wide) {
#if defined(__x86_64__)
    const std::int32_t i = wide ? first_match_avx2(state) : first_match_portable(state);
#else
    (void)wide;
    const std::int32_t i = first_match_portable(state);
#endif
    if (i < 0) return 1;
    set_pattern(state, i);
    return 0;
}

}  // namespace

std::uint16_t match_finder_runs(LocatorState& state) {
    return match_runs(state, wide_lanes(state));
}

namespace {

// Row hits. Once 128 are stored no later row can change the list; the column
// scans then overwrite what the rows left in the state.
void collect_row_hits(LocatorState& state, std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom, bool wide) {
    state.row_candidate_count = 0;
    LineBits buffer;
    const std::int32_t row_end = right >= left ? bottom : top - 1;  // an empty window has no rows
    for (std::int32_t y = top; y <= row_end && state.row_candidate_count < MAX_CANDIDATES; ++y) {
        state.scan_line = static_cast<std::uint16_t>(y);
        const auto count = static_cast<std::uint32_t>(right - left + 1);
        const std::uint64_t* line = row_line(state, static_cast<std::uint32_t>(y),
                                             static_cast<std::uint32_t>(left), count, buffer, wide);
        if (line_match(line, count, state, wide, false) == 0) {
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
                         std::int32_t right, std::int32_t bottom, bool wide) {
    state.column_candidate_count = 0;
    if (bottom < top || right < left) return;
    constexpr std::int32_t STRIPE = 128;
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
                                 static_cast<std::uint32_t>(stripe_end), wide);
            }
            line = &state.finder_scratch->column_bits[static_cast<std::uint32_t>(x)];
        }
        state.scan_line = static_cast<std::uint16_t>(x);
        if (line_match(line->data(), height, state, wide, x == right) == 0) {
            state.column_candidate_count =
                append_hit(state, state.column_candidates, state.column_candidate_count, false);
        }
    }
}

// Pairing: the closest row hit and column hit of the two bands. Only a pair
// within 16 pixels can be accepted, and there isqrt100 grows with
// dx^2 + dy^2, so the first smallest square is the first smallest distance.
// SUCCESS with the finder set, FINDER_UNCONFIRMED when no pair is close enough.
ReadStatus pair_bands(LocatorState& state) {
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
    if (best < 0 || isqrt100(best) > PAIR_DISTANCE_LIMIT) return ReadStatus::FINDER_UNCONFIRMED;

    const FinderCandidate& p = state.row_candidates[best_row];
    const FinderCandidate& q = state.column_candidates[best_column];
    state.finder_x = static_cast<std::int16_t>(p.center_x);
    state.finder_y = static_cast<std::int16_t>(q.center_y);
    state.scan_line = p.center_y;
    state.pattern_start = p.edge_first;
    state.pattern_end = p.edge_last;
    return ReadStatus::SUCCESS;
}

}  // namespace

ReadStatus find_finder_pattern(LocatorState& state) {
    const std::int32_t left = state.window_left;
    const std::int32_t top = state.window_top;
    const std::int32_t right = window_right(state);
    const std::int32_t bottom = window_bottom(state);

    const bool wide = wide_lanes(state);
    collect_row_hits(state, left, top, right, bottom, wide);
    // Without a row hit the search fails whatever the columns hold, so they
    // are not scanned at all.
    if (state.row_candidate_count == 0) {
        state.column_candidate_count = 0;
        return ReadStatus::FINDER_NOT_FOUND;
    }
    collect_column_hits(state, left, top, right, bottom, wide);

    find_band(state.row_candidates, state.row_candidate_count, state.row_group_start,
              state.row_group_size);
    if (state.column_candidate_count == 0) return ReadStatus::FINDER_NOT_FOUND;
    find_band(state.column_candidates, state.column_candidate_count, state.column_group_start,
              state.column_group_size);
    return pair_bands(state);
}

ReadStatus pair_finder_bands(LocatorState& state) {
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
