// Block binarization: the PixelPlane region becomes the one-bit BinaryImage
// the locator searches, at the threshold percentage of one slice.
#pragma once

#include <array>
#include <cstdint>

#include "encoder/symbol_parameters.h"
#include "reader/read_context.h"

constexpr Status IMAGE_SIZE_INVALID = 41;
constexpr Status SLICE_INVALID = 42;
constexpr Status REGION_INVALID = 43;

// Threshold percentage of the block range, by slice 0..16.
extern const std::array<std::uint16_t, SLICE_COUNT> SLICE_PERCENT;

// Rewrites the BinaryImage of the context's region (rows of (rw + 7) / 8
// bytes, 1 = dark). Status 0, 41 (image size), 42 (slice), 43 (region); on an
// error nothing is written.
[[nodiscard]] Status binarize_region(const ReadContext& context);

// Removes an isolated pixel of one colour along a line of bits, positions
// first..last; reads bit first - 1 and last + 1. `filling` fills light pixels,
// otherwise dark ones are cleared. Exposed for its tests.
void despeckle_line(std::uint8_t* line_bits, std::uint32_t bit_stride, std::int32_t first,
                    std::int32_t last, bool filling);
