// Large pictures: one reduced read, then full-resolution windows. The
// reduction lets a symbol of large modules anywhere on the picture be read
// in one go; the windows keep the small modules that averaging blurs away.
#include "reader/read_large.h"

#include <array>
#include <cstring>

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

// Adds one picture row, averaged across, into `sums` (out_width + 1 entries):
// source pixel i covers [i x out_width, (i + 1) x out_width) and plane pixel
// x covers [x x width, (x + 1) x width), so each source pixel adds its
// darkness times the overlap to the one or two plane pixels it meets.
void sum_across(const std::uint8_t* row, std::uint32_t width, std::uint32_t out_width,
                std::uint32_t* sums) {
    std::uint32_t x = 0;
    std::uint64_t start = 0;
    std::uint64_t boundary = width;
    for (std::uint32_t i = 0; i < width; ++i) {
        const std::uint64_t end = start + out_width;
        const std::uint32_t value = row[i];
        if (end < boundary) {
            sums[x] += value * out_width;
        } else {
            const auto first = static_cast<std::uint32_t>(boundary - start);
            sums[x] += value * first;
            ++x;
            sums[x] += value * (out_width - first);
            boundary += width;
        }
        start = end;
    }
}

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
    for (std::uint16_t slice = 0; slice < SLICE_COUNT; ++slice) {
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

void reduce_to_plane(const LargeView& image, PixelPlane& plane) {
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
        return;
    }
    // Rows the same way down: source row r covers [r x out_height, (r + 1) x
    // out_height), plane row y covers [y x height, (y + 1) x height); a plane
    // pixel's weights add up to width x height.
    std::array<std::uint32_t, MAX_IMAGE_WIDTH + 1> sums{};
    std::array<std::uint64_t, MAX_IMAGE_WIDTH> current{};
    std::array<std::uint64_t, MAX_IMAGE_WIDTH> next{};
    const std::uint64_t total = width * height;
    std::uint32_t y = 0;
    std::uint64_t start = 0;
    std::uint64_t boundary = height;
    const auto put_row = [&](std::uint32_t row) {
        std::uint8_t* out = plane.pixels.data() + std::size_t{row} * out_width;
        for (std::uint32_t x = 0; x < out_width; ++x) {
            out[x] = static_cast<std::uint8_t>((current[x] + total / 2) / total);
        }
    };
    for (std::uint32_t r = 0; r < image.height; ++r) {
        sums.fill(0);
        sum_across(image.pixels + std::size_t{r} * image.width, image.width, out_width, sums.data());
        const std::uint64_t end = start + out_height;
        if (end < boundary) {
            for (std::uint32_t x = 0; x < out_width; ++x) current[x] += std::uint64_t{sums[x]} * out_height;
        } else {
            const std::uint64_t first = boundary - start;
            const std::uint64_t rest = out_height - first;
            for (std::uint32_t x = 0; x < out_width; ++x) {
                current[x] += std::uint64_t{sums[x]} * first;
                next[x] = std::uint64_t{sums[x]} * rest;
            }
            put_row(y);
            ++y;
            current = next;
            boundary += height;
        }
        start = end;
    }
}

SliceOutcome read_large(ReadWorkspace& workspace, PixelPlane& buffer, const LargeView& image,
                        std::span<char> text, SymbolInfo& info, LargeRead* way) {
    LargeRead unused{};
    LargeRead& read = way != nullptr ? *way : unused;
    read = LargeRead{};
    reduce_to_plane(image, buffer);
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
