// Grey, RGB and RGBA rows into darkness bytes, one pass over the pixels.
#include "picture/pixel_buffer.h"

#include <cstring>

#include "picture/image_acquisition.h"
#include "picture/image_decoders.h"
#include "symbol/reader_status.h"

namespace glim {

Status load_pixel_buffer(const PixelBuffer& pixels, PixelPlane& plane, LargeImage* large) {
    const auto channels = static_cast<std::uint32_t>(pixels.layout);
    if (channels != 1 && channels != 3 && channels != 4) return reader_status::IMAGE_SIZE_INVALID;
    const DarknessTarget target{plane, large};
    if (pixels.width == 0 || pixels.height == 0 || !target.takes(pixels.width, pixels.height)) {
        return reader_status::IMAGE_SIZE_INVALID;
    }
    const std::uint32_t count = std::uint32_t{pixels.width} * pixels.height;
    if (pixels.bytes.size() < std::uint64_t{count} * channels) {
        return reader_status::IMAGE_SIZE_INVALID;
    }
    std::uint8_t* out = target.rows(pixels.width, pixels.height);
    if (out == nullptr) return reader_status::FILE_SIZE_OVER;
    target.finish(pixels.width, pixels.height,
                  pixels.two_level ? 1 : static_cast<std::uint16_t>(8 * channels));
    const std::uint8_t* in = pixels.bytes.data();
    switch (pixels.layout) {
        case BufferLayout::GREY: {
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
        case BufferLayout::RGB:
            for (std::uint32_t i = 0; i < count; ++i, in += 3) {
                out[i] = pixel_darkness(in[2], in[1], in[0]);
            }
            break;
        case BufferLayout::RGBA:
            for (std::uint32_t i = 0; i < count; ++i, in += 4) {
                const std::uint32_t alpha = in[3];
                out[i] = pixel_darkness(static_cast<std::uint8_t>(composite_on_white(in[2], alpha)),
                                        static_cast<std::uint8_t>(composite_on_white(in[1], alpha)),
                                        static_cast<std::uint8_t>(composite_on_white(in[0], alpha)));
            }
            break;
    }
    return 0;
}

}  // namespace glim
