// The reader's one way into a picture: a file, standard input or a block of
// bytes, its format told by its first bytes (BMP, PNG, JPEG, WebP, PGM/PPM),
// decoded into the darkness plane.
#pragma once

#include <cstdint>
#include <span>

#include "picture/large_image.h"
#include "picture/pixel_plane.h"
#include "symbol/reader_status.h"

namespace glim {

// The most bytes read from standard input, a pipe or a FIFO, or from a file
// other than a BMP file (which is read in place, as large as it is).
constexpr std::uint64_t MAX_INPUT_BYTES = std::uint64_t{256} << 20;

// Loads the picture named `name`; "-" is standard input. Pipes, FIFOs and
// standard input are read whole first. A picture that fits 1920 x 1280 goes
// to the plane; a larger one, up to MAX_LARGE_SIDE a side, to `large` when
// it is given (its heap block then holds the darkness, and `large->width` is
// not 0). Status 0, 121 (cannot open, a folder, not a picture read), 122
// (larger than 1920 x 1280 without `large`, above MAX_LARGE_SIDE a side,
// no memory for a large picture, above MAX_INPUT_BYTES, or the data ends
// early), 123 (damaged data), 151 (no memory).
[[nodiscard]] Status load_image_file(const char* name, PixelPlane& plane,
                                     LargeImage* large = nullptr);

// The same for a whole file's bytes in memory.
[[nodiscard]] Status load_image_bytes(std::span<const std::uint8_t> bytes, PixelPlane& plane,
                                      LargeImage* large = nullptr);

// A clipboard's bitmap block into the plane (no larger picture): a picture
// file told by its signature (a desktop that offers only image/png hands
// over the file), else a packed DIB. Status 0, 121 for a block that is
// neither, or load_dib_block's and load_image_bytes' other statuses.
[[nodiscard]] Status load_bitmap_block(std::span<const std::uint8_t> block, PixelPlane& plane);

// True when the bytes start with the signature of a format read (not BMP's
// two letters alone: a packed DIB never starts with one of the others).
[[nodiscard]] bool has_picture_signature(std::span<const std::uint8_t> bytes);

}  // namespace glim
