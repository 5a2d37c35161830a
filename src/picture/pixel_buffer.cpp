// Grey, RGB and RGBA rows into darkness bytes, one pass over the pixels.
#include "picture/pixel_buffer.h"

#include <cstring>

#include "glim/status.h"
#include "picture/image_acquisition.h"
#include "picture/image_decoders.h"

namespace glim {

namespace {

// `count` pixels of `layout` into as many darkness bytes.
void convert_pixel_run(const std::uint8_t* in, PixelLayout layout, std::uint32_t count,
                       std::uint8_t* out) {
    switch (layout) {
        case PixelLayout::GREY: {
            // 255 - grey is the complement of each byte: eight bytes at a time.
            std::uint32_t i = 0;
            for (; i + 8 <= count; i += 8) {
                std::uint64_t word = 0;
                std::memcpy(&word, in + i, 8);
                word = ~word;
                std::memcpy(out + i, &word, 8);
            }
            for (; i < count; ++i) out[i] = static_cast<std::uint8_t>(255 - in[i]);
            break;
        }
        case PixelLayout::RGB:
            for (std::uint32_t i = 0; i < count; ++i, in += 3) {
                out[i] = pixel_darkness(in[2], in[1], in[0]);
            }
            break;
        case PixelLayout::RGBA:
            for (std::uint32_t i = 0; i < count; ++i, in += 4) {
                const std::uint32_t alpha = in[3];
                out[i] = pixel_darkness(static_cast<std::uint8_t>(composite_on_white(in[2], alpha)),
                                        static_cast<std::uint8_t>(composite_on_white(in[1], alpha)),
                                        static_cast<std::uint8_t>(composite_on_white(in[0], alpha)));
            }
            break;
    }
}

}  // namespace

ReadStatus load_pixel_buffer(const Pixels& pixels, PixelPlane& plane, LargeImage* large) {
    const auto channels = static_cast<std::uint32_t>(pixels.layout);
    if (channels != 1 && channels != 3 && channels != 4) return ReadStatus::IMAGE_SIZE_INVALID;
    const DarknessTarget target{plane, large};
    if (pixels.width == 0 || pixels.height == 0 || !target.takes(pixels.width, pixels.height)) {
        return ReadStatus::IMAGE_SIZE_INVALID;
    }
    const std::uint32_t row_pixels = std::uint32_t{pixels.width} * channels;
    const std::uint64_t stride = pixels.row_bytes != 0 ? pixels.row_bytes : row_pixels;
    // Every row but the last takes its stride; the last needs only its pixels.
    if (stride < row_pixels ||
        pixels.bytes.size() < stride * (pixels.height - 1U) + row_pixels) {
        return ReadStatus::IMAGE_SIZE_INVALID;
    }
    std::uint8_t* out = target.rows(pixels.width, pixels.height);
    if (out == nullptr) return ReadStatus::FILE_SIZE_OVER;
    target.finish(pixels.width, pixels.height,
                  pixels.two_level ? 1 : static_cast<std::uint16_t>(8 * channels));
    // Rows without a gap are one run of pixels.
    const bool packed = stride == row_pixels;
    const std::uint32_t run = packed ? pixels.width * std::uint32_t{pixels.height} : pixels.width;
    const std::uint32_t runs = packed ? 1 : pixels.height;
    for (std::uint32_t r = 0; r < runs; ++r) {
        convert_pixel_run(pixels.bytes.data() + r * stride, pixels.layout, run,
                          out + std::size_t{r} * pixels.width);
    }
    return ReadStatus::SUCCESS;
}

}  // namespace glim
