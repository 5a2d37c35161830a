// Loads a bitmap from a BMP file, from a BMP file's bytes in memory or from a
// packed DIB into the PixelPlane: 1, 4, 8 and 24 bits per pixel with a colour
// table or plain colours, 16 and 32 bits with their channel masks, RLE8 and
// RLE4 runs, the 12-byte core header and rows stored top first. Every header
// field is read little-endian and every size is worked out in 64 bits, and
// each source is checked against its real length before a byte is read.
#include "picture/image_acquisition.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "picture/image_acquisition_kernels.h"
#include "picture/image_decoders.h"
#include "symbol/bmp_layout.h"
#include "symbol/processor.h"

namespace glim {

namespace {

constexpr std::uint32_t MAX_PALETTE_ENTRIES = 256;

// biCompression values read.
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;

// The 12-byte core header: bcSize, then 16-bit width, height, planes and bit
// count; its colour table holds 3-byte entries (blue, green, red).
constexpr std::uint32_t CORE_HEADER_SIZE = 12;
constexpr std::uint32_t BC_WIDTH = 4;
constexpr std::uint32_t BC_HEIGHT = 6;
constexpr std::uint32_t BC_BIT_COUNT = 10;
constexpr std::uint32_t CORE_PALETTE_ENTRY_SIZE = 3;

// Channel masks: after a 40-byte header with BI_BITFIELDS (red, green, blue),
// inside the larger headers from offset 40 on (red, green, blue, alpha; the
// alpha mask from 56 bytes up).
constexpr std::uint32_t BITFIELD_MASKS_SIZE = 12;
constexpr std::uint32_t HEADER_MASKS = 40;
constexpr std::uint32_t HEADER_ALPHA_MASK = 52;
constexpr std::uint32_t ALPHA_MASK_HEADER_SIZE = 56;

// One channel of a 16- or 32-bit pixel: value = (pixel & mask) >> shift, 0..maximum.
struct ChannelMask {
    std::uint32_t mask;
    std::uint32_t shift;
    std::uint32_t maximum;  // 0 for a channel that is not there
};

// What the info header says about the pixel rows, once it has been accepted.
struct BitmapShape {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t bit_count;
    bool top_down;                  // negative biHeight: the first stored row is the top row
    std::uint32_t header_size;      // biSize: 12, or 40..124
    std::uint32_t compression;      // BI_RGB, BI_RLE8, BI_RLE4 or BI_BITFIELDS
    std::uint32_t masks_size;       // bytes of masks after a 40-byte header: 0 or 12
    std::uint32_t palette_entries;  // 0 for 16, 24 and 32 bits per pixel
    std::uint32_t entry_size;       // bytes of a colour table entry: 4, or 3 after a core header
    std::uint64_t stride;           // bytes per stored row, a multiple of 4
    std::uint64_t row_bytes;        // stride x height; for runs, the most run data read
    std::uint32_t size_image;       // biSizeImage, 0 when not given
    std::array<ChannelMask, 4> channels;  // red, green, blue, alpha at 16 and 32 bits
};

bool is_run_length(const BitmapShape& shape) {
    return shape.compression == BI_RLE8 || shape.compression == BI_RLE4;
}

// The longest run data worth reading for a picture: an encoded run of one
// pixel takes two bytes, each row ends with two and the bitmap with two more;
// the slack covers an encoder that ends rows with a delta.
std::uint64_t run_data_limit(std::uint64_t width, std::uint64_t height) {
    return 2 * width * height + 4 * (height + 1) + 64;
}

// Checks the fields of the info header (40..124 bytes, or the core header).
// Returns SUCCESS, `not_accepted` (bit count, compression or header size not
// accepted) or FILE_SIZE_OVER (larger than the target takes).
ReadStatus read_info_header(const std::uint8_t* header, ReadStatus not_accepted,
                            const DarknessTarget& target, BitmapShape& shape) {
    const std::uint32_t header_size = get_u32(header + BI_SIZE);
    if (header_size == CORE_HEADER_SIZE) {
        const std::uint16_t bit_count = get_u16(header + BC_BIT_COUNT);
        if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24) return not_accepted;
        const std::uint16_t width = get_u16(header + BC_WIDTH);
        const std::uint16_t height = get_u16(header + BC_HEIGHT);
        if (!target.takes(width, height)) return ReadStatus::FILE_SIZE_OVER;
        shape = BitmapShape{};
        shape.width = width;
        shape.height = height;
        shape.bit_count = bit_count;
        shape.header_size = CORE_HEADER_SIZE;
        shape.compression = BI_RGB;
        shape.palette_entries = bit_count == 24 ? 0 : 1u << bit_count;
        shape.entry_size = CORE_PALETTE_ENTRY_SIZE;
        shape.stride = bmp_row_stride(width, bit_count);
        shape.row_bytes = shape.stride * height;
        return ReadStatus::SUCCESS;
    }

