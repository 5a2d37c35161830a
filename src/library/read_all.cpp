// Every symbol on a picture (read_all): the finder-like spots of the page
// read in windows of their own, each symbol read blanked; then the whole
// picture, and where nothing read, windows over all of it; symbols kept once
// by text and position, in reading order.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "glim/glim.h"
#include "locate/finder_map.h"
#include "picture/image_load.h"
#include "picture/large_image.h"
#include "picture/pixel_buffer.h"
#include "read/plane_transforms.h"
#include "workspace.h"

namespace glim {

namespace {

PicturePoint quad_centre(const std::array<PicturePoint, 4>& corners) {
    float x = 0;
    float y = 0;
    for (const PicturePoint& corner : corners) {
        x += corner.x / 4;
        y += corner.y / 4;
    }
    return {x, y};
}

PicturePoint centre_of(const ReadResult& result) {
    return quad_centre(result.corners);
}

// Whether `p` lies inside the quadrilateral, whichever way round it runs.
bool inside_quad(const std::array<PicturePoint, 4>& quad, PicturePoint p) {
    int positive = 0;
    int negative = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const PicturePoint& a = quad[k];
        const PicturePoint& b = quad[(k + 1) % 4];
        const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        positive += cross >= 0 ? 1 : 0;
        negative += cross <= 0 ? 1 : 0;
    }
    return positive == 4 || negative == 4;
}

// The side of a read symbol in picture pixels, along its first row.
float side_of(const ReadResult& result) {
    return result.module_px * static_cast<float>(2 * result.version + 9);
}

// The read symbol's area and a module round it set to `value` in the
// darkness rows `pixels` (width x height).
void blank_symbol(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                  const ReadResult& result, std::uint8_t value) {
    const PicturePoint centre = centre_of(result);
    const float side = static_cast<float>(2 * result.version + 9);
    const float grow = (side + 2.0f) / side;
    std::array<PicturePoint, 4> quad{};
    float left = static_cast<float>(width), right = 0, top = static_cast<float>(height), bottom = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        quad[k] = {centre.x + (result.corners[k].x - centre.x) * grow,
                   centre.y + (result.corners[k].y - centre.y) * grow};
        left = std::min(left, quad[k].x);
        right = std::max(right, quad[k].x);
        top = std::min(top, quad[k].y);
        bottom = std::max(bottom, quad[k].y);
    }
    const auto x0 = static_cast<std::uint32_t>(std::max(0.0f, left));
    const auto y0 = static_cast<std::uint32_t>(std::max(0.0f, top));
    const auto x1 =
        static_cast<std::uint32_t>(std::clamp(right + 1, 0.0f, static_cast<float>(width)));
    const auto y1 =
        static_cast<std::uint32_t>(std::clamp(bottom + 1, 0.0f, static_cast<float>(height)));
    // Each row's span inside the (convex) quadrilateral: between the edges'
    // crossings of the line through its pixels' centres.
    for (std::uint32_t y = y0; y < y1; ++y) {
        const float line = static_cast<float>(y) + 0.5f;
        float from = static_cast<float>(width);
        float to = -1;
        for (std::size_t k = 0; k < 4; ++k) {
            const PicturePoint& a = quad[k];
            const PicturePoint& b = quad[(k + 1) % 4];
            if ((a.y <= line) == (b.y <= line)) continue;
            const float x = a.x + (line - a.y) * (b.x - a.x) / (b.y - a.y);
            from = std::min(from, x);
            to = std::max(to, x);
        }
        // Pixels whose centre lies in from..to.
        const float first = std::max(std::ceil(from - 0.5f), static_cast<float>(x0));
        const float last = std::min(std::floor(to - 0.5f), static_cast<float>(x1) - 1);
        if (last < first) continue;
        const auto start = static_cast<std::uint32_t>(first);
        std::memset(pixels + std::size_t{y} * width + start, value,
                    static_cast<std::uint32_t>(last) - start + 1);
    }
}

