// Test helpers of the library face: a symbol drawn into a darkness plane
// through the public API, modules flipped on the way, and a noise plane.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "glim/glim.h"

namespace library_test {

// Grey pixels the test owns (0 black .. 255 white), and the view the reader
// takes of them.
struct OwnedPlane {
    std::vector<std::uint8_t> pixels;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool two_level = false;

    [[nodiscard]] glim::Pixels view() const {
        return {pixels, width, height, glim::PixelLayout::GREY, two_level};
    }
};

// `symbol` upright, `pitch` pixels a module, inside a light quiet zone of
// `quiet` modules; dark modules 0, light 255, except the modules in `flipped`
// (x, y), drawn in the other colour.
inline OwnedPlane draw_plane(const glim::Symbol& symbol, std::uint16_t pitch, std::uint16_t quiet,
                             const std::vector<std::pair<int, int>>& flipped = {}) {
    OwnedPlane plane;
    plane.width = static_cast<std::uint16_t>((symbol.side + 2 * quiet) * pitch);
    plane.height = plane.width;
    plane.two_level = true;
    plane.pixels.assign(std::size_t{plane.width} * plane.height, 255);
    for (std::uint16_t y = 0; y < symbol.side; ++y) {
        for (std::uint16_t x = 0; x < symbol.side; ++x) {
            bool dark = glim::is_dark(symbol, x, y);
            for (const auto& [fx, fy] : flipped) {
                if (fx == x && fy == y) dark = !dark;
            }
            if (!dark) continue;
            for (std::uint16_t py = 0; py < pitch; ++py) {
                const std::size_t row =
                    static_cast<std::size_t>((quiet + y) * pitch + py) * plane.width;
                for (std::uint16_t px = 0; px < pitch; ++px) {
                    plane.pixels[row + static_cast<std::size_t>((quiet + x) * pitch + px)] = 0;
                }
            }
        }
    }
    return plane;
}

// Where a turned symbol lies: the picture point of each corner, clockwise
// on the symbol from the finder's outer corner as a read gives them.
using TrueCorners = std::array<std::array<double, 2>, 4>;

// `symbol` turned `degrees` clockwise about the middle of a square picture,
// `pitch` pixels a module (any fraction), read from behind (transposed) when
// `mirrored`, light on dark when `inverted`, inside a quiet zone of 4
// modules at least; each pixel the share of its area the dark modules cover,
// from 4 x 4 points. `slant` > 0 sees it at a slant: its left side about
// 1 + slant times as tall as its right. `corners` gets the symbol's true
// corners.
inline OwnedPlane draw_turned_plane(const glim::Symbol& symbol, double pitch, double degrees,
                                    bool mirrored, bool inverted, TrueCorners& corners,
                                    double slant = 0) {
    const double side = symbol.side;
    const double size = (side + 8) * pitch * 1.5;
    OwnedPlane plane;
    plane.width = static_cast<std::uint16_t>(size);
    plane.height = plane.width;
    plane.pixels.assign(std::size_t{plane.width} * plane.height, 255);
    const double turn = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(turn);
    const double s = std::sin(turn);
    const double middle = plane.width / 2.0 + 0.3;
    // The slant: (a, b) about the middle seen as (a, b) / (1 + k a).
    const double k_slant = slant / side;
    // Symbol (column, row), 0..side a side, to picture and back.
    const auto to_picture = [&](double column, double row) {
        const double d = 1 + k_slant * ((mirrored ? row : column) - side / 2);
        const double a = ((mirrored ? row : column) - side / 2) / d;
        const double b = ((mirrored ? column : row) - side / 2) / d;
        return std::array<double, 2>{middle + pitch * (c * a - s * b),
                                     middle + pitch * (s * a + c * b)};
    };
    const double at[4][2] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
    for (std::size_t k = 0; k < 4; ++k) corners[k] = to_picture(at[k][0], at[k][1]);
    for (std::uint16_t y = 0; y < plane.height; ++y) {
        for (std::uint16_t x = 0; x < plane.width; ++x) {
            int dark = 0;
            for (int k = 0; k < 16; ++k) {
                const double dx = x + (k % 4 + 0.5) / 4 - middle;
                const double dy = y + (k / 4 + 0.5) / 4 - middle;
                const double seen_a = (c * dx + s * dy) / pitch;
                const double seen_b = (-s * dx + c * dy) / pitch;
                const double d = 1 - k_slant * seen_a;
                const double a = seen_a / d + side / 2;
                const double b = seen_b / d + side / 2;
                if (a < 0 || b < 0 || a >= side || b >= side) continue;
                const auto column = static_cast<std::uint16_t>(mirrored ? b : a);
                const auto row = static_cast<std::uint16_t>(mirrored ? a : b);
                dark += glim::is_dark(symbol, column, row) ? 1 : 0;
            }
            const int grey = 255 - (255 * dark + 8) / 16;
            plane.pixels[std::size_t{y} * plane.width + x] =
                static_cast<std::uint8_t>(inverted ? 255 - grey : grey);
        }
    }
    return plane;
}

// Uniform random darkness bytes from a fixed seed.
inline OwnedPlane noise_plane(std::uint16_t width, std::uint16_t height, std::uint32_t seed) {
    OwnedPlane plane;
    plane.width = width;
    plane.height = height;
    plane.pixels.resize(std::size_t{width} * height);
    std::uint32_t state = seed;
    for (std::uint8_t& pixel : plane.pixels) {
        state = state * 1664525u + 1013904223u;
        pixel = static_cast<std::uint8_t>(state >> 24);
    }
    return plane;
}

}  // namespace library_test
