// Large pictures: one reduced read, then full-resolution windows. The
// reduction lets a symbol of large modules anywhere on the picture be read
// in one go; the windows keep the small modules that averaging blurs away.
#include "read/read_large.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "glim/status.h"
#include "locate/binarize.h"
#include "picture/image_decoders.h"
#include "picture/image_load.h"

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

// Division by the reduction's total weight, width x height (at most 2^28),
// of sums below 256 x that total (under 2^36), as one multiplication: with
// m = ceil(2^64 / d), floor(n x m / 2^64) is floor(n / d) exactly for every
// n with n x (m x d - 2^64) < 2^64, which m x d - 2^64 < d makes true. The
// plane pixels are the rounded means as before, each without a division.
__extension__ using Wide = unsigned __int128;
std::uint64_t inverse_of(std::uint64_t d) {
    return ~std::uint64_t{0} / d + 1;
}
std::uint64_t divide(std::uint64_t n, std::uint64_t inverse) {
    return static_cast<std::uint64_t>((Wide{n} * inverse) >> 64);
}

// The reduction's working rows, on the heap (about 240 kB). Picture column
// i covers [i x out_width, (i + 1) x out_width) and plane pixel x covers
// [x x width, (x + 1) x width); the factor is at least 1, so every column
// lies wholly in the plane pixel where it starts except the last of each
// such group, which may give the rest of its overlap to the next pixel. Rows
// down likewise. So the rows wholly inside a plane row are summed plainly
// (one add a pixel, at most 14 rows of 255: 16 bits hold them), the
// straddling rows weighed once per plane row, and the columns summed across
// from running totals, with the same one correction a pixel.
struct Reduction {
    std::array<std::uint32_t, MAX_PLANE_WIDTH + 1> group_start;  // first column of each plane pixel
    std::array<std::uint32_t, MAX_PLANE_WIDTH> rest;  // the group's last column's share of the next pixel
    std::array<std::uint16_t, MAX_PICTURE_SIDE> full;    // plain sums of the rows wholly inside
    std::array<std::uint32_t, MAX_PICTURE_SIDE> column;  // the plane row's weighed column sums
    std::array<std::uint64_t, MAX_PICTURE_SIDE + 1> running;  // sums of column[0..i)

    void make_groups(std::uint32_t width, std::uint32_t out_width) {
        std::uint32_t x = 0;
        group_start[0] = 0;
        for (std::uint32_t i = 0; i < width; ++i) {
            const std::uint64_t start = std::uint64_t{i} * out_width;
            const auto at = static_cast<std::uint32_t>(start / width);
            if (at != x) {
                x = at;
                group_start[x] = i;
            }
            const std::uint64_t room = std::uint64_t{x + 1} * width - start;
            rest[x] = room >= out_width ? 0 : out_width - static_cast<std::uint32_t>(room);
        }
        group_start[out_width] = width;
    }

    // Plane row `out` from `column`; every plane pixel's weights add up to
    // `total` = width x height, and `inverse` is inverse_of(total).
    void put_row(std::uint32_t width, std::uint32_t out_width, std::uint64_t total,
                 std::uint64_t inverse, std::uint8_t* out) {
        running[0] = 0;
        for (std::uint32_t i = 0; i < width; ++i) running[i + 1] = running[i] + column[i];
        std::uint64_t carried = 0;  // the previous group's last column's rest
        for (std::uint32_t x = 0; x < out_width; ++x) {
            const std::uint32_t end = group_start[x + 1];
            const std::uint64_t sum = running[end] - running[group_start[x]];
            const std::uint64_t given = std::uint64_t{rest[x]} * column[end - 1];
            const std::uint64_t weighed = sum * out_width - given + carried;
            carried = given;
            out[x] = static_cast<std::uint8_t>(divide(weighed + total / 2, inverse));
        }
    }
};

// sums[i] += row[i] over a row, sixteen pixels at a time where SSE2 is there.
void add_row(const std::uint8_t* row, std::uint32_t width, std::uint16_t* sums) {
    std::uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= width; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        auto* low = reinterpret_cast<__m128i*>(sums + i);
        auto* high = reinterpret_cast<__m128i*>(sums + i + 8);
        _mm_storeu_si128(low, _mm_add_epi16(_mm_loadu_si128(low), _mm_unpacklo_epi8(bytes, zero)));
        _mm_storeu_si128(high, _mm_add_epi16(_mm_loadu_si128(high), _mm_unpackhi_epi8(bytes, zero)));
    }
