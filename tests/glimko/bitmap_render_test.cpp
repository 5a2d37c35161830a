// Bitmap rendering in-process: sizes and headers, palettes, every pixel of the
// picture against a model of quiet zone, symbol, band and watermark, the row
// orders, the settings checks and the dotted maker's word.
#include "encode/render/bitmap_render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "encode/symbol_matrix.h"
#include "glim/status.h"
#include "glimko/writer_support.h"
#include "support/status_print.h"
#include "symbol/bmp_layout.h"

using namespace glim;
using enum glim::WriteStatus;
using enum glim::Mode;

namespace {

using writer_test::Picture;

// One symbol and its bitmap, drawn with the driver's settings unless changed.
struct Rendering {
    // The context holds pointers to the members of this same object, so a copied Rendering would
    // still draw from the matrix, result and text of its source. The tests therefore build each
    // one in place.
    ModuleMatrix matrix{};
    EncodeResult result{};
    std::vector<unsigned char> text;
    std::vector<std::uint8_t> buffer;
    WriteContext context{};

    Rendering(FormatNumber format, Mode mode, const std::string& data) {
        text.assign(data.begin(), data.end());
        // The context is given no length for the text, so the end must be marked in the data
        // itself.
        text.push_back('\0');
        context.format = format;
        context.mode = mode;
        context.text = text.data();
        context.matrix = &matrix;
        context.result = &result;
        context.image_format = 1;
        context.row_order = 1;
        context.density = 1;
        context.bit_count = 24;
        context.module_pixels = 4;
        context.quiet_zone = 4;
        EXPECT_EQ(encode_symbol(context), SUCCESS);
    }

    // Sizes the buffer from the context as it stands, so every change of settings must come before
    // this call. It can be called again after another change, and the buffer is then replaced.
    WriteStatus render() {
        buffer.assign(image_size(context), 0xAA);  // render_symbol must clear it
        context.bitmap = buffer.data();
        return render_symbol(context);
    }

