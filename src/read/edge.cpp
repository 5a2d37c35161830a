// The symbol at the picture's edge: a symbol cut at its border, or touching
// the picture's edge, has no light quiet zone round its finder on that side.
// The plane is read again inside a light margin, as it is and turned over.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "read/plane_transforms.h"
#include "read/strategies.h"
#include "read/windows.h"

namespace glim {

namespace {

// The margin: about a module and a half of the largest symbol the plane
// could hold (17 modules across its shorter side), at least 8 pixels.
std::uint16_t margin_of(const PlaneView& plane) {
    const std::uint16_t shorter = std::min(plane.width, plane.height);
    return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(shorter / 10u, 8u, 160u));
}

// The plane inside a light margin, into `out`; false when it would not fit.
bool add_margin(const PlaneView& plane, std::uint16_t margin, bool inverted, std::uint8_t* out,
                PlaneView& view) {
    const std::uint32_t width = plane.width + 2u * margin;
    const std::uint32_t height = plane.height + 2u * margin;
    if (width > MAX_PLANE_WIDTH || height > MAX_PLANE_HEIGHT) return false;
    std::memset(out, 0, std::size_t{width} * height);
    for (std::uint32_t y = 0; y < plane.height; ++y) {
        const std::uint8_t* row = plane.pixels + std::size_t{y} * plane.width;
        std::uint8_t* to = out + (std::size_t{y} + margin) * width + margin;
        if (inverted) {
            for (std::uint32_t x = 0; x < plane.width; ++x) to[x] = static_cast<std::uint8_t>(255 - row[x]);
        } else {
            std::memcpy(to, row, plane.width);
        }
    }
    view = PlaneView{out, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                     plane.two_level};
    return true;
}

// The plane inside its margin (turned over with `inverted`), read at its own
// size and enlarged by each factor from `first` to `last` where it fits;
// from a first of 2 only enlarged.
SliceOutcome read_in_margin(ReadWorkspace& workspace, const PlaneView& plane, bool inverted,
                            std::uint16_t first, std::uint16_t last, const SliceHook* hook) {
    PlaneView view{};
    SliceOutcome outcome{ReadStatus::FINDER_NOT_FOUND, 0, Pass::SLICES};
    const std::uint16_t margin = margin_of(plane);
    if (!add_margin(plane, margin, inverted, workspace.pass_plane.data(), view)) {
        return outcome;
    }
    const std::uint32_t mask = plane.two_level ? 1u : PASS_SLICE_SET;
    for (std::uint16_t factor = first; factor <= last; ++factor) {
        if (std::uint32_t{view.width} * factor > MAX_PLANE_WIDTH ||
            std::uint32_t{view.height} * factor > MAX_PLANE_HEIGHT) {
            break;
        }
        const PlaneView enlarged =
            factor == 1 ? view : enlarge_plane(view, factor, workspace.enlarged_plane.data());
        const PlaneMap map{static_cast<std::int16_t>(-margin),
                           static_cast<std::int16_t>(-margin),
                           0,
                           0,
                           static_cast<std::uint8_t>(factor),
                           0,
                           inverted};
        outcome =
            run_own_plane(workspace, enlarged, mask, hook, PASS_SOUND_ONLY | PASS_BOTH_FACES, map);
        if (outcome.status == ReadStatus::SUCCESS) break;
    }
    return outcome;
}

// Whether the plane has room for its margin, which the edge pass reads it in.
bool margin_fits(const PlaneView& plane) {
    const std::uint32_t margin = margin_of(plane);
    return plane.width + 2u * margin <= MAX_PLANE_WIDTH &&
           plane.height + 2u * margin <= MAX_PLANE_HEIGHT;
}

// A finder hit reaches the edge when its centre is at most 5 of its 7
// modules from it: less than a module and a half of quiet zone. Finders of
// up to 22-pixel modules, the writer's largest, are looked for.
constexpr std::int32_t EDGE_FINDER_WIDTH = 7 * 22;
constexpr std::int32_t EDGE_REACH = EDGE_FINDER_WIDTH * 5 / 7;

bool at_edge(std::int32_t centre, std::int32_t width, std::int32_t length) {
    const std::int32_t reach = width * 5 / 7;
    return width <= EDGE_FINDER_WIDTH && (centre <= reach || length - 1 - centre <= reach);
}

// Whether the list holds hits on about two modules' worth of other lines
// that cross the same finder as hit `k`: as wide, their centre run along the
// hit (within a module and a bit), on lines within half a finder of its own.
// A finder's centre rows give that many; the finder-like runs of a busy
// ground seldom line up so.
bool hit_repeats(std::span<const FinderCandidate> hits, std::size_t k, bool rows) {
    const FinderCandidate& hit = hits[k];
    const std::int32_t width = hit.edge_last - hit.edge_first + 1;
    const std::int32_t along = rows ? hit.center_x : hit.center_y;
    const std::int32_t across = rows ? hit.center_y : hit.center_x;
    const std::int32_t needed = std::max<std::int32_t>(2, width * 2 / 7);
    const std::int32_t slack = width / 7 + 1;
    std::int32_t others = 0;
    // The hits come in the order of their lines: only those of the lines
    // near hit k's, on either side, are looked at.
    for (const std::int32_t step : {-1, 1}) {
        for (auto i = static_cast<std::int32_t>(k) + step;
             i >= 0 && i < static_cast<std::int32_t>(hits.size()) && others < needed; i += step) {
            const FinderCandidate& other = hits[static_cast<std::size_t>(i)];
            const std::int32_t other_across = rows ? other.center_y : other.center_x;
            if (std::abs(other_across - across) > width / 2) break;
            const std::int32_t other_width = other.edge_last - other.edge_first + 1;
            const std::int32_t other_along = rows ? other.center_x : other.center_y;
            if (std::abs(other_width - width) <= slack && std::abs(other_along - along) <= slack) {
                ++others;
            }
        }
    }
    return others >= needed;
}

void add_edge_spot(ReadWorkspace& workspace, const ReadContext& context, const FinderCandidate& hit,
                   std::int32_t width) {
    const FinderSpot spot{static_cast<std::uint16_t>(hit.center_x + context.region_x),
                          static_cast<std::uint16_t>(hit.center_y + context.region_y),
                          static_cast<std::uint16_t>(width)};
    for (std::uint16_t k = 0; k < workspace.edge_spot_count; ++k) {
        const FinderSpot& kept = workspace.edge_spots[k];
        if (std::abs(std::int32_t{kept.x} - spot.x) < width &&
            std::abs(std::int32_t{kept.y} - spot.y) < width) {
            return;
        }
    }
    workspace.edge_spots[workspace.edge_spot_count++] = spot;
}

// The hits of one list (in the order of their lines) that reach the edge
// across their lines and repeat, as edge spots: only the hits of the lines
// within EDGE_REACH of either edge are looked at.
void note_edge_hits(ReadWorkspace& workspace, const ReadContext& context,
                    std::span<const FinderCandidate> hits, bool rows) {
    const auto room = static_cast<std::uint16_t>(workspace.edge_spots.size());
    const std::int32_t length = rows ? context.region_height : context.region_width;
    const auto line_of = [&](std::size_t i) { return rows ? hits[i].center_y : hits[i].center_x; };
    const auto try_hit = [&](std::size_t i) {
        const std::int32_t width = hits[i].edge_last - hits[i].edge_first + 1;
        if (workspace.edge_spot_count < room && at_edge(line_of(i), width, length) &&
            hit_repeats(hits, i, rows)) {
            add_edge_spot(workspace, context, hits[i], width);
        }
    };
    std::size_t first = 0;
    for (; first < hits.size() && line_of(first) <= EDGE_REACH; ++first) try_hit(first);
    for (std::size_t i = hits.size(); i > first && length - 1 - line_of(i - 1) <= EDGE_REACH; --i) {
        try_hit(i - 1);
    }
}

}  // namespace

