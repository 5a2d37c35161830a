// The spot map of a page: a threshold of each block from the contrast round
// it, the runs of every other row, the cross check along the column, and
// the merge of the hits that meet.
#include "locate/finder_map.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "locate/finder_map_kernels.h"
#include "symbol/processor.h"

namespace glim {

namespace {

// Blocks of BLOCK x BLOCK pixels carry a threshold each: the middle of the
// darkness range of the blocks within NEAR of it, or within FAR where that
// range is flat (inside a large module), or none (every pixel light).
constexpr std::uint32_t BLOCK = 16;
constexpr std::int32_t NEAR = 2;
constexpr std::int32_t FAR = 8;
// Thresholds no pixel exceeds: a block without contrast reads light.
constexpr std::uint16_t NO_THRESHOLD = 255;
// Rows cut into runs: every one on a page of up to FULL_SCAN_AREA pixels,
// else every other one, so that a finder's centre of three modules of two
// pixels is still crossed three times.
constexpr std::uint64_t FULL_SCAN_AREA = 1u << 21;
// The smallest finder the map looks for: 7 pixels across, modules of one.
constexpr std::uint32_t MIN_FINDER = 7;
// A spot stands when its rows cross as a finder two rows at least, and
// along both diagonals too (every line through a finder's centre crosses its
// rings as 1:1:3:1:1) with modules of SMALLEST_MODULE at least; or, where a
// diagonal fails (blur at a slant), when it is crossed by as many rows as its
// module and four at least. Its contrast is checked apart.
constexpr float SMALLEST_MODULE = 1.8f;

bool spot_stands(float module, float shortest, std::uint32_t rows, bool diagonals) {
    if (module < 1.5f || rows < 2) return false;
    if (diagonals && shortest >= SMALLEST_MODULE) return true;
    return rows >= 4 && static_cast<float>(rows) >= module;
}

struct BlockGrid {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::vector<std::uint8_t> threshold;  // rows x columns
    std::uint32_t grain = 0;              // the darkness range of the page's plainest fifth
};

// The darkness range of each block, then the threshold of each from the
// ranges round it (a separable minimum and maximum over the radius); false
// for a page of grain all over, where no spot is looked for.
bool block_thresholds(const std::uint8_t* page, std::uint32_t width, std::uint32_t height,
                      BlockGrid& grid) {
    grid.columns = (width + BLOCK - 1) / BLOCK;
    grid.rows = (height + BLOCK - 1) / BLOCK;
    const std::size_t count = std::size_t{grid.columns} * grid.rows;
    std::vector<std::uint8_t> low(count, 255), high(count, 0);
    // Each column's range over a band of BLOCK rows (an element-wise
    // minimum and maximum, row after row), then each block's over its
    // columns.
    std::vector<std::uint8_t> column_low(width), column_high(width);
    for (std::uint32_t top = 0; top < height; top += BLOCK) {
        std::uint8_t* __restrict lo = column_low.data();
        std::uint8_t* __restrict hi = column_high.data();
        std::memcpy(lo, page + std::size_t{top} * width, width);
        std::memcpy(hi, page + std::size_t{top} * width, width);
        for (std::uint32_t y = top + 1; y < std::min(height, top + BLOCK); ++y) {
            const std::uint8_t* __restrict row = page + std::size_t{y} * width;
            const std::uint32_t done = avx2_kernels() ? widen_ranges_avx2(row, lo, hi, width) : 0;
            for (std::uint32_t x = done; x < width; ++x) {
                lo[x] = row[x] < lo[x] ? row[x] : lo[x];
                hi[x] = row[x] > hi[x] ? row[x] : hi[x];
            }
        }
        const std::size_t base = std::size_t{top / BLOCK} * grid.columns;
        for (std::uint32_t bx = 0; bx < grid.columns; ++bx) {
            const std::uint32_t x0 = bx * BLOCK;
            const std::uint32_t x1 = std::min(width, x0 + BLOCK);
            std::uint8_t l = 255, h = 0;
            for (std::uint32_t x = x0; x < x1; ++x) {
                l = std::min(l, lo[x]);
                h = std::max(h, hi[x]);
            }
            low[base + bx] = l;
            high[base + bx] = h;
        }
    }
    // The minimum and maximum over the square of blocks within `radius`.
    const auto spread = [&](std::int32_t radius, std::vector<std::uint8_t>& lo,
                            std::vector<std::uint8_t>& hi) {
        std::vector<std::uint8_t> row_lo(count), row_hi(count);
        const auto columns = static_cast<std::int32_t>(grid.columns);
        const auto rows = static_cast<std::int32_t>(grid.rows);
        for (std::int32_t by = 0; by < rows; ++by) {
            for (std::int32_t bx = 0; bx < columns; ++bx) {
                std::uint8_t l = 255, h = 0;
                for (std::int32_t k = std::max(0, bx - radius);
                     k <= std::min(columns - 1, bx + radius); ++k) {
                    l = std::min(l, low[static_cast<std::size_t>(by * columns + k)]);
                    h = std::max(h, high[static_cast<std::size_t>(by * columns + k)]);
                }
                row_lo[static_cast<std::size_t>(by * columns + bx)] = l;
                row_hi[static_cast<std::size_t>(by * columns + bx)] = h;
            }
        }
        lo.assign(count, 255);
        hi.assign(count, 0);
        for (std::int32_t by = 0; by < rows; ++by) {
            for (std::int32_t k = std::max(0, by - radius); k <= std::min(rows - 1, by + radius);
                 ++k) {
                for (std::int32_t bx = 0; bx < columns; ++bx) {
                    const auto at = static_cast<std::size_t>(by * columns + bx);
                    const auto from = static_cast<std::size_t>(k * columns + bx);
                    lo[at] = std::min(lo[at], row_lo[from]);
                    hi[at] = std::max(hi[at], row_hi[from]);
                }
            }
        }
    };
    std::vector<std::uint8_t> near_lo, near_hi, far_lo, far_hi;
    spread(NEAR, near_lo, near_hi);
    // The contrast a block needs: a fifth of the page's largest, and half as
    // much again as the grain of its plainest fifth (the paper's), up to half
    // the largest, so that a grainy ground reads light and a symbol of half
    // the best contrast still reads.
    std::vector<std::uint8_t> ranges(count);
    for (std::size_t i = 0; i < count; ++i) {
        ranges[i] = static_cast<std::uint8_t>(near_hi[i] - near_lo[i]);
    }
    const auto fifth = ranges.begin() + static_cast<std::ptrdiff_t>(count / 5);
    std::nth_element(ranges.begin(), fifth, ranges.end());
    const std::uint32_t grain = *fifth;
    grid.grain = grain;
    const std::uint32_t largest = *std::max_element(ranges.begin(), ranges.end());
    // A page whose plainest fifth has three quarters of its best contrast
    // is grain (or noise) all over: no threshold makes a finder of it.
    if (4 * grain > 3 * largest) return false;
    spread(FAR, far_lo, far_hi);
    const std::uint32_t floor =
        std::max<std::uint32_t>({24, (largest + 2) / 5, std::min(3 * grain / 2, largest / 2)});
    grid.threshold.assign(count, NO_THRESHOLD);
    for (std::size_t i = 0; i < count; ++i) {
        if (std::uint32_t{near_hi[i]} - near_lo[i] >= floor) {
            grid.threshold[i] = static_cast<std::uint8_t>((near_lo[i] + near_hi[i]) / 2);
        } else if (std::uint32_t{far_hi[i]} - far_lo[i] >= floor) {
            grid.threshold[i] = static_cast<std::uint8_t>((far_lo[i] + far_hi[i]) / 2);
        }
    }
    return true;
}

// Whether five runs, dark first, stand as 1:1:3:1:1 within what blur and
// a slant leave of it.
bool finder_ratio(const std::uint32_t* runs, std::uint32_t total) {
    if (total < MIN_FINDER) return false;
    // Lengths in fourteenths of the total: a module is 2, the centre 6.
    const auto part = [total](std::uint32_t run) {
        return 14.0f * static_cast<float>(run) / total;
    };
    for (const std::uint32_t k : {0u, 1u, 3u, 4u}) {
        const float p = part(runs[k]);
        if (p < 0.6f || p > 3.6f) return false;
    }
    const float centre = part(runs[2]);
    return centre >= 3.8f && centre <= 9.0f;
}

struct Hit {
    float x;
    float y;
    float module;
    float contrast;  // of the row's centre run against its two light runs
};

// The cross check of a row hit at (x, y) along column x: the five runs
// through y, each at most `reach` long, standing as a finder's, and of a
// total near the row's. Sets the hit's centre row and module.
bool check_column(const std::uint8_t* page, std::uint32_t width, std::uint32_t height,
                  const BlockGrid& grid, std::uint32_t x, std::uint32_t y, std::uint32_t row_total,
                  bool light, Hit& hit) {
    // "Dark" is the finder's colour: light on a light-on-dark symbol.
    const auto dark = [&](std::uint32_t py) {
        const std::uint8_t t = grid.threshold[std::size_t{py / BLOCK} * grid.columns + x / BLOCK];
        return (page[std::size_t{py} * width + x] > t) != light;
    };
    if (!dark(y)) return false;
    const std::uint32_t reach = 2 * row_total;
    std::uint32_t up[3] = {0, 0, 0}, down[3] = {0, 0, 0};
    // Runs upward from y: the centre's part, then light, then dark.
    std::int64_t py = y;
    for (std::uint32_t k = 0; k < 3; ++k) {
        const bool want = k != 1;
        while (py >= 0 && dark(static_cast<std::uint32_t>(py)) == want && up[k] <= reach) {
            ++up[k];
            --py;
        }
        if (up[k] == 0 || up[k] > reach) return false;
    }
    py = y;
    for (std::uint32_t k = 0; k < 3; ++k) {
        const bool want = k != 1;
        while (py < height && dark(static_cast<std::uint32_t>(py)) == want && down[k] <= reach) {
            ++down[k];
            ++py;
        }
        if (down[k] == 0 || down[k] > reach) return false;
    }
    const std::uint32_t runs[5] = {up[2], up[1], up[0] + down[0] - 1, down[1], down[2]};
    const std::uint32_t total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
    if (!finder_ratio(runs, total)) return false;
    // A finder seen at a slant is foreshortened along one axis.
    if (3 * total < row_total || total > 3 * row_total) return false;
    const std::uint32_t top = y + 1 - up[0];
    hit.y = static_cast<float>(top) + static_cast<float>(runs[2]) / 2;
    hit.module = static_cast<float>(total + row_total) / 14;
    return true;
}

// The length of the finder's five runs along the line through (x, y) in
// the direction (dx, dy) (each -1, 0 or 1), in steps; 0 where they do not
// stand as a finder's or run past `reach` steps.
std::uint32_t line_total(const std::uint8_t* page, std::uint32_t width, std::uint32_t height,
                         const BlockGrid& grid, std::int64_t x, std::int64_t y, int dx, int dy,
                         bool light, std::uint32_t reach) {
    const auto dark = [&](std::int64_t px, std::int64_t py) {
        const auto ux = static_cast<std::uint32_t>(px);
        const auto uy = static_cast<std::uint32_t>(py);
        const std::uint8_t t = grid.threshold[std::size_t{uy / BLOCK} * grid.columns + ux / BLOCK];
        return (page[std::size_t{uy} * width + ux] > t) != light;
    };
    const auto inside = [&](std::int64_t px, std::int64_t py) {
        return px >= 0 && py >= 0 && px < width && py < height;
    };
    if (!inside(x, y) || !dark(x, y)) return 0;
    std::uint32_t parts[2][3] = {};
    for (int side = 0; side < 2; ++side) {
        const int sx = side == 0 ? dx : -dx;
        const int sy = side == 0 ? dy : -dy;
        std::int64_t px = x, py = y;
        for (std::uint32_t k = 0; k < 3; ++k) {
            const bool want = k != 1;
            std::uint32_t& run = parts[side][k];
            while (inside(px, py) && dark(px, py) == want && run <= reach) {
                ++run;
                px += sx;
                py += sy;
            }
            if (run == 0 || run > reach) return 0;
        }
    }
    const std::uint32_t runs[5] = {parts[0][2], parts[0][1], parts[0][0] + parts[1][0] - 1,
                                   parts[1][1], parts[1][2]};
    const std::uint32_t total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
    return finder_ratio(runs, total) ? total : 0;
}

struct SpotSum {
    float x = 0;
    float y = 0;
    float module = 0;
    std::uint16_t hits = 0;
    float contrast = 0;
    float last_y = 0;
    bool light = false;
};

}  // namespace

std::size_t find_page_finders(const std::uint8_t* page, std::uint32_t width, std::uint32_t height,
                              std::span<PageFinder> out) {
    if (page == nullptr || width < MIN_FINDER || height < MIN_FINDER || out.empty()) return 0;
    try {
        BlockGrid grid;
        if (!block_thresholds(page, width, height, grid)) return 0;
        std::vector<SpotSum> spots;
        std::vector<std::size_t> active;
        std::vector<std::uint32_t> runs;
        runs.reserve(width + 1);
        // One row's thresholds, block by block, and its pixels' colours (1
        // dark), with a word of slack past the end for the run search.
        std::vector<std::uint8_t> row_threshold(std::size_t{grid.columns} * BLOCK);
        std::vector<std::uint8_t> colour(width + 8);
        std::uint32_t threshold_row = ~0u;
        const std::uint32_t step = std::uint64_t{width} * height <= FULL_SCAN_AREA ? 1 : 2;
        for (std::uint32_t y = step / 2; y < height; y += step) {
            const std::uint8_t* row = page + std::size_t{y} * width;
            if (y / BLOCK != threshold_row) {
                threshold_row = y / BLOCK;
                const std::uint8_t* of =
                    grid.threshold.data() + std::size_t{threshold_row} * grid.columns;
                for (std::uint32_t bx = 0; bx < grid.columns; ++bx) {
                    std::memset(row_threshold.data() + std::size_t{bx} * BLOCK, of[bx], BLOCK);
                }
            }
            const std::uint8_t* threshold = row_threshold.data();
            std::uint8_t* dark = colour.data();
            const std::uint32_t done =
                avx2_kernels() ? row_colours_avx2(row, threshold, dark, width) : 0;
            for (std::uint32_t x = done; x < width; ++x) {
                dark[x] = static_cast<std::uint8_t>(row[x] > threshold[x] ? 1 : 0);
            }
            // The slack differs from the last pixel, so that the last run ends.
            std::memset(dark + width, dark[width - 1] ^ 1, 8);
            // The row's runs, light first (a dark first pixel gives an empty
            // light run), so that run 2k + 1 is dark: each run's end found a
            // word of eight pixels at a time.
            runs.clear();
            std::uint8_t now = 0;
            std::uint32_t x = 0;
            while (x < width) {
                const std::uint64_t same = now != 0 ? 0x0101010101010101u : 0;
                std::uint32_t end = x;
                for (;;) {
                    std::uint64_t word;
                    std::memcpy(&word, dark + end, 8);
                    const std::uint64_t differ = word ^ same;
                    if (differ != 0) {
                        end += static_cast<std::uint32_t>(std::countr_zero(differ)) / 8;
                        break;
                    }
                    end += 8;
                }
                end = std::min(end, width);
                runs.push_back(end - x);
                x = end;
                now ^= 1;
            }
            if (now == 0) runs.push_back(0);
            // Spots no longer crossed leave the active list.
            std::erase_if(active, [&](std::size_t i) {
                const SpotSum& s = spots[i];
                return static_cast<float>(y) - s.last_y > 2.5f * s.module / s.hits + step;
            });
            std::uint32_t start = 0;  // x of run i
            for (std::size_t i = 0; i + 5 <= runs.size(); ++i) {
                const std::uint32_t here = start;
                start += runs[i];
                // Run 2k + 1 is dark: a finder of dark modules starts
                // there, one of light modules (light on dark) at run 2k.
                const bool light = i % 2 == 0;
                const std::uint32_t total =
                    runs[i] + runs[i + 1] + runs[i + 2] + runs[i + 3] + runs[i + 4];
                if (!finder_ratio(&runs[i], total)) continue;
                const std::uint32_t centre_start = here + runs[i] + runs[i + 1];
                const std::uint32_t column = centre_start + runs[i + 2] / 2;
                Hit hit{static_cast<float>(centre_start) + static_cast<float>(runs[i + 2]) / 2, 0,
                        0, 0};
                if (!check_column(page, width, height, grid, column, y, total, light, hit))
                    continue;
                // The mean darkness of the centre run against the light runs
                // beside it.
                const auto mean = [row](std::uint32_t from, std::uint32_t count) {
                    std::uint32_t sum = 0;
                    for (std::uint32_t k = 0; k < count; ++k) sum += row[from + k];
                    return static_cast<float>(sum) / static_cast<float>(count);
                };
                const float centre = mean(centre_start, runs[i + 2]);
                const float rings = (mean(here + runs[i], runs[i + 1]) +
                                     mean(centre_start + runs[i + 2], runs[i + 3])) /
                                    2;
                hit.contrast = std::abs(centre - rings);
                SpotSum* into = nullptr;
                for (const std::size_t k : active) {
                    SpotSum& s = spots[k];
                    const float m = s.module / s.hits;
                    if (s.light == light && std::abs(s.x / s.hits - hit.x) < 1.5f * m &&
                        std::abs(s.y / s.hits - hit.y) < 1.5f * m) {
                        into = &s;
                        break;
                    }
                }
                if (into == nullptr) {
                    active.push_back(spots.size());
                    spots.emplace_back();
                    into = &spots.back();
                    into->light = light;
                }
                into->x += hit.x;
                into->y += hit.y;
                into->module += hit.module;
                into->contrast += hit.contrast;
                into->hits = static_cast<std::uint16_t>(std::min(0xFFFF, into->hits + 1));
                into->last_y = static_cast<float>(y);
            }
        }
        std::vector<PageFinder> found;
        for (const SpotSum& s : spots) {
            PageFinder spot{s.x / s.hits, s.y / s.hits, s.module / s.hits, s.hits, s.light};
            // A row and a column cross a turned finder slantwise, each
            // 1 / cos of the turn too long; one diagonal crosses it within 8%
            // of square: the shortest gives the module.
            const auto reach = static_cast<std::uint32_t>(10 * spot.module);
            bool diagonals = true;
            for (const int turn : {1, -1}) {
                const std::uint32_t steps =
                    line_total(page, width, height, grid, static_cast<std::int64_t>(spot.x),
                               static_cast<std::int64_t>(spot.y), 1, turn, s.light, reach);
                diagonals = diagonals && steps != 0;
                const float module = static_cast<float>(steps) * 1.41421356f / 7;
                if (steps != 0 && module < spot.module && module > spot.module / 1.6f) {
                    spot.module = module;
                }
            }
            // A finder stands out of the grain: its centre and rings differ
            // by half a grainy block's range at least.
            const bool contrast = 2 * s.contrast / s.hits >= static_cast<float>(grid.grain);
            if (contrast && spot_stands(s.module / s.hits, spot.module, s.hits * step, diagonals)) {
                found.push_back(spot);
            }
        }
        if (found.size() > out.size()) {
            std::stable_sort(
                found.begin(), found.end(),
                [](const PageFinder& a, const PageFinder& b) { return a.hits > b.hits; });
            found.resize(out.size());
            std::stable_sort(found.begin(), found.end(),
                             [](const PageFinder& a, const PageFinder& b) { return a.y < b.y; });
        }
        std::copy(found.begin(), found.end(), out.begin());
        return found.size();
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace glim
