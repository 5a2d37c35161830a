// Loads a bitmap, from a BMP file or from a packed DIB in memory, into the
// PixelPlane: one darkness byte per pixel (0 white .. 255 black), top row first.
// Bit counts 1, 4, 8 and 24; 16 and 32 with the fixed or the header's channel
// masks (an alpha mask composited on white); RLE8 and RLE4; the 12-byte core
// header, and the 40..124-byte info headers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "glim/status.h"
#include "picture/large_image.h"
#include "picture/pixel_plane.h"
#include "symbol/symbol_parameters.h"

namespace glim {

// Darkness of a colour: ((255 - b) + (255 - r)) x 33 + (255 - g) x 34, over 100.
[[nodiscard]] std::uint8_t pixel_darkness(std::uint8_t blue, std::uint8_t green, std::uint8_t red);

// One stored 24-bit row of `width` pixels (b g r each) into darkness bytes:
// with the widest vectors the processor has, or with `portable`, with those
// every processor of its kind runs. Both give pixel_darkness of each pixel.
void convert_row_24(const std::uint8_t* row, std::uint8_t* out, std::size_t width,
                    bool portable = false);

// SUCCESS, FILE_NAME_ERROR (cannot open, not an accepted bitmap),
// FILE_SIZE_OVER (too large, data too short), IMAGE_DATA_DAMAGED (runs beyond
// the picture), SYSTEM_ERROR (no memory for the data block).
[[nodiscard]] ReadStatus load_bmp_file(const char* name, PixelPlane& plane);

// The same for a BMP file already open (read from its start; the caller
// closes it), and for a BMP file's bytes in memory.
[[nodiscard]] ReadStatus load_bmp_stream(std::FILE* file, PixelPlane& plane);
[[nodiscard]] ReadStatus load_bmp_bytes(std::span<const std::uint8_t> bytes, PixelPlane& plane);

// The same into a target that may take a picture beyond the plane.
[[nodiscard]] ReadStatus load_bmp_stream(std::FILE* file, const DarknessTarget& target);
[[nodiscard]] ReadStatus load_bmp_bytes(std::span<const std::uint8_t> bytes,
                                        const DarknessTarget& target);

// The same for a BMP file open on `descriptor`, `size` bytes long, read with
// pread: its headers, colour table and then its rows a piece at a time, only
// the bytes the picture needs. A file that shrinks while it is read is
// FILE_SIZE_OVER, like one shorter than its rows.
[[nodiscard]] ReadStatus load_bmp_descriptor(int descriptor, std::uint64_t size,
                                             const DarknessTarget& target);

// A packed DIB in memory (info header, colour table, rows), as the
// clipboard's CF_DIB block holds one. SUCCESS, `not_accepted` (too short for
// its header, or a bit count, compression, mask or header size not accepted),
// FILE_SIZE_OVER (too large, or the block shorter than its rows),
// IMAGE_DATA_DAMAGED (runs beyond the picture).
[[nodiscard]] ReadStatus load_dib_block(std::span<const std::uint8_t> dib, ReadStatus not_accepted,
                                        PixelPlane& plane);

}  // namespace glim
