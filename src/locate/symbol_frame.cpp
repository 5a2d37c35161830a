// The symbol frame: a coordinate system turned by the measured edge direction
// (dir_x, dir_y, dir_turn), scaled by dir_length, with its origin anywhere in
// the image; and the orientation, decided from four bands around the finder.
#include "locate/symbol_frame.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace glim {

namespace {

// One coordinate of the image point along a line: rescale_wide(state, n) plus
// the origin for n = first + k x step, k = 0, 1, 2, ... The rescale rounds
// half away from zero, which for n >= 0 is floor((100 n + h) / length) and
// for n < 0 floor((100 n - h + length - 1) / length), h = length / 2: within
// one sign the numerator moves by 100 x step each position, so the quotient
// moves by whole or whole + 1 and a remainder in [0, length) tells which.
// Only where n changes sign, once at most along a line, is it divided again.
// length > 0.
class AxisWalk {
  public:
    AxisWalk(std::int64_t first, std::int64_t step, std::int64_t length, std::int32_t origin)
        : first_(first), step_(step), length_(length), origin_(origin) {
        const std::int64_t change = 100 * step;
        whole_ = floor_divide(change, length);
        part_ = change - whole_ * length;
        // The first position of the other sign, if the line reaches one.
        if (step > 0 && first < 0) {
            sign_change_ = (-first + step - 1) / step;
        } else if (step < 0 && first >= 0) {
            sign_change_ = first / -step + 1;
        }
        start(0);
    }

    // The coordinate at the current position, before the 16-bit store.
    [[nodiscard]] std::int64_t value() const { return quotient_; }
    // The position where n changes sign, or -1 where the line reaches none.
    [[nodiscard]] std::int64_t sign_change() const { return sign_change_; }

    // Whether each step moves the coordinate by exactly whole().
    [[nodiscard]] bool even_steps() const { return part_ == 0; }
    [[nodiscard]] std::int64_t whole() const { return whole_; }
    // Whether the next n >= 1 coordinates of an even walk fit 16 bits as they are.
    [[nodiscard]] bool fits_16_bits(std::int32_t n) const {
        const std::int64_t last = quotient_ + (n - 1) * whole_;
        return std::min(quotient_, last) >= INT16_MIN && std::max(quotient_, last) <= INT16_MAX;
    }
    // n steps of an even walk at once.
    void skip(std::int32_t n) { quotient_ += n * whole_; }

    void step() {
        quotient_ += whole_;
        remainder_ += part_;
        if (remainder_ >= length_) {
            remainder_ -= length_;
            ++quotient_;
        }
    }

    // Position k from scratch.
    void start(std::int64_t k) {
        const std::int64_t n = first_ + k * step_;
        const std::int64_t half = length_ / 2;
        const std::int64_t numerator = n < 0 ? 100 * n - half + length_ - 1 : 100 * n + half;
        const std::int64_t quotient = floor_divide(numerator, length_);
        remainder_ = numerator - quotient * length_;
        quotient_ = quotient + origin_;
    }

  private:
    static std::int64_t floor_divide(std::int64_t a, std::int64_t b) {
        const std::int64_t q = a / b;
        return q * b > a ? q - 1 : q;
    }

