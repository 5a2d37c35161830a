// Fuzz target: the whole read from a darkness plane, as glimsa runs it. The
// input chooses the plane's width and height (up to 1920 x 1280; most inputs
// stay below 200 x 200 for speed), an optional pixel scale and the pixels; then every
// slice is binarized and read until one succeeds. Statuses must be the ones
// the stages may return, and a successful read must describe a real symbol:
// a NUL-terminated text inside its 128 bytes, a version and level of the
// table, no more corrections than the reader allows.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_check.h"
#include "locator/binarize.h"
#include "locator/read_attempt.h"
#include "reader/read_context.h"

namespace {

std::uint8_t pixels[MAX_IMAGE_WIDTH * MAX_IMAGE_HEIGHT];
std::uint8_t binary_image[BINARY_IMAGE_BYTES];

// The reader's correction limit by version and level code (99 for M1).
std::uint16_t reader_limit(std::uint16_t version, std::uint16_t level) {
    constexpr std::uint16_t LIMITS[8] = {0, 1, 2, 2, 3, 3, 4, 6};
    switch (version) {
        case 1: return LIMITS[0];
        case 2: return LIMITS[1 + level];
        case 3: return LIMITS[3 + level];
        default: return LIMITS[5 + level];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputBytes input{data, size};
    const std::uint8_t flags = input.next();
    const std::uint16_t raw_width = input.next_u16();
    const std::uint16_t raw_height = input.next_u16();
    const bool large = (flags & 0xE0) == 0xE0;  // one input in eight may be up to 1920 x 1280
    const bool single_slice = (flags & 0x10) != 0;  // as for a 1-bit image
    const std::uint16_t width = large ? raw_width % (MAX_IMAGE_WIDTH + 1) : raw_width % 200;
    const std::uint16_t height = large ? raw_height % (MAX_IMAGE_HEIGHT + 1) : raw_height % 200;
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

    // Exactly the reader's buffer, so that a write past its 128 bytes is caught.
    std::unique_ptr<char[]> text(new char[TEXT_SIZE]);
    SymbolInfo info{};
    ReadContext context{};
    context.image_width = width;
    context.image_height = height;
    context.pixels = pixels;
    context.region_x = REGION_INSET;
    context.region_y = REGION_INSET;
    context.region_width = static_cast<std::uint16_t>(width - 2 * REGION_INSET);
    context.region_height = static_cast<std::uint16_t>(height - 2 * REGION_INSET);
    context.binary_image = binary_image;
    context.text = text.get();
    context.info = &info;

    Status status = 0;
    for (std::uint16_t slice = 0; slice < SLICE_COUNT; ++slice) {
        context.slice = slice;
        status = binarize_region(context);
        if (width == 0 || height == 0) {
            FUZZ_CHECK(status == IMAGE_SIZE_INVALID);
        } else if (width <= 2 * REGION_INSET || height <= 2 * REGION_INSET) {
            FUZZ_CHECK(status == REGION_INVALID);
        } else {
            FUZZ_CHECK(status == 0);
        }
        if (status != 0) break;

        // The bits beyond the region's width in each row's last byte stay 0.
        const std::uint32_t stride = (context.region_width + 7u) / 8u;
        const std::uint32_t spare = stride * 8u - context.region_width;
        if (spare > 0) {
            const std::uint8_t spare_mask = static_cast<std::uint8_t>((1u << spare) - 1u);
            for (std::uint32_t r = 0; r < context.region_height; ++r) {
                FUZZ_CHECK((binary_image[r * stride + stride - 1] & spare_mask) == 0);
            }
        }

        status = read_symbol(context);
        FUZZ_CHECK(status == 0 || (status >= 1 && status <= 4) || status == 11 || status == 21 ||
                   status == 22);
        if (status == 0 || single_slice) break;
    }
    if (status != 0) return 0;

    const void* end = std::memchr(text.get(), 0, TEXT_SIZE);
    FUZZ_CHECK(end != nullptr);
    // The densest stream, 35 digits of M4-L, is the longest text any symbol holds.
    FUZZ_CHECK(static_cast<const char*>(end) - text.get() <= 35);
    FUZZ_CHECK(info.version >= 1 && info.version <= 4);
    if (info.version == 1) {
        FUZZ_CHECK(info.ec_level == 99);
    } else {
        FUZZ_CHECK(info.ec_level <= (info.version == 4 ? 2 : 1));
    }
    FUZZ_CHECK(info.corrected <= reader_limit(info.version, info.ec_level));
    FUZZ_CHECK(info.used_percent <= 100);
    // M1 holds digits only, M2 digits and the alphanumeric set.
    constexpr const char* ALPHANUMERIC_SET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    for (const char* c = text.get(); *c != 0; ++c) {
        if (info.version == 1) FUZZ_CHECK(*c >= '0' && *c <= '9');
        if (info.version == 2) FUZZ_CHECK(std::strchr(ALPHANUMERIC_SET, *c) != nullptr);
    }
    return 0;
}
