// Pictures larger than the darkness plane: up to 16384 pixels a side, their
// darkness bytes in one heap block of one byte a pixel, filled row by row by
// the decoders. Pictures that fit the plane go to the plane as before; the
// decoders ask a DarknessTarget where their rows go.
#pragma once

#include <cstdint>
#include <memory>

#include "glim/read.h"
#include "picture/pixel_plane.h"

namespace glim {

// The longest side of a picture taken at all is MAX_PICTURE_SIDE.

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
};

// Where a decoder writes its darkness rows: the plane, or, for a picture
// beyond it, the large image when there is one to fill.
struct DarknessTarget {
    PixelPlane& plane;
    LargeImage* large;  // null: the plane's size is the limit, as for the clipboard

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

    // Holds `amount` bytes more of the memory budget for a large picture's
    // read, for a decoder that makes its own block.
    void hold(std::uint64_t amount) const;

    // Makes `block` (`bytes` long, at least width x height) the large
    // picture's rows, for a decoder that turned its own buffer into darkness
    // in place.
    void adopt(std::unique_ptr<std::uint8_t[]> block, std::uint64_t bytes) const;

    // Records the finished picture's size and bit count (1 marks two levels);
    // a large picture's read then holds only its block of the budget.
    void finish(std::uint32_t width, std::uint32_t height, std::uint16_t bit_count) const;
};

}  // namespace glim