    std::int64_t first_;
    std::int64_t step_;
    std::int64_t length_;
    std::int64_t origin_;
    std::int64_t whole_ = 0;
    std::int64_t part_ = 0;
    std::int64_t sign_change_ = -1;
    std::int64_t quotient_ = 0;
    std::int64_t remainder_ = 0;
};

// The numerators of frame_to_image's two rescales at symbol point (a, b),
// before the division by the length.
struct FrameNumerators {
    std::int64_t x;
    std::int64_t y;
};

FrameNumerators frame_numerators(const LocatorState& state, std::int32_t a, std::int32_t b) {
    std::int32_t u = 0;
    std::int32_t v = 0;
    symbol_to_frame(state.orientation, a, b, u, v);
    const std::int64_t dx = state.dir_x;
    const std::int64_t dy = state.dir_y;
    if (state.dir_turn == 0) return {dy * u + dx * v, dy * v - dx * u};
    return {dy * u - dx * v, dx * u + dy * v};
}

// The pixels of a line of the frame in turn, a chunk at a time: position k's
// image point is what symbol_to_image gives, and pixel_at's test of the
// window and the image is made with the bounds taken once.
class LinePixels {
  public:
    LinePixels(const LocatorState& state, const AxisWalk& x, const AxisWalk& y, std::int32_t count)
        : state_(state), x_(x), y_(y), count_(count) {
        const std::int32_t x_end = std::min<std::int32_t>(state.window_right, state.bits_width);
        const std::int32_t y_end = std::min<std::int32_t>(state.window_bottom, state.bits_height);
        x_span_ = static_cast<std::uint32_t>(std::max(0, x_end - state.window_left));
        y_span_ = static_cast<std::uint32_t>(std::max(0, y_end - state.window_top));
        if (state.bits == nullptr) x_span_ = 0;  // every pixel reads light
    }

    std::uint16_t next() {
        if (at_ == filled_) refill();
        return buffer_[at_++];
    }

  private:
    static constexpr std::int32_t CHUNK = 64;

    void refill() {
        const std::int32_t end = std::min(count_, position_ + CHUNK);
        at_ = 0;
        filled_ = end - position_;
        const std::int32_t left = state_.window_left;
        const std::int32_t top = state_.window_top;
        const std::uint32_t x_span = x_span_;
        const std::uint32_t y_span = y_span_;
        const std::size_t stride = (static_cast<std::size_t>(state_.bits_width) + 7) / 8;
        const std::uint8_t* const bits = state_.bits;
        std::uint8_t* out = buffer_.data();
        std::int32_t k = position_;
        while (k < end) {
            if (k == x_.sign_change()) x_.start(k);
            if (k == y_.sign_change()) y_.start(k);
            // Up to the next sign change of either walk, without a test.
            std::int32_t stop = end;
            for (const std::int64_t change : {x_.sign_change(), y_.sign_change()}) {
                if (change > k && change < stop) stop = static_cast<std::int32_t>(change);
            }
            AxisWalk x = x_;
            AxisWalk y = y_;
            const std::int32_t n = stop - k;
            if (n > 0 && x.even_steps() && y.even_steps() && x.fits_16_bits(n) &&
                y.fits_16_bits(n)) {
                // Whole steps on both axes, as an upright frame of whole
                // pixels takes: the point moves by a constant step.
                auto px = static_cast<std::int32_t>(x.value());
                auto py = static_cast<std::int32_t>(y.value());
                const auto step_x = static_cast<std::int32_t>(x.whole());
                const auto step_y = static_cast<std::int32_t>(y.whole());
                for (std::int32_t i = 0; i < n; ++i) {
                    std::uint8_t pixel = 0;
                    if (static_cast<std::uint32_t>(px - left) < x_span &&
                        static_cast<std::uint32_t>(py - top) < y_span) {
                        const auto column = static_cast<std::uint32_t>(px);
                        const std::size_t index =
                            static_cast<std::size_t>(py) * stride + column / 8;
                        pixel = static_cast<std::uint8_t>((bits[index] >> (7 - column % 8)) & 1U);
                    }
                    *out++ = pixel;
                    px += step_x;
                    py += step_y;
                }
                x.skip(n);
                y.skip(n);
                k = stop;
            }
            for (; k < stop; ++k) {
                // The image point is stored as 16-bit values, as frame_to_image stores it.
                const std::int32_t px = static_cast<std::int16_t>(x.value());
                const std::int32_t py = static_cast<std::int16_t>(y.value());
                x.step();
                y.step();
                std::uint8_t pixel = 0;
                if (static_cast<std::uint32_t>(px - left) < x_span &&
                    static_cast<std::uint32_t>(py - top) < y_span) {
                    // Inside the image: px and py are not negative.
                    const auto column = static_cast<std::uint32_t>(px);
                    const std::size_t index = static_cast<std::size_t>(py) * stride + column / 8;
                    pixel = static_cast<std::uint8_t>((bits[index] >> (7 - column % 8)) & 1U);
                }
                *out++ = pixel;
            }
            x_ = x;
            y_ = y;
        }
        position_ = k;
    }