// The same symbol read again: the same text, its centre within half a side;
// any with the same text when `b`'s position is not `exact` (the loop's
// located grid, perhaps of another symbol).
bool same_symbol(const ReadResult& a, const ReadResult& b, bool exact = true) {
    if (a.text_view() != b.text_view()) return false;
    if (!a.located || !b.located || !exact) return true;
    const PicturePoint p = centre_of(a);
    const PicturePoint q = centre_of(b);
    const float near = std::max(side_of(a), side_of(b)) / 2;
    return std::abs(p.x - q.x) < near && std::abs(p.y - q.y) < near;
}

// Reading order: by the centre's y, then each row (centres within half a
// symbol of the row's first) by x; symbols without a position last.
void reading_order(std::span<ReadResult> all) {
    const auto placed = std::stable_partition(all.begin(), all.end(),
                                              [](const ReadResult& r) { return r.located; });
    const std::span<ReadResult> results(all.begin(), placed);
    std::stable_sort(results.begin(), results.end(), [](const ReadResult& a, const ReadResult& b) {
        return centre_of(a).y < centre_of(b).y;
    });
    std::size_t start = 0;
    while (start < results.size()) {
        const float row_y = centre_of(results[start]).y;
        const float reach = side_of(results[start]) / 2;
        std::size_t end = start + 1;
        while (end < results.size() && centre_of(results[end]).y - row_y < reach) ++end;
        std::stable_sort(results.begin() + static_cast<std::ptrdiff_t>(start),
                         results.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const ReadResult& a, const ReadResult& b) {
                             return centre_of(a).x < centre_of(b).x;
                         });
        start = end;
    }
}

// The windows of read_all's second round: squares of each of these sides in
// turn, half a side apart, so that every symbol of up to half a side with
// its quiet zone lies whole in one (17 modules of 10 pixels in the first),
// and the smaller hold fewer of a crowd's finders. The second chances run
// in the second size's windows only, the slice loop in all.
constexpr std::array<std::uint32_t, 3> ALL_WINDOWS = {480, 240, 120};
constexpr std::uint32_t ALL_WINDOW = ALL_WINDOWS[0];
// Reads of one window at most: each read symbol is blanked and the window
// read again.
constexpr std::uint16_t ALL_WINDOW_READS = 6;

// Keeps `read` unless it was kept before; false when `results` is full.
bool keep_symbol(std::span<ReadResult> results, std::size_t& count, const ReadResult& read,
                 bool exact) {
    for (std::size_t i = 0; i < count; ++i) {
        if (same_symbol(results[i], read, exact)) return true;
    }
    if (count >= results.size()) return false;
    results[count++] = read;
    return true;
}

// The finders located where no symbol read, for an annotated picture.
struct Candidates {
    std::span<LocatedFinder> out;
    std::uint16_t count = 0;

    void add(const ReadNotes& notes, ReadStatus status) {
        LocatedFinder candidate{notes.finder_corners, status};
        const PicturePoint c = quad_centre(candidate.corners);
        const float side = std::abs(candidate.corners[1].x - candidate.corners[0].x) +
                           std::abs(candidate.corners[1].y - candidate.corners[0].y);
        for (std::uint16_t i = 0; i < count; ++i) {
            const PicturePoint o = quad_centre(out[i].corners);
            if (std::abs(o.x - c.x) < side && std::abs(o.y - c.y) < side) return;
        }
        if (count < out.size()) out[count++] = candidate;
    }

    // Drops those that lie inside a symbol read.
    void drop_read(std::span<const ReadResult> symbols) {
        std::uint16_t kept = 0;
        for (std::uint16_t i = 0; i < count; ++i) {
            const PicturePoint c = quad_centre(out[i].corners);
            bool inside = false;
            for (const ReadResult& symbol : symbols) {
                inside = inside || (symbol.located && inside_quad(symbol.corners, c));
            }
            if (!inside) out[kept++] = out[i];
        }
        count = kept;
    }
};

// Reads whose position is the loop's located grid (a pass that kept no grid
// of its own): perhaps another symbol's, so never blanked; each is reported
// at the end unless a read with a grid gave its text.
struct Pending {
    static constexpr std::size_t SIZE = 8;
    std::array<ReadResult, SIZE> reads;
    std::size_t count = 0;