#endif
    for (; i < width; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + row[i]);
}

#if defined(__SSE2__)
// Eight 16-bit values times a 16-bit weight, as two vectors of four 32-bit products.
void multiply_words(__m128i values, __m128i weight, __m128i& low, __m128i& high) {
    const __m128i bottom = _mm_mullo_epi16(values, weight);
    const __m128i top = _mm_mulhi_epu16(values, weight);
    low = _mm_unpacklo_epi16(bottom, top);
    high = _mm_unpackhi_epi16(bottom, top);
}
#endif

// column[i] = full[i] x full_weight + row[i] x row_weight + carried[i] x
// carried_weight (carried may be null): the weighed column sums of a
// finished plane row. Every weight is at most 1280.
void weigh_columns(const std::uint16_t* full, const std::uint8_t* row, const std::uint8_t* carried,
                   std::uint32_t width, std::uint16_t full_weight, std::uint16_t row_weight,
                   std::uint16_t carried_weight, std::uint32_t* column) {
    std::uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full_w = _mm_set1_epi16(static_cast<std::int16_t>(full_weight));
    const __m128i row_w = _mm_set1_epi16(static_cast<std::int16_t>(row_weight));
    const __m128i carried_w = _mm_set1_epi16(static_cast<std::int16_t>(carried_weight));
    const auto bytes_of = [&](const std::uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    };
    for (; i + 8 <= width; i += 8) {
        __m128i low = zero, high = zero, l = zero, h = zero;
        multiply_words(_mm_loadu_si128(reinterpret_cast<const __m128i*>(full + i)), full_w, low, high);
        multiply_words(bytes_of(row + i), row_w, l, h);
        low = _mm_add_epi32(low, l);
        high = _mm_add_epi32(high, h);
        if (carried != nullptr) {
            multiply_words(bytes_of(carried + i), carried_w, l, h);
            low = _mm_add_epi32(low, l);
            high = _mm_add_epi32(high, h);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(column + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(column + i + 4), high);
    }
#endif
    for (; i < width; ++i) {
        column[i] = std::uint32_t{full[i]} * full_weight + std::uint32_t{row[i]} * row_weight +
                    (carried != nullptr ? std::uint32_t{carried[i]} * carried_weight : 0);
    }
}

// The slices a window of more than two levels binarizes: the five round the
// middle of the block range, where the slice loop reads most symbols, as the
// second-chance passes do. Every window of a picture without a symbol runs
// them all, so the set bounds the cost of the windows.
constexpr std::uint16_t WINDOW_SLICES = 5;

// A sound-only slice loop over the window's plane, as a second-chance pass
// reads its own plane: each slice binarized unless its block thresholds
// match the slice before it. SUCCESS with the text and summary in the
// workspace's pass buffers, or the last slice's status.
SliceOutcome read_window(ReadWorkspace& workspace, const PlaneView& view) {
    SliceOutcome outcome{ReadStatus::FINDER_NOT_FOUND, 0, Pass::SLICES};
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
        const ReadStatus thresholds_status = compute_block_thresholds(context);
        if (thresholds_status != ReadStatus::SUCCESS) {
            outcome.status = thresholds_status;
            return outcome;
        }
        context.block_stats_ready = 1;
        if (!have_previous || std::memcmp(thresholds, previous.data(), blocks) != 0) {
            std::memcpy(previous.data(), thresholds, blocks);
            have_previous = true;
            binarize_with_thresholds(context);
            outcome.status = read_symbol(context, workspace.pass_text, workspace.pass_info);
            if (outcome.status == ReadStatus::SUCCESS) return outcome;
        }
        if (view.two_level) break;
    }
    return outcome;
}

