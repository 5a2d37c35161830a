// A second chance's reads of a plane of its own rather than the loop's: the
// whole of it, or windows cut round finder spots, enlarged and read; and the
// spots where the slices saw their finders.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "glim/status.h"
#include "locate/locator_state.h"
#include "locate/read_context.h"
#include "picture/pixel_plane.h"
#include "read/plane_transforms.h"
#include "read/read_image.h"

namespace glim {

// The finder a slice's row and column hits paired on, in plane pixels, and
// the width of its finder pattern along the row.
[[nodiscard]] inline FinderSpot located_spot(const ReadContext& context,
                                             const LocatorState& state) {
    return {static_cast<std::uint16_t>(state.finder_x + context.region_x),
            static_cast<std::uint16_t>(state.finder_y + context.region_y),
            static_cast<std::uint16_t>(state.pattern_end - state.pattern_start + 1)};
}

// The distinct spots of the slices marked in `spotted` (bit s: slice s's spot
// in slice_spots[s]), slice by slice, of finder patterns up to `widest`
// pixels, as many as `out` holds; spots nearer than 8 pixels both ways count
// once. Returns the count, 0..out.size().
[[nodiscard]] std::uint16_t distinct_spots(std::uint32_t spotted,
                                           const std::array<FinderSpot, SLICE_COUNT>& slice_spots,
                                           std::uint16_t widest, std::span<FinderSpot> out);

// The slices of `mask` over a pass's own plane `view` (not the loop's), read
// with `options`; text and summary land in the workspace's pass_text and
// pass_info. The binarization's statistics of the loop's plane are no longer
// in the scratch afterwards. The outcome's pass is Pass::SLICES.
// `map` tells how the view maps back to the loop's plane, for the position
// of a symbol read on it.
[[nodiscard]] SliceOutcome run_own_plane(ReadWorkspace& workspace, const PlaneView& view,
                                         std::uint32_t mask, const SliceHook* hook,
                                         std::uint8_t options = PASS_SOUND_ONLY,
                                         const PlaneMap& map = {});

// A window round each spot in turn, wide enough for a symbol of 17 modules on
// any side of its finder, enlarged `factor` times (1..4; by nearest
// neighbour, or with `smooth` on a grey plane by bilinear interpolation) into
// the workspace's enlarged_plane, its darkness turned over with `inverted`,
// and read as run_own_plane reads, until one reads. The outcome is the last
// window's (FINDER_NOT_FOUND with no window), its pass Pass::SMALL_MODULES. Inline, so
// that a caller's constant factor reaches enlarge_window.
[[nodiscard]] inline SliceOutcome read_windows(ReadWorkspace& workspace, const PlaneView& plane,
                                               std::span<const FinderSpot> spots,
                                               std::uint16_t factor, std::uint32_t mask,
                                               std::uint8_t options, const SliceHook* hook,
                                               bool smooth = false, bool inverted = false) {
    SliceOutcome outcome{ReadStatus::FINDER_NOT_FOUND, 0, Pass::SMALL_MODULES};
    for (const FinderSpot& spot : spots) {
        // The finder is 7 modules wide; the symbol reaches at most 14 modules
        // past its centre, and the quiet zone and the turn a few more.
        const std::int32_t half = std::max<std::int32_t>(24, std::int32_t{spot.width} * 20 / 7);
        const std::int32_t limit_x = MAX_PLANE_WIDTH / factor / 2;
        const std::int32_t limit_y = MAX_PLANE_HEIGHT / factor / 2;
        const std::int32_t left = std::max<std::int32_t>(0, spot.x - std::min(half, limit_x));
        const std::int32_t top = std::max<std::int32_t>(0, spot.y - std::min(half, limit_y));
        const std::int32_t right =
            std::min<std::int32_t>(plane.width, spot.x + std::min(half, limit_x));
        const std::int32_t bottom =
            std::min<std::int32_t>(plane.height, spot.y + std::min(half, limit_y));
        if (right - left < 8 || bottom - top < 8) continue;
        const auto x = static_cast<std::uint16_t>(left);
        const auto y = static_cast<std::uint16_t>(top);
        const auto w = static_cast<std::uint16_t>(right - left);
        const auto h = static_cast<std::uint16_t>(bottom - top);
        const PlaneView view =
            smooth && !plane.two_level
                ? enlarge_window_smooth(plane, x, y, w, h, factor, workspace.enlarged_plane.data())
                : enlarge_window(plane, x, y, w, h, factor, workspace.enlarged_plane.data());
        if (inverted) invert_plane(view, workspace.enlarged_plane.data());
        const PlaneMap map{static_cast<std::int16_t>(x),
                           static_cast<std::int16_t>(y),
                           0,
                           0,
                           static_cast<std::uint8_t>(factor),
                           0,
                           inverted};
        outcome = run_own_plane(workspace, view, mask, hook, options, map);
        outcome.pass = Pass::SMALL_MODULES;
        if (outcome.status == ReadStatus::SUCCESS) return outcome;
    }
    return outcome;
}

}  // namespace glim
