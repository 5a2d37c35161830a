// Loads an uncompressed bitmap of 1, 4, 8 or 24 bits per pixel from a BMP
// file or from a packed DIB in memory into the PixelPlane. Every header
// field is read little-endian and every size is worked out in 64 bits, and
// both sources are checked against their real length before a byte is read.
#include "image/image_acquisition.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/bmp_layout.h"

namespace glim {

namespace {

constexpr std::uint32_t MAX_PALETTE_ENTRIES = 256;

// What the info header says about the pixel rows, once it has been accepted.
struct BitmapShape {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t bit_count;
    bool top_down;                  // negative biHeight: the first stored row is the top row
    std::uint32_t header_size;      // biSize, 40..124
    std::uint32_t palette_entries;  // 0 for 24 bits per pixel
    std::uint64_t stride;           // bytes per stored row, a multiple of 4
    std::uint64_t row_bytes;        // stride x height
    std::uint32_t size_image;       // biSizeImage, 0 when not given
};

// Checks the fields of the 40-byte info header. Returns 0, `not_accepted`
// (bit count, compression or header size not accepted) or 122 (too large).
Status read_info_header(const std::uint8_t* header, Status not_accepted, BitmapShape& shape) {
    const std::uint16_t bit_count = get_u16(header + BI_BIT_COUNT);
    if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24) return not_accepted;
    // RLE4, RLE8 and bit fields are not rows of plain pixels.
    if (get_u32(header + BI_COMPRESSION) != 0) return not_accepted;

    const std::int64_t width = get_i32(header + BI_WIDTH);
    const std::int64_t signed_height = get_i32(header + BI_HEIGHT);
    const std::int64_t height = signed_height < 0 ? -signed_height : signed_height;
    if (width < 0 || width > MAX_IMAGE_WIDTH || height > MAX_IMAGE_HEIGHT) return reader_status::FILE_SIZE_OVER;

    const std::uint32_t header_size = get_u32(header + BI_SIZE);
    if (header_size < INFO_HEADER_SIZE || header_size > MAX_INFO_HEADER_SIZE) return not_accepted;

    const std::uint32_t full_entries = bit_count == 24 ? 0 : 1u << bit_count;
    const std::uint32_t clr_used = get_u32(header + BI_CLR_USED);
    shape.width = static_cast<std::uint16_t>(width);
    shape.height = static_cast<std::uint16_t>(height);
    shape.bit_count = bit_count;
    shape.top_down = signed_height < 0;
    shape.header_size = header_size;
    shape.palette_entries = clr_used > 0 && clr_used < full_entries ? clr_used : full_entries;
    shape.stride = bmp_row_stride(static_cast<std::uint64_t>(width), bit_count);
    shape.row_bytes = shape.stride * static_cast<std::uint64_t>(height);
    shape.size_image = get_u32(header + BI_SIZE_IMAGE);
    return 0;
}

// Darkness of a colour from its weighted sum of inverted channels,
// ((255 - b) + (255 - r)) x 33 + (255 - g) x 34 = 0..25500: the sum over 100
// is the high half of sum x 5243, shifted right by 3 more bits.
constexpr std::uint32_t MAX_WEIGHTED_SUM = 25500;
constexpr std::uint32_t DIVIDE_100_FACTOR = 5243;
constexpr std::uint32_t DIVIDE_100_SHIFT = 16 + 3;

constexpr bool multiply_high_divides_by_100() {
    for (std::uint32_t sum = 0; sum <= MAX_WEIGHTED_SUM; ++sum) {
        if ((sum * DIVIDE_100_FACTOR) >> DIVIDE_100_SHIFT != sum / 100) return false;
    }
    return true;
}
static_assert(multiply_high_divides_by_100(), "the multiply-high quotient is exact up to 25500");
static_assert(MAX_WEIGHTED_SUM <= 0xFFFF && DIVIDE_100_FACTOR <= 0xFFFF, "16-bit lanes hold both");

#if defined(__SSE2__)
// Eight pixels of one residue t (pixels 4q + t, q = 0..7) as inverted 16-bit
// channels: their darkness words, from the weighted sum 33 (b + g + r) + g.
__m128i darkness_words(__m128i blue, __m128i green, __m128i red, __m128i weight_33) {
    const __m128i channels = _mm_add_epi16(_mm_add_epi16(blue, red), green);
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(channels, weight_33), green);
    return _mm_srli_epi16(
        _mm_mulhi_epu16(sum, _mm_set1_epi16(static_cast<std::int16_t>(DIVIDE_100_FACTOR))),
        DIVIDE_100_SHIFT - 16);
}

