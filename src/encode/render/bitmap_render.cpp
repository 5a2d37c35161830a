// Bitmap rendering: from the module matrix and the WriteContext's settings to
// one buffer holding a BMP file (or the pixel rows alone), drawn in a single
// pass of sequential writes, then the watermark pass and the row order.
#include "encode/render/bitmap_render.h"

#include <algorithm>
#include <cstring>

#include "glim/status.h"
#include "symbol/bmp_layout.h"

namespace glim {

namespace {

// The maker's word as isolated dots, one string per glyph row ('#' = 1). The
// watermark tiles glyph rows 0..7 and columns 0..23 over the dark modules,
// every 8 rows and 24 columns, and on that tiled pattern the design keeps four
// rules that spare the reader: no two dots touch, not even diagonally, so a
// 2 x 2 pixel dot never outvotes its module; column 0 stays clear for the
// finder's traced left edge; along no row or column do dots and gaps run
// dot, 1-2 empty, dot, 2-6 empty, dot, 1-2 empty, dot, the finder's 1:1:3:1:1,
// which would fake finder hits inside dark areas; and only the odd rows 1, 3,
// 5 and 7 hold dots, so every ring of the finder keeps clean scan lines. The
// k has no middle joint: in row 5, after the V's and the e's dots, a joint
// beside its stem forms the finder's rhythm wherever the k stands, within
// the tile or across its border.
// clang-format off
constexpr std::array<const char*, GLYPH_ROWS> GLYPH_ART{
    "",
    ".#.....#.....#...#....",
    "",
    "..#...#.#.#.#....#...#",
    "",
    "...#.#.#.#.#.#...#....",
    "",
    "....#...#...#....#...#",
    "",
    "",
};
// clang-format on

constexpr std::array<std::array<std::uint8_t, GLYPH_COLUMNS>, GLYPH_ROWS> make_glyphs() {
    std::array<std::array<std::uint8_t, GLYPH_COLUMNS>, GLYPH_ROWS> glyphs{};
    for (std::size_t r = 0; r < GLYPH_ROWS; ++r) {
        for (std::size_t k = 0; GLYPH_ART[r][k] != '\0' && k < GLYPH_COLUMNS; ++k) {
            glyphs[r][k] = GLYPH_ART[r][k] == '#' ? 1 : 0;
        }
    }
    return glyphs;
}


// Palette of 4 bits (blue, green, red), the 16 colours of the standard
// display palette.
// clang-format off
constexpr std::array<std::array<std::uint8_t, 3>, 16> PALETTE_4{{
    {0, 0, 0},       {0, 0, 128},     {0, 128, 0},   {0, 128, 128},
    {128, 0, 0},     {128, 0, 128},   {128, 128, 0}, {128, 128, 128},
    {192, 192, 192}, {0, 0, 255},     {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},     {255, 0, 255},   {255, 255, 0}, {255, 255, 255},
}};
// clang-format on

// Entries of the 8-bit palette (index, blue, green, red) that differ from the
// 4 x 8 x 8 colour cube blue = 64 (i / 64), green = 32 ((i / 8) mod 8),
// red = 32 (i mod 8): the system colours at both ends of the table.
struct PaletteEntry {
    std::uint8_t index;
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
};
// clang-format off
constexpr std::array<PaletteEntry, 19> PALETTE_8_SYSTEM{{
    {1, 0, 0, 128},       {2, 0, 128, 0},       {3, 0, 128, 128},     {4, 128, 0, 0},
    {5, 128, 0, 128},     {6, 128, 128, 0},     {7, 192, 192, 192},   {8, 192, 220, 192},
    {9, 240, 202, 166},   {246, 240, 251, 255}, {247, 164, 160, 160}, {248, 128, 128, 128},
    {249, 0, 0, 255},     {250, 0, 255, 0},     {251, 0, 255, 255},   {252, 255, 0, 0},
    {253, 255, 0, 255},   {254, 255, 255, 0},   {255, 255, 255, 255},
}};
// clang-format on

// What the watermark ORs into a pixel by depth: to dark grey (8-bit entry 82,
// 4-bit entry 7, 24-bit (64, 64, 64)) or, at 1 bit, to white.
constexpr std::uint8_t WATERMARK_8 = 0x52;
constexpr std::uint8_t WATERMARK_24 = 0x40;
constexpr std::uint8_t WATERMARK_4 = 0x7;

struct Geometry {
    std::uint32_t width;    // W pixels
    std::uint32_t height;   // H pixels
    std::uint32_t stride;   // bytes of a stored row
    std::uint32_t row_pad;  // zero bytes closing a row
    std::uint32_t palette_bytes;
    std::uint32_t header_bytes;  // 0 when image_format is 0
    std::uint64_t total;         // header_bytes + H x stride
};

std::uint32_t palette_size(std::uint16_t bit_count) {
    switch (bit_count) {
        case 1:
            return 2 * PALETTE_ENTRY_SIZE;
        case 4:
            return 16 * PALETTE_ENTRY_SIZE;
        case 8:
            return 256 * PALETTE_ENTRY_SIZE;
        default:
            return 0;
    }
}

bool valid_bit_count(std::uint16_t bit_count) {
    return bit_count == 1 || bit_count == 4 || bit_count == 8 || bit_count == 24;
}

// Geometry in 64 bits, so that no setting can wrap it.
Geometry geometry_of(const WriteContext& context) {
    Geometry g{};
    const std::uint64_t side = context.result != nullptr ? context.result->size : 0;
    const std::uint64_t width =
        (side + 2 * static_cast<std::uint64_t>(context.quiet_zone)) * context.module_pixels;
    const std::uint64_t stride = bmp_row_stride(width, context.bit_count);
    const std::uint64_t height = width + band_rows(context);
    g.palette_bytes = palette_size(context.bit_count);
    g.header_bytes =
        context.image_format == 1 ? FILE_HEADER_SIZE + INFO_HEADER_SIZE + g.palette_bytes : 0;
    g.total = g.header_bytes + height * stride;
    if (g.total > UINT32_MAX) return g;
    g.width = static_cast<std::uint32_t>(width);
    g.height = static_cast<std::uint32_t>(height);
    g.stride = static_cast<std::uint32_t>(stride);
    g.row_pad = static_cast<std::uint32_t>(stride - (width * context.bit_count + 7) / 8);
    return g;
}

void write_headers(std::uint8_t* buffer, const WriteContext& context, const Geometry& g,
                   std::uint32_t size) {
    buffer[BF_TYPE] = 'B';
    buffer[BF_TYPE + 1] = 'M';
    put_u32(buffer + BF_SIZE, size);
    put_u32(buffer + BF_OFF_BITS, FILE_HEADER_SIZE + INFO_HEADER_SIZE + g.palette_bytes);

    std::uint8_t* info = buffer + FILE_HEADER_SIZE;
    put_u32(info + BI_SIZE, INFO_HEADER_SIZE);
    put_i32(info + BI_WIDTH, static_cast<std::int32_t>(g.width));
    const auto height = static_cast<std::int32_t>(g.height);
    put_i32(info + BI_HEIGHT, context.row_order == 1 ? height : -height);
    put_u16(info + BI_PLANES, 1);
    put_u16(info + BI_BIT_COUNT, context.bit_count);
    // Compression, image size, resolutions and colour counts stay 0.

    std::uint8_t* palette = info + INFO_HEADER_SIZE;
    if (context.bit_count == 1) {
        std::memset(palette + PALETTE_ENTRY_SIZE, 0xFF, 3);  // entry 1 white
    } else if (context.bit_count == 4) {
        for (std::size_t i = 0; i < PALETTE_4.size(); ++i) {
            std::memcpy(palette + i * PALETTE_ENTRY_SIZE, PALETTE_4[i].data(), 3);
        }
    } else if (context.bit_count == 8) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint8_t* entry = palette + i * PALETTE_ENTRY_SIZE;
            entry[0] = static_cast<std::uint8_t>(64 * (i / 64));
            entry[1] = static_cast<std::uint8_t>(32 * ((i / 8) % 8));
            entry[2] = static_cast<std::uint8_t>(32 * (i % 8));
        }
        for (const PaletteEntry& e : PALETTE_8_SYSTEM) {
            std::uint8_t* entry = palette + e.index * PALETTE_ENTRY_SIZE;
            entry[0] = e.blue;
            entry[1] = e.green;
            entry[2] = e.red;
        }
    }
}

