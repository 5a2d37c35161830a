// The records through which the reader's main procedure hands one image to the
// binarization and the read attempt, and gets the symbol's summary back.
#pragma once

#include <cstdint>

constexpr std::uint16_t MAX_IMAGE_WIDTH = 1920;
constexpr std::uint16_t MAX_IMAGE_HEIGHT = 1280;
constexpr std::uint16_t REGION_INSET = 2;
constexpr std::uint16_t SLICE_COUNT = 17;
constexpr std::uint16_t TEXT_SIZE = 128;
constexpr std::uint32_t BINARY_IMAGE_BYTES = MAX_IMAGE_WIDTH * MAX_IMAGE_HEIGHT / 8;

// Summary of the symbol a read attempt read; all zero at the start of each attempt.
struct SymbolInfo {
    std::uint16_t version;       // 1..4 for M1..M4
    std::uint16_t ec_level;      // 0 L, 1 M, 2 Q, 99 for M1
    std::uint16_t corrected;     // codewords repaired
    std::uint16_t used_percent;  // used share of the data capacity
};

struct ReadContext {
    std::uint16_t image_width;
    std::uint16_t image_height;
    const std::uint8_t* pixels;  // image_width x image_height darkness bytes, top row first
    std::uint16_t region_x;
    std::uint16_t region_y;
    std::uint16_t region_width;
    std::uint16_t region_height;
    std::uint16_t slice;          // 0..16
    std::uint8_t* binary_image;   // BINARY_IMAGE_BYTES
    char* text;                   // TEXT_SIZE bytes, NUL-terminated on success
    SymbolInfo* info;
};