    void add(const ReadResult& read) {
        for (std::size_t i = 0; i < count; ++i) {
            if (reads[i].text_view() == read.text_view()) return;
        }
        if (count < SIZE) reads[count++] = read;
        // Its position may be another symbol's: none is given.
        if (count > 0 && reads[count - 1].text_view() == read.text_view()) {
            reads[count - 1].located = false;
            reads[count - 1].corners = {};
            reads[count - 1].angle = 0;
            reads[count - 1].module_px = 0;
        }
    }
};

// One window of the darkness rows `page` (width x height), at (x0, y0) and
// w x h, read as a picture of its own into `current`, its corners in the
// page's pixels: the slice loop, then the second chances where `options`
// ask for them and `all_passes` allows. `light`: the window's darkness
// turned over, for a symbol of light modules on a dark ground. `buffer`
// holds ALL_WINDOW x ALL_WINDOW bytes.
ReadStatus read_window(Workspace& workspace, const std::uint8_t* page, std::uint32_t width,
                       std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h,
                       bool light, bool all_passes, const ReaderOptions& options,
                       std::uint8_t* buffer, ReadResult& current, ReadNotes& notes,
                       std::span<const PageFinder> masked = {}, bool* passes_ran = nullptr) {
    // The window as a grey picture: brightness, 255 - darkness.
    // Light on dark: the darkness as it is.
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* from = page + (std::size_t{y0} + y) * width + x0;
        std::uint8_t* to = buffer + std::size_t{y} * w;
        if (light) {
            std::memcpy(to, from, w);
        } else {
            invert_plane(PlaneView{from, static_cast<std::uint16_t>(w), 1, false}, to);
        }
    }
    // The finders to keep out of the read, made light: a square round each
    // that holds its 7 x 7 modules at any angle.
    for (const PageFinder& finder : masked) {
        const float half = 5 * finder.module;
        const float fx = finder.x - static_cast<float>(x0);
        const float fy = finder.y - static_cast<float>(y0);
        const auto clip = [](float v, std::uint32_t size) {
            return static_cast<std::uint32_t>(std::clamp(v, 0.0f, static_cast<float>(size)));
        };
        const std::uint32_t left = clip(fx - half, w), right = clip(fx + half + 1, w);
        const std::uint32_t top = clip(fy - half, h), bottom = clip(fy + half + 1, h);
        for (std::uint32_t y = top; y < bottom; ++y) {
            std::memset(buffer + std::size_t{y} * w + left, 255, right - left);
        }
    }
    const Pixels pixels{std::span<const std::uint8_t>(buffer, std::size_t{w} * h),
                        static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
                        PixelLayout::GREY};
    ReaderOptions slice_loop = options;
    slice_loop.passes = Passes::SLICES;
    LargeImage none;
    // The slice loop first, with the reads its slices' own tries make of a
    // mirrored symbol (at no further cost).
    ReadStatus status = load_pixel_buffer(pixels, workspace.plane, &none);
    if (status == ReadStatus::SUCCESS) {
        workspace.read.loop_kept_reads = true;
        status = read_loaded(workspace, status, none, slice_loop, current, &notes);
        workspace.read.loop_kept_reads = false;
    }
    if (status != ReadStatus::SUCCESS && status != ReadStatus::FINDER_NOT_FOUND && all_passes &&
        options.passes == Passes::ALL) {
        if (passes_ran != nullptr) *passes_ran = true;
        status = load_pixel_buffer(pixels, workspace.plane, &none);
        if (status == ReadStatus::SUCCESS) {
            status = read_loaded(workspace, status, none, options, current, &notes);
        }
    }
    const auto shift = [x0, y0](std::array<PicturePoint, 4>& corners) {
        for (PicturePoint& corner : corners) {
            corner.x += static_cast<float>(x0);
            corner.y += static_cast<float>(y0);
        }
    };
    if (status == ReadStatus::SUCCESS) {
        shift(current.corners);
        current.inverted = current.inverted != light;
    } else if (notes.finder) {
        shift(notes.finder_corners);
    }
    return status;
}

// Whether the page point lies on a symbol kept already, its quiet zone
// included.
bool on_kept_symbol(std::span<const ReadResult> kept, PicturePoint p) {
    for (const ReadResult& symbol : kept) {
        if (!symbol.located) continue;
        const PicturePoint c = centre_of(symbol);
        const float side = static_cast<float>(2 * symbol.version + 9);
        const float grow = (side + 4.0f) / side;
        std::array<PicturePoint, 4> quad{};
        for (std::size_t k = 0; k < 4; ++k) {
            quad[k] = {c.x + (symbol.corners[k].x - c.x) * grow,
                       c.y + (symbol.corners[k].y - c.y) * grow};
        }
        if (inside_quad(quad, p)) return true;
    }
    return false;
}