void note_edge_spots(ReadWorkspace& workspace, const ReadContext& context,
                     const LocatorState& state) {
    const PlaneView plane{context.pixels, context.image_width, context.image_height, false};
    if (margin_fits(plane)) return;
    const std::span<const FinderCandidate> rows(state.row_candidates.data(),
                                                state.row_candidate_count);
    const std::span<const FinderCandidate> columns(state.column_candidates.data(),
                                                   state.column_candidate_count);
    note_edge_hits(workspace, context, rows, true);
    note_edge_hits(workspace, context, columns, false);
}

SliceOutcome run_edge_windows(ReadWorkspace& workspace, const PlaneView& plane,
                              const SliceHook* hook) {
    SliceOutcome outcome{ReadStatus::FINDER_NOT_FOUND, 0, Pass::EDGE};
    if (margin_fits(plane)) return outcome;
    for (std::uint16_t k = 0; k < workspace.edge_spot_count; ++k) {
        const FinderSpot& spot = workspace.edge_spots[k];
        // Room for a symbol of 17 modules on any side of its finder, as the
        // finder windows take, cut where the plane ends.
        const std::int32_t half = std::max<std::int32_t>(24, std::int32_t{spot.width} * 20 / 7);
        const std::int32_t left = std::max<std::int32_t>(0, spot.x - half);
        const std::int32_t top = std::max<std::int32_t>(0, spot.y - half);
        const std::int32_t right = std::min<std::int32_t>(plane.width, spot.x + half);
        const std::int32_t bottom = std::min<std::int32_t>(plane.height, spot.y + half);
        if (right - left < 8 || bottom - top < 8) continue;
        // The window copied out at its own size, then read inside its
        // margin as the edge pass reads a plane.
        const auto w = static_cast<std::uint16_t>(right - left);
        const auto h = static_cast<std::uint16_t>(bottom - top);
        std::uint8_t* cut = workspace.enlarged_plane.data();
        for (std::int32_t y = 0; y < h; ++y) {
            std::memcpy(cut + std::size_t(y) * w,
                        plane.pixels + std::size_t(top + y) * plane.width + left, w);
        }
        const PlaneView window{cut, w, h, plane.two_level};
        outcome = read_in_margin(workspace, window, false, 1, 2, hook);
        outcome.pass = Pass::EDGE;
        if (outcome.status == ReadStatus::SUCCESS) return outcome;
    }
    return outcome;
}

