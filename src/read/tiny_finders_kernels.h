// What tiny_finders.cpp and tiny_finders_avx2.cpp share: the row test's
// margin and the AVX2 scan of a row for the pixels that pass it, called only
// when avx2_kernels() is true.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glim {

// Darkness the dark samples of a row or column test must clear over its
// light ones.
constexpr std::uint8_t RUN_MARGIN = 40;

// The row test on a row of the plane, thirty-two pixels at a time from x on:
// the samples at offsets -3, -1, 0, 1, 3 (times `m`) dark, at -2, 2, -4 and 4
// light, by more than RUN_MARGIN. Chunk x tests pixels from
// min(x, last - 32) on (last >= 32; the samples of pixels up to last + 31
// lie inside the row). Returns the first chunk's x, at or past x, with a
// pixel that passes, and sets `passed` to its pixels' bits (bit i: pixel
// min(x, last - 32) + i); returns an x at or past `last` when none does.
[[nodiscard]] std::size_t next_row_hits_avx2(const std::uint8_t* row, std::size_t x,
                                             std::size_t last, std::size_t m,
                                             std::uint32_t& passed);

}  // namespace glim
