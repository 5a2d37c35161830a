// The symbol as a file other than BMP: a PNG file with the rendered bitmap's
// pixels, or an SVG, EPS or PDF file drawing the same picture in vector form. Both are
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

// The same with the file's extras: a pHYs chunk for a dpi other than 0, and
// for a 24-bit bitmap whose colours are not both opaque an RGBA file whose
// pixels of the light colour take its alpha and the others the dark's.
struct PngLook {
    std::uint16_t dpi = 0;
    Colour dark = BLACK;
    Colour light = WHITE;
};
[[nodiscard]] WriteStatus encode_png(std::span<const std::uint8_t> bmp, const PngLook& look,
                                     FileBytes& png);

// The picture of the encoded symbol in `context` (matrix, result, module
// pixels, quiet zone, plain, look) as SVG in units of bitmap pixels (sized
// in millimetres with a dpi): the light ground, the dark modules as one path,
// and unless plain the band's word and the watermark's dots in the colours of
// the 24-bit bitmap. SUCCESS, or
// SYSTEM_ERROR when memory runs out.
[[nodiscard]] WriteStatus write_svg(const WriteContext& context, FileBytes& svg);

// The same picture as an EPS file (one point a pixel, or 72 / dpi points)
// and as a one-page PDF file of that size; the colours are drawn opaque.
[[nodiscard]] WriteStatus write_eps(const WriteContext& context, FileBytes& eps);
[[nodiscard]] WriteStatus write_pdf(const WriteContext& context, FileBytes& pdf);

}  // namespace glim
