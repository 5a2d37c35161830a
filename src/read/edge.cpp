// The symbol at the picture's edge: a symbol cut at its border, or touching
// the picture's edge, has no light quiet zone round its finder on that side.
// The plane is read again inside a light margin, as it is and turned over.
#include <algorithm>
#include <cstring>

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
    if (!add_margin(plane, margin_of(plane), inverted, workspace.pass_plane.data(), view)) {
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
        outcome = run_own_plane(workspace, enlarged, mask, hook, PASS_SOUND_ONLY | PASS_BOTH_FACES);
        if (outcome.status == ReadStatus::SUCCESS) break;
    }
    return outcome;
}

}  // namespace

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
