// The decoders' one choice of destination: plane or heap block.
#include "picture/large_image.h"

#include <new>
#include <utility>

namespace glim {

void MemoryHold::hold(std::uint64_t amount) {
    // Without a budget held_ stays 0, so sums built on held() start from nothing.
    if (budget_ == nullptr || amount == held_) return;
    if (amount < held_) {
        budget_->give(held_ - amount);
    } else {
        // Going from 10 to 30 gives back 10 and takes 30, not the missing 20: two reads each
        // keeping a part while waiting for more could block each other for good.
        if (held_ > 0) budget_->give(held_);
        held_ = 0;
        budget_->take(amount);
    }
    held_ = amount;
}

std::uint8_t* DarknessTarget::large_block(std::uint32_t width, std::uint32_t height,
                                          std::uint32_t reduction, std::uint64_t beside) const {
    const std::size_t bytes = std::size_t{width} * height;
    // The old block is freed before hold, which may wait with its share already given back.
    large->pixels.reset();
    large->memory.hold(large->memory.held() + bytes + beside);
    large->pixels.reset(new (std::nothrow) std::uint8_t[bytes]);
    large->block_bytes = bytes;
    // The size stays 0 until finish, so a decode that fails midway does not pass for a loaded
    // picture.
    large->width = 0;
    large->height = 0;
    large->reduction = reduction;
    return large->pixels.get();
}

std::uint8_t* DarknessTarget::rows(std::uint32_t width, std::uint32_t height,
                                   std::uint64_t beside) const {
    if (width <= MAX_PLANE_WIDTH && height <= MAX_PLANE_HEIGHT) return plane.pixels.data();
    return large_block(width, height, 1, beside);
}

std::uint8_t* DarknessTarget::reduced_rows(std::uint32_t full_width, std::uint32_t full_height,
                                           std::uint32_t width, std::uint32_t height,
                                           std::uint32_t reduction,
                                           std::span<const std::uint8_t> source,
                                           std::uint64_t beside) const {
    std::uint8_t* const rows = large_block(width, height, reduction, beside);
    large->full_width = full_width;
    large->full_height = full_height;
    // Only a view is kept: the file's bytes must outlive it for the second, full decode.
    large->source = source;
    return rows;
}

void DarknessTarget::hold(std::uint64_t amount) const {
    if (large != nullptr) large->memory.hold(large->memory.held() + amount);
}

// Takes nothing from the budget: the decoder calls hold for its buffer beforehand.
void DarknessTarget::adopt(std::unique_ptr<std::uint8_t[]> block, std::uint64_t bytes) const {
    large->pixels = std::move(block);
    large->block_bytes = bytes;
    large->width = 0;
    large->height = 0;
    large->reduction = 1;
}

void DarknessTarget::finish(std::uint32_t width, std::uint32_t height, std::uint16_t bit_count) const {
    // Tested before the plane's size: 3840 x 2560 decoded at 1/2 is exactly 1920 x 1280, and the
    // branch below would drop its pixels.
    if (large != nullptr && large->reduction > 1) {
        large->width = width;
        large->height = height;
        large->two_level = false;
        large->memory.hold(large->block_bytes + (large->source_block ? large->source.size() : 0));
        return;
    }
    if (width <= MAX_PLANE_WIDTH && height <= MAX_PLANE_HEIGHT) {
        plane.width = static_cast<std::uint16_t>(width);
        plane.height = static_cast<std::uint16_t>(height);
        plane.bit_count = bit_count;
        if (large != nullptr) {
            large->pixels.reset();
            large->width = large->height = 0;
            large->memory.hold(0);
        }
        return;
    }
    large->width = width;
    large->height = height;
    large->two_level = bit_count == 1;
    // Counts block_bytes, not width x height, since an adopted block may be longer than its rows.
    large->memory.hold(large->block_bytes);
}

}  // namespace glim