// The window of `grid` at (left, top) into `out` (rows of width / scale
// bytes): copied at scale 1, else each scale x scale block's rounded mean
// (the last width % scale columns and height % scale rows left out).
PlaneView copy_window(const LargeView& image, const WindowGrid& grid, std::uint32_t left,
                      std::uint32_t top, std::uint32_t scale, std::uint8_t* out) {
    const std::uint32_t out_width = grid.width / scale;
    const std::uint32_t out_height = grid.height / scale;
    if (scale == 1) {
        for (std::uint32_t y = 0; y < out_height; ++y) {
            std::memcpy(out + std::size_t{y} * out_width,
                        image.pixels + (std::size_t{top} + y) * image.width + left, out_width);
        }
    } else {
        const std::uint32_t area = scale * scale;
        std::array<std::uint32_t, MAX_PLANE_WIDTH> sums{};
        for (std::uint32_t y = 0; y < out_height; ++y) {
            std::fill(sums.begin(), sums.begin() + out_width, 0u);
            for (std::uint32_t k = 0; k < scale; ++k) {
                const std::uint8_t* in =
                    image.pixels + (std::size_t{top} + std::size_t{y} * scale + k) * image.width + left;
                for (std::uint32_t x = 0; x < out_width; ++x) {
                    for (std::uint32_t j = 0; j < scale; ++j) sums[x] += in[x * scale + j];
                }
            }
            std::uint8_t* row = out + std::size_t{y} * out_width;
            for (std::uint32_t x = 0; x < out_width; ++x) {
                row[x] = static_cast<std::uint8_t>((sums[x] + area / 2) / area);
            }
        }
    }
    // Averaged blocks of a two-level picture have more levels.
    return {out, static_cast<std::uint16_t>(out_width), static_cast<std::uint16_t>(out_height),
            image.two_level && scale == 1};
}

}  // namespace

WindowGrid window_grid(std::uint32_t width, std::uint32_t height, std::uint32_t scale) {
    const std::uint32_t largest_width = MAX_PLANE_WIDTH * scale;
    const std::uint32_t largest_height = MAX_PLANE_HEIGHT * scale;
    const std::uint32_t window_width = width < largest_width ? width : largest_width;
    const std::uint32_t window_height = height < largest_height ? height : largest_height;
    return {window_width, window_height, window_count(width, window_width),
            window_count(height, window_height)};
}

bool windows_needed(std::uint32_t width, std::uint32_t height, std::uint32_t scale) {
    if (scale <= 1) return true;
    // 15 x scale / 2 < 3 x max(width / 1920, height / 1280).
    const std::uint64_t finer = std::uint64_t{5} * (scale / 2);
    return finer * MAX_PLANE_WIDTH < width || finer * MAX_PLANE_HEIGHT < height;
}

std::uint32_t window_start(std::uint32_t index, std::uint32_t count, std::uint32_t side,
                           std::uint32_t window) {
    if (index + 1 >= count) return side - window;
    const std::uint32_t step = window * WINDOW_STEP_NUMERATOR / WINDOW_STEP_DENOMINATOR;
    return index * step;
}

ReadStatus reduce_to_plane(const LargeView& image, PixelPlane& plane) {
    return reduce_to_size(image, reduced_size(image.width, image.height), plane);
}

ReadStatus reduce_to_size(const LargeView& image, ReducedSize size, PixelPlane& plane) {
    const std::uint64_t width = image.width;
    const std::uint64_t height = image.height;
    const std::uint32_t out_width = size.width;
    const std::uint32_t out_height = size.height;
    plane.width = static_cast<std::uint16_t>(out_width);
    plane.height = static_cast<std::uint16_t>(out_height);
    plane.bit_count = 8;
    if (out_width == width && out_height == height) {
        std::memcpy(plane.pixels.data(), image.pixels, std::size_t{image.width} * image.height);
        return ReadStatus::SUCCESS;
    }
    const std::unique_ptr<Reduction> reduction(new (std::nothrow) Reduction);
    if (!reduction) return ReadStatus::FILE_SIZE_OVER;
    Reduction& r = *reduction;
    r.make_groups(image.width, out_width);
    std::fill(r.full.begin(), r.full.begin() + image.width, std::uint16_t{0});
    const std::uint64_t total = width * height;
    const std::uint64_t inverse = inverse_of(total);
    // The straddling row of the plane row before, and its share of this one.
    const std::uint8_t* carried_row = nullptr;
    std::uint32_t carried = 0;
    std::uint32_t y = 0;
    for (std::uint32_t row = 0; row < image.height; ++row) {
        const std::uint8_t* const in = image.pixels + std::size_t{row} * image.width;
        const std::uint64_t boundary = std::uint64_t{y + 1} * height;
        const std::uint64_t start = std::uint64_t{row} * out_height;
        if (start + out_height < boundary) {
            add_row(in, image.width, r.full.data());
            continue;
        }
        // This row ends plane row y: its first share stays, the rest goes on.
        const auto first = static_cast<std::uint32_t>(boundary - start);
        weigh_columns(r.full.data(), in, carried_row, image.width, static_cast<std::uint16_t>(out_height),
                      static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(carried), r.column.data());
        r.put_row(image.width, out_width, total, inverse,
                  plane.pixels.data() + std::size_t{y} * out_width);
        std::fill(r.full.begin(), r.full.begin() + image.width, std::uint16_t{0});
        carried_row = in;
        carried = out_height - first;
        ++y;
    }
    return ReadStatus::SUCCESS;
}