    const std::uint16_t bit_count = get_u16(header + BI_BIT_COUNT);
    if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 16 && bit_count != 24 &&
        bit_count != 32) {
        return not_accepted;
    }
    // Runs of 8-bit indices need 8 bits per pixel, of 4-bit indices 4; masks 16 or 32.
    const std::uint32_t compression = get_u32(header + BI_COMPRESSION);
    const bool compression_fits = compression == BI_RGB || (compression == BI_RLE8 && bit_count == 8) ||
                                  (compression == BI_RLE4 && bit_count == 4) ||
                                  (compression == BI_BITFIELDS && (bit_count == 16 || bit_count == 32));
    if (!compression_fits) return not_accepted;

    const std::int64_t width = get_i32(header + BI_WIDTH);
    const std::int64_t signed_height = get_i32(header + BI_HEIGHT);
    const std::int64_t height = signed_height < 0 ? -signed_height : signed_height;
    // A negative width is a damaged header, as an empty PNG or WebP is;
    // only the height's sign means something.
    if (width < 0) return ReadStatus::IMAGE_DATA_DAMAGED;
    if (!target.takes(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        return ReadStatus::FILE_SIZE_OVER;
    }

    if (header_size < INFO_HEADER_SIZE || header_size > MAX_INFO_HEADER_SIZE) return not_accepted;
    // Bit fields follow a 40-byte header, or sit in a header that has room for them.
    if (compression == BI_BITFIELDS && header_size != INFO_HEADER_SIZE && header_size < HEADER_MASKS + BITFIELD_MASKS_SIZE) {
        return not_accepted;
    }

    const std::uint32_t full_entries = bit_count > 8 ? 0 : 1u << bit_count;
    const std::uint32_t clr_used = get_u32(header + BI_CLR_USED);
    shape = BitmapShape{};
    shape.width = static_cast<std::uint16_t>(width);
    shape.height = static_cast<std::uint16_t>(height);
    shape.bit_count = bit_count;
    shape.top_down = signed_height < 0;
    shape.header_size = header_size;
    shape.compression = compression;
    shape.masks_size = compression == BI_BITFIELDS && header_size == INFO_HEADER_SIZE ? BITFIELD_MASKS_SIZE : 0;
    shape.palette_entries = clr_used > 0 && clr_used < full_entries ? clr_used : full_entries;
    shape.entry_size = PALETTE_ENTRY_SIZE;
    shape.stride = bmp_row_stride(static_cast<std::uint64_t>(width), bit_count);
    shape.row_bytes = is_run_length(shape)
                          ? run_data_limit(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))
                          : shape.stride * static_cast<std::uint64_t>(height);
    shape.size_image = get_u32(header + BI_SIZE_IMAGE);
    return ReadStatus::SUCCESS;
}

// One mask as shift and maximum: false for a mask whose bits are not one
// contiguous run inside the pixel's bits. A zero mask is a missing channel.
bool channel_of(std::uint32_t mask, std::uint16_t bit_count, ChannelMask& channel) {
    channel = ChannelMask{mask, 0, 0};
    if (mask == 0) return true;
    if (bit_count == 16 && mask > 0xFFFF) return false;
    while (((mask >> channel.shift) & 1) == 0) ++channel.shift;
    const std::uint32_t run = mask >> channel.shift;
    if ((run & (run + 1)) != 0) return false;  // a gap between the mask's bits
    channel.maximum = run;
    return true;
}