// A copy of the loaded plane, for the reads that load their windows into
// the plane: the page the windows are cut from, the plane put back from it
// after each round of windows.
struct PlaneCopy {
    std::unique_ptr<std::uint8_t[]> pixels;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t bit_count = 0;

    // False when there is no memory for it.
    bool take(const PixelPlane& plane) {
        width = plane.width;
        height = plane.height;
        bit_count = plane.bit_count;
        pixels.reset(new (std::nothrow) std::uint8_t[area()]);
        if (pixels) std::memcpy(pixels.get(), plane.pixels.data(), area());
        return pixels != nullptr;
    }
    // The plane's pixels again (the symbols a whole read blanked there).
    void take_pixels(const PixelPlane& plane) {
        if (pixels) std::memcpy(pixels.get(), plane.pixels.data(), area());
    }
    void put_back(PixelPlane& plane) const {
        if (!pixels) return;
        plane.width = width;
        plane.height = height;
        plane.bit_count = bit_count;
        std::memcpy(plane.pixels.data(), pixels.get(), area());
    }
    [[nodiscard]] std::size_t area() const { return std::size_t{width} * height; }
};

// Finder-like spots kept from a page at most.
constexpr std::size_t MAX_PAGE_FINDERS = 1024;
// The reach of a symbol from its finder's centre, in modules: the farthest
// corner of the largest symbol (13.5 modules along each axis) in any
// direction, and its quiet zone of two.
constexpr float FINDER_REACH = 21.5f;
// A spot whose own window is smaller is tried again in one of 240 pixels:
// the slice loop thresholds a grid of at most 20 x 20 blocks, and in blocks
// much under 12 pixels the blur and grain round a symbol of small modules
// outweigh it.
constexpr float MIN_REACH = 120;
// Spots (or windows) of one page whose reads go on to the second chances at
// most.
constexpr std::size_t MAX_SECOND_CHANCE_SPOTS = 24;

