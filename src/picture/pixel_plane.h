// The darkness plane every image becomes before it is read: one byte per
// pixel, 0 white .. 255 black, top row first, at most 1920 x 1280 pixels.
#pragma once

#include <array>
#include <cstdint>

namespace glim {

constexpr std::uint16_t MAX_IMAGE_WIDTH = 1920;
constexpr std::uint16_t MAX_IMAGE_HEIGHT = 1280;

// A plane of darkness bytes that someone else holds.
struct PlaneView {
    const std::uint8_t* pixels;  // width x height bytes, rows of `width` bytes
    std::uint16_t width;         // 0..1920
    std::uint16_t height;        // 0..1280
    bool two_level;              // only two darkness values: one slice reads it
};

// The plane of the largest image, as the image loaders fill it.
struct PixelPlane {
    std::uint16_t width;      // 0..1920
    std::uint16_t height;     // 0..1280
    std::uint16_t bit_count;  // 1, 4, 8 or 24
    std::array<std::uint8_t, MAX_IMAGE_WIDTH * MAX_IMAGE_HEIGHT> pixels;
};

[[nodiscard]] inline PlaneView view_of(const PixelPlane& plane) {
    return {plane.pixels.data(), plane.width, plane.height, plane.bit_count == 1};
}

}  // namespace glim
