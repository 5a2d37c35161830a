// Test helpers of the library face: a symbol drawn into a darkness plane
// through the public API, modules flipped on the way, and a noise plane.
#pragma once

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