// The first round on a page larger than the windows: a window round each of
// the page's finder-like `spots`, as large as the symbol can reach from its
// finder, read until the spot lies on a symbol read; every symbol read is
// blanked in `page`. False when some spot was left unread.
bool read_finder_windows(Workspace& workspace, std::uint8_t* page, std::uint32_t width,
                         std::uint32_t height, const ReaderOptions& options,
                         std::span<ReadResult> results, std::size_t& count, Pending& pending,
                         Candidates& candidates, std::span<const PageFinder> spots) {
    const std::size_t spot_count = spots.size();
    const std::unique_ptr<std::uint8_t[]> window(new (std::nothrow)
                                                     std::uint8_t[ALL_WINDOW * ALL_WINDOW]);
    if (!window) return false;
    bool every_spot = true;
    ReadResult current{};
    // The spots whose windows went on to the second chances, at most
    // MAX_SECOND_CHANCE_SPOTS: a page of many finders that read as none
    // (full-size QR Code symbols, say) costs no more than a few pages' passes.
    std::size_t second_chance_spots = 0;
    for (std::size_t i = 0; i < spot_count; ++i) {
        const PageFinder& spot = spots[i];
        const PicturePoint at{spot.x, spot.y};
        // The spot's window of half side `reach`, tried in turn until the
        // spot lies on a symbol read; false when no try gave it one.
        const auto read_round = [&](float reach) {
            const auto side = static_cast<std::uint32_t>(2 * reach);
            const std::uint32_t w = std::min(side, width);
            const std::uint32_t h = std::min(side, height);
            const auto corner = [](float centre, float half, std::uint32_t extent,
                                   std::uint32_t size) {
                const float start =
                    std::clamp(centre - half, 0.0f, static_cast<float>(size - extent));
                return static_cast<std::uint32_t>(start);
            };
            const std::uint32_t x0 = corner(spot.x, reach, w, width);
            const std::uint32_t y0 = corner(spot.y, reach, h, height);
            // The other spots in the window, kept out of a second read of it
            // where the first gave no new symbol here: a neighbour's finder
            // may have drawn the finder search away from this one.
            std::vector<PageFinder> others;
            for (std::size_t k = 0; k < spot_count; ++k) {
                const PageFinder& other = spots[k];
                const float margin = 5 * other.module;
                // A second spot of this finder is not kept out.
                const float apart =
                    std::max(std::abs(other.x - spot.x), std::abs(other.y - spot.y));
                if (k != i && apart > 4 * spot.module &&
                    !on_kept_symbol(results.first(count), {other.x, other.y}) &&
                    other.x + margin > static_cast<float>(x0) &&
                    other.x - margin < static_cast<float>(x0 + w) &&
                    other.y + margin > static_cast<float>(y0) &&
                    other.y - margin < static_cast<float>(y0 + h)) {
                    others.push_back(other);
                }
            }
            // The tries of a window: the slice loop with the other spots
            // kept out, so that no neighbour's finder draws its finder
            // search away, and with them in (where one was the symbol's own
            // pattern); then the second chances, the same two ways.
            struct WindowTry {
                bool masked;
                bool all_passes;
            };
            std::array<WindowTry, 4> tries{};
            std::size_t try_count = 0;
            std::size_t second_chances = 0;
            for (const bool all_passes : {false, true}) {
                if (all_passes && (options.passes != Passes::ALL ||
                                   second_chance_spots >= MAX_SECOND_CHANCE_SPOTS)) {
                    break;
                }
                if (all_passes) second_chances = try_count;
                if (!others.empty()) tries[try_count++] = {true, all_passes};
                tries[try_count++] = {false, all_passes};
            }
            std::size_t next = 0;
            bool second_chanced = false;
            for (std::uint16_t round = 0; round < ALL_WINDOW_READS && next < try_count; ++round) {
                if (on_kept_symbol(results.first(count), at)) return true;
                const WindowTry& now = tries[next];
                if (now.all_passes && !second_chanced) {
                    second_chanced = true;
                    ++second_chance_spots;
                }
                ReadNotes notes{};
                const ReadStatus status =
                    read_window(workspace, page, width, x0, y0, w, h, spot.light, now.all_passes,
                                options, window.get(), current, notes,
                                now.masked ? std::span<const PageFinder>(others)
                                           : std::span<const PageFinder>());
                bool fresh = status == ReadStatus::SUCCESS && notes.exact;
                for (std::size_t k = 0; k < count && fresh; ++k) {
                    fresh = !same_symbol(results[k], current);
                }
                if (!fresh) {
                    // A read without a grid of its own is kept for the end.
                    if (status == ReadStatus::SUCCESS && !notes.exact) pending.add(current);
                    // The next try; where the slice loop found no finder at
                    // all (modules too small or blurred for its runs),
                    // straight to the second chances, which enlarge them.
                    ++next;
                    if (status == ReadStatus::FINDER_NOT_FOUND && !now.masked && !now.all_passes &&
                        second_chances > next) {
                        next = second_chances;
                    }
                    if (next < try_count) continue;
                    if (status != ReadStatus::SUCCESS && notes.finder) {
                        candidates.add(notes, status);
                    }
                    break;
                }
                if (count >= results.size()) return true;
                results[count++] = current;
                blank_symbol(page, width, height, current, current.inverted ? 255 : 0);
            }
            return on_kept_symbol(results.first(count), at);
        };
        // The symbol's own reach first, where its finder alone draws the
        // passes; then a window of MIN_REACH, where that was smaller.
        const float reach = std::min(FINDER_REACH * spot.module + 2, ALL_WINDOW / 2.0f);
        bool resolved = read_round(reach);
        if (!resolved && reach < MIN_REACH && count < results.size()) {
            resolved = read_round(MIN_REACH);
        }
        if (count >= results.size()) return every_spot && resolved;
        every_spot = every_spot && resolved;
    }
    return every_spot;
}

