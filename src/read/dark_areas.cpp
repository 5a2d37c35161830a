// The dark-areas pass: a plane of more than two levels read again at the
// pass slices, blocks of little contrast inside a large dark area taking
// their neighbours' threshold, on the loop's own plane and statistics.
#include "read/strategies.h"

namespace glim {

SliceOutcome run_dark_areas(ReadWorkspace& workspace, const PlaneView& plane,
                            const SliceHook* hook) {
    if (plane.two_level) return {ReadStatus::FINDER_NOT_FOUND, 0, Pass::DARK_AREAS};
    ReadContext context = slice_context(workspace, plane);
    context.pass_options = PASS_SOUND_ONLY | PASS_DARK_AREAS;
    // The plane's statistics stay in the scratch until a pass binarizes a
    // plane of its own; then they come back from the loop's copy.
    if (!workspace.plane_stats_kept) {
        workspace.binarize.block_stats = workspace.plane_block_stats;
        workspace.plane_stats_kept = true;
    }
    context.block_stats_ready = 1;
    // A slice whose thresholds the rule leaves as the loop's takes its status.
    SliceOutcome outcome = run_slices(workspace, context, plane.two_level, PASS_SLICE_SET,
                                      workspace.pass_text, workspace.pass_info, hook, false, true);
    outcome.pass = Pass::DARK_AREAS;
    return outcome;
}

}  // namespace glim
