// Block binarization: the PixelPlane region becomes the one-bit BinaryImage
// the locator searches, at the threshold percentage of one slice.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "glim/status.h"
#include "locate/read_context.h"
#include "symbol/symbol_parameters.h"

namespace glim {

constexpr std::uint32_t BINARIZE_MAX_BLOCKS = 20;  // blocks along each axis at most
constexpr std::uint32_t BINARIZE_CHUNK = 64;       // pixels thresholded into one word
constexpr std::uint32_t BINARIZE_ROW_WORDS = (MAX_PLANE_WIDTH + 63) / 64;

// Darkness range of one block.
struct BlockStats {
    std::uint16_t minimum;
    std::uint16_t maximum;
};

// The binarization's working storage, owned by the caller's workspace. Each
// buffer is aligned for whole vector loads and stores.
struct BinarizeScratch {
    // Working copy of the region's bits while the scans run: pixel i of a row
    // is bit i % 64 of word i / 64 (least significant first), so that the
    // carry of an addition runs along the row in the direction of the scan.
    alignas(16) std::array<std::uint64_t, BINARIZE_ROW_WORDS * MAX_PLANE_HEIGHT> work_bits;
    alignas(16) std::array<BlockStats, BINARIZE_MAX_BLOCKS * BINARIZE_MAX_BLOCKS> block_stats;
    alignas(16)
        std::array<std::uint8_t, BINARIZE_MAX_BLOCKS * BINARIZE_MAX_BLOCKS> block_threshold_byte;
    alignas(16) std::array<std::uint8_t, MAX_PLANE_WIDTH> column_min;
    alignas(16) std::array<std::uint8_t, MAX_PLANE_WIDTH> column_max;
    alignas(16) std::array<std::uint8_t, BINARIZE_ROW_WORDS * BINARIZE_CHUNK> row_threshold;
    // The BinaryImage, and its size, that work_bits holds as the last
    // binarization wrote it: rows of (width + 63) / 64 words. Whoever writes
    // that BinaryImage otherwise clears it.
    const std::uint8_t* rows_image;
    std::uint16_t rows_width;
    std::uint16_t rows_height;
};

// The binarization's line words of the context's BinaryImage when the
// scratch holds them, else nullptr.
[[nodiscard]] const std::uint64_t* binarized_rows(const ReadContext& context);

// Threshold percentage of the block range, by slice 0..16.
extern const std::array<std::uint16_t, SLICE_COUNT> SLICE_PERCENT;

// One fifth of the largest block range, rounded: blocks of less contrast
// come out light.
[[nodiscard]] std::uint16_t contrast_floor(std::uint16_t largest_range);

// Threshold of a block with the given darkness range at a slice 0..16: its
// maximum below the floor, otherwise the slice's percentage of the range
// above the minimum, rounded half up. A pixel is dark when strictly darker.
[[nodiscard]] std::uint16_t block_threshold(std::uint16_t minimum, std::uint16_t maximum,
                                            std::uint16_t floor, std::uint16_t slice);

// Which scans collect the statistics and build the bits: the fastest the processor has, or the portable
// ones every processor runs (for the checks that both agree).
enum class BinarizeLanes : std::uint8_t { FASTEST, PORTABLE };

// Rewrites the BinaryImage of the context's region (rows of (rw + 7) / 8
// bytes, 1 = dark): compute_block_thresholds, then binarize_with_thresholds.
// SUCCESS, or IMAGE_SIZE_INVALID (image size), SLICE_INVALID (slice),
// REGION_INVALID (region) with nothing written.
[[nodiscard]] ReadStatus binarize_region(const ReadContext& context);

// The first half of binarize_region: checks the context (the same statuses),
// then leaves the threshold of every block of the image's grid, row by row,
// in the scratch's block_threshold_byte (block_count of them). The block
// statistics are collected first unless the context's block_stats_ready says
// the scratch holds those of the same plane and region already. Two slices
// whose thresholds match byte for byte give the same BinaryImage.
[[nodiscard]] ReadStatus compute_block_thresholds(const ReadContext& context,
                                                  BinarizeLanes lanes = BinarizeLanes::FASTEST);

// Blocks of the grid of an image of the given size (at most 400).
[[nodiscard]] std::uint32_t block_count(std::uint16_t image_width, std::uint16_t image_height);

// True when the dark-areas rule (PASS_DARK_AREAS) has a block to change on a
// plane with these block statistics: a block of less than 40% of the largest
// range beside one of more. A block's range is the same on the plane with its
// darkness turned over, so the answer holds for that plane too; when it is
// false, the rule leaves every threshold as it is.
[[nodiscard]] bool dark_areas_apply(std::span<const BlockStats> stats, std::uint16_t image_width,
                                    std::uint16_t image_height);

// The second half: the BinaryImage at the thresholds the scratch holds, for a
// context compute_block_thresholds accepted. The lanes change only the speed.
void binarize_with_thresholds(const ReadContext& context,
                              BinarizeLanes lanes = BinarizeLanes::FASTEST);

// Removes an isolated pixel of one colour along a line of bits, positions
// first..last; reads positions first - 1 and last + 1. Position k is bit
// number bit_offset + k x bit_stride of the most-significant-first bit array
// (a row: stride 1; a column: stride 8 x row bytes). `filling` fills light
// pixels, otherwise dark ones are cleared. binarize_region runs the same scans
// on whole words; this line-at-a-time form defines them and serves its tests.
void despeckle_line(std::uint8_t* bits, std::uint32_t bit_offset, std::uint32_t bit_stride,
                    std::int32_t first, std::int32_t last, bool filling);

}  // namespace glim