// The last round, where nothing else read: windows of the darkness rows
// `page` (width x height), each read (as its own picture) until it gives no
// new symbol, every symbol found blanked in `page`.
void read_windows_of(Workspace& workspace, std::uint8_t* page, std::uint32_t width,
                     std::uint32_t height, const ReaderOptions& options,
                     std::span<ReadResult> results, std::size_t& count, Pending& pending,
                     Candidates& candidates) {
    const std::unique_ptr<std::uint8_t[]> window(new (std::nothrow)
                                                     std::uint8_t[ALL_WINDOW * ALL_WINDOW]);
    if (!window) return;
    ReadResult current{};
    // The windows of the size before in which no slice found a finder at
    // all: the smaller windows inside them are not read.
    struct Area {
        std::uint32_t x0, y0, x1, y1;
    };
    std::vector<Area> empty;
    std::vector<Area> now_empty;
    // The windows whose reads went on to the second chances, at most
    // MAX_SECOND_CHANCE_SPOTS of them.
    std::size_t second_chance_windows = 0;
    for (const std::uint32_t side : ALL_WINDOWS) {
        // A picture no larger than the window was read whole.
        if (width <= side && height <= side) continue;
        empty.swap(now_empty);
        now_empty.clear();
        const std::uint32_t step = side / 2;
        for (std::uint32_t top = 0; top < height; top += step) {
            const std::uint32_t y0 = std::min(top, height > side ? height - side : 0u);
            const std::uint32_t h = std::min(side, height - y0);
            for (std::uint32_t left = 0; left < width; left += step) {
                const std::uint32_t x0 = std::min(left, width > side ? width - side : 0u);
                const std::uint32_t w = std::min(side, width - x0);
                bool skip = false;
                for (const Area& a : empty) {
                    skip = skip || (a.x0 <= x0 && a.y0 <= y0 && x0 + w <= a.x1 && y0 + h <= a.y1);
                }
                for (std::uint16_t round = 0; round < ALL_WINDOW_READS && !skip; ++round) {
                    // The second chances in the middle windows, where a
                    // slice found a finder: the largest hold several symbols
                    // whose finders the passes would pair wrongly as well,
                    // at several times the cost.
                    ReadNotes notes{};
                    bool passes_ran = false;
                    const ReadStatus status = read_window(
                        workspace, page, width, x0, y0, w, h, false,
                        side == ALL_WINDOWS[1] && second_chance_windows < MAX_SECOND_CHANCE_SPOTS,
                        options, window.get(), current, notes, {}, &passes_ran);
                    if (passes_ran) ++second_chance_windows;
                    if (status == ReadStatus::FINDER_NOT_FOUND && round == 0) {
                        now_empty.push_back({x0, y0, x0 + w, y0 + h});
                    }
                    if (status != ReadStatus::SUCCESS) {
                        if (notes.finder) candidates.add(notes, status);
                        break;
                    }
                    if (!notes.exact) {
                        pending.add(current);
                        break;
                    }
                    if (!keep_symbol(results, count, current, true)) return;
                    blank_symbol(page, width, height, current, current.inverted ? 255 : 0);
                }
                if (x0 + w >= width) break;
            }
            if (y0 + h >= height) break;
        }
    }
}

std::uint16_t read_all_loaded(Workspace& workspace, ReadStatus loaded, LargeImage& large,
                              const ReaderOptions& options, std::span<ReadResult> results,
                              Candidates& candidates);

// read_all_loaded with the workspace marked as read_all's, so that its reads
// take no finder windows of their own.
std::uint16_t read_every_symbol(Workspace& workspace, ReadStatus loaded, LargeImage& large,
                                const ReaderOptions& options, std::span<ReadResult> results,
                                Candidates& candidates) {
    workspace.every_symbol = true;
    const std::uint16_t count =
        read_all_loaded(workspace, loaded, large, options, results, candidates);
    workspace.every_symbol = false;
    return count;
}