// 32 pixels, 96 bytes b g r b g r ..., into 32 darkness bytes. Interleaving
// the first 48 bytes with the last 48 moves the byte at position p to 2p mod
// 95; after three such rounds channel c of pixel 4q + t (q = 0..7) stands at
// q + 24t + 8c, so each half vector holds one channel of eight pixels with
// the same t, and the three channels of those pixels share their lanes.
void convert_32_pixels(const std::uint8_t* bgr, std::uint8_t* out, __m128i weight_33) {
    const __m128i all_ones = _mm_set1_epi8(-1);
    const auto load = [all_ones, bgr](std::size_t k) {  // 255 - channel
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 16 * k)),
                             all_ones);
    };
    __m128i v0 = load(0), v1 = load(1), v2 = load(2), v3 = load(3), v4 = load(4), v5 = load(5);
    for (int round = 0; round < 3; ++round) {
        const __m128i w0 = _mm_unpacklo_epi8(v0, v3), w1 = _mm_unpackhi_epi8(v0, v3);
        const __m128i w2 = _mm_unpacklo_epi8(v1, v4), w3 = _mm_unpackhi_epi8(v1, v4);
        const __m128i w4 = _mm_unpacklo_epi8(v2, v5), w5 = _mm_unpackhi_epi8(v2, v5);
        v0 = w0, v1 = w1, v2 = w2, v3 = w3, v4 = w4, v5 = w5;
    }
    const __m128i zero = _mm_setzero_si128();
    const auto low = [zero](__m128i x) { return _mm_unpacklo_epi8(x, zero); };
    const auto high = [zero](__m128i x) { return _mm_unpackhi_epi8(x, zero); };
    // Channels at 24t + 8c: t = 0 in v0 low (blue), v0 high (green), v1 low (red), and so on.
    const __m128i d0 = darkness_words(low(v0), high(v0), low(v1), weight_33);
    const __m128i d1 = darkness_words(high(v1), low(v2), high(v2), weight_33);
    const __m128i d2 = darkness_words(low(v3), high(v3), low(v4), weight_33);
    const __m128i d3 = darkness_words(high(v4), low(v5), high(v5), weight_33);
    // Back to pixel order 4q + t: two byte interleavings of (t0 t1) with (t2 t3).
    const __m128i d01 = _mm_packus_epi16(d0, d1);
    const __m128i d23 = _mm_packus_epi16(d2, d3);
    const __m128i d02 = _mm_unpacklo_epi8(d01, d23);
    const __m128i d13 = _mm_unpackhi_epi8(d01, d23);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(d02, d13));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(d02, d13));
}
#endif