// Tiles the dotted word over the symbol square, 2 x 2 pixels a dot, in stored
// rows (the first stored row is the picture's bottom, so glyph row 7 comes
// first and the word reads upright).
void stamp_watermark(std::uint8_t* pixels, const WriteContext& context, const Geometry& g) {
    const std::uint32_t p = context.module_pixels;
    const std::uint32_t origin = static_cast<std::uint32_t>(context.quiet_zone) * p;
    const std::uint32_t extent = static_cast<std::uint32_t>(context.result->size) * p;
    for (std::uint32_t i = 0; i < extent; ++i) {
        const auto& glyph_row = MAKER_GLYPHS[7 - (i % WATERMARK_ROW_PERIOD) / 2];
        std::uint8_t* row = pixels + static_cast<std::size_t>(origin + band_rows(context) + i) * g.stride;
        for (std::uint32_t j = 0; j < extent; ++j) {
            if (glyph_row[(j % WATERMARK_COLUMN_PERIOD) / 2] == 0) continue;
            const std::uint32_t x = origin + j;
            switch (context.bit_count) {
                case 1:
                    row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
                    break;
                case 4:
                    row[x / 2] = static_cast<std::uint8_t>(
                        row[x / 2] | (x % 2 == 0 ? WATERMARK_4 << 4 : WATERMARK_4));
                    break;
                case 8:
                    row[x] = static_cast<std::uint8_t>(row[x] | WATERMARK_8);
                    break;
                default:
                    for (std::uint32_t c = 0; c < 3; ++c) {
                        row[3 * x + c] = static_cast<std::uint8_t>(row[3 * x + c] | WATERMARK_24);
                    }
                    break;
            }
        }
    }
}

}  // namespace

