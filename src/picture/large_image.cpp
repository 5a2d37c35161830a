// The decoders' one choice of destination: plane or heap block.
#include "picture/large_image.h"

#include <new>
#include <utility>

namespace glim {

std::uint8_t* DarknessTarget::rows(std::uint32_t width, std::uint32_t height) const {
    if (width <= MAX_PLANE_WIDTH && height <= MAX_PLANE_HEIGHT) return plane.pixels.data();
    large->pixels.reset(new (std::nothrow) std::uint8_t[std::size_t{width} * height]);
    large->width = 0;
    large->height = 0;
    return large->pixels.get();
}

void DarknessTarget::adopt(std::unique_ptr<std::uint8_t[]> block) const {
    large->pixels = std::move(block);
    large->width = 0;
    large->height = 0;
}

void DarknessTarget::finish(std::uint32_t width, std::uint32_t height, std::uint16_t bit_count) const {
    if (width <= MAX_PLANE_WIDTH && height <= MAX_PLANE_HEIGHT) {
        plane.width = static_cast<std::uint16_t>(width);
        plane.height = static_cast<std::uint16_t>(height);
        plane.bit_count = bit_count;
        if (large != nullptr) {
            large->pixels.reset();
            large->width = large->height = 0;
        }
        return;
    }
    large->width = width;
    large->height = height;
    large->two_level = bit_count == 1;
}

}  // namespace glim
