// Fuzz target: the whole read from a darkness plane, as glimsa runs it. The
// input chooses the plane's width and height (up to 1920 x 1280; most inputs
// stay below 200 x 200 for speed), an optional pixel scale and the pixels;
// then every slice is binarized and read until one succeeds, with the checks
// of read_checks.h: the stages' statuses, and for a read a real symbol's text
// inside its 128 bytes, version, level and corrections.
#include <cstdint>

#include "fuzz_check.h"
#include "read_checks.h"
#include "locate/read_context.h"

using namespace glim;

namespace {

std::uint8_t pixels[MAX_PLANE_WIDTH * MAX_PLANE_HEIGHT];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputBytes input{data, size};
    const std::uint8_t flags = input.next();
    const std::uint16_t raw_width = input.next_u16();
    const std::uint16_t raw_height = input.next_u16();
    const bool large = (flags & 0xE0) == 0xE0;      // one input in eight may be up to 1920 x 1280
    const bool single_slice = (flags & 0x10) != 0;  // as for a 1-bit image
    const std::uint16_t width = large ? raw_width % (MAX_PLANE_WIDTH + 1) : raw_width % 200;
    const std::uint16_t height = large ? raw_height % (MAX_PLANE_HEIGHT + 1) : raw_height % 200;
    const std::uint32_t scale = 1 + (flags & 0x0F);

    // Pixel (x, y) is source byte (y / scale) x source width + x / scale. Beyond
    // the input the plane is white, or with the tiling flag the source repeats
    // (many finder-like patterns, more runs and candidates than the lists hold).
    const bool tiled = (flags & 0x20) != 0 && !large;
    const std::uint32_t source_width = (width + scale - 1) / scale;
    const std::uint8_t* source = input.rest();
    const std::size_t source_size = input.remaining();
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::size_t index = static_cast<std::size_t>(y / scale) * source_width + x / scale;
            if (tiled && source_size > 0) index %= source_size;
            pixels[y * width + x] = index < source_size ? source[index] : 0;
        }
    }

    (void)checked_read(pixels, width, height, single_slice);
    return 0;
}