    Picture picture() const {
        Picture p;
        // ASSERT macros need a function that returns void, so a failed decode is only recorded
        // here and the caller goes on with whatever decode_dib left in the picture.
        EXPECT_TRUE(writer_test::decode_dib(buffer.data(), buffer.size(), true, p));
        return p;
    }
};

// The value every pixel must have (palette index, or blue-green-red at 24
// bits), worked out from the picture's layout top to bottom: upper quiet zone,
// symbol, lower quiet zone, then the band whose glyph row r is picture row W + r.
std::uint32_t expected_pixel(const Rendering& r, int x, int y) {
    // For the 11-module symbol at 4 pixels per module and a quiet zone of 4 modules, width is (11
    // + 8) * 4 = 76. The band adds 10 rows, which makes the height 86.
    const int p = r.context.module_pixels;
    const int q = r.context.quiet_zone;
    const int s = r.result.size;
    const int width = (s + 2 * q) * p;
    const int height = width + BAND_HEIGHT;
    // With a palette these are indexes, not colours. One bit has no grey, so a marked pixel there
    // equals a light one; at 4 and 8 bits the marks are the palette's greys 0x808080 and 0x404040.
    std::uint32_t light = 0, dark = 0, marked = 0;
    switch (r.context.bit_count) {
        case 1:
            light = 1, dark = 0, marked = 1;
            break;
        case 4:
            light = 15, dark = 0, marked = 7;
            break;
        case 8:
            light = 255, dark = 0, marked = 82;
            break;
        default:
            light = 0xFFFFFF, dark = 0, marked = 0x404040;
            break;
    }
    if (y >= width) {
        // The band's word starts level with the symbol's left edge and is drawn one pixel per
        // glyph cell, whatever the module size.
        const int k = x - q * p;
        const bool dot = k >= 0 && k < GLYPH_COLUMNS && MAKER_GLYPHS[y - width][k] != 0;
        return dot ? dark : light;
    }
    // Divide first, then subtract: x = 15 at p = 4, q = 4 gives 3 - 4 = -1, in the quiet zone.
    // Written as (x - q * p) / p it would be -1 / 4, which truncates to 0 and would count the
    // pixel as part of the first module.
    const int mx = x / p - q;
    const int my = y / p - q;
    if (mx < 0 || my < 0 || mx >= s || my >= s) return light;
    if (module_at(r.matrix, static_cast<std::uint16_t>(mx), static_cast<std::uint16_t>(my)) == 0) {
        return light;
    }
    // Watermark rows count from the first stored row, the picture's bottom.
    const int i = (height - 1 - y) - q * p - BAND_HEIGHT;
    // Each glyph cell covers 2 by 2 pixels here, so the pattern repeats every 16 rows and 48
    // columns and uses glyph rows 0 to 7 and columns 0 to 23. Neither i nor j can be negative,
    // because pixels outside the symbol have returned already; the remainders thus stay valid
    // indexes.
    const int j = x - q * p;
    const bool dot = MAKER_GLYPHS[7 - (i % 16) / 2][(j % 48) / 2] != 0;
    return dot ? marked : dark;
}

// Compares raw pixel values, which are indexes when there is a palette. A wrong bit count ends
// only this helper, not the test that called it.
void expect_picture_matches_model(const Rendering& r) {
    const Picture picture = r.picture();
    ASSERT_EQ(picture.bit_count, r.context.bit_count);
    int mismatches = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Every mismatch is counted but only the first five are printed, so a shifted picture
            // does not flood the log. The count goes up only when the pixels differ, since the
            // right side of && is otherwise skipped.
            if (picture.at(x, y) != expected_pixel(r, x, y) && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << picture.at(x, y)
                              << ", expected " << expected_pixel(r, x, y);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(BitmapRender, SizesStridesAndHeaders) {
    struct Case {
        FormatNumber format;
        const char* text;
        std::uint16_t pixels;
        std::uint16_t bit_count;
        std::uint32_t size;
        std::uint32_t width;
        std::uint32_t stride;
        std::uint32_t pad;
    };
    // Rows are padded to a multiple of 4 bytes. At 1 bit, 76 pixels need 10 bytes, so the stride
    // is 12 and the pad 2; the file is 54 + 8 + 86 * 12 = 1094 bytes. The 550-pixel rows give the
    // odd pad: 69 bytes, stride 72, pad 3.
    const Case cases[] = {
        {0, "01234", 4, 1, 1094, 76, 12, 2},       {0, "01234", 4, 4, 3558, 76, 40, 2},
        {0, "01234", 4, 8, 7614, 76, 76, 0},       {0, "01234", 4, 24, 19662, 76, 228, 0},
        {5, "VESK", 22, 24, 925174, 550, 1652, 2}, {5, "VESK", 22, 1, 40382, 550, 72, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " p=" + std::to_string(c.pixels) +
                     " bits=" + std::to_string(c.bit_count));
        Rendering r(c.format, MIXED, c.text);
        r.context.module_pixels = c.pixels;
        r.context.bit_count = c.bit_count;
        ASSERT_EQ(image_size(r.context), c.size);
        ASSERT_EQ(r.render(), SUCCESS);
        // Four bytes for each of the 2^bit_count entries: 8, 64 or 1024 bytes. At 24 bits the
        // pixels hold the colours themselves and there is no palette.
        const std::uint32_t palette = c.bit_count == 24 ? 0 : 4u << c.bit_count;
        const std::uint32_t height = c.width + 10;
        const std::uint8_t* b = r.buffer.data();
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(get_u32(b + BF_SIZE), c.size);
        EXPECT_EQ(get_u32(b + BF_RESERVED1), 0u);  // both reserved fields
        EXPECT_EQ(get_u32(b + BF_OFF_BITS), 54 + palette);
        const std::uint8_t* info = b + FILE_HEADER_SIZE;
        EXPECT_EQ(get_u32(info + BI_SIZE), 40u);
        EXPECT_EQ(get_i32(info + BI_WIDTH), static_cast<std::int32_t>(c.width));
        EXPECT_EQ(get_i32(info + BI_HEIGHT), static_cast<std::int32_t>(height));
        EXPECT_EQ(get_u16(info + BI_PLANES), 1);
        EXPECT_EQ(get_u16(info + BI_BIT_COUNT), c.bit_count);
        // All the fields from the compression on are 32 bits wide, hence the step of 4. Zero is
        // valid in each: no compression, an image size that may be left out for uncompressed rows,
        // no stated resolution, and the full palette in use.
        for (std::uint32_t field = BI_COMPRESSION; field <= BI_CLR_IMPORTANT; field += 4) {
            EXPECT_EQ(get_u32(info + field), 0u) << "info header offset " << field;
        }
        EXPECT_EQ(54 + palette + height * c.stride, c.size);
        // Zero row pads: decode_dib refuses any other.
        const std::uint32_t row_bytes = (c.width * c.bit_count + 7) / 8;
        EXPECT_EQ(c.stride - row_bytes, c.pad);
        Picture picture;
        EXPECT_TRUE(writer_test::decode_dib(r.buffer.data(), r.buffer.size(), true, picture));
    }
}

TEST(BitmapRender, ImageSizeIsZeroForOtherBitCounts) {
    Rendering r(0, NUMERIC, "01234");
    // 16 and 32 are real bitmap depths, but they get the size 0 just as the meaningless ones do.
    for (std::uint16_t bits : {0, 2, 3, 16, 32}) {
        r.context.bit_count = bits;
        EXPECT_EQ(image_size(r.context), 0u) << bits;
    }
}

TEST(BitmapRender, Palettes) {
    Rendering r(0, NUMERIC, "01234");
    r.context.bit_count = 1;
    ASSERT_EQ(r.render(), SUCCESS);
    EXPECT_EQ(r.picture().palette, (std::vector<std::uint32_t>{0x000000, 0xFFFFFF}));

    r.context.bit_count = 4;
    ASSERT_EQ(r.render(), SUCCESS);
    EXPECT_EQ(r.picture().palette,
              (std::vector<std::uint32_t>{
                  0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
                  0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF}));

    r.context.bit_count = 8;
    ASSERT_EQ(r.render(), SUCCESS);
    const std::vector<std::uint32_t> palette = r.picture().palette;
    ASSERT_EQ(palette.size(), 256u);
    // The twenty fixed colours take the first ten and last ten indexes. Black at 0 and white at
    // 255, the dark and light of an 8-bit picture, are among them.
    const std::pair<int, std::uint32_t> system[] = {
        {0, 0x000000},   {1, 0x000080},   {2, 0x008000},   {3, 0x008080},   {4, 0x800000},
        {5, 0x800080},   {6, 0x808000},   {7, 0xC0C0C0},   {8, 0xC0DCC0},   {9, 0xF0CAA6},
        {246, 0xF0FBFF}, {247, 0xA4A0A0}, {248, 0x808080}, {249, 0x0000FF}, {250, 0x00FF00},
        {251, 0x00FFFF}, {252, 0xFF0000}, {253, 0xFF00FF}, {254, 0xFFFF00}, {255, 0xFFFFFF},
    };
    for (const auto& [index, colour] : system) EXPECT_EQ(palette[index], colour) << index;
    for (int i = 10; i < 246; ++i) {
        // The indexes between form a colour cube with steps of 64 in the top byte and 32 in the
        // other two. For 82: 82 / 64 = 1 gives 64, 82 / 8 = 10 and 10 % 8 = 2 gives 64, 82 % 8 = 2
        // gives 64, together 0x404040.
        const std::uint32_t cube = std::uint32_t(64 * (i / 64)) << 16 |
                                   std::uint32_t(32 * ((i / 8) % 8)) << 8 |
                                   std::uint32_t(32 * (i % 8));
        EXPECT_EQ(palette[i], cube) << i;
    }
    EXPECT_EQ(palette[82], 0x404040u);  // the watermark's grey
    // The reserved byte of every entry is 0.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(r.buffer[54 + 4 * i + 3], 0) << i;
}

// Every pixel of every depth, for the smallest and largest symbols and module
// sizes where the band pattern is 24, 25 and 44 pixels wide.
TEST(BitmapRender, EveryPixelMatchesTheModel) {
    struct Case {
        FormatNumber format;
        Mode mode;
        const char* text;
    };
    const Case symbols[] = {{0, NUMERIC, "01234"}, {4, MIXED, "AB12"}, {7, BYTE, "Vesk"}};
    for (const Case& c : symbols) {
        // 3 and 22 are the limits that the settings check accepts. Odd sizes matter too: at 3 the
        // smallest symbol is 57 pixels wide, which ends its rows inside a byte at 1 and 4 bits,
        // and the 2-pixel watermark cells straddle module edges.
        for (std::uint16_t pixels : {3, 4, 5, 22}) {
            for (std::uint16_t bits : {1, 4, 8, 24}) {
                SCOPED_TRACE("format " + std::to_string(c.format) + " p=" + std::to_string(pixels) +
                             " bits=" + std::to_string(bits));
                Rendering r(c.format, c.mode, c.text);
                r.context.module_pixels = pixels;
                r.context.bit_count = bits;
                ASSERT_EQ(r.render(), SUCCESS);
                expect_picture_matches_model(r);
            }
        }
    }
}

TEST(BitmapRender, WatermarkMarksDarkModulesOnly) {
    // Depth 4 is not in this list, as its mark is 0x808080 and fits neither value below; the
    // comparison with the model covers it.
    for (std::uint16_t bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        Rendering r(0, NUMERIC, "01234");
        r.context.bit_count = bits;
        ASSERT_EQ(r.render(), SUCCESS);
        const Picture picture = r.picture();
        // The finder's top-left module (dark) at p = 4, q = 4 is pixels 16..19
        // of picture rows 16..19, stored rows 69..66 (H = 86), watermark rows
        // i = 43..40: glyph rows 7 - (i mod 16) / 2 = 2, 2, 3, 3. Pixel
        // columns j = 0..3 take glyph columns 0 and 1, empty in row 3; the
        // next module's j = 4, 5 take glyph column 2, a dot in row 3 only.
        const std::uint32_t mark = bits == 1 ? 0xFFFFFF : 0x404040;
        // Pixel (20, 18) has i = 41 and j = 4, so it takes glyph row 7 - 9 / 2 = 3 and column 2,
        // which is a dot. colour() is used rather than at() so that one expected value serves both
        // palette and 24-bit pictures.
        EXPECT_EQ(picture.colour(20, 18), mark);
        EXPECT_EQ(picture.colour(21, 19), mark);
        EXPECT_EQ(picture.colour(20, 16), 0x000000u);  // glyph row 2 is empty
        EXPECT_EQ(picture.colour(16, 18), 0x000000u);  // glyph column 0 is empty
        EXPECT_EQ(picture.colour(18, 18), 0x000000u);  // glyph column 1 is empty in row 3
        // A light module stays white, dot or not.
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const int mx = x / 4 - 4, my = y / 4 - 4;
                if (mx < 0 || my < 0 || mx >= 11 || my >= 11) continue;
                if (module_at(r.matrix, mx, my) == 0) {
                    ASSERT_EQ(picture.colour(x, y), 0xFFFFFFu) << x << ", " << y;
                }
            }
        }
    }
}

TEST(BitmapRender, TopRowFirstGivesTheSamePictureWithANegativeHeight) {
    for (std::uint16_t bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        Rendering upward(6, MIXED, "HELLO 2026");
        upward.context.bit_count = bits;
        upward.context.module_pixels = 5;
        ASSERT_EQ(upward.render(), SUCCESS);
        Rendering downward(6, MIXED, "HELLO 2026");
        downward.context.bit_count = bits;
        downward.context.module_pixels = 5;
        // The only setting in which the two renderings differ.
        downward.context.row_order = 0;
        ASSERT_EQ(downward.render(), SUCCESS);

        const Picture up = upward.picture();
        const Picture down = downward.picture();
        EXPECT_FALSE(up.top_down);
        EXPECT_TRUE(down.top_down);
        // A negative height is how a bitmap says that its first stored row is the top one.
        EXPECT_EQ(get_i32(downward.buffer.data() + FILE_HEADER_SIZE + BI_HEIGHT), -up.height);
        // Both pictures are decoded to the same top-to-bottom order. Equality therefore also fixes
        // the watermark's phase: it must be counted from the picture's bottom even when the top
        // row is stored first.
        EXPECT_EQ(up.pixels, down.pixels);
    }
}

TEST(BitmapRender, PixelRowsAloneWithoutHeaders) {
    Rendering with_headers(2, NUMERIC, "12345");
    with_headers.context.bit_count = 8;
    ASSERT_EQ(with_headers.render(), SUCCESS);
    Rendering rows_only(2, NUMERIC, "12345");
    rows_only.context.bit_count = 8;
    rows_only.context.image_format = 0;
    // 1078 is 54 bytes of headers plus the 1024-byte palette of an 8-bit picture.
    EXPECT_EQ(image_size(rows_only.context), image_size(with_headers.context) - 1078);
    ASSERT_EQ(rows_only.render(), SUCCESS);
    EXPECT_TRUE(std::equal(rows_only.buffer.begin(), rows_only.buffer.end(),
                           with_headers.buffer.begin() + 1078));
}

TEST(BitmapRender, DensityZeroExchangesTheColours) {
    Rendering normal(0, NUMERIC, "01234");
    ASSERT_EQ(normal.render(), SUCCESS);
    Rendering inverse(0, NUMERIC, "01234");
    inverse.context.density = 0;
    ASSERT_EQ(inverse.render(), SUCCESS);
    const Picture a = normal.picture();
    const Picture b = inverse.picture();
    // Outside the watermark (which ORs, so it does not simply invert) every
    // pixel is exchanged: the quiet zone, the band and the light modules.
    EXPECT_EQ(b.colour(0, 0), 0x000000u);
    EXPECT_EQ(b.colour(17, 17), 0xFFFFFFu);  // inside the finder's dark ring
    int exchanged = 0;
    for (int y = 0; y < a.height; ++y) {
        // Only an exact swap of black and white gives 0xFFFFFF. A watermark dot is 0x404040 in the
        // normal picture and, ORed onto white, stays 0xFFFFFF in the inverse one; their exclusive
        // or is 0xBFBFBF and is not counted.
        for (int x = 0; x < a.width; ++x) exchanged += (a.at(x, y) ^ b.at(x, y)) == 0xFFFFFF;
    }
    // The picture has 76 * 86 = 6536 pixels, so more than 5882 must be exchanged; the rest leaves
    // room for the watermark dots.
    EXPECT_GT(exchanged, a.width * a.height * 9 / 10);
}

TEST(BitmapRender, SettingsOutOfRangeDrawNothing) {
    struct Case {
        const char* title;
        void (*change)(WriteContext&);
        WriteStatus status;
    };
    const Case cases[] = {
        {"image_format 2", [](WriteContext& c) { c.image_format = 2; }, IMAGE_FORMAT_INVALID},
        {"row_order 2", [](WriteContext& c) { c.row_order = 2; }, ROW_ORDER_INVALID},
        {"density 2", [](WriteContext& c) { c.density = 2; }, DENSITY_INVALID},
        {"bit_count 2", [](WriteContext& c) { c.bit_count = 2; }, BIT_COUNT_INVALID},
        {"module_pixels 2", [](WriteContext& c) { c.module_pixels = 2; }, MODULE_PIXELS_INVALID},
        {"module_pixels 23", [](WriteContext& c) { c.module_pixels = 23; }, MODULE_PIXELS_INVALID},
        {"quiet_zone 101", [](WriteContext& c) { c.quiet_zone = 101; }, QUIET_ZONE_INVALID},
        {"first failing check wins",
         [](WriteContext& c) {
             // Both values are out of range, and the status must name the density, so the order of
             // the checks is part of what callers see.
             c.density = 5;
             c.quiet_zone = 200;
         },
         DENSITY_INVALID},
        {"quiet_zone 100 and p 22 are valid",
         [](WriteContext& c) {
             // The largest picture the settings allow for this symbol: (11 + 200) * 22 = 4642
             // pixels wide and, at 24 bits, about 65 MB.
             c.quiet_zone = 100;
             c.module_pixels = 22;
         },
         SUCCESS},
        {"p 3 and no quiet zone are valid",
         [](WriteContext& c) {
             // The smallest picture: 33 pixels wide, narrower than the 40 glyph columns, so the
             // band is cut at the right edge. The dots end at column 21 and still fit.
             c.quiet_zone = 0;
             c.module_pixels = 3;
         },
         SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Rendering r(0, NUMERIC, "01234");
        c.change(r.context);
        EXPECT_EQ(validate_render_settings(r.context), c.status);
        // A buffer of the valid size, so that a wrong draw would show.
        const std::uint16_t bits = r.context.bit_count;
        // image_size returns 0 for a bad bit count, which would leave no buffer to watch. The
        // count is replaced only for the sizing and put back before the draw, so that
        // render_symbol meets the bad value.
        if (bits != 1 && bits != 4 && bits != 8 && bits != 24) r.context.bit_count = 24;
        std::vector<std::uint8_t> buffer(image_size(r.context), 0xAA);
        r.context.bit_count = bits;
        r.context.bitmap = buffer.data();
        EXPECT_EQ(render_symbol(r.context), c.status);
        if (c.status != SUCCESS) {
            EXPECT_TRUE(
                std::all_of(buffer.begin(), buffer.end(), [](auto v) { return v == 0xAA; }));
        }
    }
}

TEST(BitmapRender, WorkedExampleEqualsItsGoldenBitmap) {
    Rendering r(0, NUMERIC, "01234");
    ASSERT_EQ(r.render(), SUCCESS);
    const std::vector<std::uint8_t> golden =
        writer_test::read_file(std::string(GLIM_TEST_DATA) + "/golden/writer/worked_example.bmp");
    // Compares the whole file, headers and row pads included, so any intended change to the
    // drawing needs a new golden file. The model check after it tells a wrong pixel from a wrong
    // header.
    EXPECT_EQ(r.buffer, golden);
    expect_picture_matches_model(r);
}

TEST(BitmapRender, PrimitivesPackBitsAndNibblesAndSkipThePad) {
    std::uint8_t buffer[8] = {};
    RenderState state{};
    state.buffer = buffer;
    state.pixels_per_module = 3;
    state.bit_position = 7;
    state.row_pad = 2;
    state.bit_count = 1;
    // Bits are filled from 7 downwards: two ones, three zeros for one module of 3 pixels, then
    // three ones complete 11000111 = 0xC7. The fourth one lands in bit 7 of the next byte, 0x80,
    // and leaves bit 6 as the next free one.
    put_pixels(state, 0xFF, 2);
    put_modules(state, 0x00, 1);
    put_pixels(state, 0xFF, 4);  // crosses into the second byte
    EXPECT_EQ(buffer[0], 0xC7);
    EXPECT_EQ(buffer[1], 0x80);
    EXPECT_EQ(state.position, 1u);
    EXPECT_EQ(state.bit_position, 6);
    end_row(state);
    // One step to leave the partly filled byte 1, then two for the pad: 1 + 1 + 2 = 4.
    EXPECT_EQ(state.position, 4u);  // partly filled byte finished, pad skipped
    EXPECT_EQ(state.bit_position, 7);

    std::memset(buffer, 0, sizeof buffer);
    // The fresh state also sets the position and row pad back to 0, so the end_row below moves on
    // by the half-filled byte alone, from 1 to 2.
    state = RenderState{};
    state.buffer = buffer;
    state.bit_position = 7;
    state.bit_count = 4;
    put_pixels(state, 0xFF, 1);
    put_pixels(state, 0x00, 1);
    put_pixels(state, 0xFF, 1);
    EXPECT_EQ(buffer[0], 0xF0);
    EXPECT_EQ(buffer[1], 0xF0);
    // Position 3 means that the high half of the byte is taken and the next pixel goes into the
    // low half.
    EXPECT_EQ(state.bit_position, 3);
    end_row(state);
    EXPECT_EQ(state.position, 2u);
}

// The dotted word of the design, rows 1 to 7, and the rules that keep its
// tiled watermark from outvoting a module or breaking the finder's edges:
// isolated dots, column 0 and the even rows clear.
TEST(MakerGlyphs, DottedDesignAndItsRules) {
    // Each source line holds two glyph rows, an even one on the left and the odd one below it on
    // the right.
    const char* const art[GLYPH_ROWS] = {
        "........................................", ".#.....#.....#...#......................",
        "........................................", "..#...#.#.#.#....#...#..................",
        "........................................", "...#.#.#.#.#.#...#......................",
        "........................................", "....#...#...#....#...#..................",
        "........................................", "........................................",
    };
    for (int r = 0; r < GLYPH_ROWS; ++r) {
        for (int k = 0; k < GLYPH_COLUMNS; ++k) {
            EXPECT_EQ(MAKER_GLYPHS[r][k], art[r][k] == '#' ? 1 : 0) << r << ", " << k;
        }
    }
    // The watermark tiles glyph rows 0..7 and columns 0..23.
    auto tiled = [](int row, int column) {
        // In C++ the remainder keeps the sign, so -1 % 8 is -1; adding 8 and taking it again gives
        // 7. Neighbours are thus looked up across the edges of the tile, where two copies of the
        // pattern meet.
        return MAKER_GLYPHS[((row % 8) + 8) % 8][((column % 24) + 24) % 24] != 0;
    };
    for (int r = 0; r < 8; ++r) {
        for (int k = 0; k < 24; ++k) {
            if (!tiled(r, k)) continue;
            EXPECT_NE(r % 2, 0) << "dot on an even row " << r;
            EXPECT_NE(k, 0) << "dot in column 0";
            // All eight neighbours count, the diagonal ones too.
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dk = -1; dk <= 1; ++dk) {
                    if (dr == 0 && dk == 0) continue;
                    EXPECT_FALSE(tiled(r + dr, k + dk)) << r << ", " << k;
                }
            }
        }
    }
}

}  // namespace
