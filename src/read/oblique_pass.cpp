// The oblique pass: a symbol seen at a steep slant, whose finder the slice
// loop found but could not direct or orient, or whose grid did not read. The
// loop (and three passes) make the pass's tries on the first few such
// finders, each grid of the oblique fit (locate/oblique.h) decoded as
// sampled and then transposed, sound symbols only; the pass, the last of
// all, hands over the first that read.
#include <array>
#include <cstring>

#include "locate/oblique.h"
#include "read/strategies.h"

namespace glim {

void oblique_tries(const LocatorState& state, std::uint16_t slice, ReadWorkspace& workspace,
                   ObliqueSource source) {
    // A picture the perspective tries read needs no oblique fit: their pass
    // comes first.
    std::uint16_t& fits = workspace.oblique_fits[static_cast<std::size_t>(source)];
    const std::uint16_t limit = OBLIQUE_FIT_LIMITS[static_cast<std::size_t>(source)];
    if (workspace.oblique_read || workspace.perspective_read || fits >= limit) return;
    ++fits;
    std::array<ModuleMatrix, OBLIQUE_GRIDS> grids{};
    std::array<GridCorners, OBLIQUE_GRIDS> corners{};
    const std::uint16_t count = sample_oblique_grids(state, grids, &corners);
    for (std::uint16_t i = 0; i < 2 * count; ++i) {
        // Each grid as sampled, then transposed for a symbol seen from behind.
        const ModuleMatrix& grid = grids[i % count];
        if (decode_matrix(i < count ? grid : transposed(grid), workspace.oblique_text,
                          workspace.oblique_info, true) == ReadStatus::SUCCESS) {
            workspace.oblique_read = true;
            workspace.oblique_slice = slice;
            workspace.oblique_place = fitted_place(workspace, corners[i % count], i >= count);
            return;
        }
    }
}

SliceOutcome run_oblique(ReadWorkspace& workspace, const PlaneView&, const SliceHook*) {
    // Made by the slice loop on the finders it could not settle.
    if (!workspace.oblique_read) return {ReadStatus::FINDER_NOT_FOUND, 0, Pass::OBLIQUE};
    std::memcpy(workspace.pass_text.data(), workspace.oblique_text.data(), READ_TEXT_SIZE);
    workspace.pass_info = workspace.oblique_info;
    record_fitted_place(workspace, workspace.oblique_place);
    return {ReadStatus::SUCCESS, static_cast<std::uint16_t>(workspace.oblique_slice + 1),
            Pass::OBLIQUE};
}

}  // namespace glim
