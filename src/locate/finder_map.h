// Every finder-like spot on a page: the places a read of every symbol looks
// first. The page is thresholded once against its local contrast, every
// other row is cut into runs, each 1:1:3:1:1 run is checked across along its
// column, and the hits that meet are merged into spots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace glim {

// A spot where a finder pattern seems to lie: its centre in page pixels
// (pixel (i, j) covering i..i+1, j..j+1), the module size its runs give and
// how many rows crossed it; `light` for a finder of light modules on a dark
// ground (a light-on-dark symbol).
struct PageFinder {
    float x;
    float y;
    float module;
    std::uint16_t hits;
    bool light;
};

// The spots of the darkness rows `page` (width x height, 0 light), at most
// out.size() of them, those crossed by the most rows kept, in page order
// (top to bottom by their first hit). Returns the count; 0 as well when the
// working storage could not be had.
[[nodiscard]] std::size_t find_page_finders(const std::uint8_t* page, std::uint32_t width,
                                            std::uint32_t height, std::span<PageFinder> out);

}  // namespace glim
