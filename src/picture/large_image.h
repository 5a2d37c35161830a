// Pictures larger than the darkness plane: up to 16384 pixels a side, their
// darkness bytes in one heap block of one byte a pixel, filled row by row by
// the decoders. Pictures that fit the plane go to the plane as before; the
// decoders ask a DarknessTarget where their rows go.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "glim/read.h"
#include "picture/pixel_plane.h"

namespace glim {

// The longest side of a picture taken at all is MAX_PICTURE_SIDE.

// The size of the plane a picture beyond it is reduced to: the longer side
// (relative to 1920 x 1280) becomes the plane's, the other is rounded up. A
// picture that fits keeps its size.
struct ReducedSize {
    std::uint32_t width;
    std::uint32_t height;
};
[[nodiscard]] constexpr ReducedSize reduced_size(std::uint64_t width, std::uint64_t height) {
    if (width <= MAX_PLANE_WIDTH && height <= MAX_PLANE_HEIGHT) {
        return {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    }
    if (width * MAX_PLANE_HEIGHT >= height * MAX_PLANE_WIDTH) {
        return {MAX_PLANE_WIDTH,
                static_cast<std::uint32_t>((height * MAX_PLANE_WIDTH + width - 1) / width)};
    }
    return {static_cast<std::uint32_t>((width * MAX_PLANE_HEIGHT + height - 1) / height),
            MAX_PLANE_HEIGHT};
}

// A picture beyond the plane: width x height darkness bytes, rows of `width`
// bytes, top row first, by the plane's darkness rule. Empty (no pixels) when
// the picture fit the plane.
// What one read holds of a memory budget (none without one), given back
// when the read ends.
class MemoryHold {
  public:
    MemoryHold() = default;
    ~MemoryHold() { hold(0); }
    MemoryHold(const MemoryHold&) = delete;
    MemoryHold& operator=(const MemoryHold&) = delete;

    void attach(MemoryBudget* budget) { budget_ = budget; }

    // Holds `amount` in all from now on: less is given back at once; more
    // gives back what is held and waits for room for the whole, so that no
    // read waits while it holds any.
    void hold(std::uint64_t amount);
    [[nodiscard]] std::uint64_t held() const { return held_; }

  private:
    MemoryBudget* budget_ = nullptr;
    std::uint64_t held_ = 0;
};

struct LargeImage {
    std::unique_ptr<std::uint8_t[]> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool two_level = false;  // only two darkness values, as from a 1-bit picture
    std::uint64_t block_bytes = 0;  // of `pixels`
    MemoryHold memory;
    // A picture its decoder gave smaller for the reduced read (a JPEG file
    // decoded at 1/2, 1/4 or 1/8 of its size in the DCT): `pixels` then hold
    // width x height, 1/`reduction` of its own full_width x full_height
    // (rounded up), and `source` is its file's bytes, kept (in `source_block`
    // when the read owns them) for decode_full_resolution. `reduction` 1:
    // `pixels` are the picture itself.
    std::uint32_t reduction = 1;
    std::uint32_t full_width = 0;
    std::uint32_t full_height = 0;
    std::span<const std::uint8_t> source;
    std::unique_ptr<std::uint8_t[]> source_block;
    // Set by a reader that wants the picture's own pixels from the start
    // (read_all): no decoder gives it smaller.
    bool full_resolution = false;
};

// Where a decoder writes its darkness rows: the plane, or, for a picture
// beyond it, the large image when there is one to fill.
struct DarknessTarget {
    PixelPlane& plane;
    LargeImage* large;  // null: the plane's size is the limit, as for the clipboard
    // Whether a decoder that can decode smaller may give a large picture at
    // the size the reduced read needs (see LargeImage::reduction).
    bool reduced_first = true;

    // True when a width x height picture is taken: it fits the plane, or
    // `large` is there and neither side is 0 or above MAX_PICTURE_SIDE (an
    // empty picture beyond the plane is refused as it always was).
    [[nodiscard]] bool takes(std::uint64_t width, std::uint64_t height) const {
        if (width <= MAX_PLANE_WIDTH && height <= MAX_PLANE_HEIGHT) return true;
        return large != nullptr && width > 0 && height > 0 && width <= MAX_PICTURE_SIDE &&
               height <= MAX_PICTURE_SIDE;
    }

    // The rows of a width x height picture that `takes` accepted: the plane's
    // bytes, or a new heap block; null when that block cannot be had. For a
    // large picture the read first holds the block and `beside` bytes more
    // (what its decoder keeps until it is done) of the memory budget, beside
    // what it holds already (the file's bytes).
    [[nodiscard]] std::uint8_t* rows(std::uint32_t width, std::uint32_t height,
                                     std::uint64_t beside = 0) const;

    // The rows of a picture beyond the plane decoded at 1/`reduction` of its
    // full_width x full_height, width x height (at least its reduced_size),
    // from the file bytes `source`: always a heap block, held as rows holds
    // its block; null when it cannot be had.
    [[nodiscard]] std::uint8_t* reduced_rows(std::uint32_t full_width, std::uint32_t full_height,
                                             std::uint32_t width, std::uint32_t height,
                                             std::uint32_t reduction,
                                             std::span<const std::uint8_t> source,
                                             std::uint64_t beside = 0) const;

    // Holds `amount` bytes more of the memory budget for a large picture's
    // read, for a decoder that makes its own block.
    void hold(std::uint64_t amount) const;

    // Makes `block` (`bytes` long, at least width x height) the large
    // picture's rows, for a decoder that turned its own buffer into darkness
    // in place.
    void adopt(std::unique_ptr<std::uint8_t[]> block, std::uint64_t bytes) const;

    // Records the finished picture's size and bit count (1 marks two levels);
    // a large picture's read then holds only its block of the budget (and
    // its kept source block, for one decoded smaller).
    void finish(std::uint32_t width, std::uint32_t height, std::uint16_t bit_count) const;

  private:
    // The large picture's new block of width x height bytes, held of the
    // budget with `beside`, its size not yet recorded; null when it cannot
    // be had.
    [[nodiscard]] std::uint8_t* large_block(std::uint32_t width, std::uint32_t height,
                                            std::uint32_t reduction, std::uint64_t beside) const;
};

}  // namespace glim
