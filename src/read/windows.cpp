// A second chance's reads of its own plane: the plane's slices as the loop
// reads them, or windows round finder spots cut from the plane, enlarged (and
// turned over) and read the same way; the distinct spots of the slices.
#include "read/windows.h"

#include <cstdlib>

#include "read/strategies.h"

namespace glim {

namespace {

constexpr std::int32_t SPOT_NEAR = 8;  // pixels: spots closer than this are one

}  // namespace

std::uint16_t distinct_spots(std::uint32_t spotted,
                             const std::array<FinderSpot, SLICE_COUNT>& slice_spots,
                             std::uint16_t widest, std::span<FinderSpot> out) {
    std::uint16_t count = 0;
    for (std::uint16_t slice = 0; slice < SLICE_COUNT && count < out.size(); ++slice) {
        if ((spotted >> slice & 1u) == 0) continue;
        const FinderSpot& spot = slice_spots[slice];
        if (spot.width > widest) continue;
        bool near = false;
        for (std::uint16_t k = 0; k < count && !near; ++k) {
            near = std::abs(std::int32_t{out[k].x} - spot.x) < SPOT_NEAR &&
                   std::abs(std::int32_t{out[k].y} - spot.y) < SPOT_NEAR;
        }
        if (!near) out[count++] = spot;
    }
    return count;
}

SliceOutcome run_own_plane(ReadWorkspace& workspace, const PlaneView& view, std::uint32_t mask,
                           const SliceHook* hook, std::uint8_t options, const PlaneMap& map) {
    ReadContext context = slice_context(workspace, view);
    context.pass_options = options;
    context.block_stats_ready = 0;
    workspace.plane_stats_kept = false;
    if (workspace.read_grid != nullptr) workspace.read_grid->map = map;
    const SliceOutcome outcome =
        run_slices(workspace, context, view.two_level, mask, workspace.pass_text,
                   workspace.pass_info, hook, false, false);
    if (workspace.read_grid != nullptr) workspace.read_grid->map = PlaneMap{};
    return outcome;
}

}  // namespace glim
