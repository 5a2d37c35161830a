// Test helpers of the locator's stages: a BinaryImage built by hand, an
// encoder symbol drawn into it upright, stretched or by quarter turns, and a
// LocatorState over it as the read attempt prepares one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "encode/symbol_matrix.h"
#include "encode/write_context.h"
#include "locate/locator_state.h"
#include "support/write_symbol.h"
#include "symbol/symbol_parameters.h"

using namespace glim;
using enum glim::Mode;

// One bit a pixel, rows of (width + 7) / 8 bytes, 0x80 the leftmost pixel.
struct BitImage {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> bytes;

    BitImage(std::uint16_t w, std::uint16_t h)
        : width(w), height(h), bytes(static_cast<std::size_t>(h) * ((w + 7) / 8), 0) {}

    void set(std::int32_t x, std::int32_t y, bool dark = true) {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return;
        }
        std::uint8_t& byte = bytes[static_cast<std::size_t>(y) * ((width + 7) / 8) +
                                   static_cast<std::size_t>(x) / 8];
        const auto bit = static_cast<std::uint8_t>(0x80U >> (x % 8));
        byte =
            dark ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
    }
    void fill_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                   bool dark = true) {
        for (std::int32_t j = 0; j < h; ++j) {
            for (std::int32_t i = 0; i < w; ++i) {
                set(x + i, y + j, dark);
            }
        }
    }
};

// An encoder symbol; side is its width in modules.
struct EncodedSymbol {
    ModuleMatrix matrix{};
    std::uint16_t side = 0;
    WriteStatus status = WriteStatus::SUCCESS;
};

inline EncodedSymbol encode_test_symbol(std::uint16_t format, Mode mode, const std::string& text) {
    EncodedSymbol symbol;
    symbol.status = test_support::write_symbol(symbol.matrix, text, mode, format, &symbol.side);
    return symbol;
}

// Where a drawn symbol lies: its top-left pixel and its module pitch; the
// picture is the upright symbol turned clockwise by quarter_turns.
struct Placement {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t pitch_x = 10;
    std::int32_t pitch_y = 10;
    std::int32_t quarter_turns = 0;
};

// Image point of upright symbol pixel (sx, sy) in a square of sw x sh pixels.
inline void turn_point(const Placement& at, std::int32_t sw, std::int32_t sh, std::int32_t sx,
                       std::int32_t sy, std::int32_t& x, std::int32_t& y) {
    std::int32_t px = sx;
    std::int32_t py = sy;
    std::int32_t w = sw;
    std::int32_t h = sh;
    for (std::int32_t k = 0; k < at.quarter_turns % 4; ++k) {
        // A clockwise quarter turn: the top-left corner goes to the top right.
        const std::int32_t nx = h - 1 - py;
        const std::int32_t ny = px;
        px = nx;
        py = ny;
        const std::int32_t t = w;
        w = h;
        h = t;
    }
    x = at.left + px;
    y = at.top + py;
}

inline void draw_symbol(BitImage& image, const EncodedSymbol& symbol, const Placement& at) {
    const std::int32_t sw = symbol.side * at.pitch_x;
    const std::int32_t sh = symbol.side * at.pitch_y;
    for (std::int32_t sy = 0; sy < sh; ++sy) {
        for (std::int32_t sx = 0; sx < sw; ++sx) {
            const auto mx = static_cast<std::uint16_t>(sx / at.pitch_x);
            const auto my = static_cast<std::uint16_t>(sy / at.pitch_y);
            if (module_at(symbol.matrix, mx, my) == 1) {
                std::int32_t x = 0;
                std::int32_t y = 0;
                turn_point(at, sw, sh, sx, sy, x, y);
                image.set(x, y);
            }
        }
    }
}

// The image point of the finder's centre as the finder search gives it: the
// middle of the centre run, 2 + 3/2 modules from the finder's outer edge.
inline void finder_centre(const EncodedSymbol& symbol, const Placement& at, std::int32_t& x,
                          std::int32_t& y) {
    turn_point(at, symbol.side * at.pitch_x, symbol.side * at.pitch_y,
               2 * at.pitch_x + 3 * at.pitch_x / 2, 2 * at.pitch_y + 3 * at.pitch_y / 2, x, y);
}

// A LocatorState over the image as read_symbol prepares it, with an upright
// frame (dir_x 0, dir_y 1) and the given finder width.
inline LocatorState upright_state(const BitImage& image, std::int16_t finder_width) {
    LocatorState state{};
    state.bits = image.bytes.data();
    state.bits_width = image.width;
    state.bits_height = image.height;
    state.window_right = static_cast<std::uint16_t>(image.width - 1);
    state.window_bottom = static_cast<std::uint16_t>(image.height - 1);
    state.dir_x = 0;
    state.dir_y = 1;
    state.dir_length = 100;
    state.finder_width = finder_width;
    return state;
}

// The first side x side modules of a matrix as ASCII art, '#' dark.
inline std::string matrix_art(const ModuleMatrix& matrix, std::uint16_t side) {
    std::string art;
    for (std::uint16_t y = 0; y < side; ++y) {
        for (std::uint16_t x = 0; x < side; ++x) {
            art += module_at(matrix, x, y) == 1 ? '#' : '.';
        }
        art += '\n';
    }
    return art;
}
