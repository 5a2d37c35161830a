// The symbol as a file other than BMP: a PNG file with the rendered bitmap's
// pixels, or an SVG file drawing the same picture in vector form. Both are
// built in memory, for the writer's atomic output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "encode/write_context.h"
#include "glim/status.h"

namespace glim {

// Bytes of a file built in memory; the block grows by doubling.
struct FileBytes {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;
};

// The BMP file render_symbol drew (image_format 1, either row order) as a PNG
// file with the same pixels: 1 bit as 1-bit grey, 4 and 8 bits as palette
// PNGs with the bitmap's colour table and pixel values, 24 bits as RGB.
// SUCCESS, or SYSTEM_ERROR when memory runs out or the bitmap is not one of
// those.
[[nodiscard]] WriteStatus encode_png(std::span<const std::uint8_t> bmp, FileBytes& png);

// The picture of the encoded symbol in `context` (matrix, result, module
// pixels, quiet zone, plain) as SVG in units of bitmap pixels: the white
// ground, the dark modules as one path, and unless plain the band's word and
// the watermark's dots in the colours of the 24-bit bitmap. SUCCESS, or
// SYSTEM_ERROR when memory runs out.
[[nodiscard]] WriteStatus write_svg(const WriteContext& context, FileBytes& svg);

}  // namespace glim
