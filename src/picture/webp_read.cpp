// WebP files through libwebp, lossy or lossless, with or without alpha: the
// size from the bitstream's features first, then RGBA into one buffer (for a
// picture of more than 32 Mi pixels, reduced), alpha composited on white.
// Animated files are not read.
#include <webp/decode.h>

#include <memory>
#include <new>
#include <utility>

#include "glim/status.h"
#include "picture/image_acquisition.h"
#include "picture/image_decoders.h"

namespace glim {

namespace {

// The most pixels a WebP picture is decoded at: 32 Mi, a colour block of 128 MiB.
constexpr std::size_t WEBP_FULL_PIXELS = std::size_t{32} << 20;

ReadStatus status_of(VP8StatusCode code) {
    switch (code) {
        case VP8_STATUS_OK:
            return ReadStatus::SUCCESS;
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return ReadStatus::FILE_SIZE_OVER;
        case VP8_STATUS_OUT_OF_MEMORY:
            return ReadStatus::SYSTEM_ERROR;
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return ReadStatus::FILE_NAME_ERROR;
        default:
            return ReadStatus::IMAGE_DATA_DAMAGED;
    }
}

}  // namespace

ReadStatus read_webp(std::span<const std::uint8_t> bytes, const DarknessTarget& target) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return ReadStatus::SYSTEM_ERROR;
    ReadStatus status = status_of(WebPGetFeatures(bytes.data(), bytes.size(), &config.input));
    if (status != ReadStatus::SUCCESS) return status;
    const WebPBitstreamFeatures& features = config.input;
    if (features.has_animation) return ReadStatus::FILE_NAME_ERROR;
    if (features.width <= 0 || features.height <= 0) return ReadStatus::IMAGE_DATA_DAMAGED;
    const auto full_width = static_cast<std::size_t>(features.width);
    const auto full_height = static_cast<std::size_t>(features.height);
    if (!target.takes(full_width, full_height)) return ReadStatus::FILE_SIZE_OVER;
    // libwebp gives whole pictures only, four bytes a pixel: one of more
    // than WEBP_FULL_PIXELS is decoded reduced by the least whole factor that
    // brings it within them, the decoder averaging each n x n block.
    std::size_t factor = 1;
    while (((full_width + factor - 1) / factor) * ((full_height + factor - 1) / factor) >
           WEBP_FULL_PIXELS)
        ++factor;
    const std::size_t width = (full_width + factor - 1) / factor;
    const std::size_t height = (full_height + factor - 1) / factor;
    const bool large = width > MAX_PLANE_WIDTH || height > MAX_PLANE_HEIGHT;
    if (factor > 1) {
        config.options.use_scaling = 1;
        config.options.scaled_width = static_cast<int>(width);
        config.options.scaled_height = static_cast<int>(height);
    }
    const std::size_t block_bytes = width * height * 4;
    // Beside the block, a lossless picture's decoder keeps the whole picture
    // as it decodes it (four bytes a pixel at most, fewer when packed), a
    // lossy one with alpha its alpha plane.
    const std::size_t decoder_bytes = features.format != 1 ? full_width * full_height * 4
                                      : features.has_alpha ? full_width * full_height
                                                           : 0;
    if (large) target.hold(block_bytes + decoder_bytes);
    std::unique_ptr<std::uint8_t[]> rgba(new (std::nothrow) std::uint8_t[block_bytes]);
    if (!rgba) return large ? ReadStatus::FILE_SIZE_OVER : ReadStatus::SYSTEM_ERROR;

    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rgba.get();
    config.output.u.RGBA.stride = static_cast<int>(width * 4);
    config.output.u.RGBA.size = block_bytes;
    status = status_of(WebPDecode(bytes.data(), bytes.size(), &config));
    WebPFreeDecBuffer(&config.output);
    if (status != ReadStatus::SUCCESS) return status;

    if (large) {
        // Darkness byte i is written after RGBA bytes 4i..4i+3 are read, and
        // no later pixel's bytes lie below 4i: the block turns in place and
        // becomes the large picture's rows.
        rgba_to_darkness(rgba.get(), width * height, rgba.get());
        target.adopt(std::move(rgba), block_bytes);
    } else {
        rgba_to_darkness(rgba.get(), width * height, target.plane.pixels.data());
    }
    target.finish(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 24);
    return ReadStatus::SUCCESS;
}

}  // namespace glim