// One stored 24-bit row: 32 pixels at a time where there are vector
// registers, the rest one by one.
void convert_row_24(const std::uint8_t* row, std::uint8_t* out, std::size_t width) {
    std::size_t x = 0;
#if defined(__SSE2__)
    // The weight passes through an empty asm statement so that the compiler
    // keeps one multiply rather than a longer chain of shifts and adds.
    __m128i weight_33 = _mm_set1_epi16(33);
    __asm__("" : "+x"(weight_33));
    for (; x + 32 <= width; x += 32) convert_32_pixels(row + 3 * x, out + x, weight_33);
#endif
    for (; x < width; ++x) out[x] = pixel_darkness(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
}

// The darkness of each colour table entry; indices beyond the table's entries read as black.
std::array<std::uint8_t, MAX_PALETTE_ENTRIES> darkness_table(const BitmapShape& shape,
                                                             const std::uint8_t* palette) {
    std::array<std::uint8_t, MAX_PALETTE_ENTRIES> table{};
    table.fill(255);
    for (std::uint32_t i = 0; i < shape.palette_entries; ++i) {
        const std::uint8_t* entry = palette + static_cast<std::size_t>(i) * PALETTE_ENTRY_SIZE;
        table[i] = pixel_darkness(entry[0], entry[1], entry[2]);
    }
    return table;
}

// Darkness bytes of every value of a stored byte holding 8 / bits pixels,
// the first pixel in the high bits: one copy per byte in place of a look-up
// per pixel.
template <std::uint32_t Bits>
struct PackedRowTable {
    static constexpr std::uint32_t PIXELS = 8 / Bits;
    std::array<std::array<std::uint8_t, PIXELS>, 256> bytes;

    explicit PackedRowTable(const std::array<std::uint8_t, MAX_PALETTE_ENTRIES>& table) {
        for (std::uint32_t value = 0; value < 256; ++value) {
            for (std::uint32_t i = 0; i < PIXELS; ++i) {
                const std::uint32_t index = (value >> (8 - Bits * (i + 1))) & ((1u << Bits) - 1);
                bytes[value][i] = table[index];
            }
        }
    }

    void convert(const std::uint8_t* row, std::uint8_t* out, std::size_t width) const {
        const std::size_t whole = width / PIXELS;
        for (std::size_t i = 0; i < whole; ++i) {
            std::memcpy(out + i * PIXELS, bytes[row[i]].data(), PIXELS);
        }
        // The last byte of an odd width holds fewer pixels than it has room for.
        if (width % PIXELS != 0) {
            std::memcpy(out + whole * PIXELS, bytes[row[whole]].data(), width % PIXELS);
        }
    }
};

// Turns the colour table and the stored rows into darkness bytes, top row first.
void convert_rows(const BitmapShape& shape, const std::uint8_t* palette, const std::uint8_t* rows,
                  PixelPlane& plane) {
    const std::size_t width = shape.width;
    const auto plane_row = [&](std::size_t stored) {
        const std::size_t y = shape.top_down ? stored : shape.height - 1 - stored;
        return plane.pixels.data() + y * width;
    };
    const auto stored_row = [&](std::size_t stored) { return rows + stored * shape.stride; };
    if (shape.bit_count == 24) {
        for (std::size_t stored = 0; stored < shape.height; ++stored) {
            convert_row_24(stored_row(stored), plane_row(stored), width);
        }
    } else if (shape.bit_count == 8) {
        const std::array<std::uint8_t, MAX_PALETTE_ENTRIES> table = darkness_table(shape, palette);
        for (std::size_t stored = 0; stored < shape.height; ++stored) {
            const std::uint8_t* row = stored_row(stored);
            std::uint8_t* out = plane_row(stored);
            for (std::size_t x = 0; x < width; ++x) out[x] = table[row[x]];
        }
    } else if (shape.bit_count == 4) {
        const PackedRowTable<4> packed(darkness_table(shape, palette));
        for (std::size_t stored = 0; stored < shape.height; ++stored) {
            packed.convert(stored_row(stored), plane_row(stored), width);
        }
    } else {
        const PackedRowTable<1> packed(darkness_table(shape, palette));
        for (std::size_t stored = 0; stored < shape.height; ++stored) {
            packed.convert(stored_row(stored), plane_row(stored), width);
        }
    }
    plane.width = shape.width;
    plane.height = shape.height;
    plane.bit_count = shape.bit_count;
}

// Closes the file on every exit.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

bool read_exactly(std::FILE* file, std::uint8_t* bytes, std::uint64_t count) {
    return count == 0 || std::fread(bytes, 1, static_cast<std::size_t>(count), file) == count;
}

// Length of the file in bytes, or -1 when it cannot be told.
std::int64_t file_length(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return length;
}

}  // namespace

std::uint8_t pixel_darkness(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    const std::uint32_t sum = ((255u - blue) + (255u - red)) * 33u + (255u - green) * 34u;
    return static_cast<std::uint8_t>(sum / 100u);
}