// The channel masks of a 16- or 32-bit bitmap: the fixed 5-5-5 and 8-8-8
// layouts without bit fields, else the header's masks (`masks` points at the
// red mask). False for a mask not accepted or a missing colour channel.
bool read_channel_masks(const std::uint8_t* header, const std::uint8_t* masks, BitmapShape& shape) {
    std::array<std::uint32_t, 4> values{};
    if (shape.compression != BI_BITFIELDS) {
        values = shape.bit_count == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                                       : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
    } else {
        for (std::size_t i = 0; i < 3; ++i) values[i] = get_u32(masks + 4 * i);
        if (shape.header_size >= ALPHA_MASK_HEADER_SIZE) values[3] = get_u32(header + HEADER_ALPHA_MASK);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        if (!channel_of(values[i], shape.bit_count, shape.channels[i])) return false;
        if (i < 3 && shape.channels[i].maximum == 0) return false;
    }
    return true;
}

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

}  // namespace

void convert_row_24(const std::uint8_t* row, std::uint8_t* out, std::size_t width,
                    bool portable) {
    std::size_t x = 0;
#if defined(__x86_64__)
    if (!portable && avx2_kernels()) x = convert_row_avx2(row, out, width);
#else
    (void)portable;
#endif
#if defined(__SSE2__)
    // The weight passes through an empty asm statement so that the compiler
    // keeps one multiply rather than a longer chain of shifts and adds.
    __m128i weight_33 = _mm_set1_epi16(33);
    __asm__("" : "+x"(weight_33));
    for (; x + 32 <= width; x += 32) convert_32_pixels(row + 3 * x, out + x, weight_33);
#endif
    for (; x < width; ++x) out[x] = pixel_darkness(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
}

namespace {

// The darkness of each colour table entry; indices beyond the table's entries read as black.
std::array<std::uint8_t, MAX_PALETTE_ENTRIES> darkness_table(const BitmapShape& shape,
                                                             const std::uint8_t* palette) {
    std::array<std::uint8_t, MAX_PALETTE_ENTRIES> table{};
    table.fill(255);
    for (std::uint32_t i = 0; i < shape.palette_entries; ++i) {
        const std::uint8_t* entry = palette + static_cast<std::size_t>(i) * shape.entry_size;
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

// A channel of a masked pixel scaled to 0..255, rounded.
std::uint32_t channel_value(std::uint32_t pixel, const ChannelMask& channel) {
    const std::uint64_t value = (pixel & channel.mask) >> channel.shift;
    return static_cast<std::uint32_t>((value * 255 + channel.maximum / 2) / channel.maximum);
}

// One stored 16- or 32-bit row through its channel masks, an alpha channel
// composited on white.
void convert_row_masked(const BitmapShape& shape, const std::uint8_t* row, std::uint8_t* out) {
    const std::size_t bytes_per_pixel = shape.bit_count / 8;
    const ChannelMask& alpha = shape.channels[3];
    for (std::size_t x = 0; x < shape.width; ++x) {
        const std::uint8_t* p = row + x * bytes_per_pixel;
        const std::uint32_t pixel = bytes_per_pixel == 2 ? get_u16(p) : get_u32(p);
        std::uint32_t red = channel_value(pixel, shape.channels[0]);
        std::uint32_t green = channel_value(pixel, shape.channels[1]);
        std::uint32_t blue = channel_value(pixel, shape.channels[2]);
        if (alpha.maximum != 0) {
            const std::uint32_t a = channel_value(pixel, alpha);
            red = composite_on_white(red, a);
            green = composite_on_white(green, a);
            blue = composite_on_white(blue, a);
        }
        out[x] = pixel_darkness(static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green),
                                static_cast<std::uint8_t>(red));
    }
}

// Turns the colour table and the stored rows into darkness bytes, top row first.
void convert_rows(const BitmapShape& shape, const std::uint8_t* palette, const std::uint8_t* rows,
                  std::uint8_t* darkness) {
    const std::size_t width = shape.width;
    const auto plane_row = [&](std::size_t stored) {
        const std::size_t y = shape.top_down ? stored : shape.height - 1 - stored;
        return darkness + y * width;
    };
    const auto stored_row = [&](std::size_t stored) { return rows + stored * shape.stride; };
    if (shape.bit_count == 16 || shape.bit_count == 32) {
        for (std::size_t stored = 0; stored < shape.height; ++stored) {
            convert_row_masked(shape, stored_row(stored), plane_row(stored));
        }
    } else if (shape.bit_count == 24) {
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
}

// The bit count the plane records for a bitmap: masked colours count as 24
// bits (many darkness values, every slice).
std::uint16_t recorded_bit_count(const BitmapShape& shape) {
    return shape.bit_count == 16 || shape.bit_count == 32 ? 24 : shape.bit_count;
}

// Decodes RLE8 or RLE4 runs into the plane. Pixels that a delta or an early
// row end skips stay white. Every run is checked against the row and the
// picture before a pixel is written: pixels beyond the row's end are dropped
// (encoders pad odd widths so), a run or delta below the last row is damage.
// Returns SUCCESS, FILE_SIZE_OVER (the data ends before the last row) or
// IMAGE_DATA_DAMAGED.
template <typename Window>
ReadStatus convert_runs(const BitmapShape& shape, const std::uint8_t* palette, Window& data,
                        std::uint64_t size, std::uint8_t* darkness) {
    const std::array<std::uint8_t, MAX_PALETTE_ENTRIES> table = darkness_table(shape, palette);
    const std::uint32_t width = shape.width;
    const std::uint32_t height = shape.height;
    std::memset(darkness, 0, static_cast<std::size_t>(width) * height);
    const bool four_bits = shape.compression == BI_RLE4;
    // `count` pixels from (x, y) on, index `index_at(i)` for the i-th; x moves on.
    std::uint32_t x = 0;
    std::uint32_t y = 0;  // stored row
    const auto put_run = [&](std::uint32_t count, const auto& index_at) {
        const std::uint32_t row = shape.top_down ? y : height - 1 - y;
        std::uint8_t* out = darkness + static_cast<std::size_t>(row) * width;
        const std::uint32_t fits = count < width - x ? count : width - x;
        for (std::uint32_t i = 0; i < fits; ++i) out[x + i] = table[index_at(i)];
        x += fits;
    };
    std::uint64_t at = 0;
    for (;;) {
        if (size - at < 2) {
            // Without the end marker the runs must still have reached the last pixel.
            const bool complete = y >= height || (y + 1 == height && x == width);
            if (!complete) return ReadStatus::FILE_SIZE_OVER;
            break;
        }
        const std::uint8_t* code = data.get(at, 2);
        if (code == nullptr) return ReadStatus::FILE_SIZE_OVER;
        const std::uint32_t count = code[0];
        const std::uint8_t value = code[1];
        at += 2;
        if (count > 0) {  // an encoded run: `count` pixels of one index, or two alternating
            if (y >= height) return ReadStatus::IMAGE_DATA_DAMAGED;
            put_run(count, [&](std::uint32_t i) {
                return !four_bits ? value : static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F);
            });
        } else if (value == 0) {  // end of the row
            x = 0;
            ++y;
        } else if (value == 1) {  // end of the bitmap
            break;
        } else if (value == 2) {  // delta: right and up (down the stored rows)
            const std::uint8_t* move = size - at < 2 ? nullptr : data.get(at, 2);
            if (move == nullptr) return ReadStatus::FILE_SIZE_OVER;
            x += move[0];
            y += move[1];
            at += 2;
            if (x > width || y > height) return ReadStatus::IMAGE_DATA_DAMAGED;
        } else {  // an absolute run of `value` indices, padded to a 16-bit word
            const std::uint32_t pixels = value;
            const std::uint64_t bytes = four_bits ? (pixels + 1) / 2 : pixels;
            const std::uint64_t padded = (bytes + 1) / 2 * 2;
            if (size - at < padded) return ReadStatus::FILE_SIZE_OVER;
            if (y >= height) return ReadStatus::IMAGE_DATA_DAMAGED;
            const std::uint8_t* run = data.get(at, static_cast<std::size_t>(padded));
            if (run == nullptr) return ReadStatus::FILE_SIZE_OVER;
            put_run(pixels, [&](std::uint32_t i) {
                return !four_bits ? run[i] : static_cast<std::uint8_t>(i % 2 == 0 ? run[i / 2] >> 4 : run[i / 2] & 0x0F);
            });
            at += padded;
        }
    }
    return ReadStatus::SUCCESS;
}

// Where a BMP file's bytes are: an open stream, a descriptor read with
// pread, or a block in memory. A file is never mapped: one that shrinks
// while it is read gives a short read, never a fault.
struct ByteSource {
    std::FILE* file;              // nullptr for a descriptor or a block in memory
    int descriptor;               // -1 for a stream or a block
    const std::uint8_t* bytes;    // the block, nullptr for a file
    std::uint64_t size;           // bytes of the file or the block

    [[nodiscard]] bool in_memory() const {
        return bytes != nullptr || (file == nullptr && descriptor < 0);
    }

    // Whether the `count` bytes from `offset` are all there.
    bool holds(std::uint64_t offset, std::uint64_t count) const {
        return count == 0 || (offset <= size && count <= size - offset);
    }

    // Copies `count` bytes from `offset`; false when they are not all there
    // (a file cut short since its size was taken reads short).
    bool read(std::uint64_t offset, std::uint8_t* out, std::uint64_t count) const {
        if (count == 0) return true;
        if (!holds(offset, count)) return false;
        if (in_memory()) {
            std::memcpy(out, bytes + offset, static_cast<std::size_t>(count));
            return true;
        }
        if (file != nullptr) {
            return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
                   std::fread(out, 1, static_cast<std::size_t>(count), file) == count;
        }
        std::uint64_t got = 0;
        while (got < count) {
            const ssize_t n = pread(descriptor, out + got, static_cast<std::size_t>(count - got),
                                    static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += static_cast<std::uint64_t>(n);
        }
        return true;
    }
};

// A stretch of a source (a bitmap's runs) taken in pieces: where the bytes
// lie for a block in memory, else through a buffer refilled from the file.
class SourceWindow {
  public:
    // The stretch of `size` bytes from `start`; a file's pieces are at most
    // `capacity` bytes, the most any one get asks for.
    SourceWindow(const ByteSource& source, std::uint64_t start, std::uint64_t size,
                 std::size_t capacity)
        : source_(source), start_(start), size_(size), capacity_(capacity) {}

    // The `count` bytes from `offset` into the stretch (inside it, `count` at
    // most the capacity), or nullptr when the file cannot give them.
    const std::uint8_t* get(std::uint64_t offset, std::size_t count) {
        if (source_.in_memory()) return source_.bytes + start_ + offset;
        if (offset >= held_at_ && offset - held_at_ + count <= held_)
            return buffer_.get() + (offset - held_at_);
        if (!buffer_) {
            buffer_.reset(new (std::nothrow) std::uint8_t[capacity_]);
            if (!buffer_) return nullptr;
        }
        const std::uint64_t rest = size_ - offset;
        const std::size_t length = rest < capacity_ ? static_cast<std::size_t>(rest) : capacity_;
        held_ = 0;
        if (length < count || !source_.read(start_ + offset, buffer_.get(), length)) return nullptr;
        held_at_ = offset;
        held_ = length;
        return buffer_.get();
    }

  private:
    const ByteSource& source_;
    std::uint64_t start_;
    std::uint64_t size_;
    std::size_t capacity_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint64_t held_at_ = 0;
    std::size_t held_ = 0;
};

// Bytes of stored rows a file is read by at a time (at least one row): a
// piece that stays in the processor's cache while it is turned to darkness,
// and a buffer whose pages are taken once. Pieces of megabytes cost a page
// fault every 4 KiB and a second trip through memory, which on a full-size
// page doubled the whole read's wall time.
constexpr std::uint64_t ROW_PIECE_BYTES = std::uint64_t{256} << 10;
// Bytes of runs a file is read by at a time.
constexpr std::size_t RUN_PIECE_BYTES = 64 << 10;

// The stored rows [first, first + count) of `shape` as a bitmap of their
// own, and where its top row goes in the darkness rows.
BitmapShape row_piece(const BitmapShape& shape, std::uint64_t first, std::uint64_t count,
                      std::uint8_t* darkness, std::uint8_t*& piece_darkness) {
    BitmapShape piece = shape;
    piece.height = static_cast<std::uint16_t>(count);
    const std::uint64_t top = shape.top_down ? first : shape.height - first - count;
    piece_darkness = darkness + top * shape.width;
    return piece;
}

// Length of the file in bytes, or -1 when it cannot be told.
std::int64_t file_length(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return length;
}

// A whole BMP file from its source: file header, info header, masks, colour
// table and rows (or runs). SUCCESS, FILE_NAME_ERROR, FILE_SIZE_OVER,
// IMAGE_DATA_DAMAGED or SYSTEM_ERROR.
ReadStatus load_bmp(const ByteSource& source, const DarknessTarget& target) {
    constexpr ReadStatus NOT_BMP = ReadStatus::FILE_NAME_ERROR;
    std::array<std::uint8_t, FILE_HEADER_SIZE + MAX_INFO_HEADER_SIZE + BITFIELD_MASKS_SIZE> headers{};
    if (!source.read(0, headers.data(), FILE_HEADER_SIZE)) return NOT_BMP;
    if (headers[BF_TYPE] != 'B' || headers[BF_TYPE + 1] != 'M') return NOT_BMP;
    std::uint8_t* info = headers.data() + FILE_HEADER_SIZE;
    if (!source.read(FILE_HEADER_SIZE, info, BI_SIZE + 4)) return NOT_BMP;
    const std::uint32_t first_part = get_u32(info + BI_SIZE) == CORE_HEADER_SIZE ? CORE_HEADER_SIZE : INFO_HEADER_SIZE;
    if (!source.read(FILE_HEADER_SIZE, info, first_part)) return NOT_BMP;

    BitmapShape shape{};
    ReadStatus status = read_info_header(info, NOT_BMP, target, shape);
    if (status != ReadStatus::SUCCESS) return status;
    // The rest of a larger header: its colour space fields are not used.
    if (!source.read(FILE_HEADER_SIZE + first_part, info + first_part, shape.header_size - first_part)) {
        return NOT_BMP;
    }
    const std::uint64_t masks_end = FILE_HEADER_SIZE + shape.header_size + shape.masks_size;
    if (shape.bit_count == 16 || shape.bit_count == 32) {
        if (!source.read(FILE_HEADER_SIZE + shape.header_size, info + shape.header_size, shape.masks_size)) {
            return ReadStatus::FILE_SIZE_OVER;
        }
        const std::uint8_t* masks = info + (shape.masks_size != 0 ? shape.header_size : HEADER_MASKS);
        if (!read_channel_masks(info, masks, shape)) return NOT_BMP;
    }

    const std::uint64_t palette_bytes = static_cast<std::uint64_t>(shape.palette_entries) * shape.entry_size;
    const std::uint64_t palette_end = masks_end + palette_bytes;
    // The rows start at bfOffBits when it points behind the colour table and
    // into the file; otherwise directly after the colour table.
    const std::uint64_t off_bits = get_u32(headers.data() + BF_OFF_BITS);
    const std::uint64_t rows_start =
        off_bits >= palette_end && off_bits <= source.size ? off_bits : palette_end;
    if (palette_end > source.size) return ReadStatus::FILE_SIZE_OVER;
    std::uint64_t data_bytes = shape.row_bytes;
    if (is_run_length(shape)) {
        // Runs go on to biSizeImage, or to the end of the file, at most to the limit.
        const std::uint64_t rest = source.size - rows_start;
        const std::uint64_t declared = shape.size_image != 0 && shape.size_image < rest ? shape.size_image : rest;
        if (declared < data_bytes) data_bytes = declared;
    } else {
        const std::uint64_t declared = shape.size_image != 0 ? shape.size_image : shape.row_bytes;
        if (declared < shape.row_bytes) return ReadStatus::FILE_SIZE_OVER;
        if (rows_start + declared > source.size) return ReadStatus::FILE_SIZE_OVER;
    }

    if (source.in_memory()) {
        // A block in memory is read where it lies.
        if (!source.holds(masks_end, palette_bytes) || !source.holds(rows_start, data_bytes)) {
            return ReadStatus::FILE_SIZE_OVER;
        }
        std::uint8_t* const darkness = target.rows(shape.width, shape.height);
        if (darkness == nullptr) return ReadStatus::FILE_SIZE_OVER;
        const std::uint8_t* palette = source.bytes + masks_end;
        if (is_run_length(shape)) {
            SourceWindow runs(source, rows_start, data_bytes, 0);
            status = convert_runs(shape, palette, runs, data_bytes, darkness);
            if (status != ReadStatus::SUCCESS) return status;
        } else {
            convert_rows(shape, palette, source.bytes + rows_start, darkness);
        }
        target.finish(shape.width, shape.height, recorded_bit_count(shape));
        return ReadStatus::SUCCESS;
    }

    // A file: the colour table, then the rows (or runs) in pieces, each
    // turned to darkness before the next is read, so that beside a large
    // picture's darkness only one piece is held.
    std::array<std::uint8_t, MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE> palette{};
    if (!source.read(masks_end, palette.data(), palette_bytes)) return ReadStatus::FILE_SIZE_OVER;
    const std::uint64_t piece_rows = shape.stride == 0 ? 0
                                     : ROW_PIECE_BYTES / shape.stride > 0
                                         ? ROW_PIECE_BYTES / shape.stride
                                         : 1;
    const std::uint64_t buffer_rows = piece_rows < shape.height ? piece_rows : shape.height;
    const std::uint64_t piece_bytes =
        is_run_length(shape) ? RUN_PIECE_BYTES : buffer_rows * shape.stride;
    std::uint8_t* const darkness = target.rows(shape.width, shape.height, piece_bytes);
    if (darkness == nullptr) return ReadStatus::FILE_SIZE_OVER;
    if (is_run_length(shape)) {
        SourceWindow runs(source, rows_start, data_bytes, RUN_PIECE_BYTES);
        status = convert_runs(shape, palette.data(), runs, data_bytes, darkness);
        if (status != ReadStatus::SUCCESS) return status;
    } else if (buffer_rows > 0) {
        const std::unique_ptr<std::uint8_t[]> buffer(
            new (std::nothrow) std::uint8_t[static_cast<std::size_t>(buffer_rows * shape.stride)]);
        if (!buffer) return ReadStatus::SYSTEM_ERROR;
        for (std::uint64_t first = 0; first < shape.height; first += buffer_rows) {
            const std::uint64_t count =
                shape.height - first < buffer_rows ? shape.height - first : buffer_rows;
            if (!source.read(rows_start + first * shape.stride, buffer.get(),
                             count * shape.stride)) {
                return ReadStatus::FILE_SIZE_OVER;
            }
            std::uint8_t* piece_darkness = nullptr;
            const BitmapShape piece = row_piece(shape, first, count, darkness, piece_darkness);
            convert_rows(piece, palette.data(), buffer.get(), piece_darkness);
        }
    }
    target.finish(shape.width, shape.height, recorded_bit_count(shape));
    return ReadStatus::SUCCESS;
}

// Closes the file on every exit.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::uint8_t pixel_darkness(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    const std::uint32_t sum = ((255u - blue) + (255u - red)) * 33u + (255u - green) * 34u;
    return static_cast<std::uint8_t>(sum / 100u);
}

ReadStatus load_bmp_file(const char* name, PixelPlane& plane) {
    if (name == nullptr) return ReadStatus::FILE_NAME_ERROR;
    const FileHandle file(std::fopen(name, "rb"));
    if (!file) return ReadStatus::FILE_NAME_ERROR;
    return load_bmp_stream(file.get(), plane);
}

ReadStatus load_bmp_stream(std::FILE* file, PixelPlane& plane) {
    return load_bmp_stream(file, DarknessTarget{plane, nullptr});
}

ReadStatus load_bmp_bytes(std::span<const std::uint8_t> bytes, PixelPlane& plane) {
    return load_bmp_bytes(bytes, DarknessTarget{plane, nullptr});
}

ReadStatus load_bmp_stream(std::FILE* file, const DarknessTarget& target) {
    const std::int64_t length = file_length(file);
    if (length < 0) return ReadStatus::FILE_NAME_ERROR;
    return load_bmp(ByteSource{file, -1, nullptr, static_cast<std::uint64_t>(length)}, target);
}

ReadStatus load_bmp_bytes(std::span<const std::uint8_t> bytes, const DarknessTarget& target) {
    return load_bmp(ByteSource{nullptr, -1, bytes.data(), bytes.size()}, target);
}

ReadStatus load_bmp_descriptor(int descriptor, std::uint64_t size, const DarknessTarget& target) {
    return load_bmp(ByteSource{nullptr, descriptor, nullptr, size}, target);
}

ReadStatus load_dib_block(std::span<const std::uint8_t> dib, ReadStatus not_accepted,
                          PixelPlane& plane) {
    const std::uint64_t size = dib.size();
    const std::uint8_t* bytes = dib.data();
    if (size < BI_SIZE + 4) return not_accepted;
    const std::uint32_t first_part = get_u32(bytes + BI_SIZE) == CORE_HEADER_SIZE ? CORE_HEADER_SIZE : INFO_HEADER_SIZE;
    if (size < first_part) return not_accepted;
    BitmapShape shape{};
    const DarknessTarget target{plane, nullptr};
    ReadStatus status = read_info_header(bytes, not_accepted, target, shape);
    if (status != ReadStatus::SUCCESS) return status;
    if (size < shape.header_size) return not_accepted;

    // Masks and colour table after the info header, rows directly after the table.
    const std::uint64_t masks_end = shape.header_size + shape.masks_size;
    const std::uint64_t palette_end =
        masks_end + static_cast<std::uint64_t>(shape.palette_entries) * shape.entry_size;
    if (shape.bit_count == 16 || shape.bit_count == 32) {
        if (masks_end > size) return ReadStatus::FILE_SIZE_OVER;
        if (!read_channel_masks(bytes, bytes + (shape.masks_size != 0 ? shape.header_size : HEADER_MASKS), shape)) {
            return not_accepted;
        }
    }
    if (is_run_length(shape)) {
        if (palette_end > size) return ReadStatus::FILE_SIZE_OVER;
        const std::uint64_t rest = size - palette_end;
        const std::uint64_t run_bytes = rest < shape.row_bytes ? rest : shape.row_bytes;
        const ByteSource source{nullptr, -1, bytes, size};
        SourceWindow runs(source, palette_end, run_bytes, 0);
        status = convert_runs(shape, bytes + masks_end, runs, run_bytes, plane.pixels.data());
        if (status != ReadStatus::SUCCESS) return status;
        target.finish(shape.width, shape.height, recorded_bit_count(shape));
        return ReadStatus::SUCCESS;
    }
    if (palette_end + shape.row_bytes > size) return ReadStatus::FILE_SIZE_OVER;
    convert_rows(shape, bytes + masks_end, bytes + palette_end, plane.pixels.data());
    target.finish(shape.width, shape.height, recorded_bit_count(shape));
    return ReadStatus::SUCCESS;
}

}  // namespace glim