std::uint16_t read_all_loaded(Workspace& workspace, ReadStatus loaded, LargeImage& large,
                              const ReaderOptions& options, std::span<ReadResult> results,
                              Candidates& candidates) {
    if (results.empty()) return 0;
    // Every symbol is blanked and windows are cut in the picture's own
    // pixels, so a picture its decoder gave smaller is taken whole first.
    if (loaded == ReadStatus::SUCCESS && large.reduction > 1) {
        loaded = decode_full_resolution(large, workspace.plane);
    }
    if (loaded != ReadStatus::SUCCESS) {
        (void)read_loaded(workspace, loaded, large, options, results[0]);
        return 0;
    }
    const std::size_t limit = std::min<std::size_t>(results.size(), 0xFFFF);
    std::size_t count = 0;
    ReadResult current{};
    const std::unique_ptr<Pending> pending(new (std::nothrow) Pending);
    if (!pending) {
        results[0] = ReadResult{};
        results[0].status = ReadStatus::SYSTEM_ERROR;
        return 0;
    }
    const bool is_large = large.pixels != nullptr && large.width != 0;
    // Rounds over the whole picture with `passes`: each reads one symbol and
    // blanks it; a round that reads one already kept (its blanking missed),
    // or one without a grid of its own, ends the rounds.
    const auto whole_rounds = [&](const ReaderOptions& passes) {
        while (count < limit) {
            ReadNotes notes{};
            (void)read_loaded(workspace, ReadStatus::SUCCESS, large, passes, current, &notes);
            const bool exact = notes.exact;
            if (current.status != ReadStatus::SUCCESS) {
                if (count == 0) results[0] = current;
                if (notes.finder) candidates.add(notes, current.status);
                return;
            }
            if (!exact) {
                pending->add(current);
                return;
            }
            bool seen = false;
            for (std::size_t i = 0; i < count && !seen; ++i)
                seen = same_symbol(results[i], current, exact);
            if (seen) return;
            results[count++] = current;
            const std::uint8_t ground = current.inverted ? 255 : 0;
            if (is_large) {
                blank_symbol(large.pixels.get(), large.width, large.height, current, ground);
            } else {
                blank_symbol(workspace.plane.pixels.data(), workspace.plane.width,
                             workspace.plane.height, current, ground);
            }
        }
    };
    // The page the windows are cut from: the large picture's rows, or a copy
    // of the plane (each window's read loads the plane), put back after each
    // round of windows.
    const std::uint32_t width = is_large ? large.width : workspace.plane.width;
    const std::uint32_t height = is_large ? large.height : workspace.plane.height;
    PlaneCopy copy;
    std::uint8_t* page = large.pixels.get();
    const bool windowed = width > ALL_WINDOWS.back() || height > ALL_WINDOWS.back();
    if (windowed && !is_large) page = copy.take(workspace.plane) ? copy.pixels.get() : nullptr;
    // The finders of the page first, each in a window of its own: on a page
    // of many symbols the whole picture's finder hits meet, and its reads
    // would cost a page a symbol.
    bool every_spot = true;
    std::size_t spot_count = 0;
    const std::unique_ptr<PageFinder[]> spots(new (std::nothrow) PageFinder[MAX_PAGE_FINDERS]);
    if (windowed && page != nullptr && spots) {
        spot_count = find_page_finders(page, width, height,
                                       std::span<PageFinder>(spots.get(), MAX_PAGE_FINDERS));
        every_spot = read_finder_windows(workspace, page, width, height, options,
                                         results.first(limit), count, *pending, candidates,
                                         std::span<const PageFinder>(spots.get(), spot_count));
        copy.put_back(workspace.plane);
    }
    // Then the whole picture with the slice loop, for the symbols too large
    // for a window or whose finder the page's one threshold missed.
    ReaderOptions slice_loop = options;
    slice_loop.passes = Passes::SLICES;
    if (count == 0 || !every_spot) whole_rounds(slice_loop);
    // Where still nothing read, windows over the whole picture; none where
    // nothing on it looks like a finder (no spot, and no finder hit on any
    // slice of the whole picture).
    const bool finderless = spot_count == 0 && results[0].status == ReadStatus::FINDER_NOT_FOUND;
    if (count == 0 && windowed && page != nullptr && !finderless) {
        copy.take_pixels(workspace.plane);
        read_windows_of(workspace, page, width, height, options, results.first(limit), count,
                        *pending, candidates);
        copy.put_back(workspace.plane);
    }
    // Last, the whole picture with every pass, for the symbols only a second
    // chance reads, where some finder is left unread.
    if (options.passes == Passes::ALL && count == 0) whole_rounds(options);
    for (std::size_t i = 0; i < pending->count; ++i) {
        (void)keep_symbol(results.first(limit), count, pending->reads[i], false);
    }
    reading_order(results.first(count));
    candidates.drop_read(results.first(count));
    return static_cast<std::uint16_t>(count);
}

}  // namespace