const std::array<std::array<std::uint8_t, GLYPH_COLUMNS>, GLYPH_ROWS> MAKER_GLYPHS = make_glyphs();

std::uint16_t band_rows(const WriteContext& context) { return context.plain == 1 ? 0 : BAND_HEIGHT; }

std::uint32_t image_size(const WriteContext& context) {
    if (!valid_bit_count(context.bit_count)) return 0;
    const Geometry g = geometry_of(context);
    if (g.total > UINT32_MAX) return 0;
    return static_cast<std::uint32_t>(g.total);
}

WriteStatus validate_render_settings(const WriteContext& context) {
    if (context.image_format > 1) return WriteStatus::IMAGE_FORMAT_INVALID;
    if (context.row_order > 1) return WriteStatus::ROW_ORDER_INVALID;
    if (context.density > 1) return WriteStatus::DENSITY_INVALID;
    if (!valid_bit_count(context.bit_count)) return WriteStatus::BIT_COUNT_INVALID;
    if (context.module_pixels < 3 || context.module_pixels > 22)
        return WriteStatus::MODULE_PIXELS_INVALID;
    if (context.quiet_zone > 100) return WriteStatus::QUIET_ZONE_INVALID;
    return WriteStatus::SUCCESS;
}

void put_pixels(RenderState& state, std::uint8_t colour, std::uint32_t count) {
    for (std::uint32_t n = 0; n < count; ++n) {
        std::uint8_t& byte = state.buffer[state.position];
        switch (state.bit_count) {
            case 1:
                byte = static_cast<std::uint8_t>(byte | ((colour & 1) << state.bit_position));
                if (state.bit_position == 0) {
                    state.bit_position = 7;
                    ++state.position;
                } else {
                    --state.bit_position;
                }
                break;
            case 4:
                if (state.bit_position == 7) {
                    byte = static_cast<std::uint8_t>(byte | ((colour & 0x0F) << 4));
                    state.bit_position = 3;
                } else {
                    byte = static_cast<std::uint8_t>(byte | (colour & 0x0F));
                    state.bit_position = 7;
                    ++state.position;
                }
                break;
            case 8:
                byte = colour;
                ++state.position;
                break;
            default:
                state.buffer[state.position] = colour;
                state.buffer[state.position + 1] = colour;
                state.buffer[state.position + 2] = colour;
                state.position += 3;
                break;
        }
    }
}

