// Large pictures: one reduced read, then full-resolution windows. The
// reduction lets a symbol of large modules anywhere on the picture be read
// in one go; the windows keep the small modules that averaging blurs away.
#include "reader/read_large.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "locator/binarize.h"
#include "symbology/reader_status.h"

namespace glim {

namespace {

// Windows overlap by a quarter of their side: 480 x 320 pixels at full size,
// room for a whole M4 symbol and its quiet zone (21 modules) of up to 15
// pixels a module; symbols of larger modules read in the reduced plane.
constexpr std::uint32_t WINDOW_STEP_NUMERATOR = 3;
constexpr std::uint32_t WINDOW_STEP_DENOMINATOR = 4;

// Windows along one side of `side` pixels, each `window` long.
std::uint32_t window_count(std::uint32_t side, std::uint32_t window) {
    if (side <= window) return 1;
    const std::uint32_t step = window * WINDOW_STEP_NUMERATOR / WINDOW_STEP_DENOMINATOR;
    return (side - window + step - 1) / step + 1;
}

// The reduction's working rows, on the heap (about 200 kB). Rows are summed
// down first: picture row r covers [r x out_height, (r + 1) x out_height) and
// plane row y covers [y x height, (y + 1) x height), so row r adds its
// darkness times the overlap to the column sums of plane row y and the rest
// (often none) to those of y + 1; one multiply-add a pixel over whole rows.
// A finished plane row's column sums then go across the same way: each
// column's share of plane pixel x and of x + 1 comes from `share`.
struct Reduction {
    // x in the high half, the column's overlap with plane pixel x in the low
    // half (both below 2^16), for each picture column.
    std::array<std::uint32_t, MAX_LARGE_SIDE> share;
    // Column sums of the plane row being filled and of the one after it.
    std::array<std::array<std::uint32_t, MAX_LARGE_SIDE>, 2> columns;
    std::array<std::uint64_t, MAX_IMAGE_WIDTH + 1> sums;

    void make_shares(std::uint32_t width, std::uint32_t out_width) {
        std::uint32_t x = 0;
        std::uint64_t start = 0;
        std::uint64_t boundary = width;
        for (std::uint32_t i = 0; i < width; ++i) {
            const std::uint64_t end = start + out_width;
            const auto first = static_cast<std::uint32_t>(end < boundary ? out_width : boundary - start);
            share[i] = x << 16 | first;
            if (end >= boundary) {
                ++x;
                boundary += width;
            }
            start = end;
        }
    }