    const LocatorState& state_;
    AxisWalk x_;
    AxisWalk y_;
    std::int32_t count_;
    std::int32_t position_ = 0;
    std::uint32_t x_span_ = 0;
    std::uint32_t y_span_ = 0;
    std::int32_t at_ = 0;
    std::int32_t filled_ = 0;
    std::array<std::uint8_t, CHUNK> buffer_{};
};

// The runs of the pixels that next_pixel() gives in turn, count of them.
template <typename NextPixel>
void cut_pixels(LocatorState& state, std::int32_t count, bool finder_rule, NextPixel&& next_pixel) {
    std::uint16_t colour = 0;
    std::uint16_t length = 0;
    state.run_count = 0;
    std::uint16_t value = count > 0 ? next_pixel() : 0;
    for (std::int32_t k = 0; k < count; ++k) {
        const bool last = k + 1 >= count;
        const std::uint16_t next = last ? 0 : next_pixel();
        if (value == colour || (finder_rule && !last && next == colour)) {
            ++length;
        } else {
            if (state.run_count < MAX_RUNS) {
                state.runs[state.run_count] = length;
                ++state.run_count;
            }
            colour = value;
            length = 1;
        }
        value = next;
    }
    // The closing run is kept whatever the count: runs has MAX_RUNS + 1 entries.
    state.runs[state.run_count] = length;
    ++state.run_count;
}

}  // namespace

void cut_symbol_line(LocatorState& state, bool along_row, std::int32_t fixed, std::int32_t from,
                     std::int32_t to, bool finder_rule) {
    const std::int32_t count = from < to ? to - from : 0;
    if (state.dir_length <= 0 || count <= 1) {
        std::int32_t p = from;
        cut_pixels(state, count, finder_rule, [&] {
            const ImagePoint point =
                along_row ? symbol_to_image(state, p, fixed) : symbol_to_image(state, fixed, p);
            ++p;
            return pixel_at(state, point.x, point.y);
        });
        return;
    }
    // The image point moves by a constant step of both numerators along the
    // line: each pixel's point is the same frame_to_image gives, without its
    // divisions.
    const FrameNumerators first =
        along_row ? frame_numerators(state, from, fixed) : frame_numerators(state, fixed, from);
    const FrameNumerators second = along_row ? frame_numerators(state, from + 1, fixed)
                                             : frame_numerators(state, fixed, from + 1);
    LinePixels pixels(
        state, AxisWalk(first.x, second.x - first.x, state.dir_length, state.origin_x),
        AxisWalk(first.y, second.y - first.y, state.dir_length, state.origin_y), count);
    cut_pixels(state, count, finder_rule, [&] { return pixels.next(); });
}

namespace {

// Lines of one band that are counted at most.
constexpr std::uint16_t MAX_BAND_LINES = 128;

// The transforms' products stay well inside 32 bits for every state the
// locator produces; they are formed in 64 bits so that no state can overflow.
std::int32_t rescale_wide(const LocatorState& state, std::int64_t n) {
    const std::int64_t length = state.dir_length;
    if (length <= 0) {
        return 0;
    }
    const std::int64_t scaled =
        n >= 0 ? (n * 100 + length / 2) / length : (n * 100 - length / 2) / length;
    return static_cast<std::int32_t>(scaled);
}

std::uint16_t scan_band(LocatorState& state, bool along_row, std::int32_t line_from,
                        std::int32_t line_to, std::int32_t from, std::int32_t to) {
    std::uint16_t lines = 0;
    std::uint16_t count_light_first = 0;
    std::uint16_t count_ring_first = 0;
    for (std::int32_t line = line_from; line < line_to; ++line) {
        cut_symbol_line(state, along_row, line, from, to, false);
        const std::uint16_t kind = classify_runs(state);
        if (kind == RUN_KIND_NONE || lines >= MAX_BAND_LINES) {
            continue;
        }
        if (kind == RUN_KIND_LIGHT_FIRST) {
            ++count_light_first;
        } else {
            ++count_ring_first;
        }
        ++lines;
    }
    if (lines == 0) {
        return RUN_KIND_NONE;
    }
    return count_light_first > count_ring_first ? RUN_KIND_LIGHT_FIRST : RUN_KIND_RING_FIRST;
}

}  // namespace