SliceOutcome read_large(ReadWorkspace& workspace, PixelPlane& buffer, const LargeView& image,
                        std::span<char> text, SymbolInfo& info, LargeRead* way) {
    return read_large(workspace, buffer, LargeSource{image, image.width, image.height}, text, info,
                      way);
}

SliceOutcome read_large(ReadWorkspace& workspace, PixelPlane& buffer, const LargeSource& source,
                        std::span<char> text, SymbolInfo& info, LargeRead* way) {
    LargeRead unused{};
    LargeRead& read = way != nullptr ? *way : unused;
    read = LargeRead{};
    const ReadStatus reduction =
        reduce_to_size(source.reduced, reduced_size(source.width, source.height), buffer);
    if (reduction != ReadStatus::SUCCESS) return {reduction, 0, Pass::SLICES};
    const SliceOutcome reduced = read_plane(workspace, view_of(buffer), text, info);
    if (reduced.status == ReadStatus::SUCCESS) read.way = LargeWay::REDUCED;
    // The windows are a second chance too: not when only the slice loop runs.
    if (reduced.status == ReadStatus::SUCCESS || workspace.slice_loop_only) return reduced;

    // The windows read the full resolution, decoded now when the picture
    // came smaller (a band of window rows at a time when the full-resolution
    // windows are all it needs); without it the outcome is the reduced read's.
    if (source.band != nullptr && !windows_needed(source.width, source.height, 2)) {
        const WindowGrid grid = window_grid(source.width, source.height);
        for (std::uint32_t row = 0; row < grid.rows; ++row) {
            const std::uint32_t top = window_start(row, grid.rows, source.height, grid.height);
            LargeView band{};
            if (source.band(source.context, top, grid.height, band) != ReadStatus::SUCCESS)
                return reduced;
            for (std::uint32_t column = 0; column < grid.columns; ++column) {
                const std::uint32_t left =
                    window_start(column, grid.columns, source.width, grid.width);
                const PlaneView view = copy_window(band, grid, left, 0, 1, buffer.pixels.data());
                const SliceOutcome window = read_window(workspace, view);
                if (window.status == ReadStatus::SUCCESS) {
                    std::memcpy(text.data(), workspace.pass_text.data(), READ_TEXT_SIZE);
                    info = workspace.pass_info;
                    read = {LargeWay::WINDOW, left, top, 1};
                    return window;
                }
            }
        }
        return reduced;
    }
    LargeView image = source.reduced;
    if (source.full != nullptr && source.full(source.context, image) != ReadStatus::SUCCESS)
        return reduced;
    for (std::uint32_t scale = 1; windows_needed(image.width, image.height, scale); scale *= 2) {
        const WindowGrid grid = window_grid(image.width, image.height, scale);
        for (std::uint32_t row = 0; row < grid.rows; ++row) {
            const std::uint32_t top = window_start(row, grid.rows, image.height, grid.height);
            for (std::uint32_t column = 0; column < grid.columns; ++column) {
                const std::uint32_t left = window_start(column, grid.columns, image.width, grid.width);
                const PlaneView view = copy_window(image, grid, left, top, scale, buffer.pixels.data());
                const SliceOutcome window = read_window(workspace, view);
                if (window.status == ReadStatus::SUCCESS) {
                    std::memcpy(text.data(), workspace.pass_text.data(), READ_TEXT_SIZE);
                    info = workspace.pass_info;
                    read = {LargeWay::WINDOW, left, top, scale};
                    return window;
                }
            }
        }
    }
    return reduced;
}

