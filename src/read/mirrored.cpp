// The mirrored pass: a symbol seen from behind, its grid transposed. The
// slice loop makes the pass's tries on each located slice that fails, on the
// grids it sampled already; the pass hands over the first that read.
#include <cstring>

#include "read/strategies.h"

namespace glim {

void note_mirrored_tries(ReadWorkspace& workspace, LocatorState& state, std::int32_t a,
                         std::int32_t b, bool mirrored, const SampledTries& kept,
                         std::uint16_t slice) {
    if (workspace.mirror_read) return;
    workspace.mirror_info = SymbolInfo{};
    std::int32_t read_try = -1;
    workspace.mirror_status =
        mirrored ? read_tries(state, a, b, true, true, workspace.mirror_text, workspace.mirror_info)
                 : mirrored_tries(kept, workspace.mirror_text, workspace.mirror_info, &read_try);
    workspace.mirror_read = workspace.mirror_status == ReadStatus::SUCCESS;
    workspace.mirror_slice = slice;
    // Where the symbol lies: the located grid, turned as the try that read.
    if (workspace.mirror_read) {
        LocatorState turned = state;
        if (read_try >= 0) {
            const TryDirection direction = try_direction(a, b, read_try);
            turned.dir_x = direction.dir_x;
            turned.dir_y = direction.dir_y;
        }
        workspace.mirror_grid = sampled_grid(turned, REGION_INSET, REGION_INSET);
    }
}

SliceOutcome run_mirrored(ReadWorkspace& workspace, const PlaneView&, const SliceHook*) {
    // The slice loop made this pass's tries on each located slice already,
    // up to the first that read.
    if (workspace.located_slices == 0) return {ReadStatus::FINDER_NOT_FOUND, 0, Pass::MIRRORED};
    if (!workspace.mirror_read) return {workspace.mirror_status, 0, Pass::MIRRORED};
    std::memcpy(workspace.pass_text.data(), workspace.mirror_text.data(), READ_TEXT_SIZE);
    workspace.pass_info = workspace.mirror_info;
    if (workspace.read_grid != nullptr) {
        workspace.read_grid->decoded = workspace.mirror_grid;
        workspace.read_grid->decoded_map = PlaneMap{};
        workspace.read_grid->decoded_mirrored = true;
        workspace.read_grid->decoded_set = true;
    }
    return {ReadStatus::SUCCESS, static_cast<std::uint16_t>(workspace.mirror_slice + 1),
            Pass::MIRRORED};
}

}  // namespace glim