// The margined plane at its size, then enlarged 2x (small modules at the
// edge) where it fits.
SliceOutcome run_edge(ReadWorkspace& workspace, const PlaneView& plane, const SliceHook* hook) {
    SliceOutcome outcome = read_in_margin(workspace, plane, false, 1, 2, hook);
    if (outcome.status != ReadStatus::SUCCESS) {
        outcome = read_in_margin(workspace, plane, true, 1, 2, hook);
    }
    outcome.pass = Pass::EDGE;
    return outcome;
}

// A small picture cut round its symbol: the margined plane enlarged 3x, as
// it is and turned over. Only planes of up to a third of the largest plane
// (with the margin) have the room.
SliceOutcome run_edge_enlarged(ReadWorkspace& workspace, const PlaneView& plane,
                               const SliceHook* hook) {
    const std::uint32_t margin = margin_of(plane);
    if ((plane.width + 2u * margin) * 3u > MAX_PLANE_WIDTH ||
        (plane.height + 2u * margin) * 3u > MAX_PLANE_HEIGHT) {
        return SliceOutcome{ReadStatus::FINDER_NOT_FOUND, 0, Pass::EDGE};
    }
    SliceOutcome outcome = read_in_margin(workspace, plane, false, 3, 3, hook);
    if (outcome.status != ReadStatus::SUCCESS) {
        outcome = read_in_margin(workspace, plane, true, 3, 3, hook);
    }
    outcome.pass = Pass::EDGE;
    return outcome;
}

}  // namespace glim
