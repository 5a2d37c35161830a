// What binarize.cpp and binarize_avx2.cpp share: the bit patterns of the
// thresholds and of the despeckle scans, the horizontal scan step that both
// forms run on their own lanes, and the AVX2 kernels, which the binarization
// calls only when avx2_kernels() is true.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace glim {

// The top bit of a byte, turned over in pixels and thresholds so that their
// unsigned order becomes a signed one.
constexpr std::uint8_t SIGN_BIT = 0x80;

constexpr std::uint64_t EVEN_BITS = 0x5555555555555555ULL;
constexpr std::uint64_t ODD_BITS = 0xAAAAAAAAAAAAAAAAULL;

// The horizontal scan of one word of a row (or of the same word of two or
// four rows side by side, one lane each). `current` holds its pixels,
// `next_word` the following word's, `keep` the positions whose changes count.
template <typename Lanes>
struct RowScan {
    Lanes previous_change{};
    Lanes carry{};

    template <bool FILLING>
    Lanes step(Lanes current, Lanes next_word, Lanes keep) {
        const Lanes change = (current ^ ((current >> 1) | (next_word << 63))) & keep;
        const Lanes starts = change & ~((change << 1) | (previous_change >> 63));
        // Adding the chain starts at even positions carries through those
        // chains and clears them; chains starting at odd positions stay. The
        // wanted pixels are then the changes where the sum differs from the
        // odd-position pattern. A carry comes in only where the chain goes on
        // over the word boundary, so it never meets a start at bit 0.
        const Lanes addend = (starts & EVEN_BITS) | carry;
        const Lanes sum = change + addend;
        // The addend never has bit 63, so the carry goes out exactly where a
        // change at bit 63 was cleared.
        carry = (change & ~sum) >> 63;
        previous_change = change;
        const Lanes hit = change & (sum ^ ODD_BITS);
        return FILLING ? current | hit : current & ~hit;
    }
};

// Where the horizontal scan of a row of rw > 4 pixels ends: the word that
// holds its last position, rw - 3, and the bits of that word up to it, the
// only ones whose result is kept.
struct RowScanEnd {
    std::uint32_t word;
    std::uint64_t keep;
};

[[gnu::always_inline]] inline RowScanEnd row_scan_end(std::uint32_t rw) {
    const std::uint32_t last = rw - 3;
    return {last / 64, last % 64 == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << (last % 64)) - 1};
}

// One vertical despeckle scan of every column of the words from `top` on
// (one lane each), positions 1 .. rh - 4: the columns of a word are
// independent lines, scanned together down the rows of `words` words.
template <bool FILLING, typename Lanes>
void despeckle_column_words(std::uint64_t* top, std::uint32_t rh, std::uint32_t words) {
    auto load = [](const std::uint64_t* p) {
        Lanes v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    std::uint64_t* line = top + words;  // row 1
    const std::uint64_t* end = top + std::size_t{rh - 3} * words;
    Lanes prev = load(top);
    Lanes cur = load(line);
    for (; line != end; line += words) {
        const Lanes next = load(line + words);
        // Differs from both neighbours along the column.
        const Lanes hit = (prev ^ cur) & ~(prev ^ next);
        const Lanes result = FILLING ? cur | hit : cur & ~hit;
        std::memcpy(line, &result, sizeof result);
        // Where it differed, the scan goes on as if the pixel matched them.
        prev = cur ^ hit;
        cur = next;
    }
}

// Rows p0, p0 + stride, p0 + 2 stride and p0 + 3 stride, columns 0 .. rw - 1,
// folded into the columns' minimum and maximum 32 columns at a time. Returns
// the first column left (a multiple of 32, at most rw).
std::uint32_t reduce_four_rows_avx2(const std::uint8_t* p0, std::size_t stride, std::uint32_t rw,
                                    std::uint8_t* column_min, std::uint8_t* column_max);

// Whole words of `rows` rows that share one row of thresholds, 32 pixels to
// a comparison: a pixel is dark where it is above its threshold, both with
// the top bit turned over (SIGN_BIT). Row k's pixels start pixel_stride bytes
// after row k - 1's, its words words_stride words after; every row's pixels
// are read for all `words` x 64 of them.
void threshold_rows_avx2(const std::uint8_t* pixels, std::size_t pixel_stride,
                         const std::uint8_t* thresholds, std::uint64_t* words_out,
                         std::size_t words_stride, std::uint32_t words, std::uint32_t rows);

// The horizontal despeckle scan of rows 0 .. rh - 1 of `bits` (rows of
// `words` words, rw > 4 pixels), four rows at a time. Returns the first row
// left (rh rounded down to a multiple of 4).
template <bool FILLING>
std::uint32_t despeckle_row_quads_avx2(std::uint64_t* bits, std::uint32_t rw, std::uint32_t rh,
                                       std::uint32_t words);

// The vertical despeckle scan of every column of `bits` (rh > 4 rows of
// `words` words), four words at a time from word 0, and the last words of a
// row of four or more as one more four ending at its last word. Returns the
// first word left: words, or 0 .. 3 for rows of fewer than four words.
template <bool FILLING>
std::uint32_t despeckle_column_quads_avx2(std::uint64_t* bits, std::uint32_t rh,
                                          std::uint32_t words);

// Four words at once of each of `rows` rows of `words` words into the
// BinaryImage's rows of `stride` bytes, each byte's bits turned round so
// that the first pixel is the highest bit. Returns the first word left in
// every row: only words whose 32 bytes all lie inside the row are written,
// and then, where the row has 32 bytes, its last 32 bytes, which leaves
// none.
std::uint32_t write_quads_avx2(const std::uint64_t* words_in, std::uint8_t* out,
                               std::uint32_t words, std::uint32_t stride, std::uint32_t rows);

}  // namespace glim
