// An independent model of the reader's bitmap acceptance, for the loader
// targets: from the raw bytes of a BMP file or a CF_DIB block it works out the
// status the loader owes and, on success, the darkness plane. Where the rules
// leave a choice to the loader (an info header size outside 40..124, a pixel
// offset exactly at the end of the file, a DIB block shorter than its own
// biSize) the model says so and claims nothing. It models the plain rows of
// 1, 4, 8 and 24 bits only: the 12-byte core header, 16 and 32 bits and
// every compression are left to the loader's own tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "symbol/bmp_layout.h"
#include "picture/image_acquisition.h"
#include "picture/image_load.h"

using namespace glim;
using enum glim::ReadStatus;

struct BmpModel {
    bool decided = false;  // false: the rules leave this input to the loader
    ReadStatus status = SUCCESS;  // what the loader returns, when decided
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t bit_count = 0;
};

inline std::uint8_t model_darkness(std::uint32_t blue, std::uint32_t green, std::uint32_t red) {
    return static_cast<std::uint8_t>((((255 - blue) + (255 - red)) * 33 + (255 - green) * 34) /
                                     100);
}

// Works out the outcome of loading `bytes`; `file` selects the BMP file rules
// (file header first, biSizeImage, bfOffBits) or the CF_DIB block rules. On a
// decided SUCCESS with a non-null `plane_out`, writes width x height darkness bytes.
inline BmpModel model_bitmap(const std::uint8_t* bytes, std::size_t size, bool file,
                             std::uint8_t* plane_out) {
    BmpModel model;
    auto decide = [&model](ReadStatus status) {
        model.decided = true;
        model.status = status;
        return model;
    };
    // A clipboard block holding another format's file (a desktop's PNG offer)
    // goes to that format's decoder.
    if (!file && has_picture_signature({bytes, size})) return model;
    std::size_t info = 0;
    if (file) {
        if (size < FILE_HEADER_SIZE || bytes[0] != 'B' || bytes[1] != 'M')
            return decide(FILE_NAME_ERROR);
        info = FILE_HEADER_SIZE;
    }
    if (size >= info + 4 && get_u32(bytes + info + BI_SIZE) == 12) return model;  // the core header
    if (size < info + INFO_HEADER_SIZE) return decide(FILE_NAME_ERROR);
    const std::uint8_t* header = bytes + info;
    const std::uint32_t header_size = get_u32(header + BI_SIZE);
    const std::uint16_t bit_count = get_u16(header + BI_BIT_COUNT);
    if (bit_count == 16 || bit_count == 32) return model;
    if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24) {
        return decide(FILE_NAME_ERROR);
    }
    const std::int64_t width = get_i32(header + BI_WIDTH);
    std::int64_t height = get_i32(header + BI_HEIGHT);
    const bool top_down = height < 0;
    if (height < 0) height = -height;
    if (get_u32(header + BI_COMPRESSION) != 0) return model;  // runs, or a refusal
    if (width < 0) return decide(IMAGE_DATA_DAMAGED);         // a damaged header
    if (width > MAX_PLANE_WIDTH || height > MAX_PLANE_HEIGHT) return decide(FILE_SIZE_OVER);
    if (header_size < INFO_HEADER_SIZE || header_size > MAX_INFO_HEADER_SIZE) return model;
    if (size < info + header_size) return model;  // cut inside a larger header

    const std::uint64_t full_entries = bit_count == 24 ? 0 : (1u << bit_count);
    const std::uint32_t clr_used = get_u32(header + BI_CLR_USED);
    const std::uint64_t entries =
        (clr_used > 0 && clr_used < full_entries) ? clr_used : full_entries;
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bit_count + 31) / 32 * 4;
    const std::uint64_t row_bytes = stride * static_cast<std::uint64_t>(height);
    const std::uint64_t table_start = info + header_size;
    const std::uint64_t table_end = table_start + entries * PALETTE_ENTRY_SIZE;
    std::uint64_t rows_start = table_end;
    std::uint64_t pixel_bytes = row_bytes;
    if (file) {
        const std::uint32_t off_bits = get_u32(bytes + BF_OFF_BITS);
        if (off_bits == size && off_bits >= table_end) return model;
        if (off_bits >= table_end && off_bits < size) rows_start = off_bits;
        const std::uint32_t size_image = get_u32(header + BI_SIZE_IMAGE);
        if (size_image != 0) pixel_bytes = size_image;
        if (pixel_bytes < row_bytes) return decide(FILE_SIZE_OVER);
    }
    if (table_end > size || rows_start + pixel_bytes > size) return decide(FILE_SIZE_OVER);

    model.width = static_cast<std::uint16_t>(width);
    model.height = static_cast<std::uint16_t>(height);
    model.bit_count = bit_count;
    decide(SUCCESS);
    if (plane_out == nullptr) return model;

    std::uint8_t table[256];
    for (std::uint64_t i = 0; i < 256; ++i) {
        table[i] = 255;
        if (i < entries) {
            const std::uint8_t* entry = bytes + table_start + i * PALETTE_ENTRY_SIZE;
            table[i] = model_darkness(entry[0], entry[1], entry[2]);
        }
    }
    for (std::uint64_t stored = 0; stored < static_cast<std::uint64_t>(height); ++stored) {
        const std::uint8_t* row = bytes + rows_start + stored * stride;
        const std::uint64_t y = top_down ? stored : static_cast<std::uint64_t>(height) - 1 - stored;
        std::uint8_t* out = plane_out + y * static_cast<std::uint64_t>(width);
        for (std::uint64_t x = 0; x < static_cast<std::uint64_t>(width); ++x) {
            switch (bit_count) {
                case 1:
                    out[x] = table[(row[x / 8] >> (7 - x % 8)) & 1];
                    break;
                case 4:
                    out[x] = table[x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15];
                    break;
                case 8:
                    out[x] = table[row[x]];
                    break;
                default:
                    out[x] = model_darkness(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
            }
        }
    }
    return model;
}