    // Plane row `out` from a finished row's column sums; every plane pixel's
    // weights add up to `total` = width x height.
    void put_row(const std::uint32_t* row_sums, std::uint32_t width, std::uint32_t out_width,
                 std::uint64_t total, std::uint8_t* out) {
        std::fill(sums.begin(), sums.begin() + out_width + 1, std::uint64_t{0});
        for (std::uint32_t i = 0; i < width; ++i) {
            const std::uint32_t x = share[i] >> 16;
            const std::uint64_t first = share[i] & 0xFFFF;
            const std::uint64_t column = row_sums[i];
            sums[x] += column * first;
            sums[x + 1] += column * (out_width - first);
        }
        for (std::uint32_t x = 0; x < out_width; ++x) {
            out[x] = static_cast<std::uint8_t>((sums[x] + total / 2) / total);
        }
    }
};

// sums[i] += row[i] x weight over a row; the sums never overlap the
// picture, which lets the compiler take whole vectors at a time.
// The weight (at most the plane's 1280 rows) and the darkness both fit 16
// bits, so the products are 16 x 16 -> 32-bit multiplies.
void add_row(const std::uint8_t* __restrict row, std::uint32_t width, std::uint16_t weight,
             std::uint32_t* __restrict sums) {
    for (std::uint32_t i = 0; i < width; ++i) {
        sums[i] += static_cast<std::uint32_t>(static_cast<std::uint16_t>(row[i])) * weight;
    }
}

// The slices a window of more than two levels binarizes: the five round the
// middle of the block range, where the slice loop reads most symbols, as the
// second-chance passes do. Every window of a picture without a symbol runs
// them all, so the set bounds the cost of the windows.
constexpr std::uint16_t WINDOW_SLICES = 5;

// A sound-only slice loop over the window's plane, as a second-chance pass
// reads its own plane: each slice binarized unless its block thresholds
// match the slice before it. 0 with the text and summary in the
// workspace's pass buffers, or the last slice's status.
SliceOutcome read_window(ReadWorkspace& workspace, const PlaneView& view) {
    SliceOutcome outcome{reader_status::FINDER_NOT_FOUND, 0, PASS_SLICES};
    ReadContext context = slice_context(workspace, view);
    context.pass_options = PASS_SOUND_ONLY;
    context.block_stats_ready = 0;
    workspace.plane_stats_kept = false;
    const std::uint32_t blocks = block_count(view.width, view.height);
    const std::uint8_t* const thresholds = workspace.binarize.block_threshold_byte.data();
    std::array<std::uint8_t, BINARIZE_MAX_BLOCKS * BINARIZE_MAX_BLOCKS> previous{};
    bool have_previous = false;
    for (std::uint16_t slice = 0; slice < WINDOW_SLICES; ++slice) {
        context.slice = slice;
        outcome.slices = static_cast<std::uint16_t>(slice + 1);
        const Status thresholds_status = compute_block_thresholds(context);
        if (thresholds_status != 0) {
            outcome.status = thresholds_status;
            return outcome;
        }
        context.block_stats_ready = 1;
        if (!have_previous || std::memcmp(thresholds, previous.data(), blocks) != 0) {
            std::memcpy(previous.data(), thresholds, blocks);
            have_previous = true;
            binarize_with_thresholds(context);
            outcome.status = read_symbol(context, workspace.pass_text, workspace.pass_info);
            if (outcome.status == 0) return outcome;
        }
        if (view.two_level) break;
    }
    return outcome;
}

}  // namespace

WindowGrid window_grid(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t window_width = width < MAX_IMAGE_WIDTH ? width : MAX_IMAGE_WIDTH;
    const std::uint32_t window_height = height < MAX_IMAGE_HEIGHT ? height : MAX_IMAGE_HEIGHT;
    return {window_width, window_height, window_count(width, window_width),
            window_count(height, window_height)};
}

std::uint32_t window_start(std::uint32_t index, std::uint32_t count, std::uint32_t side,
                           std::uint32_t window) {
    if (index + 1 >= count) return side - window;
    const std::uint32_t step = window * WINDOW_STEP_NUMERATOR / WINDOW_STEP_DENOMINATOR;
    return index * step;
}

Status reduce_to_plane(const LargeView& image, PixelPlane& plane) {
    const std::uint64_t width = image.width;
    const std::uint64_t height = image.height;
    std::uint32_t out_width = 0;
    std::uint32_t out_height = 0;
    if (width <= MAX_IMAGE_WIDTH && height <= MAX_IMAGE_HEIGHT) {
        out_width = image.width;
        out_height = image.height;
    } else if (width * MAX_IMAGE_HEIGHT >= height * MAX_IMAGE_WIDTH) {
        out_width = MAX_IMAGE_WIDTH;
        out_height = static_cast<std::uint32_t>((height * MAX_IMAGE_WIDTH + width - 1) / width);
    } else {
        out_height = MAX_IMAGE_HEIGHT;
        out_width = static_cast<std::uint32_t>((width * MAX_IMAGE_HEIGHT + height - 1) / height);
    }
    plane.width = static_cast<std::uint16_t>(out_width);
    plane.height = static_cast<std::uint16_t>(out_height);
    plane.bit_count = 8;
    if (out_width == width && out_height == height) {
        std::memcpy(plane.pixels.data(), image.pixels, std::size_t{image.width} * image.height);
        return 0;
    }
    const std::unique_ptr<Reduction> reduction(new (std::nothrow) Reduction);
    if (!reduction) return reader_status::FILE_SIZE_OVER;
    Reduction& r = *reduction;
    r.make_shares(image.width, out_width);
    std::uint32_t* current = r.columns[0].data();
    std::uint32_t* next = r.columns[1].data();
    std::fill(current, current + image.width, 0u);
    const std::uint64_t total = width * height;
    std::uint32_t y = 0;
    std::uint64_t start = 0;
    std::uint64_t boundary = height;
    for (std::uint32_t row = 0; row < image.height; ++row) {
        const std::uint8_t* const in = image.pixels + std::size_t{row} * image.width;
        const std::uint64_t end = start + out_height;
        if (end < boundary) {
            add_row(in, image.width, static_cast<std::uint16_t>(out_height), current);
        } else {
            const auto first = static_cast<std::uint32_t>(boundary - start);
            add_row(in, image.width, static_cast<std::uint16_t>(first), current);
            std::fill(next, next + image.width, 0u);
            add_row(in, image.width, static_cast<std::uint16_t>(out_height - first), next);
            r.put_row(current, image.width, out_width, total, plane.pixels.data() + std::size_t{y} * out_width);
            ++y;
            std::swap(current, next);
            boundary += height;
        }
        start = end;
    }
    return 0;
}

SliceOutcome read_large(ReadWorkspace& workspace, PixelPlane& buffer, const LargeView& image,
                        std::span<char> text, SymbolInfo& info, LargeRead* way) {
    LargeRead unused{};
    LargeRead& read = way != nullptr ? *way : unused;
    read = LargeRead{};
    const Status reduction = reduce_to_plane(image, buffer);
    if (reduction != 0) return {reduction, 0, PASS_SLICES};
    const SliceOutcome reduced = read_plane(workspace, view_of(buffer), text, info);
    if (reduced.status == 0) read.way = LARGE_REDUCED;
    // The windows are a second chance too: not when only the slice loop runs.
    if (reduced.status == 0 || workspace.slice_loop_only) return reduced;

    const WindowGrid grid = window_grid(image.width, image.height);
    for (std::uint32_t row = 0; row < grid.rows; ++row) {
        const std::uint32_t top = window_start(row, grid.rows, image.height, grid.height);
        for (std::uint32_t column = 0; column < grid.columns; ++column) {
            const std::uint32_t left = window_start(column, grid.columns, image.width, grid.width);
            for (std::uint32_t y = 0; y < grid.height; ++y) {
                std::memcpy(buffer.pixels.data() + std::size_t{y} * grid.width,
                            image.pixels + (std::size_t{top} + y) * image.width + left, grid.width);
            }
            const PlaneView view{buffer.pixels.data(), static_cast<std::uint16_t>(grid.width),
                                 static_cast<std::uint16_t>(grid.height), image.two_level};
            const SliceOutcome window = read_window(workspace, view);
            if (window.status == 0) {
                std::memcpy(text.data(), workspace.pass_text.data(), TEXT_SIZE);
                info = workspace.pass_info;
                read = {LARGE_WINDOW, left, top};
                return window;
            }
        }
    }
    return reduced;
}

SliceOutcome read_loaded_picture(ReadWorkspace& workspace, PixelPlane& plane,
                                 const LargeImage& large, std::span<char> text,
                                 SymbolInfo& info, LargeRead* way) {
    if (large.pixels == nullptr || large.width == 0) {
        if (way != nullptr) *way = LargeRead{};
        return read_plane(workspace, view_of(plane), text, info);
    }
    const LargeView image{large.pixels.get(), large.width, large.height, large.two_level};
    return read_large(workspace, plane, image, text, info, way);
}

}  // namespace glim
