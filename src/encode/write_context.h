// The writer's per-run record, shared by the writer's driver, the symbol
// encoder that fills its matrix, and the bitmap renderer.
#pragma once

#include <array>
#include <cstdint>

#include "glim/encode.h"
#include "symbol/data_modes.h"
#include "symbol/symbol_parameters.h"

namespace glim {

// Text buffer: up to MAX_TEXT_BYTES (255) text bytes and the terminating NUL.
constexpr std::uint16_t TEXT_BUFFER_SIZE = MAX_TEXT_BYTES + 1;

// The segments a bit stream has written, in order.
struct SegmentRecord {
    std::array<WrittenSegment, MAX_WRITTEN_SEGMENTS> segments;
    std::uint16_t count;
};

// The encoder's report to the front end.
struct EncodeResult {
    std::uint16_t size;           // symbol side in modules: 11, 13, 15 or 17
    std::uint16_t data_bits;      // bits of the segments
    std::uint16_t capacity_bits;  // data bits of the format
    SegmentRecord segments;
};

struct WriteContext {
    std::uint16_t format;         // FormatNumber 0..7
    Mode mode;                    // NUMERIC..KANJI, or MIXED for the writer's own segmentation
    std::uint16_t image_format;   // 1: buffer starts with file header, info header, palette
    std::uint16_t row_order;      // 1: bottom row first, positive height; 0: top row first
    std::uint16_t density;        // 1: dark modules black on white; 0: exchanged
    std::uint16_t bit_count;      // 1, 4, 8 or 24
    std::uint16_t module_pixels;  // 3..22
    std::uint16_t quiet_zone;     // in modules
    std::uint16_t plain;          // 1: the symbol in its quiet zone only, no band, no watermark
    std::uint16_t forced_mask;    // 0: the best of the four masks; 1..4: mask 0..3
    const unsigned char* text;    // NUL-terminated data text
    ModuleMatrix* matrix;         // filled by encode_symbol
    std::uint8_t* bitmap;         // allocated by the driver, filled by render_symbol
    EncodeResult* result;
    const BmpSettings* look = nullptr;  // colours and dpi; null: black on white, no dpi
};

}  // namespace glim
