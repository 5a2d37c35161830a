// The reader's one way into a picture: a file, standard input or a block of
// bytes, its format told by its first bytes (BMP, PNG, JPEG, WebP, PGM/PPM),
// decoded into the darkness plane.
#pragma once

#include <cstdint>
#include <span>

#include "glim/status.h"
#include "picture/large_image.h"
#include "picture/pixel_plane.h"

namespace glim {

// The most bytes read from standard input, a pipe or a FIFO, which are read
// whole before their size is known.
constexpr std::uint64_t MAX_INPUT_BYTES = std::uint64_t{256} << 20;

// The most bytes of a file on disk other than a BMP file (which is read a
// piece of rows at a time, as large as it is): a 16384 x 16384 picture of
// 16-bit RGBA samples stored plainly. Such a file is read whole.
constexpr std::uint64_t MAX_FILE_BYTES = std::uint64_t{MAX_PICTURE_SIDE} * MAX_PICTURE_SIDE * 8;

// Loads the picture named `name`; "-" is standard input. Pipes, FIFOs and
// standard input are read whole first, files other than BMP too (the read
// holding their bytes of `large`'s memory budget). A picture that fits 1920 x 1280 goes
// to the plane; a larger one, up to MAX_PICTURE_SIDE a side, to `large` when
// it is given (its heap block then holds the darkness, and `large->width` is
// not 0). SUCCESS, FILE_NAME_ERROR (cannot open, a folder, not a picture
// read), FILE_SIZE_OVER (larger than 1920 x 1280 without `large`, above
// MAX_PICTURE_SIDE a side, no memory for a large picture, above MAX_INPUT_BYTES
// from a pipe or MAX_FILE_BYTES from a file, or the data ends early), IMAGE_DATA_DAMAGED (damaged
// data), SYSTEM_ERROR (no memory).
[[nodiscard]] ReadStatus load_image_file(const char* name, PixelPlane& plane,
                                         LargeImage* large = nullptr);

// The same for a whole file's bytes in memory.
[[nodiscard]] ReadStatus load_image_bytes(std::span<const std::uint8_t> bytes, PixelPlane& plane,
                                          LargeImage* large = nullptr);

// The full resolution of a large picture its decoder gave smaller for the
// reduced read (`large.reduction` above 1): its source bytes decoded again,
// whole, into `large`'s block in place of the smaller one, and the source
// block given back. SUCCESS at once for a picture already whole; else the
// decoder's status (FILE_SIZE_OVER when the block cannot be had), the block
// then empty.
[[nodiscard]] ReadStatus decode_full_resolution(LargeImage& large, PixelPlane& plane);

// A clipboard's bitmap block into the plane (no larger picture): a picture
// file told by its signature (a desktop that offers only image/png hands
// over the file), else a packed DIB. SUCCESS, FILE_NAME_ERROR for a block
// that is neither, or load_dib_block's and load_image_bytes' other statuses.
[[nodiscard]] ReadStatus load_bitmap_block(std::span<const std::uint8_t> block, PixelPlane& plane);

// True when the bytes start with the signature of a format read (not BMP's
// two letters alone: a packed DIB never starts with one of the others).
[[nodiscard]] bool has_picture_signature(std::span<const std::uint8_t> bytes);

}  // namespace glim
