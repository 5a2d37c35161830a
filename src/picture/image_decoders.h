// Inside the image stage: the decoders of the formats beside BMP, each from a
// whole file's bytes in memory to the darkness plane, and what they share.
// Each checks the picture's declared size against the plane before it makes
// a pixel buffer, and keeps its library's messages off the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "glim/status.h"
#include "picture/large_image.h"
#include "picture/pixel_plane.h"

namespace glim {

// A colour channel (0..255) under alpha (0 transparent .. 255 opaque), on white, rounded.
[[nodiscard]] constexpr std::uint32_t composite_on_white(std::uint32_t channel, std::uint32_t alpha) {
    return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}
static_assert(composite_on_white(0, 0) == 255 && composite_on_white(0, 255) == 0 &&
              composite_on_white(100, 128) == 177);

// Darkness bytes of `count` RGBA pixels (red first), each composited on white;
// `darkness` may be `rgba` itself (each pixel is read before its byte is written).
void rgba_to_darkness(const std::uint8_t* rgba, std::size_t count, std::uint8_t* darkness);

// Each returns SUCCESS, FILE_NAME_ERROR (not a picture of the kind read),
// FILE_SIZE_OVER (larger than the target takes, no memory for a large
// picture's rows, or the data ends early), IMAGE_DATA_DAMAGED (data the
// decoder refuses) or SYSTEM_ERROR (no memory). The bytes start
// with the format's signature. A picture beyond the plane is decoded row by
// row into the large image's block, without a full-size copy in any other
// form (WebP excepted: libwebp gives whole pictures only, so a large one is
// decoded into an RGBA block of four bytes a pixel, reduced by a whole
// factor beyond 32 Mi pixels, which is turned into darkness in place and
// kept as the large image's block).
[[nodiscard]] ReadStatus read_png(std::span<const std::uint8_t> bytes,
                                  const DarknessTarget& target);
[[nodiscard]] ReadStatus read_jpeg(std::span<const std::uint8_t> bytes,
                                   const DarknessTarget& target);
[[nodiscard]] ReadStatus read_webp(std::span<const std::uint8_t> bytes,
                                   const DarknessTarget& target);
[[nodiscard]] ReadStatus read_pnm(std::span<const std::uint8_t> bytes,
                                  const DarknessTarget& target);

// A large JPEG picture's full-resolution darkness, decoded a band of rows at
// a time from its file's bytes (which must outlive the reader), so that the
// whole picture is never held: the same bytes, row for row, as read_jpeg
// gives. Each call gives SUCCESS or the failure read_jpeg would report; a
// reader that failed gives no more rows.
struct JpegJob;
class JpegRows {
  public:
    JpegRows();
    ~JpegRows();
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;

    // Reads the header and starts the decode at full size.
    [[nodiscard]] ReadStatus open(std::span<const std::uint8_t> bytes);
    // The next `count` rows into `out`, rows of width() bytes.
    [[nodiscard]] ReadStatus read(std::uint8_t* out, std::uint32_t count);
    [[nodiscard]] std::uint32_t width() const { return width_; }
    [[nodiscard]] std::uint32_t height() const { return height_; }
    // Bytes libjpeg keeps beside the rows until it is done (a progressive
    // picture's coefficients).
    [[nodiscard]] std::uint64_t kept_bytes() const { return kept_; }

  private:
    std::unique_ptr<JpegJob> job_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint64_t kept_ = 0;
    bool created_ = false;
    bool failed_ = false;
};

}  // namespace glim
