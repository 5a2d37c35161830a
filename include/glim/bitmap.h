// Packed DIBs and BMP files, both ways, as clipboards hand pictures over: a
// CF_DIB block is a BMP file without its 14-byte file header, and desktops
// that speak image/bmp want the whole file. Nothing throws or allocates.
#pragma once

#include <cstdint>
#include <span>

namespace glim {

// The BMP file of a packed DIB (info header, bit-field masks, colour table,
// rows): the file header in front, its pixel offset after the table, the file
// cut where the rows end. Returns the file's size, written into `out` when
// `out` has room for it (call with an empty `out` to ask the size); 0 when
// the DIB is not whole.
[[nodiscard]] std::uint32_t bmp_file_from_dib(std::span<const std::uint8_t> dib,
                                              std::span<std::uint8_t> out);

// The packed DIB of a BMP file, as read_dib takes it: for 1, 4 and 8 bits a
// 40-byte info header, the whole colour table (entries the file leaves out
// are zero) and the rows from the file's pixel offset on; for other bit
// counts the file less its file header. Returns the DIB's size, written into
// `out` when it has room; 0 when the bytes are no BMP file.
[[nodiscard]] std::uint32_t dib_from_bmp_file(std::span<const std::uint8_t> bmp,
                                              std::span<std::uint8_t> out);

}  // namespace glim
