// The perspective pass: a symbol seen at a slant, its grid sampled through a
// projective fit of its finder and timing patterns. The slice loop makes the
// pass's tries on each slice that finds a finder; the pass hands over the
// first that read.
#include <array>
#include <cstring>

#include "read/strategies.h"

namespace glim {

void perspective_tries(const LocatorState& state, PerspectiveStart start, std::uint16_t slice,
                       ReadWorkspace& workspace) {
    if (workspace.perspective_read) return;
    std::array<ModuleMatrix, PERSPECTIVE_GRIDS> grids{};
    std::array<PerspectiveGrid, PERSPECTIVE_GRIDS> fits{};
    const std::uint16_t count = sample_perspective_grids(state, start, grids, &fits);
    for (std::uint16_t i = 0; i < 2 * count; ++i) {
        // Each grid as sampled, then transposed for a symbol seen from behind.
        const ModuleMatrix& grid = grids[i % count];
        workspace.perspective_tried = true;
        workspace.perspective_status =
            decode_matrix(i < count ? grid : transposed(grid), workspace.perspective_text,
                          workspace.perspective_info, true);
        if (workspace.perspective_status == ReadStatus::SUCCESS) {
            workspace.perspective_read = true;
            workspace.perspective_slice = slice;
            const std::int32_t side = 2 * workspace.perspective_info.version + 9;
            workspace.perspective_place = fitted_place(
                workspace, perspective_corners(state, fits[i % count], side), i >= count);
            return;
        }
    }
}

SliceOutcome run_perspective(ReadWorkspace& workspace, const PlaneView&, const SliceHook*) {
    // Made by the slice loop on each slice that found a finder.
    if (!workspace.perspective_tried) return {ReadStatus::FINDER_NOT_FOUND, 0, Pass::PERSPECTIVE};
    if (!workspace.perspective_read) return {workspace.perspective_status, 0, Pass::PERSPECTIVE};
    std::memcpy(workspace.pass_text.data(), workspace.perspective_text.data(), READ_TEXT_SIZE);
    workspace.pass_info = workspace.perspective_info;
    record_fitted_place(workspace, workspace.perspective_place);
    return {ReadStatus::SUCCESS, static_cast<std::uint16_t>(workspace.perspective_slice + 1),
            Pass::PERSPECTIVE};
}

}  // namespace glim