std::int32_t rescale(const LocatorState& state, std::int32_t n) {
    return rescale_wide(state, n);
}

ImagePoint image_to_frame(const LocatorState& state, std::int32_t x, std::int32_t y) {
    const std::int64_t ex = x - state.origin_x;
    const std::int64_t ey = y - state.origin_y;
    const std::int64_t dx = state.dir_x;
    const std::int64_t dy = state.dir_y;
    std::int32_t u = 0;
    std::int32_t v = 0;
    if (state.dir_turn == 0) {
        u = rescale_wide(state, dy * ex - dx * ey);
        v = rescale_wide(state, dy * ey + dx * ex);
    } else {
        u = rescale_wide(state, dy * ex + dx * ey);
        v = rescale_wide(state, dy * ey - dx * ex);
    }
    return {static_cast<std::int16_t>(u), static_cast<std::int16_t>(v)};
}

ImagePoint frame_to_image(const LocatorState& state, std::int32_t u, std::int32_t v) {
    const std::int64_t dx = state.dir_x;
    const std::int64_t dy = state.dir_y;
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (state.dir_turn == 0) {
        // Frame x runs along (dy, -dx) in the image, frame y along (dx, dy).
        x = rescale_wide(state, dy * u + dx * v) + state.origin_x;
        y = rescale_wide(state, dy * v - dx * u) + state.origin_y;
    } else {
        // The mirror sense: frame x along (dy, dx), frame y along (-dx, dy).
        x = rescale_wide(state, dy * u - dx * v) + state.origin_x;
        y = rescale_wide(state, dx * u + dy * v) + state.origin_y;
    }
    return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

ImagePoint symbol_to_image(const LocatorState& state, std::int32_t a, std::int32_t b) {
    std::int32_t u = 0;
    std::int32_t v = 0;
    symbol_to_frame(state.orientation, a, b, u, v);
    return frame_to_image(state, u, v);
}

bool finder_run_fits(const LocatorState& state, std::int32_t light, std::int32_t dark) {
    const std::int32_t finder = state.finder_width;
    const std::int32_t tenth = (finder + 5) / 10;
    if (dark < finder - tenth || dark > finder + tenth) {
        return false;
    }
    const std::int32_t module = (dark + 4) / 7;
    const std::int32_t third = (light + 2) / 3;
    return light - third <= module && module <= light + third;
}

std::uint16_t classify_runs(LocatorState& state) {
    const std::int32_t count = std::min<std::int32_t>(state.run_count, MAX_RUNS + 1);
    if (count <= 4) {
        return RUN_KIND_NONE;
    }
    // Kind 1 on the whole line first: the ring's dark run, then the separator.
    std::uint32_t before = 0;
    for (std::int32_t i = 0; count - i > 4; i += 2) {
        before += state.runs[static_cast<std::size_t>(i)];
        if (finder_run_fits(state, state.runs[static_cast<std::size_t>(i) + 2],
                            state.runs[static_cast<std::size_t>(i) + 1])) {
            state.pattern_start = static_cast<std::uint16_t>(before);
            state.pattern_end =
                static_cast<std::uint16_t>(before + state.runs[static_cast<std::size_t>(i) + 1]);
            return RUN_KIND_RING_FIRST;
        }
        before += state.runs[static_cast<std::size_t>(i) + 1];
    }
    // Kind 0: the separator, then the ring's dark run.
    before = 0;
    for (std::int32_t i = 0; count - i > 4; i += 2) {
        const std::uint32_t through_light = before + state.runs[static_cast<std::size_t>(i)] +
                                            state.runs[static_cast<std::size_t>(i) + 1] +
                                            state.runs[static_cast<std::size_t>(i) + 2];
        if (finder_run_fits(state, state.runs[static_cast<std::size_t>(i) + 2],
                            state.runs[static_cast<std::size_t>(i) + 3])) {
            state.pattern_start = static_cast<std::uint16_t>(through_light);
            state.pattern_end = static_cast<std::uint16_t>(
                through_light + state.runs[static_cast<std::size_t>(i) + 3]);
            return RUN_KIND_LIGHT_FIRST;
        }
        before +=
            state.runs[static_cast<std::size_t>(i)] + state.runs[static_cast<std::size_t>(i) + 1];
    }
    return RUN_KIND_NONE;
}

std::uint16_t scan_row_band(LocatorState& state, std::int32_t y_from, std::int32_t y_to,
                            std::int32_t x_from, std::int32_t x_to) {
    return scan_band(state, true, y_from, y_to, x_from, x_to);
}

std::uint16_t scan_column_band(LocatorState& state, std::int32_t y_from, std::int32_t y_to,
                               std::int32_t x_from, std::int32_t x_to) {
    return scan_band(state, false, x_from, x_to, y_from, y_to);
}

std::uint16_t determine_orientation(LocatorState& state) {
    const std::int32_t finder = state.finder_width;

    // Provisional frame: the finder's centre near frame point (2F, 2F), so
    // that the bands lie at positive frame coordinates.
    state.origin_x = 0;
    state.origin_y = 0;
    state.orientation = 0;
    const ImagePoint centre = image_to_frame(state, state.finder_x, state.finder_y);
    const ImagePoint origin = frame_to_image(state, centre.x - 2 * finder, centre.y - 2 * finder);
    state.origin_x = origin.x;
    state.origin_y = origin.y;
    state.finder_frame_x = static_cast<std::int16_t>(2 * finder);
    state.finder_frame_y = static_cast<std::int16_t>(2 * finder);

    // About 2, 4 and 9 modules: the bands cover the finder's outer ring on one
    // side and reach 9 modules out along it.
    const std::int32_t a2 = (2 * finder + 4) / 7;
    const std::int32_t a4 = (4 * finder + 4) / 7;
    const std::int32_t a9 = (9 * finder + 4) / 7;
    const std::int32_t cx = state.finder_frame_x;
    const std::int32_t cy = state.finder_frame_y;

    const std::uint16_t above = scan_row_band(state, cy - a4, cy - a2, cx - a9, cx + a9);
    const std::uint16_t below = scan_row_band(state, cy + a2, cy + a4, cx - a9, cx + a9);
    const std::uint16_t left = scan_column_band(state, cy - a9, cy + a9, cx - a4, cx - a2);
    const std::uint16_t right = scan_column_band(state, cy - a9, cy + a9, cx + a2, cx + a4);

    // The ring is followed by the separator and the timing pattern on the two
    // sides along which the symbol continues.
    if (above == RUN_KIND_RING_FIRST && left == RUN_KIND_RING_FIRST) {
        state.orientation = 0;
    } else if (above == RUN_KIND_LIGHT_FIRST && right == RUN_KIND_RING_FIRST) {
        state.orientation = 1;
    } else if (below == RUN_KIND_LIGHT_FIRST && right == RUN_KIND_LIGHT_FIRST) {
        state.orientation = 2;
    } else if (below == RUN_KIND_RING_FIRST && left == RUN_KIND_LIGHT_FIRST) {
        state.orientation = 3;
    } else {
        return 1;
    }

    state.origin_x = state.finder_x;
    state.origin_y = state.finder_y;
    state.finder_frame_x = 0;
    state.finder_frame_y = 0;
    return 0;
}

}  // namespace glim
