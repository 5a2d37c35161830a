// Test helpers for the locator: BinaryImages drawn as ASCII art or by
// rectangles, and a LocatorState prepared over one, as a read attempt does.
#pragma once

#include "support/workspace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "locate/locator_state.h"

using namespace glim;
using enum glim::ReadStatus;

namespace locator_test {

// A BinaryImage in the layout binarize_region writes: rows of (width + 7) / 8
// bytes, most significant bit leftmost, 1 = dark.
struct BinaryArt {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> bytes;

    BinaryArt(std::uint16_t w, std::uint16_t h)
        : width(w), height(h), bytes(std::size_t{h} * ((w + 7u) / 8u), 0) {}

    // Rows of '#' (dark) and anything else (light), all of one length.
    explicit BinaryArt(const std::vector<std::string>& rows)
        : BinaryArt(static_cast<std::uint16_t>(rows.empty() ? 0 : rows[0].size()),
                    static_cast<std::uint16_t>(rows.size())) {
        for (std::size_t y = 0; y < rows.size(); ++y) {
            for (std::size_t x = 0; x < rows[y].size() && x < width; ++x) {
                set(static_cast<int>(x), static_cast<int>(y), rows[y][x] == '#');
            }
        }
    }

    std::uint32_t stride() const { return (width + 7u) / 8u; }

    bool get(int x, int y) const {
        return (bytes[std::size_t(y) * stride() + std::size_t(x) / 8] >> (7 - x % 8)) & 1u;
    }

    void set(int x, int y, bool dark) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::uint8_t& b = bytes[std::size_t(y) * stride() + std::size_t(x) / 8];
        const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
        b = static_cast<std::uint8_t>(dark ? (b | bit) : (b & ~bit));
    }

    // Dark rectangle, corners inclusive of (x0, y0), exclusive of (x1, y1).
    void fill(int x0, int y0, int x1, int y1, bool dark = true) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) set(x, y, dark);
        }
    }

    std::vector<std::string> art() const {
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x) row += get(x, y) ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }
};

// A finder pattern upright, module `m` pixels, top left at (x, y).
inline void draw_finder(BinaryArt& image, int x, int y, int m) {
    image.fill(x, y, x + 7 * m, y + 7 * m);
    image.fill(x + m, y + m, x + 6 * m, y + 6 * m, false);
    image.fill(x + 2 * m, y + 2 * m, x + 5 * m, y + 5 * m);
}

// A finder pattern of `m`-pixel modules centred on (cx, cy), turned by
// `degrees`: its own x axis runs along (cos, sin) and its y axis along
// (-sin, cos), so a positive angle makes its left edge move left going down.
inline void draw_turned_finder(BinaryArt& image, double cx, double cy, double m, double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            const double u = (dx * c + dy * s) / m + 3.5;
            const double v = (-dx * s + dy * c) / m + 3.5;
            if (u < 0 || v < 0 || u >= 7 || v >= 7) continue;
            const int i = static_cast<int>(u);
            const int j = static_cast<int>(v);
            const int ring = std::max(std::abs(i - 3), std::abs(j - 3));
            image.set(x, y, ring != 2);
        }
    }
}

// The LocatorState of a fresh read attempt over the image (the state is
// large: it lives on the heap here).
inline std::unique_ptr<LocatorState> prepare_state(const BinaryArt& image) {
    auto state = std::make_unique<LocatorState>();
    *state = LocatorState{};
    state->bits = image.bytes.data();
    state->bits_width = image.width;
    state->bits_height = image.height;
    state->window_left = 0;
    state->window_top = 0;
    state->window_right = static_cast<std::uint16_t>(image.width - 1);
    state->window_bottom = static_cast<std::uint16_t>(image.height - 1);
    state->finder_scratch = &test_support::finder_scratch();
    return state;
}

}  // namespace locator_test
