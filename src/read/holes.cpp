// The holes pass: a two-level plane whose dark modules are pierced by small
// light holes (a watermark) read again with those holes closed, at the
// loop's one slice; planes of more levels are left to the other passes.
#include "read/plane_transforms.h"
#include "read/strategies.h"
#include "read/windows.h"

namespace glim {

SliceOutcome run_holes(ReadWorkspace& workspace, const PlaneView& plane, const SliceHook* hook) {
    if (!plane.two_level) return {ReadStatus::FINDER_NOT_FOUND, 0, Pass::HOLES};
    close_holes(plane, workspace.pass_plane.data(), workspace);
    PlaneView view = plane;
    view.pixels = workspace.pass_plane.data();
    SliceOutcome outcome = run_own_plane(workspace, view, 1u, hook);
    outcome.pass = Pass::HOLES;
    return outcome;
}

}  // namespace glim