void put_modules(RenderState& state, std::uint8_t colour, std::uint32_t count) {
    for (std::uint32_t n = 0; n < count; ++n) put_pixels(state, colour, state.pixels_per_module);
}

void end_row(RenderState& state) {
    if (state.bit_position != 7) ++state.position;
    state.bit_position = 7;
    state.position += state.row_pad;
}

WriteStatus render_symbol(const WriteContext& context) {
    const WriteStatus status = validate_render_settings(context);
    if (status != WriteStatus::SUCCESS) return status;

    const Geometry g = geometry_of(context);
    const std::uint32_t size = image_size(context);
    // A side beyond the matrix has no bitmap to draw into.
    if (size == 0 || context.bitmap == nullptr || context.result->size > MAX_SIDE) {
        return WriteStatus::SYSTEM_ERROR;
    }
    RenderState state{};
    state.pixels_per_module = context.module_pixels;
    state.band_height = band_rows(context);
    state.buffer = context.bitmap;
    state.light = context.density == 1 ? 0xFF : 0x00;
    state.dark = context.density == 1 ? 0x00 : 0xFF;
    state.side = context.result->size;
    state.quiet_zone = context.quiet_zone;
    state.bit_count = context.bit_count;
    state.bit_position = 7;
    state.row_pad = static_cast<std::uint16_t>(g.row_pad);

    std::memset(context.bitmap, 0, size);
    if (context.image_format == 1) write_headers(context.bitmap, context, g, size);
    state.position = g.header_bytes;

    const std::uint32_t p = state.pixels_per_module;
    const std::uint32_t s = state.side;
    const std::uint32_t q = state.quiet_zone;

    // The band, stored bottom row first: glyph rows 9 .. 0. Its pattern is b
    // modules wide, the fewest that cover 24 pixels; a symbol narrower than
    // that would clip it to the row.
    const std::uint32_t b = (p + 23) / p;
    const std::uint32_t pattern = std::min(b * p, (s + q) * p);
    for (std::uint32_t r = band_rows(context); r-- > 0;) {
        put_modules(state, state.light, q);
        for (std::uint32_t k = 0; k < pattern; ++k) {
            const bool dark = k < GLYPH_COLUMNS && MAKER_GLYPHS[r][k] != 0;
            put_pixels(state, dark ? state.dark : state.light, 1);
        }
        put_pixels(state, state.light, (s + q) * p - pattern);
        end_row(state);
    }

    // Lower quiet zone, the symbol from its bottom module row up, upper quiet zone.
    for (std::uint32_t row = 0; row < q * p; ++row) {
        put_modules(state, state.light, s + 2 * q);
        end_row(state);
    }
    for (std::uint32_t y = s; y-- > 0;) {
        for (std::uint32_t repeat = 0; repeat < p; ++repeat) {
            put_modules(state, state.light, q);
            for (std::uint32_t x = 0; x < s; ++x) {
                const bool dark = module_at(*context.matrix, static_cast<std::uint16_t>(x),
                                            static_cast<std::uint16_t>(y)) == 1;
                put_modules(state, dark ? state.dark : state.light, 1);
            }
            put_modules(state, state.light, q);
            end_row(state);
        }
    }
    for (std::uint32_t row = 0; row < q * p; ++row) {
        put_modules(state, state.light, s + 2 * q);
        end_row(state);
    }

    std::uint8_t* pixels = context.bitmap + g.header_bytes;
    if (context.plain != 1) stamp_watermark(pixels, context, g);

    // Top row first under a negative height: the same picture.
    if (context.row_order == 0) {
        for (std::uint32_t i = 0; i < g.height / 2; ++i) {
            std::uint8_t* upper = pixels + static_cast<std::size_t>(i) * g.stride;
            std::uint8_t* lower = pixels + static_cast<std::size_t>(g.height - 1 - i) * g.stride;
            std::swap_ranges(upper, upper + g.stride, lower);
        }
    }
    return WriteStatus::SUCCESS;
}

}  // namespace glim
