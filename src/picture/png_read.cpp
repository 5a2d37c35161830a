// PNG files through libpng: every colour type and bit depth, interlaced or
// not, expanded to 8-bit RGBA, alpha composited on white, then darkness; a
// picture without alpha (no alpha channel, no tRNS) to 8-bit RGB instead,
// turned to darkness by the vector conversion of BMP rows (the same
// darkness: an opaque pixel composites to itself, and the darkness rule
// weighs red and blue alike, so RGB rows pass for BMP's BGR); a grey one
// without alpha to 8-bit grey, whose level v has the darkness of the RGB
// pixel (v, v, v): (255 - v) x (33 + 34 + 33) / 100, its complement.
// The size in IHDR is checked before the pixel buffer is made; libpng's
// errors come back through longjmp and its warnings are dropped.
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "glim/status.h"
#include "picture/image_acquisition.h"
#include "picture/image_decoders.h"

namespace glim {

namespace {

// The signature, then the IHDR chunk: length 13, "IHDR", width, height, bit depth, colour type.
constexpr std::size_t IHDR_TYPE = 12;
constexpr std::size_t IHDR_WIDTH = 16;
constexpr std::size_t IHDR_HEIGHT = 20;
constexpr std::size_t IHDR_END = 33;
// A chunk libpng inflates or keeps is held to this many bytes, and to this
// many chunks of the kinds it would store.
constexpr png_alloc_size_t CHUNK_LIMIT = 1u << 20;
constexpr png_uint_32 CHUNK_CACHE_LIMIT = 16;

std::uint32_t get_u32_big(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// One decode: the input, the RGBA rows, and why it stopped. It lives in the
// caller's frame, outside the function that calls setjmp.
struct PngJob {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t position;
    bool ran_out;  // the data ended before libpng was done
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t* rgba;  // width x height x 4 bytes; for a large picture, one row of them
    // 4 (RGBA); for a picture without alpha, 3 (RGB), or 1 (grey) for a grey
    // one.
    std::uint32_t channels;
    std::uint8_t* darkness;  // a large picture's rows, filled as libpng gives them
    std::array<png_bytep, MAX_PLANE_HEIGHT> rows;
    bool two_level;  // a 1-bit grey or palette picture
};

// Darkness bytes of `count` of the job's pixels.
void to_darkness(const PngJob& job, const std::uint8_t* pixels, std::size_t count,
                 std::uint8_t* out) {
    if (job.channels == 4) {
        rgba_to_darkness(pixels, count, out);
    } else if (job.channels == 1) {
        // Sixteen levels at a time, complemented.
        typedef std::uint8_t Bytes __attribute__((vector_size(16)));
        std::size_t i = 0;
        for (; i + sizeof(Bytes) <= count; i += sizeof(Bytes)) {
            Bytes v;
            std::memcpy(&v, pixels + i, sizeof v);
            v = ~v;
            std::memcpy(out + i, &v, sizeof v);
        }
        for (; i < count; ++i) out[i] = static_cast<std::uint8_t>(255 - pixels[i]);
    } else {
        convert_row_24(pixels, out, count);  // red and blue weigh the same
    }
}

// A large picture's rows one at a time through the job's one RGBA row. An
// interlaced picture comes as its seven reduced passes (libpng leaves the
// passes apart unless asked to merge them, which needs every row at once);
// each pass's pixels go to their places in the darkness rows.
void read_large_rows(png_structp png, png_infop info, PngJob& job) {
    const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    const int passes = interlaced ? 7 : 1;
    std::uint8_t* const row = job.rgba;
    for (int pass = 0; pass < passes; ++pass) {
        const std::uint32_t columns = interlaced ? PNG_PASS_COLS(job.width, pass) : job.width;
        const std::uint32_t lines = interlaced ? PNG_PASS_ROWS(job.height, pass) : job.height;
        if (columns == 0 || lines == 0) continue;  // libpng skips an empty pass too
        for (std::uint32_t line = 0; line < lines; ++line) {
            png_read_row(png, row, nullptr);
            const std::uint32_t y = interlaced ? PNG_ROW_FROM_PASS_ROW(line, pass) : line;
            std::uint8_t* const out = job.darkness + static_cast<std::size_t>(y) * job.width;
            if (!interlaced) {
                to_darkness(job, row, columns, out);
                continue;
            }
            for (std::uint32_t column = 0; column < columns; ++column) {
                to_darkness(job, row + job.channels * column, 1,
                            out + PNG_COL_FROM_PASS_COL(column, pass));
            }
        }
    }
}

void read_input(png_structp png, png_bytep out, png_size_t count) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (count > job->size - job->position) {
        job->ran_out = true;
        png_error(png, "end of data");
    }
    std::memcpy(out, job->bytes + job->position, count);
    job->position += count;
}

[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// libpng's part, between setjmp and the last row. True when every row was
// decoded and the file read to its end chunk.
bool decode_rows(PngJob& job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &job, read_input);
    const bool large = job.darkness != nullptr;
    if (large) {
        png_set_user_limits(png, MAX_PICTURE_SIDE, MAX_PICTURE_SIDE);
    } else {
        png_set_user_limits(png, MAX_PLANE_WIDTH, MAX_PLANE_HEIGHT);
    }
    png_set_chunk_malloc_max(png, CHUNK_LIMIT);
    // Only the chunks the pixels need are kept: every ancillary chunk but
    // tRNS (text, colour profiles, palettes of suggestions) is passed over
    // unread, however many there are and whatever they inflate to.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_cache_max(png, CHUNK_CACHE_LIMIT);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != job.width || png_get_image_height(png, info) != job.height) {
        png_error(png, "size");
    }
    const int colour_type = png_get_color_type(png, info);
    job.two_level = png_get_bit_depth(png, info) == 1 &&
                    (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_PALETTE);
    const bool alpha =
        (colour_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool grey = colour_type == PNG_COLOR_TYPE_GRAY && !alpha;
    job.channels = alpha ? 4 : grey ? 1 : 3;
    png_set_expand(png);    // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png);  // 16-bit samples to 8, rounded
    if (!grey) png_set_gray_to_rgb(png);
    if (alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    if (!large) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(job.width) * job.channels)
        png_error(png, "row");
    if (large) {
        read_large_rows(png, info, job);
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    for (std::uint32_t y = 0; y < job.height; ++y) {
        job.rows[y] = job.rgba + static_cast<std::size_t>(y) * job.width * job.channels;
    }
    png_read_image(png, job.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

ReadStatus read_png(std::span<const std::uint8_t> bytes, const DarknessTarget& target) {
    // The size comes from IHDR, the first chunk, before libpng sees the file.
    if (bytes.size() < IHDR_END) return ReadStatus::FILE_SIZE_OVER;
    if (std::memcmp(bytes.data() + IHDR_TYPE, "IHDR", 4) != 0)
        return ReadStatus::IMAGE_DATA_DAMAGED;
    const std::uint32_t width = get_u32_big(bytes.data() + IHDR_WIDTH);
    const std::uint32_t height = get_u32_big(bytes.data() + IHDR_HEIGHT);
    if (!target.takes(width, height)) return ReadStatus::FILE_SIZE_OVER;
    if (width == 0 || height == 0) return ReadStatus::IMAGE_DATA_DAMAGED;
    const bool large = width > MAX_PLANE_WIDTH || height > MAX_PLANE_HEIGHT;

    // A picture that fits is decoded whole, then turned to darkness; a large
    // one a row at a time straight into its darkness rows.
    const std::size_t rgba_rows = large ? 1 : height;
    const std::unique_ptr<std::uint8_t[]> rgba(new (std::nothrow) std::uint8_t[std::size_t{width} * rgba_rows * 4]);
    const std::unique_ptr<PngJob> job(new (std::nothrow) PngJob{});
    if (!rgba || !job) return ReadStatus::SYSTEM_ERROR;
    job->bytes = bytes.data();
    job->size = bytes.size();
    job->position = 0;
    job->width = width;
    job->height = height;
    job->rgba = rgba.get();
    if (large) {
        job->darkness = target.rows(width, height, std::size_t{width} * 4);
        if (job->darkness == nullptr) return ReadStatus::FILE_SIZE_OVER;
    }
    if (!decode_rows(*job)) {
        return job->ran_out ? ReadStatus::FILE_SIZE_OVER : ReadStatus::IMAGE_DATA_DAMAGED;
    }

    if (!large)
        to_darkness(*job, rgba.get(), std::size_t{width} * height, target.plane.pixels.data());
    target.finish(width, height, job->two_level ? 1 : 24);
    return ReadStatus::SUCCESS;
}

}  // namespace glim
