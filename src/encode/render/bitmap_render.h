// Draws the finished symbol as a device-independent bitmap of 1, 4, 8 or 24
// bits per pixel: quiet zone, symbol, the band with the maker's word, and the
// word as a watermark over the dark modules (neither of them when the
// context is plain); hands it to the clipboard.
#pragma once

#include <array>
#include <cstdint>

#include "encode/write_context.h"
#include "glim/status.h"
#include "symbol/symbol_parameters.h"

namespace glim {

// Pixel rows of the band under the symbol.
constexpr std::uint16_t BAND_HEIGHT = 10;

// The watermark's tiling: glyph rows 0..7 and columns 0..23, each dot 2 x 2
// pixels, repeated every 16 pixel rows and 48 pixel columns over the symbol.
constexpr std::uint16_t WATERMARK_ROW_PERIOD = 16;
constexpr std::uint16_t WATERMARK_COLUMN_PERIOD = 48;

// Pixel rows of the band in the bitmap of `context`: BAND_HEIGHT, or 0 when plain.
[[nodiscard]] std::uint16_t band_rows(const WriteContext& context);

// The maker's word in dots: 10 rows of 40 entries, 1 = dark. Rows 1..7 and
// columns 0..21 hold the word; row 0 is the top.
constexpr std::uint16_t GLYPH_ROWS = 10;
constexpr std::uint16_t GLYPH_COLUMNS = 40;
extern const std::array<std::array<std::uint8_t, GLYPH_COLUMNS>, GLYPH_ROWS> MAKER_GLYPHS;

// The drawing cursor of one render_symbol call.
struct RenderState {
    std::uint32_t position;           // buffer offset of the byte taking the next pixel
    std::uint16_t pixels_per_module;  // p
    std::uint16_t band_height;        // BAND_HEIGHT
    std::uint8_t* buffer;
    std::uint8_t light;          // colour byte of light pixels
    std::uint8_t dark;           // colour byte of dark pixels
    std::uint16_t side;          // s, modules
    std::uint16_t quiet_zone;    // q, modules
    std::uint16_t bit_count;     // 1, 4, 8 or 24
    std::uint16_t bit_position;  // next bit (1 bit) or nibble (4 bits: 7 high, 3 low)
    std::uint16_t row_pad;       // zero bytes after each row's pixels
};

// Bytes of the bitmap of `context` (headers and palette when image_format is
// 1, then H rows of the stride); 0 for a bit count other than 1, 4, 8, 24 or
// a bitmap beyond 4 GiB. Needs context.result.
[[nodiscard]] std::uint32_t image_size(const WriteContext& context);

// First failing check: image_format above 1: IMAGE_FORMAT_INVALID; row_order
// above 1: ROW_ORDER_INVALID; density above 1: DENSITY_INVALID; bit_count not
// 1/4/8/24: BIT_COUNT_INVALID; module_pixels outside 3..22:
// MODULE_PIXELS_INVALID; quiet_zone above 100: QUIET_ZONE_INVALID; else SUCCESS.
[[nodiscard]] WriteStatus validate_render_settings(const WriteContext& context);

// Draws the whole bitmap into context.bitmap, which holds image_size bytes.
// SUCCESS, or validate_render_settings' failure with nothing drawn.
[[nodiscard]] WriteStatus render_symbol(const WriteContext& context);

// `count` pixels of `colour` at the cursor (bits and nibbles are ORed into a
// zeroed buffer).
void put_pixels(RenderState& state, std::uint8_t colour, std::uint32_t count);
// `count` modules of `colour`: count x p pixels.
void put_modules(RenderState& state, std::uint8_t colour, std::uint32_t count);
// Finishes a partly filled byte and skips the row pad.
void end_row(RenderState& state);

}  // namespace glim
