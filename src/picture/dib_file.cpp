// Packed DIBs into BMP files and back, by their headers alone: the file
// header put in front or taken off, the colour table made whole.
#include <cstring>

#include "glim/bitmap.h"
#include "symbol/bmp_layout.h"

namespace glim {

namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BITFIELD_MASKS_SIZE = 12;

// Palette entries of a DIB: the full table for 1, 4 and 8 bits unless
// biClrUsed names fewer, else the optional biClrUsed entries.
std::uint64_t palette_entries(const std::uint8_t* info) {
    const std::uint16_t bit_count = get_u16(info + BI_BIT_COUNT);
    const std::uint32_t used = get_u32(info + BI_CLR_USED);
    if (bit_count <= 8) {
        const std::uint32_t full = 1u << bit_count;
        return used == 0 || used > full ? full : used;
    }
    return used;
}

std::uint64_t magnitude(std::int32_t value) {
    const std::int64_t wide = value;
    return static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
}

// Bytes of the uncompressed pixel rows, each padded to 4 bytes; above `limit`
// for any picture larger than the block that should hold them.
std::uint64_t pixel_rows_size(const std::uint8_t* info, std::uint64_t limit) {
    const std::uint64_t stride =
        bmp_row_stride(magnitude(get_i32(info + BI_WIDTH)), get_u16(info + BI_BIT_COUNT));
    const std::uint64_t rows = magnitude(get_i32(info + BI_HEIGHT));
    if (stride > limit || rows > limit) return limit + 1;  // the product stays within 64 bits
    return stride * rows;
}

}  // namespace

std::uint32_t bmp_file_from_dib(std::span<const std::uint8_t> dib, std::span<std::uint8_t> out) {
    const std::uint64_t size = dib.size();
    if (size < INFO_HEADER_SIZE || size > UINT32_MAX - FILE_HEADER_SIZE) return 0;
    const std::uint8_t* info = dib.data();
    const std::uint32_t header_size = get_u32(info + BI_SIZE);
    if (header_size < INFO_HEADER_SIZE || header_size > size) return 0;
    const std::uint32_t compression = get_u32(info + BI_COMPRESSION);
    const std::uint64_t masks =
        compression == BI_BITFIELDS && header_size == INFO_HEADER_SIZE ? BITFIELD_MASKS_SIZE : 0;
    const std::uint64_t pixels_at = header_size + masks + palette_entries(info) * PALETTE_ENTRY_SIZE;
    const std::uint64_t pixel_bytes =
        compression == BI_RGB ? pixel_rows_size(info, size) : get_u32(info + BI_SIZE_IMAGE);
    if (pixels_at + pixel_bytes > size) return 0;
    // Bounded by the DIB's own size, checked above.
    const auto dib_bytes = static_cast<std::uint32_t>(pixels_at + pixel_bytes);
    const std::uint32_t file_size = FILE_HEADER_SIZE + dib_bytes;
    if (out.size() < file_size) return file_size;
    std::uint8_t* file = out.data();
    std::memset(file, 0, FILE_HEADER_SIZE);
    file[BF_TYPE] = 'B';
    file[BF_TYPE + 1] = 'M';
    put_u32(file + BF_SIZE, file_size);
    put_u32(file + BF_OFF_BITS, static_cast<std::uint32_t>(FILE_HEADER_SIZE + pixels_at));
    std::memcpy(file + FILE_HEADER_SIZE, info, dib_bytes);
    return file_size;
}

std::uint32_t dib_from_bmp_file(std::span<const std::uint8_t> bmp, std::span<std::uint8_t> out) {
    const std::uint64_t file_size = bmp.size();
    if (file_size < FILE_HEADER_SIZE + INFO_HEADER_SIZE || file_size > UINT32_MAX ||
        bmp[BF_TYPE] != 'B' || bmp[BF_TYPE + 1] != 'M') {
        return 0;
    }
    const std::uint8_t* info = bmp.data() + FILE_HEADER_SIZE;
    const std::uint32_t header_size = get_u32(info + BI_SIZE);
    const std::uint16_t bit_count = get_u16(info + BI_BIT_COUNT);
    if (header_size < INFO_HEADER_SIZE || header_size > file_size - FILE_HEADER_SIZE) return 0;
    if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24) {
        const auto size = static_cast<std::uint32_t>(file_size - FILE_HEADER_SIZE);
        if (out.size() >= size) std::memcpy(out.data(), info, size);
        return size;
    }
    const std::uint64_t table_at = FILE_HEADER_SIZE + header_size;
    // Only 1, 4 and 8 bits need the table; a 24-bit file's optional one is skipped.
    const std::uint64_t table_bytes = bit_count <= 8 ? palette_entries(info) * PALETTE_ENTRY_SIZE : 0;
    std::uint64_t pixels_at = get_u32(bmp.data() + BF_OFF_BITS);
    // A file that points into its own headers is taken as packed.
    if (pixels_at < table_at + table_bytes) pixels_at = table_at + table_bytes;
    if (pixels_at > file_size) return 0;
    const std::uint32_t full_table = bit_count <= 8 ? (1u << bit_count) * PALETTE_ENTRY_SIZE : 0;
    const auto pixel_bytes = static_cast<std::uint32_t>(file_size - pixels_at);
    const std::uint32_t size = INFO_HEADER_SIZE + full_table + pixel_bytes;
    if (out.size() < size) return size;
    std::uint8_t* dib = out.data();
    std::memset(dib, 0, INFO_HEADER_SIZE + full_table);
    std::memcpy(dib, info, INFO_HEADER_SIZE);
    put_u32(dib + BI_SIZE, INFO_HEADER_SIZE);
    put_u32(dib + BI_CLR_USED, 0);
    if (full_table > 0) std::memcpy(dib + INFO_HEADER_SIZE, bmp.data() + table_at, table_bytes);
    std::memcpy(dib + INFO_HEADER_SIZE + full_table, bmp.data() + pixels_at, pixel_bytes);
    return size;
}

}  // namespace glim
