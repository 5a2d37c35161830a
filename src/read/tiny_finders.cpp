// Finder patterns of 1-pixel modules found on the grey plane: a branchless
// row test the compiler vectorises, then the column test and the 9 x 9
// pattern round each row hit.
#include "read/tiny_finders.h"
#include "read/tiny_finders_kernels.h"
#include "symbol/processor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glim {

namespace {

// Sixteen darkness bytes side by side.
typedef std::uint8_t Bytes __attribute__((vector_size(16)));
constexpr std::size_t LANES = sizeof(Bytes);

Bytes load(const std::uint8_t* p) {
    Bytes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

#if defined(__SSE2__)
Bytes lanes_min(Bytes a, Bytes b) {
    return Bytes(_mm_min_epu8(__m128i(a), __m128i(b)));
}
Bytes lanes_max(Bytes a, Bytes b) {
    return Bytes(_mm_max_epu8(__m128i(a), __m128i(b)));
}
// Whether some lane's dark exceeds its light by more than `margin`.
bool any_clears(Bytes dark, Bytes light, std::uint8_t margin) {
    const __m128i gap = _mm_subs_epu8(__m128i(dark), __m128i(light));
    const __m128i over = _mm_subs_epu8(gap, _mm_set1_epi8(static_cast<char>(margin)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128())) != 0xFFFF;
}
#else
Bytes lanes_min(Bytes a, Bytes b) {
    return a < b ? a : b;
}
Bytes lanes_max(Bytes a, Bytes b) {
    return a > b ? a : b;
}
bool any_clears(Bytes dark, Bytes light, std::uint8_t margin) {
    const Bytes pass = Bytes(dark > light && Bytes(dark - light) > margin);
    std::uint64_t halves[2];
    std::memcpy(halves, &pass, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}
#endif

// The least mean contrast of the 9 x 9 pattern.
constexpr std::int32_t PATTERN_CONTRAST = 40;
// Pixels of the 9 x 9 pattern that may fall on the wrong side of its
// mid-level: a grey edge or two, a speck of noise.
constexpr std::int32_t PATTERN_MISFITS = 4;
constexpr std::int32_t SPOT_NEAR = 6;  // pixels: hits closer than this are one spot

// Whether pixel (x, y) of the 9 x 9 pattern centred at its core is dark:
// the core (3 x 3) and the ring at distance 3; the ring at distance 2, and
// the frame at distance 4 (quiet zone and separator), are light.
bool pattern_dark(std::int32_t dx, std::int32_t dy) {
    const std::int32_t d = std::max(std::abs(dx), std::abs(dy));
    return d <= 1 || d == 3;
}

// The mean contrast of the pattern centred at (cx, cy), sampled once a
// module of `module` pixels, or 0 when it is below PATTERN_CONTRAST or too
// many samples misfit. The caller keeps the pattern inside the plane.
std::int32_t pattern_contrast(const PlaneView& plane, std::int32_t cx, std::int32_t cy,
                              std::int32_t module) {
    std::int32_t dark_sum = 0;
    std::int32_t light_sum = 0;
    for (std::int32_t dy = -4; dy <= 4; ++dy) {
        const std::uint8_t* row =
            plane.pixels + static_cast<std::size_t>(cy + dy * module) * plane.width;
        for (std::int32_t dx = -4; dx <= 4; ++dx) {
            (pattern_dark(dx, dy) ? dark_sum : light_sum) += row[cx + dx * module];
        }
    }
    // 9 + 24 dark pixels, 16 + 32 light ones.
    const std::int32_t dark_mean = dark_sum / 33;
    const std::int32_t light_mean = light_sum / 48;
    if (dark_mean - light_mean < PATTERN_CONTRAST) return 0;
    const std::int32_t middle = (dark_mean + light_mean) / 2;
    std::int32_t misfits = 0;
    for (std::int32_t dy = -4; dy <= 4; ++dy) {
        const std::uint8_t* row =
            plane.pixels + static_cast<std::size_t>(cy + dy * module) * plane.width;
        for (std::int32_t dx = -4; dx <= 4; ++dx) {
            misfits += (row[cx + dx * module] >= middle) != pattern_dark(dx, dy);
        }
    }
    return misfits <= PATTERN_MISFITS ? dark_mean - light_mean : 0;
}

// The core test along one line: samples at offsets -3, -1, 0, 1, 3 (times
// `step`) dark, at -2 and 2 light, by RUN_MARGIN at least. The row test is
// the same with the frame's samples at -4 and 4 light as well.
bool line_hit(const std::uint8_t* centre, std::ptrdiff_t step) {
    const std::uint8_t dark =
        std::min({centre[-3 * step], centre[-step], centre[0], centre[step], centre[3 * step]});
    const std::uint8_t light = std::max(centre[-2 * step], centre[2 * step]);
    return dark > light + RUN_MARGIN;
}

// The row test of sixteen neighbouring pixels from `at` on: bit i set where
// pixel at + i has its core's samples dark and its ring's and frame's light
// by more than RUN_MARGIN.
std::uint32_t row_tests(const std::uint8_t* at, std::size_t m) {
    const Bytes dark = lanes_min(
        lanes_min(lanes_min(load(at - 3 * m), load(at - m)), lanes_min(load(at), load(at + m))),
        load(at + 3 * m));
    const Bytes light = lanes_max(lanes_max(load(at - 2 * m), load(at + 2 * m)),
                                  lanes_max(load(at - 4 * m), load(at + 4 * m)));
    if (!any_clears(dark, light, RUN_MARGIN)) return 0;
    std::uint32_t passed = 0;
    for (std::size_t i = 0; i < LANES; ++i) {
        if (dark[i] > light[i] + RUN_MARGIN) passed |= std::uint32_t{1} << i;
    }
    return passed;
}

// next_row_hits_avx2 sixteen pixels at a time (last >= 16).
std::size_t next_row_hits(const std::uint8_t* row, std::size_t x, std::size_t last, std::size_t m,
                          std::uint32_t& passed) {
    for (; x < last; x += LANES) {
        passed = row_tests(row + std::min(x, last - LANES), m);
        if (passed != 0) return x;
    }
    passed = 0;
    return x;
}

// Keeps the spot among the strongest `capacity`: a spot near one kept
// replaces it when stronger; `strength` runs alongside `spots`.
void keep_spot(std::span<FinderSpot> spots, std::span<std::int32_t> strength, std::uint16_t& count,
               FinderSpot spot, std::int32_t contrast) {
    for (std::uint16_t k = 0; k < count; ++k) {
        if (std::abs(std::int32_t{spots[k].x} - spot.x) < SPOT_NEAR &&
            std::abs(std::int32_t{spots[k].y} - spot.y) < SPOT_NEAR) {
            if (contrast > strength[k]) {
                spots[k] = spot;
                strength[k] = contrast;
            }
            return;
        }
    }
    std::uint16_t at = count;
    if (count < spots.size()) {
        ++count;
    } else {
        at = static_cast<std::uint16_t>(
            std::min_element(strength.begin(), strength.begin() + count) - strength.begin());
        if (strength[at] >= contrast) return;
    }
    spots[at] = spot;
    strength[at] = contrast;
}

}  // namespace

std::uint16_t find_tiny_finders(const PlaneView& plane, std::uint16_t module,
                                std::span<FinderSpot> spots, BinarizeLanes lanes_wanted) {
    constexpr std::size_t MOST_SPOTS = 8;
    std::array<std::int32_t, MOST_SPOTS> strength{};
    const std::span<FinderSpot> kept = spots.first(std::min(spots.size(), MOST_SPOTS));
    std::uint16_t count = 0;
    const std::size_t m = module;
    // Every third module's row is scanned, so one row through each core is;
    // the core's centre lies up to half a core above or below it. The row
    // test and the pattern reach 4 modules from the centre.
    const std::size_t rows = 3 * m;
    const std::size_t reach = 4 * m + rows / 2;
    if (m < 1 || m > 2 || plane.width < LANES + 2 * reach || plane.height < 2 * reach + 1 ||
        kept.empty()) {
        return 0;
    }
    const std::size_t width = plane.width;
    const std::size_t last = width - reach;  // first x past the row test's reach
    // Thirty-two row tests at a time where the processor runs the AVX2
    // kernels and the row holds that many, else sixteen.
    constexpr std::size_t WIDE_LANES = 32;
    bool wide = false;
#if defined(__x86_64__)
    wide =
        lanes_wanted == BinarizeLanes::FASTEST && width >= WIDE_LANES + 2 * reach && avx2_kernels();
#else
    (void)lanes_wanted;
#endif
    const std::size_t lanes = wide ? WIDE_LANES : LANES;
    for (std::size_t y = reach; y + reach < plane.height; y += rows) {
        const std::uint8_t* const row = plane.pixels + y * width;
        // The rare lanes whose row test passes go on to the column test and
        // the pattern, in the order of x.
        for (std::size_t x = reach;; x += lanes) {
            std::uint32_t passed = 0;
#if defined(__x86_64__)
            x = wide ? next_row_hits_avx2(row, x, last, m, passed)
                     : next_row_hits(row, x, last, m, passed);
#else
            x = next_row_hits(row, x, last, m, passed);
#endif
            if (x >= last) break;
            const std::size_t base = std::min(x, last - lanes);
            // Lanes before x were tested by the chunk before.
            if (x > base) passed &= ~((std::uint32_t{1} << (x - base)) - 1);
            for (; passed != 0; passed &= passed - 1) {
                const std::size_t k = base + static_cast<std::size_t>(std::countr_zero(passed));
                // The row may be any of the core's rows: its column is tested
                // centred on each.
                const auto step = static_cast<std::ptrdiff_t>(width);
                const auto spread = static_cast<std::ptrdiff_t>(rows / 2);
                for (std::ptrdiff_t dy = -spread; dy <= spread; ++dy) {
                    if (!line_hit(row + k + dy * step, step * static_cast<std::ptrdiff_t>(m)))
                        continue;
                    const auto cx = static_cast<std::int32_t>(k);
                    const auto cy = static_cast<std::int32_t>(y) + static_cast<std::int32_t>(dy);
                    const std::int32_t contrast =
                        pattern_contrast(plane, cx, cy, static_cast<std::int32_t>(m));
                    if (contrast == 0) continue;
                    keep_spot(kept, strength, count,
                              {static_cast<std::uint16_t>(cx), static_cast<std::uint16_t>(cy),
                               static_cast<std::uint16_t>(7 * m)},
                              contrast);
                }
            }
        }
    }
    return count;
}

}  // namespace glim