Status load_bmp_file(const char* name, PixelPlane& plane) {
    if (name == nullptr) return reader_status::FILE_NAME_ERROR;
    const FileHandle file(std::fopen(name, "rb"));
    if (!file) return reader_status::FILE_NAME_ERROR;
    const std::int64_t length = file_length(file.get());
    if (length < 0) return reader_status::FILE_NAME_ERROR;
    const std::uint64_t file_size = static_cast<std::uint64_t>(length);

    std::array<std::uint8_t, FILE_HEADER_SIZE + MAX_INFO_HEADER_SIZE> headers{};
    if (!read_exactly(file.get(), headers.data(), FILE_HEADER_SIZE)) return reader_status::FILE_NAME_ERROR;
    if (headers[BF_TYPE] != 'B' || headers[BF_TYPE + 1] != 'M') return reader_status::FILE_NAME_ERROR;
    std::uint8_t* info = headers.data() + FILE_HEADER_SIZE;
    if (!read_exactly(file.get(), info, INFO_HEADER_SIZE)) return reader_status::FILE_NAME_ERROR;

    BitmapShape shape{};
    const Status status = read_info_header(info, reader_status::FILE_NAME_ERROR, shape);
    if (status != 0) return status;
    // The rest of a V4 or V5 header: its colour space fields are not used.
    if (!read_exactly(file.get(), info + INFO_HEADER_SIZE, shape.header_size - INFO_HEADER_SIZE)) {
        return reader_status::FILE_NAME_ERROR;
    }

    const std::uint64_t palette_bytes =
        static_cast<std::uint64_t>(shape.palette_entries) * PALETTE_ENTRY_SIZE;
    const std::uint64_t palette_end = FILE_HEADER_SIZE + shape.header_size + palette_bytes;
    // The rows start at bfOffBits when it points behind the colour table and
    // into the file; otherwise directly after the colour table.
    const std::uint64_t off_bits = get_u32(headers.data() + BF_OFF_BITS);
    const std::uint64_t rows_start =
        off_bits >= palette_end && off_bits <= file_size ? off_bits : palette_end;
    const std::uint64_t declared = shape.size_image != 0 ? shape.size_image : shape.row_bytes;
    if (declared < shape.row_bytes) return reader_status::FILE_SIZE_OVER;
    if (palette_end > file_size || rows_start + declared > file_size) return reader_status::FILE_SIZE_OVER;

    // The only heap block: the colour table and the rows the image needs,
    // at most 1024 + 5760 x 1280 bytes.
    const std::uint64_t data_bytes = palette_bytes + shape.row_bytes;
    const std::unique_ptr<std::uint8_t[]> block(
        new (std::nothrow) std::uint8_t[static_cast<std::size_t>(data_bytes) + 1]);
    if (!block) return reader_status::SYSTEM_ERROR;
    std::uint8_t* palette = block.get();
    std::uint8_t* rows = block.get() + palette_bytes;
    if (!read_exactly(file.get(), palette, palette_bytes)) return reader_status::FILE_SIZE_OVER;
    if (std::fseek(file.get(), static_cast<long>(rows_start), SEEK_SET) != 0) {
        return reader_status::FILE_SIZE_OVER;
    }
    if (!read_exactly(file.get(), rows, shape.row_bytes)) return reader_status::FILE_SIZE_OVER;

    convert_rows(shape, palette, rows, plane);
    return 0;
}

Status load_dib_block(std::span<const std::uint8_t> dib, Status not_accepted, PixelPlane& plane) {
    const std::uint64_t size = dib.size();
    const std::uint8_t* bytes = dib.data();
    if (size < INFO_HEADER_SIZE) return not_accepted;
    BitmapShape shape{};
    const Status status = read_info_header(bytes, not_accepted, shape);
    if (status != 0) return status;
    if (size < shape.header_size) return not_accepted;

    // Colour table after the info header, rows directly after the table.
    const std::uint64_t palette_end =
        shape.header_size + static_cast<std::uint64_t>(shape.palette_entries) * PALETTE_ENTRY_SIZE;
    if (palette_end + shape.row_bytes > size) return reader_status::FILE_SIZE_OVER;
    convert_rows(shape, bytes + shape.header_size, bytes + palette_end, plane);
    return 0;
}

}  // namespace glim
