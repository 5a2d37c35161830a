// WebP files through libwebp, lossy or lossless, with or without alpha: the
// size from the bitstream's features first, then RGBA into one buffer, alpha
// composited on white. Animated files are not read.
#include <webp/decode.h>

#include <memory>
#include <new>
#include <utility>

#include "glim/status.h"
#include "picture/image_acquisition.h"
#include "picture/image_decoders.h"

namespace glim {

namespace {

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
    const std::size_t width = static_cast<std::size_t>(features.width);
    const std::size_t height = static_cast<std::size_t>(features.height);
    if (!target.takes(width, height)) return ReadStatus::FILE_SIZE_OVER;
    const bool large = width > MAX_PLANE_WIDTH || height > MAX_PLANE_HEIGHT;
    std::unique_ptr<std::uint8_t[]> rgba(new (std::nothrow) std::uint8_t[width * height * 4]);
    if (!rgba) return large ? ReadStatus::FILE_SIZE_OVER : ReadStatus::SYSTEM_ERROR;

    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rgba.get();
    config.output.u.RGBA.stride = static_cast<int>(width * 4);
    config.output.u.RGBA.size = width * height * 4;
    status = status_of(WebPDecode(bytes.data(), bytes.size(), &config));
    WebPFreeDecBuffer(&config.output);
    if (status != ReadStatus::SUCCESS) return status;

    if (large) {
        // Darkness byte i is written after RGBA bytes 4i..4i+3 are read, and
        // no later pixel's bytes lie below 4i: the block turns in place and
        // becomes the large picture's rows.
        rgba_to_darkness(rgba.get(), width * height, rgba.get());
        target.adopt(std::move(rgba));
    } else {
        rgba_to_darkness(rgba.get(), width * height, target.plane.pixels.data());
    }
    target.finish(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 24);
    return ReadStatus::SUCCESS;
}

}  // namespace glim
