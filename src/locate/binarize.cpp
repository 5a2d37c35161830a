// Block binarization: the darkness bytes of the context's region become the
// one-bit BinaryImage, each block of the image's grid thresholded at the
// slice's percentage of its range; eight line scans then clear isolated dark
// pixels and fill isolated light ones.
#include "locate/binarize.h"
#include "locate/binarize_kernels.h"
#include "symbol/processor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glim {

// Threshold percentage by slice: from the middle of the block's range,
// alternately up and down and further each time.
const std::array<std::uint16_t, SLICE_COUNT> SLICE_PERCENT = {
    50, 51, 49, 52, 48, 54, 46, 56, 44, 59, 41, 62, 38, 66, 34, 70, 30,
};

namespace {

constexpr std::uint32_t BLOCK_SIZE = 32;
constexpr std::uint32_t MAX_BLOCKS = BINARIZE_MAX_BLOCKS;
constexpr std::uint32_t CHUNK = BINARIZE_CHUNK;

// A scratch buffer's first element, which the workspace aligns for whole
// vector loads and stores; saying so lets the compiler use them.
template <typename T>
T* aligned(T* p) {
    return static_cast<T*>(__builtin_assume_aligned(p, 16));
}

struct GridAxis {
    std::uint32_t size;   // block width (or height) in pixels
    std::uint32_t count;  // blocks along the axis
};

// The grid is anchored at the image's corner: 32-pixel blocks while at most
// 20 fit, otherwise 20 blocks of a rounded-up twentieth.
GridAxis grid_axis(std::uint32_t extent) {
    const std::uint32_t blocks = (extent + BLOCK_SIZE - 1) / BLOCK_SIZE;
    if (blocks <= MAX_BLOCKS) return {BLOCK_SIZE, blocks};
    return {(extent + MAX_BLOCKS - 1) / MAX_BLOCKS, MAX_BLOCKS};
}

// Sixteen pixels at a time where the compiler has vector registers (a plain
// loop otherwise): minimum, maximum and threshold comparisons are lane-wise.
constexpr std::uint32_t VECTOR = 16;
typedef std::uint8_t Bytes __attribute__((vector_size(VECTOR)));
static_assert(CHUNK == 4 * VECTOR, "a word of bits is four vectors of pixels");

Bytes load_bytes(const std::uint8_t* p) {
    Bytes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store_bytes(std::uint8_t* p, Bytes v) {
    std::memcpy(p, &v, sizeof v);
}

typedef std::int8_t SignedBytes __attribute__((vector_size(VECTOR)));

// Sixteen pixels against sixteen turned thresholds: all ones where darker.
Bytes darker(const std::uint8_t* pixels, const std::uint8_t* turned_thresholds) {
    const Bytes sign = Bytes{} + SIGN_BIT;
    return Bytes(SignedBytes(load_bytes(pixels) ^ sign) >
                 SignedBytes(load_bytes(turned_thresholds)));
}

// Two words of bits side by side.
typedef std::uint64_t WordPair __attribute__((vector_size(16)));

// The sixteen lanes of a comparison (all ones or all zeros) as bits 0..15.
std::uint64_t lane_bits(Bytes lanes) {
#if defined(__SSE2__)
    return std::uint16_t(_mm_movemask_epi8(__m128i(lanes)));
#else
    // Eight 0/1 bytes (byte j at bit 8j) gathered into bits 0..7: the partial
    // products of the multiplier land on distinct bits, so nothing carries.
    std::array<std::uint64_t, 2> halves{};
    std::memcpy(halves.data(), &lanes, sizeof lanes);
    std::uint64_t bits = 0;
    for (std::uint32_t h = 0; h < 2; ++h) {
        std::uint64_t v = halves[h] & 0x0101010101010101ULL;
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        bits |= ((v * 0x0102040810204080ULL) >> 56) << (8 * h);
    }
    return bits;
#endif
}

template <typename Lanes>
Lanes reverse_bits_in_bytes(Lanes v) {
    v = ((v >> 1) & 0x5555555555555555ULL) | ((v & 0x5555555555555555ULL) << 1);
    v = ((v >> 2) & 0x3333333333333333ULL) | ((v & 0x3333333333333333ULL) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((v & 0x0F0F0F0F0F0F0F0FULL) << 4);
    return v;
}

// Whether the four-lane scans (binarize_avx2.cpp) may run: where the
// processor runs them, unless the caller asks for the portable ones.
bool quad_scans(BinarizeLanes lanes) {
    return lanes == BinarizeLanes::FASTEST && avx2_kernels();
}

// The smallest of `count` column minima and the largest of as many maxima:
// sixteen columns a load, the last load ending at the last column where the
// count is not a multiple of sixteen (a column met twice changes neither).
BlockStats columns_range(const std::uint8_t* column_min, const std::uint8_t* column_max,
                         std::uint32_t count) {
    std::uint8_t lo = 255;
    std::uint8_t hi = 0;
    std::uint32_t x = 0;
    if (count >= VECTOR) {
        Bytes low = load_bytes(column_min);
        Bytes high = load_bytes(column_max);
        for (x = VECTOR; x < count; x += VECTOR) {
            const std::uint32_t at = std::min(x, count - VECTOR);
            const Bytes l = load_bytes(column_min + at);
            const Bytes h = load_bytes(column_max + at);
            low = l < low ? l : low;
            high = h > high ? h : high;
        }
#if defined(__SSE2__)
        // Halving the lanes four times leaves the extremes in lane 0.
        __m128i a = __m128i(low);
        __m128i b = __m128i(high);
        a = _mm_min_epu8(a, _mm_srli_si128(a, 8));
        b = _mm_max_epu8(b, _mm_srli_si128(b, 8));
        a = _mm_min_epu8(a, _mm_srli_si128(a, 4));
        b = _mm_max_epu8(b, _mm_srli_si128(b, 4));
        a = _mm_min_epu8(a, _mm_srli_si128(a, 2));
        b = _mm_max_epu8(b, _mm_srli_si128(b, 2));
        a = _mm_min_epu8(a, _mm_srli_si128(a, 1));
        b = _mm_max_epu8(b, _mm_srli_si128(b, 1));
        lo = static_cast<std::uint8_t>(_mm_cvtsi128_si32(a));
        hi = static_cast<std::uint8_t>(_mm_cvtsi128_si32(b));
#else
        for (std::uint32_t i = 0; i < VECTOR; ++i) {
            lo = std::min<std::uint8_t>(lo, low[i]);
            hi = std::max<std::uint8_t>(hi, high[i]);
        }
#endif
        x = count;
    }
    for (; x < count; ++x) {
        lo = std::min(lo, column_min[x]);
        hi = std::max(hi, column_max[x]);
    }
    return {lo, hi};
}

// Minimum and maximum of every block over the region's pixels only; the
// columns of one block row are reduced first, then each block's columns.
void collect_block_stats(const ReadContext& c, const GridAxis& across, const GridAxis& down,
                         bool quads) {
    BinarizeScratch& s = *c.scratch;
    std::uint8_t* const column_min = aligned(s.column_min.data());
    std::uint8_t* const column_max = aligned(s.column_max.data());
    const std::uint32_t rx = c.region_x;
    const std::uint32_t ry = c.region_y;
    const std::uint32_t rw = c.region_width;
    const std::uint32_t rh = c.region_height;
    for (std::uint32_t i = 0; i < across.count * down.count; ++i) s.block_stats[i] = {255, 0};

    for (std::uint32_t by = 0; by < down.count; ++by) {
        const std::uint32_t y_begin = std::max(ry, by * down.size);
        const std::uint32_t y_end = std::min(ry + rh, (by + 1) * down.size);
        if (y_begin >= y_end) continue;
        std::memset(column_min, 255, rw);
        std::memset(column_max, 0, rw);
        // Four rows at a time where there are four, then one by one.
        std::uint32_t y = y_begin;
        for (; y + 4 <= y_end; y += 4) {
            const std::uint8_t* p0 = c.pixels + std::size_t{y} * c.image_width + rx;
            const std::uint8_t* p1 = p0 + c.image_width;
            const std::uint8_t* p2 = p1 + c.image_width;
            const std::uint8_t* p3 = p2 + c.image_width;
            std::uint32_t i = 0;
#if defined(__x86_64__)
            if (quads) i = reduce_four_rows_avx2(p0, c.image_width, rw, column_min, column_max);
#else
            (void)quads;
#endif
            for (; i + VECTOR <= rw; i += VECTOR) {
                const Bytes a = load_bytes(p0 + i);
                const Bytes b = load_bytes(p1 + i);
                const Bytes d = load_bytes(p2 + i);
                const Bytes e = load_bytes(p3 + i);
                const Bytes l01 = a < b ? a : b;
                const Bytes l23 = d < e ? d : e;
                const Bytes h01 = a > b ? a : b;
                const Bytes h23 = d > e ? d : e;
                const Bytes lo = l01 < l23 ? l01 : l23;
                const Bytes hi = h01 > h23 ? h01 : h23;
                const Bytes l = load_bytes(column_min + i);
                const Bytes h = load_bytes(column_max + i);
                store_bytes(column_min + i, lo < l ? lo : l);
                store_bytes(column_max + i, hi > h ? hi : h);
            }
            for (; i < rw; ++i) {
                const std::uint8_t lo = std::min(std::min(p0[i], p1[i]), std::min(p2[i], p3[i]));
                const std::uint8_t hi = std::max(std::max(p0[i], p1[i]), std::max(p2[i], p3[i]));
                column_min[i] = std::min(column_min[i], lo);
                column_max[i] = std::max(column_max[i], hi);
            }
        }
        for (; y < y_end; ++y) {
            const std::uint8_t* p = c.pixels + std::size_t{y} * c.image_width + rx;
            std::uint8_t* lo = column_min;
            std::uint8_t* hi = column_max;
            std::uint32_t i = 0;
            for (; i + VECTOR <= rw; i += VECTOR) {
                const Bytes v = load_bytes(p + i);
                const Bytes l = load_bytes(lo + i);
                const Bytes h = load_bytes(hi + i);
                store_bytes(lo + i, v < l ? v : l);
                store_bytes(hi + i, v > h ? v : h);
            }
            for (; i < rw; ++i) {
                lo[i] = std::min(lo[i], p[i]);
                hi[i] = std::max(hi[i], p[i]);
            }
        }
        for (std::uint32_t bx = 0; bx < across.count; ++bx) {
            const std::uint32_t x_begin = std::max(rx, bx * across.size);
            const std::uint32_t x_end = std::min(rx + rw, (bx + 1) * across.size);
            if (x_begin >= x_end) continue;
            s.block_stats[by * across.count + bx] = columns_range(
                column_min + (x_begin - rx), column_max + (x_begin - rx), x_end - x_begin);
        }
    }
    // No region pixel, or only pixels of 255: the minimum becomes 0, so a
    // fully black block counts as one of full contrast.
    for (std::uint32_t i = 0; i < across.count * down.count; ++i) {
        if (s.block_stats[i].minimum == 255) s.block_stats[i].minimum = 0;
    }
}

void compute_thresholds(BinarizeScratch& s, std::uint32_t blocks, std::uint16_t slice) {
    std::uint16_t largest = 0;
    for (std::uint32_t i = 0; i < blocks; ++i) {
        largest = std::max<std::uint16_t>(
            largest,
            static_cast<std::uint16_t>(s.block_stats[i].maximum - s.block_stats[i].minimum));
    }
    const std::uint16_t floor = contrast_floor(largest);
    for (std::uint32_t i = 0; i < blocks; ++i) {
        s.block_threshold_byte[i] = static_cast<std::uint8_t>(
            block_threshold(s.block_stats[i].minimum, s.block_stats[i].maximum, floor, slice));
    }
}

// The dark-areas form: a block whose range is under two fifths of the largest
// takes the mean threshold of the neighbours (of the eight round it) whose
// range is not, so that a block lying wholly inside dark modules, where its
// range is only grey dots to black, reads the dots dark as its neighbours
// would. A block with no such neighbour keeps its own threshold.
// A block's darkness range.
std::uint16_t block_range(const BlockStats& stats) {
    return static_cast<std::uint16_t>(stats.maximum - stats.minimum);
}

// The dark-areas rule's floor: 40% of the largest block range, rounded.
std::uint16_t dark_areas_floor(std::span<const BlockStats> stats) {
    std::uint16_t largest = 0;
    for (const BlockStats& block : stats) largest = std::max(largest, block_range(block));
    return static_cast<std::uint16_t>((std::uint32_t{largest} * 40 + 50) / 100);
}

void follow_neighbours(BinarizeScratch& s, const GridAxis& across, const GridAxis& down) {
    const std::uint32_t blocks = across.count * down.count;
    const auto range = [&](std::uint32_t i) { return block_range(s.block_stats[i]); };
    const std::uint16_t floor =
        dark_areas_floor(std::span<const BlockStats>(s.block_stats.data(), blocks));
    // The new thresholds go to row_threshold first, so that every block sees
    // its neighbours' own thresholds; it holds at least 400 bytes.
    static_assert(BINARIZE_ROW_WORDS * BINARIZE_CHUNK >= MAX_BLOCKS * MAX_BLOCKS);
    std::uint8_t* const next = s.row_threshold.data();
    for (std::uint32_t by = 0; by < down.count; ++by) {
        for (std::uint32_t bx = 0; bx < across.count; ++bx) {
            const std::uint32_t i = by * across.count + bx;
            next[i] = s.block_threshold_byte[i];
            if (range(i) >= floor) continue;
            std::uint32_t sum = 0;
            std::uint32_t count = 0;
            for (std::uint32_t y = by == 0 ? 0 : by - 1; y <= by + 1 && y < down.count; ++y) {
                for (std::uint32_t x = bx == 0 ? 0 : bx - 1; x <= bx + 1 && x < across.count; ++x) {
                    const std::uint32_t j = y * across.count + x;
                    if (j == i || range(j) < floor) continue;
                    sum += s.block_threshold_byte[j];
                    ++count;
                }
            }
            if (count > 0) next[i] = static_cast<std::uint8_t>((sum + count / 2) / count);
        }
    }
    std::memcpy(s.block_threshold_byte.data(), next, blocks);
}

// Thresholds for the region's columns on one row of blocks. A pixel takes
// the threshold of the block of the pixel one column left and one row up, so
// block bx serves columns bx * bw + 1 .. bx * bw + bw (block 0 also column 0).
// They are kept with the top bit turned over (t ^ 128), and so are the pixels
// when they are compared: the unsigned order of two bytes is then the signed
// order of the turned ones, which one comparison instruction gives.
void fill_row_threshold(const ReadContext& c, const GridAxis& across, std::uint32_t by) {
    BinarizeScratch& s = *c.scratch;
    const std::uint32_t rx = c.region_x;
    const std::uint32_t rw = c.region_width;
    const std::uint8_t* row = s.block_threshold_byte.data() + by * across.count;
    std::uint32_t bx = rx == 0 ? 0 : (rx - 1) / across.size;
    std::uint32_t i = 0;
    while (i < rw) {
        // Block bx serves up to column (bx + 1) * bw, inclusive.
        const std::uint32_t end = std::min(rw, (bx + 1) * across.size + 1 - rx);
        std::memset(aligned(s.row_threshold.data()) + i, row[bx] ^ SIGN_BIT, end - i);
        i = end;
        ++bx;
    }
    // Past the region nothing is darker than 255.
    const std::uint32_t padded = (rw + CHUNK - 1) / CHUNK * CHUNK;
    std::memset(s.row_threshold.data() + rw, 255 ^ SIGN_BIT, padded - rw);
}

void threshold_region(const ReadContext& c, const GridAxis& across, const GridAxis& down,
                      std::uint32_t words, bool quads) {
    BinarizeScratch& s = *c.scratch;
    std::uint64_t* const work_bits = aligned(s.work_bits.data());
    const std::uint8_t* const row_threshold = aligned(s.row_threshold.data());
    const std::uint32_t rw = c.region_width;
    const std::uint32_t rh = c.region_height;
    std::uint32_t current_by = MAX_BLOCKS;
    alignas(8) std::array<std::uint8_t, CHUNK> tail{};
    for (std::uint32_t r = 0; r < rh; ++r) {
        const std::uint32_t y = c.region_y + r;
        const std::uint32_t by = y == 0 ? 0 : (y - 1) / down.size;
        if (by != current_by) {
            fill_row_threshold(c, across, by);
            current_by = by;
        }
        const std::uint8_t* p = c.pixels + std::size_t{y} * c.image_width + c.region_x;
        std::uint64_t* out = work_bits + std::size_t{r} * words;
        std::uint32_t w = 0;
#if defined(__x86_64__)
        if (quads) {
            // A partial last chunk is read whole where the plane goes on past
            // it: its pixels past the region meet the padding's threshold,
            // which nothing passes. That holds for every row but the plane's
            // last ones, so the rows up to the next block row that it holds
            // for go in one call.
            const std::size_t plane_end = std::size_t{c.image_width} * c.image_height;
            const auto whole = [&](std::uint32_t row_y) {
                return std::size_t{row_y} * c.image_width + c.region_x + words * CHUNK <= plane_end;
            };
            const std::uint32_t band = std::min(rh - r, (by + 1) * down.size + 1 - y);
            std::uint32_t rows = 0;
            while (rows < band && whole(y + rows)) ++rows;
            if (rows > 0) {
                threshold_rows_avx2(p, c.image_width, row_threshold, out, words, words, rows);
                r += rows - 1;
                continue;
            }
            w = rw / CHUNK;
            threshold_rows_avx2(p, c.image_width, row_threshold, out, words, w, 1);
        }
#else
        (void)quads;
#endif
        for (; w < words; ++w) {
            const std::uint8_t* v = p + w * CHUNK;
            if (w * CHUNK + CHUNK > rw) {
                // Last, partial chunk: copy it so nothing past the row is read.
                tail.fill(0);
                std::memcpy(tail.data(), v, rw - w * CHUNK);
                v = tail.data();
            }
            const std::uint8_t* t = row_threshold + w * CHUNK;
            out[w] = lane_bits(darker(v, t)) | lane_bits(darker(v + 16, t + 16)) << 16 |
                     lane_bits(darker(v + 32, t + 32)) << 32 |
                     lane_bits(darker(v + 48, t + 48)) << 48;
        }
    }
}

// Loads word w of `rows` rows of the working bits (one or two lanes).
template <typename Lanes>
struct RowLanes;

template <>
struct RowLanes<std::uint64_t> {
    static std::uint64_t load(const std::uint64_t* row, std::size_t, std::uint32_t w) {
        return row[w];
    }
    static void store(std::uint64_t* row, std::size_t, std::uint32_t w, std::uint64_t v) {
        row[w] = v;
    }
};

template <>
struct RowLanes<WordPair> {
    static WordPair load(const std::uint64_t* row, std::size_t words, std::uint32_t w) {
        return WordPair{row[w], row[words + w]};
    }
    static void store(std::uint64_t* row, std::size_t words, std::uint32_t w, WordPair v) {
        row[w] = v[0];
        row[words + w] = v[1];
    }
};

// One horizontal despeckle scan of a row (or two), positions 2 .. rw - 3, on
// whole words. Along a line, pixel c changes exactly when c - 1 | c and
// c | c + 1 are both colour changes and c | c + 1 is the second, fourth, ...
// change of an unbroken chain of changes starting at position 1 or later: a
// pixel the scan passes over makes it take the next one as matching its
// neighbour. Changes past rw - 3 only lengthen chains to the right, so the
// last word's changes need no mask, only its result.
template <bool FILLING, typename Lanes>
void despeckle_row(std::uint64_t* row, std::uint32_t rw, std::uint32_t words) {
    using L = RowLanes<Lanes>;
    const RowScanEnd end = row_scan_end(rw);
    const std::uint32_t last_word = end.word;
    const std::uint64_t last_keep = end.keep;
    const Lanes all = Lanes{} + ~std::uint64_t{0};
    const Lanes not_first = Lanes{} + ~std::uint64_t{1};
    RowScan<Lanes> scan;
    auto last_step = [&](Lanes keep) {
        const Lanes next_word =
            last_word + 1 < words ? L::load(row, words, last_word + 1) : Lanes{};
        const Lanes current = L::load(row, words, last_word);
        const Lanes result = scan.template step<FILLING>(current, next_word, keep);
        L::store(row, words, last_word, (result & last_keep) | (current & ~last_keep));
    };
    if (last_word == 0) {
        last_step(not_first);
        return;
    }
    Lanes current = L::load(row, words, 0);
    Lanes next_word = L::load(row, words, 1);
    L::store(row, words, 0, scan.template step<FILLING>(current, next_word, not_first));
    for (std::uint32_t w = 1; w < last_word; ++w) {
        current = next_word;
        next_word = L::load(row, words, w + 1);
        L::store(row, words, w, scan.template step<FILLING>(current, next_word, all));
    }
    last_step(all);
}

template <bool FILLING>
void despeckle_rows(BinarizeScratch& s, std::uint32_t rw, std::uint32_t rh, std::uint32_t words,
                    bool quads) {
    std::uint32_t r = 0;
#if defined(__x86_64__)
    if (quads) r = despeckle_row_quads_avx2<FILLING>(aligned(s.work_bits.data()), rw, rh, words);
#else
    (void)quads;
#endif
    for (; r + 2 <= rh; r += 2) {
        despeckle_row<FILLING, WordPair>(aligned(s.work_bits.data()) + std::size_t{r} * words, rw,
                                         words);
    }
    if (r < rh)
        despeckle_row<FILLING, std::uint64_t>(aligned(s.work_bits.data()) + std::size_t{r} * words,
                                              rw, words);
}

template <bool FILLING>
void despeckle_columns(BinarizeScratch& s, std::uint32_t rh, std::uint32_t words, bool quads) {
    std::uint32_t w = 0;
#if defined(__x86_64__)
    if (quads) w = despeckle_column_quads_avx2<FILLING>(aligned(s.work_bits.data()), rh, words);
#else
    (void)quads;
#endif
    for (; w + 2 <= words; w += 2)
        despeckle_column_words<FILLING, WordPair>(aligned(s.work_bits.data()) + w, rh, words);
    if (w < words)
        despeckle_column_words<FILLING, std::uint64_t>(aligned(s.work_bits.data()) + w, rh, words);
}

void write_binary_image(const ReadContext& c, std::uint32_t words, bool quads) {
    const BinarizeScratch& s = *c.scratch;
    const std::uint32_t stride = (c.region_width + 7u) / 8u;
    std::uint32_t first = 0;  // every row's first word left to write
#if defined(__x86_64__)
    if (quads) {
        first = write_quads_avx2(aligned(s.work_bits.data()), c.binary_image, words, stride,
                                 c.region_height);
    }
#else
    (void)quads;
#endif
    for (std::uint32_t r = 0; r < c.region_height; ++r) {
        const std::uint64_t* a = aligned(s.work_bits.data()) + std::size_t{r} * words;
        std::uint8_t* out = c.binary_image + std::size_t{r} * stride;
        std::uint32_t w = first;
        for (; w + 2 <= words && 8 * w + 16 <= stride; w += 2) {
            WordPair v;
            std::memcpy(&v, a + w, sizeof v);
            v = reverse_bits_in_bytes(v);
            if constexpr (std::endian::native == std::endian::big) {
                v = WordPair{__builtin_bswap64(v[0]), __builtin_bswap64(v[1])};
            }
            std::memcpy(out + 8 * w, &v, sizeof v);
        }
        for (; w < words; ++w) {
            std::uint64_t v = reverse_bits_in_bytes(a[w]);
            if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
            if (8 * w + 8 <= stride) {
                std::memcpy(out + 8 * w, &v, 8);
            } else {
                std::memcpy(out + 8 * w, &v, stride - 8 * w);
            }
        }
    }
}

}  // namespace

std::uint16_t contrast_floor(std::uint16_t largest_range) {
    return static_cast<std::uint16_t>((std::uint32_t{largest_range} * 20 + 50) / 100);
}

std::uint16_t block_threshold(std::uint16_t minimum, std::uint16_t maximum, std::uint16_t floor,
                              std::uint16_t slice) {
    const std::uint32_t range = maximum - minimum;
    // A block of little contrast gets its maximum: none of its own pixels is
    // darker, so it comes out light.
    if (range < floor) return maximum;
    const std::uint32_t percent = SLICE_PERCENT[std::min<std::uint16_t>(slice, SLICE_COUNT - 1)];
    return static_cast<std::uint16_t>(minimum + (percent * range + 50) / 100);
}

ReadStatus compute_block_thresholds(const ReadContext& context, BinarizeLanes lanes) {
    const std::uint32_t width = context.image_width;
    const std::uint32_t height = context.image_height;
    if (width == 0 || height == 0 || width > MAX_PLANE_WIDTH || height > MAX_PLANE_HEIGHT) {
        return ReadStatus::IMAGE_SIZE_INVALID;
    }
    if (context.slice >= SLICE_COUNT) return ReadStatus::SLICE_INVALID;
    const std::uint32_t rw = context.region_width;
    const std::uint32_t rh = context.region_height;
    if (rw == 0 || rh == 0 || std::uint32_t{context.region_x} + rw > width ||
        std::uint32_t{context.region_y} + rh > height) {
        return ReadStatus::REGION_INVALID;
    }

    const GridAxis across = grid_axis(width);
    const GridAxis down = grid_axis(height);
    if (context.block_stats_ready == 0) collect_block_stats(context, across, down, quad_scans(lanes));
    compute_thresholds(*context.scratch, across.count * down.count, context.slice);
    if ((context.pass_options & PASS_DARK_AREAS) != 0) follow_neighbours(*context.scratch, across, down);
    return ReadStatus::SUCCESS;
}

std::uint32_t block_count(std::uint16_t image_width, std::uint16_t image_height) {
    return grid_axis(image_width).count * grid_axis(image_height).count;
}

bool dark_areas_apply(std::span<const BlockStats> stats, std::uint16_t image_width,
                      std::uint16_t image_height) {
    const GridAxis across = grid_axis(image_width);
    const GridAxis down = grid_axis(image_height);
    const std::uint32_t blocks = across.count * down.count;
    if (blocks > stats.size()) return false;
    const auto range = [&](std::uint32_t i) { return block_range(stats[i]); };
    const std::uint16_t floor = dark_areas_floor(stats.first(blocks));
    for (std::uint32_t by = 0; by < down.count; ++by) {
        for (std::uint32_t bx = 0; bx < across.count; ++bx) {
            if (range(by * across.count + bx) >= floor) continue;
            for (std::uint32_t y = by == 0 ? 0 : by - 1; y <= by + 1 && y < down.count; ++y) {
                for (std::uint32_t x = bx == 0 ? 0 : bx - 1; x <= bx + 1 && x < across.count; ++x) {
                    if (range(y * across.count + x) >= floor) return true;
                }
            }
        }
    }
    return false;
}

void binarize_with_thresholds(const ReadContext& context, BinarizeLanes lanes) {
    const bool quads = quad_scans(lanes);
    const std::uint32_t rw = context.region_width;
    const std::uint32_t rh = context.region_height;
    const GridAxis across = grid_axis(context.image_width);
    const GridAxis down = grid_axis(context.image_height);
    const std::uint32_t words = (rw + 63) / 64;
    threshold_region(context, across, down, words, quads);

    // Clearing twice each way, then filling twice each way.
    for (int pass = 0; pass < 2; ++pass) {
        if (rw > 4) despeckle_rows<false>(*context.scratch, rw, rh, words, quads);
        if (rh > 4) despeckle_columns<false>(*context.scratch, rh, words, quads);
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (rw > 4) despeckle_rows<true>(*context.scratch, rw, rh, words, quads);
        if (rh > 4) despeckle_columns<true>(*context.scratch, rh, words, quads);
    }
    write_binary_image(context, words, quads);
    BinarizeScratch& s = *context.scratch;
    s.rows_image = context.binary_image;
    s.rows_width = static_cast<std::uint16_t>(rw);
    s.rows_height = static_cast<std::uint16_t>(rh);
}

const std::uint64_t* binarized_rows(const ReadContext& context) {
    const BinarizeScratch* s = context.scratch;
    if (s == nullptr || context.binary_image == nullptr || s->rows_image != context.binary_image ||
        s->rows_width != context.region_width || s->rows_height != context.region_height) {
        return nullptr;
    }
    return aligned(s->work_bits.data());
}

ReadStatus binarize_region(const ReadContext& context) {
    const ReadStatus status = compute_block_thresholds(context);
    if (status != ReadStatus::SUCCESS) return status;
    binarize_with_thresholds(context);
    return ReadStatus::SUCCESS;
}

void despeckle_line(std::uint8_t* bits, std::uint32_t bit_offset, std::uint32_t bit_stride,
                    std::int32_t first, std::int32_t last, bool filling) {
    if (first < 1 || last < first) return;
    auto index = [&](std::int32_t k) {
        return std::uint64_t{bit_offset} + std::uint64_t(k) * bit_stride;
    };
    auto get = [&](std::int32_t k) -> std::uint32_t {
        const std::uint64_t n = index(k);
        return (bits[n / 8] >> (7 - n % 8)) & 1u;
    };
    std::uint32_t prev = get(first - 1);
    std::uint32_t cur = get(first);
    for (std::int32_t c = first; c <= last; ++c) {
        const std::uint32_t next = get(c + 1);
        if (cur != prev && prev == next) {
            const std::uint64_t n = index(c);
            const auto bit = static_cast<std::uint8_t>(0x80u >> (n % 8));
            if (!filling && next == 0) bits[n / 8] = static_cast<std::uint8_t>(bits[n / 8] & ~bit);
            if (filling && next == 1) bits[n / 8] = static_cast<std::uint8_t>(bits[n / 8] | bit);
            prev = next;
        } else {
            prev = cur;
        }
        cur = next;
    }
}

}  // namespace glim
