// PNG output through libpng: the rendered BMP file's rows, top row first, at
// the bitmap's own depth and colour table, so that every pixel is the same.
#include <png.h>

#include <array>
#include <csetjmp>
#include <memory>
#include <cstring>
#include <new>

#include "symbol/bmp_layout.h"
#include "encode/render/symbol_file.h"

namespace glim {

namespace {

// One encode, in the caller's frame, outside the function that calls setjmp.
struct PngOutput {
    FileBytes* file;
    const std::uint8_t* bmp;
    std::uint32_t width;
    std::uint32_t height;
    // True when the BMP height is positive, which means the first stored row is the bottom of the
    // picture.
    bool bottom_up;
    std::uint16_t bit_count;
    // Kept in 64 bits so that row offset products such as stored * stride are not cut to 32 bits.
    std::uint64_t stride;
    std::array<png_color, 256> palette;
    PngLook look;
    bool alpha;                              // RGBA rather than RGB
    std::array<std::uint8_t, 4 * 5120> row;  // one RGBA row of the widest bitmap drawn
};

// Makes room for `count` more bytes; false when memory runs out.
bool reserve(FileBytes& file, std::size_t count) {
    // Relies on size never exceeding capacity, otherwise the unsigned difference would wrap. With
    // 4096 allocated, 4000 used and 200 wanted, 96 bytes are free, so the capacity doubles to
    // 8192.
    if (file.capacity - file.size >= count) return true;
    std::size_t capacity = file.capacity == 0 ? 4096 : file.capacity;
    while (capacity - file.size < count) capacity *= 2;
    std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[capacity]);
    // The file is still untouched here, so a failed allocation keeps the bytes written so far.
    if (!grown) return false;
    if (file.size > 0) std::memcpy(grown.get(), file.bytes.get(), file.size);
    file.bytes = std::move(grown);
    file.capacity = capacity;
    return true;
}

void write_bytes(png_structp png, png_bytep bytes, png_size_t count) {
    auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
    // png_error does not return: it reaches on_error, which jumps back into encode_rows. The jump
    // skips destructors, so no object that owns memory may be alive in this function; the one in
    // reserve is already gone.
    if (!reserve(*output->file, count)) png_error(png, "memory");
    std::memcpy(output->file->bytes.get() + output->file->size, bytes, count);
    output->file->size += count;
}

// Memory needs no flushing, but with a null flush function libpng would fall back to its default,
// which treats the I/O pointer as a C file.
void flush_bytes(png_structp) {}
// libpng requires that an error handler never return, hence the jump to the setjmp in encode_rows.
[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

bool encode_rows(PngOutput& output) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Must precede the libpng calls below, since each may fail by jumping here. png and info are
    // set before this point and not changed until they are destroyed, so their values still hold
    // after the jump.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &output, write_bytes, flush_bytes);
    const bool palette = output.bit_count == 4 || output.bit_count == 8;
    const int colour_type = output.bit_count == 1 ? PNG_COLOR_TYPE_GRAY
                            : palette             ? PNG_COLOR_TYPE_PALETTE
                            : output.alpha        ? PNG_COLOR_TYPE_RGB_ALPHA
                                                  : PNG_COLOR_TYPE_RGB;
    // PNG depth counts bits per channel, so 24 bits per pixel become 8; the smaller depths carry
    // over.
    const int depth = output.bit_count == 24 ? 8 : output.bit_count;
    png_set_IHDR(png, info, output.width, output.height, depth, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) png_set_PLTE(png, info, output.palette.data(), 1 << output.bit_count);
    // A dpi of 0 leaves the resolution out. An inch is 0.0254 m, so 96 dpi gives (960000 + 127) /
    // 254 = 3780.
    if (output.look.dpi != 0) {
        // Pixels a metre, rounded.
        const auto per_metre = static_cast<png_uint_32>((output.look.dpi * 10000U + 127U) / 254U);
        png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
    }
    // Writes the chunks that precede the image data, so header, palette and resolution must be set
    // by now.
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < output.height; ++y) {
        // For a bottom-up bitmap of 100 rows, y = 0 reads stored row 99.
        const std::uint32_t stored = output.bottom_up ? output.height - 1 - y : y;
        const std::uint8_t* row = output.bmp + stored * output.stride;
        if (output.bit_count == 24 && output.alpha) {
            const Colour& light = output.look.light;
            for (std::uint32_t x = 0; x < output.width; ++x) {
                const std::uint8_t* pixel = row + 3 * x;
                // Only an exact match with the light colour takes its alpha; every other shade
                // takes the dark alpha.
                const bool is_light =
                    pixel[2] == light.red && pixel[1] == light.green && pixel[0] == light.blue;
                output.row[4 * x] = pixel[2];
                output.row[4 * x + 1] = pixel[1];
                output.row[4 * x + 2] = pixel[0];
                output.row[4 * x + 3] = is_light ? light.alpha : output.look.dark.alpha;
            }
            png_write_row(png, output.row.data());
        } else if (output.bit_count == 24) {
            // Blue, green, red in the bitmap; red, green, blue in the PNG.
            for (std::uint32_t x = 0; x < output.width; ++x) {
                output.row[3 * x] = row[3 * x + 2];
                output.row[3 * x + 1] = row[3 * x + 1];
                output.row[3 * x + 2] = row[3 * x];
            }
            png_write_row(png, output.row.data());
        } else {
            // Packed indices, first pixel in the high bits, in both formats;
            // a 1-bit bitmap's table is black, white, as grey 0 and 1 are.
            png_write_row(png, row);
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

WriteStatus encode_png(std::span<const std::uint8_t> bmp, FileBytes& png) {
    return encode_png(bmp, PngLook{}, png);
}

WriteStatus encode_png(std::span<const std::uint8_t> bmp, const PngLook& look, FileBytes& png) {
    if (bmp.size() < FILE_HEADER_SIZE + INFO_HEADER_SIZE) return WriteStatus::SYSTEM_ERROR;
    const std::uint8_t* info = bmp.data() + FILE_HEADER_SIZE;
    const std::int32_t width = get_i32(info + BI_WIDTH);
    const std::int32_t height = get_i32(info + BI_HEIGHT);
    const std::uint16_t bit_count = get_u16(info + BI_BIT_COUNT);
    const std::uint32_t rows_at = get_u32(bmp.data() + BF_OFF_BITS);
    // Widened before negation because the lowest 32-bit value has no positive counterpart in 32
    // bits.
    const std::uint32_t rows = static_cast<std::uint32_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
    // On the heap because the row buffer alone takes 20480 bytes.
    const std::unique_ptr<PngOutput> output(new (std::nothrow) PngOutput{});
    if (!output) return WriteStatus::SYSTEM_ERROR;
    output->stride = bmp_row_stride(static_cast<std::uint32_t>(width), bit_count);
    // The width limit, 20480 / 4 = 5120 pixels, keeps the row conversions inside the row buffer;
    // the last test keeps every stored row inside the input.
    const bool drawn = (bit_count == 1 || bit_count == 4 || bit_count == 8 || bit_count == 24) &&
                       width > 0 && static_cast<std::uint32_t>(width) <= output->row.size() / 4 &&
                       rows > 0 && rows_at + output->stride * rows <= bmp.size();
    if (!drawn) return WriteStatus::SYSTEM_ERROR;
    output->file = &png;
    output->bmp = bmp.data() + rows_at;
    output->width = static_cast<std::uint32_t>(width);
    output->height = rows;
    output->bottom_up = height > 0;
    output->bit_count = bit_count;
    output->look = look;
    // Transparency applies to 24-bit bitmaps only; two opaque colours need no fourth channel.
    output->alpha = bit_count == 24 && (look.dark.alpha != 255 || look.light.alpha != 255);
    if (bit_count == 4 || bit_count == 8) {
        const std::uint8_t* table = info + INFO_HEADER_SIZE;
        for (std::uint32_t i = 0; i < (1u << bit_count); ++i) {
            const std::uint8_t* entry = table + i * PALETTE_ENTRY_SIZE;
            // BMP entries are stored blue, green, red, so {0, 0, 255} becomes red 255 here.
            output->palette[i] = png_color{entry[2], entry[1], entry[0]};
        }
    }
    // Drops earlier content but keeps its allocation for reuse. If encoding fails later, png may
    // hold a partial file.
    png.size = 0;
    return encode_rows(*output) ? WriteStatus::SUCCESS : WriteStatus::SYSTEM_ERROR;
}

}  // namespace glim
