// The darkness plane every image becomes before it is read: one byte per
// pixel, 0 white .. 255 black, top row first, at most 1920 x 1280 pixels.
#pragma once

#include <array>
#include <cstdint>

#include "glim/read.h"

namespace glim {

// The plane holds at most MAX_PLANE_WIDTH x MAX_PLANE_HEIGHT pixels.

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
    std::array<std::uint8_t, MAX_PLANE_WIDTH * MAX_PLANE_HEIGHT> pixels;
};

[[nodiscard]] inline PlaneView view_of(const PixelPlane& plane) {
    return {plane.pixels.data(), plane.width, plane.height, plane.bit_count == 1};
}

}  // namespace glim