namespace {

// A picture its decoder gave smaller, decoded again at full resolution a
// band at a time: the band's rows in one block, the rows the next band
// shares with it moved up and the rest decoded after them. The read holds
// the block (and what libjpeg keeps) of its budget while the bands last.
class FullBands {
  public:
    explicit FullBands(LargeImage& large) : large_(large), before_(large.memory.held()) {}
    ~FullBands() {
        if (block_ || capacity_ != 0) large_.memory.hold(before_);
    }
    FullBands(const FullBands&) = delete;
    FullBands& operator=(const FullBands&) = delete;

    ReadStatus band(std::uint32_t top, std::uint32_t height, LargeView& rows) {
        if (!block_) {
            const ReadStatus opened = rows_.open(large_.source);
            if (opened != ReadStatus::SUCCESS) return opened;
            if (rows_.width() != large_.full_width || rows_.height() != large_.full_height)
                return ReadStatus::IMAGE_DATA_DAMAGED;
            const std::uint64_t bytes = std::uint64_t{rows_.width()} * height;
            capacity_ = height;
            large_.memory.hold(before_ + bytes + rows_.kept_bytes());
            block_.reset(new (std::nothrow) std::uint8_t[bytes]);
            if (!block_) return ReadStatus::FILE_SIZE_OVER;
        }
        if (height > capacity_ || top < first_ || top + height > rows_.height())
            return ReadStatus::SYSTEM_ERROR;
        const std::size_t width = rows_.width();
        const std::uint32_t end = first_ + count_;  // rows decoded so far
        const std::uint32_t kept = end > top ? end - top : 0;
        if (kept > 0 && top > first_) {
            std::memmove(block_.get(), block_.get() + (top - first_) * width, kept * width);
        }
        // Rows between the last band and this one (none while windows overlap).
        for (std::uint32_t skip = end; skip < top; ++skip) {
            const ReadStatus status = rows_.read(block_.get(), 1);
            if (status != ReadStatus::SUCCESS) return status;
        }
        const ReadStatus status = rows_.read(block_.get() + kept * width, height - kept);
        if (status != ReadStatus::SUCCESS) return status;
        first_ = top;
        count_ = height;
        rows = {block_.get(), rows_.width(), height, false};
        return ReadStatus::SUCCESS;
    }

  private:
    LargeImage& large_;
    std::uint64_t before_;
    JpegRows rows_;
    std::unique_ptr<std::uint8_t[]> block_;
    std::uint32_t capacity_ = 0;
    std::uint32_t first_ = 0;  // the block's first row in the picture
    std::uint32_t count_ = 0;  // and its rows
};

}  // namespace

SliceOutcome read_loaded_picture(ReadWorkspace& workspace, PixelPlane& plane, LargeImage& large,
                                 std::span<char> text, SymbolInfo& info, LargeRead* way) {
    if (large.pixels == nullptr || large.width == 0) {
        if (way != nullptr) *way = LargeRead{};
        return read_plane(workspace, view_of(plane), text, info);
    }
    const LargeView image{large.pixels.get(), large.width, large.height, large.two_level};
    if (large.reduction <= 1) return read_large(workspace, plane, image, text, info, way);
    struct Full {
        LargeImage& large;
        PixelPlane& plane;
        FullBands bands;
    } full{large, plane, FullBands(large)};
    const auto decode = [](void* context, LargeView& whole) {
        Full& f = *static_cast<Full*>(context);
        const ReadStatus status = decode_full_resolution(f.large, f.plane);
        if (status == ReadStatus::SUCCESS) {
            whole = {f.large.pixels.get(), f.large.width, f.large.height, f.large.two_level};
        }
        return status;
    };
    const auto band = [](void* context, std::uint32_t top, std::uint32_t height, LargeView& rows) {
        return static_cast<Full*>(context)->bands.band(top, height, rows);
    };
    const LargeSource source{image, large.full_width, large.full_height, decode, &full, band};
    return read_large(workspace, plane, source, text, info, way);
}

}  // namespace glim
