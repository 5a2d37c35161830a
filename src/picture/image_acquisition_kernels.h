// What image_acquisition.cpp and image_acquisition_avx2.cpp share: the
// fixed-point darkness of a colour, and the AVX2 conversion of 24-bit rows,
// called only when avx2_kernels() is true.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glim {

// Darkness of a colour from its weighted sum of inverted channels,
// ((255 - b) + (255 - r)) x 33 + (255 - g) x 34 = 0..25500: the sum over 100
// is the high half of sum x 5243, shifted right by 3 more bits.
constexpr std::uint32_t MAX_WEIGHTED_SUM = 25500;
constexpr std::uint32_t DIVIDE_100_FACTOR = 5243;
constexpr std::uint32_t DIVIDE_100_SHIFT = 16 + 3;

// Pixels 0 .. width - 1 of a stored 24-bit row (b g r each) into darkness
// bytes, 32 at a time; reads no byte past the last whole 32 pixels. Returns
// the first pixel left (width rounded down to a multiple of 32).
[[nodiscard]] std::size_t convert_row_avx2(const std::uint8_t* row, std::uint8_t* out,
                                           std::size_t width);

}  // namespace glim