ReadStatus read_finder_windows_of_plane(Workspace& workspace, const ReaderOptions& options,
                                        ReadResult& result) {
    const std::uint32_t width = workspace.plane.width;
    const std::uint32_t height = workspace.plane.height;
    if (width <= ALL_WINDOWS.back() && height <= ALL_WINDOWS.back()) {
        return ReadStatus::FINDER_NOT_FOUND;
    }
    const std::unique_ptr<PageFinder[]> spots(new (std::nothrow) PageFinder[MAX_PAGE_FINDERS]);
    if (!spots) return ReadStatus::SYSTEM_ERROR;
    const std::size_t spot_count =
        find_page_finders(workspace.plane.pixels.data(), width, height,
                          std::span<PageFinder>(spots.get(), MAX_PAGE_FINDERS));
    if (spot_count == 0) return ReadStatus::FINDER_NOT_FOUND;
    // The windows are read through the plane, so the page is a copy of it,
    // put back after.
    PlaneCopy page;
    const std::unique_ptr<Pending> pending(new (std::nothrow) Pending);
    if (!pending || !page.take(workspace.plane)) return ReadStatus::SYSTEM_ERROR;
    std::size_t count = 0;
    Candidates none;
    workspace.every_symbol = true;
    (void)read_finder_windows(workspace, page.pixels.get(), width, height, options,
                              std::span<ReadResult>(&result, 1), count, *pending, none,
                              std::span<const PageFinder>(spots.get(), spot_count));
    workspace.every_symbol = false;
    page.put_back(workspace.plane);
    // The first symbol a window read with a grid of its own, else the first
    // read without one (its position not given).
    if (count == 0 && pending->count > 0) {
        result = pending->reads[0];
        count = 1;
    }
    if (count == 0) return ReadStatus::FINDER_NOT_FOUND;
    result.pass = Pass::FINDER_WINDOWS;
    return ReadStatus::SUCCESS;
}

std::uint16_t read_all(Workspace& workspace, const Pixels& pixels, std::span<ReadResult> results,
                       const ReaderOptions& options) {
    LargeImage large;
    const ReadStatus loaded = load_pixel_buffer(pixels, workspace.plane, &large);
    Candidates none;
    return read_every_symbol(workspace, loaded, large, options, results, none);
}

std::uint16_t read_file_all(Workspace& workspace, const char* path, std::span<ReadResult> results,
                            const ReaderOptions& options) {
    LargeImage large;
    large.full_resolution = true;
    const ReadStatus loaded = load_image_file(path, workspace.plane, &large);
    Candidates none;
    return read_every_symbol(workspace, loaded, large, options, results, none);
}

std::uint16_t read_dib_all(Workspace& workspace, std::span<const std::uint8_t> dib,
                           std::span<ReadResult> results, const ReaderOptions& options) {
    // No large picture: a clipboard's bitmap is read at the plane's size.
    LargeImage none;
    const ReadStatus loaded = load_bitmap_block(dib, workspace.plane);
    Candidates found;
    return read_every_symbol(workspace, loaded, none, options, results, found);
}

std::uint16_t read_file_bytes_all(Workspace& workspace, std::span<const std::uint8_t> bytes,
                                  std::span<ReadResult> results, const ReaderOptions& options) {
    LargeImage large;
    large.full_resolution = true;
    const ReadStatus loaded = load_image_bytes(bytes, workspace.plane, &large);
    Candidates none;
    return read_every_symbol(workspace, loaded, large, options, results, none);
}

std::uint16_t read_file_all(Workspace& workspace, const char* path, std::span<ReadResult> results,
                            std::span<LocatedFinder> candidates, std::uint16_t& candidate_count,
                            const ReaderOptions& options) {
    LargeImage large;
    large.full_resolution = true;
    const ReadStatus loaded = load_image_file(path, workspace.plane, &large);
    Candidates found{candidates};
    const std::uint16_t count =
        read_every_symbol(workspace, loaded, large, options, results, found);
    candidate_count = found.count;
    return count;
}

}  // namespace glim
