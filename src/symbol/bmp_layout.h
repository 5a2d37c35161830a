// The BMP file and device-independent bitmap layout both programs speak: field
// offsets of the file header and the info header, and little-endian access.
// Header only: the writer draws it, the reader parses it, neither links the other.
#pragma once

#include <cstdint>

namespace glim {

constexpr std::uint32_t FILE_HEADER_SIZE = 14;
constexpr std::uint32_t INFO_HEADER_SIZE = 40;  // BITMAPINFOHEADER; V4 is 108, V5 124
constexpr std::uint32_t MAX_INFO_HEADER_SIZE = 124;

// File header, from the start of the file.
constexpr std::uint32_t BF_TYPE = 0;       // "BM"
constexpr std::uint32_t BF_SIZE = 2;
constexpr std::uint32_t BF_RESERVED1 = 6;
constexpr std::uint32_t BF_RESERVED2 = 8;
constexpr std::uint32_t BF_OFF_BITS = 10;

// Info header, from its own start (file offset 14, or the start of a CF_DIB block).
constexpr std::uint32_t BI_SIZE = 0;
constexpr std::uint32_t BI_WIDTH = 4;
constexpr std::uint32_t BI_HEIGHT = 8;
constexpr std::uint32_t BI_PLANES = 12;
constexpr std::uint32_t BI_BIT_COUNT = 14;
constexpr std::uint32_t BI_COMPRESSION = 16;
constexpr std::uint32_t BI_SIZE_IMAGE = 20;
constexpr std::uint32_t BI_X_PELS_PER_METER = 24;
constexpr std::uint32_t BI_Y_PELS_PER_METER = 28;
constexpr std::uint32_t BI_CLR_USED = 32;
constexpr std::uint32_t BI_CLR_IMPORTANT = 36;

// Colour table entries: blue, green, red, reserved.
constexpr std::uint32_t PALETTE_ENTRY_SIZE = 4;

// Bytes of one stored pixel row: width x bit_count bits, padded to whole
// 32-bit words. Exact for every width and bit count a header can hold.
constexpr std::uint64_t bmp_row_stride(std::uint64_t width, std::uint64_t bit_count) {
    return (width * bit_count + 31) / 32 * 4;
}
static_assert(bmp_row_stride(1, 1) == 4 && bmp_row_stride(33, 1) == 8 && bmp_row_stride(3, 24) == 12);

inline std::uint16_t get_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t get_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t get_i32(const std::uint8_t* p) { return static_cast<std::int32_t>(get_u32(p)); }

inline void put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void put_i32(std::uint8_t* p, std::int32_t v) { put_u32(p, static_cast<std::uint32_t>(v)); }

// The file and info headers of a top-down 24-bit BMP of width x height whose
// rows follow them, `file_size` bytes in all: the canvases the library draws
// its annotated and graded pictures on before they become PNG files.
inline void put_top_down_24_bit_headers(std::uint8_t* file, std::uint32_t file_size,
                                        std::int32_t width, std::int32_t height) {
    file[0] = 'B';
    file[1] = 'M';
    put_u32(file + 2, file_size);
    put_u32(file + BF_OFF_BITS, FILE_HEADER_SIZE + INFO_HEADER_SIZE);
    std::uint8_t* info = file + FILE_HEADER_SIZE;
    put_u32(info, INFO_HEADER_SIZE);
    put_i32(info + BI_WIDTH, width);
    put_i32(info + BI_HEIGHT, -height);
    put_u16(info + BI_PLANES, 1);
    put_u16(info + BI_BIT_COUNT, 24);
}

}  // namespace glim
