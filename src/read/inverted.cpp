// The inverted pass: light modules on a dark ground, read on the plane with
// its darkness turned over; and its last chances after every other pass: a
// window round the finder it saw, then the turned plane with the dark-areas rule.
#include <array>
#include <cstring>
#include <span>

#include "locate/binarize.h"
#include "read/plane_transforms.h"
#include "read/strategies.h"
#include "read/windows.h"

namespace glim {

namespace {

// The slices the inverted pass binarizes on a plane of more than two levels:
// the middle one alone. Light-on-dark symbols read there; each further slice
// costs as much as one of the loop on every picture that reaches the pass.
constexpr std::uint32_t INVERTED_SLICE_SET = 0x01;

// The inverted plane's last chance, after every pass failed: a window round
// the first finder the inverted pass's slices located (of modules up to
// about 8 pixels; the symbol did not read), cut from the inverted plane at
// its own size and read at the loop's other slices, each located grid read
// mirrored as well. The window keeps the cost small on pages of noise,
// whose slices locate finder-like clutter.
constexpr std::uint16_t INVERTED_SPOTS = 1;
constexpr std::uint16_t INVERTED_FINDER_WIDTH = 56;

}  // namespace

void note_inverted_spot(ReadWorkspace& workspace, const ReadContext& context,
                        const LocatorState& state, ReadStatus status) {
    const bool located =
        status >= ReadStatus::FORMAT_UNCORRECTABLE && status <= ReadStatus::DATA_ERROR;
    // A finder without its confirmation, direction or quarter turn: the
    // turned views read the plane turned over again.
    if (status == ReadStatus::FINDER_UNCONFIRMED || status == ReadStatus::ANGLE_UNCORRECTABLE ||
        status == ReadStatus::ORIENTATION_UNKNOWN) {
        workspace.inverted_unsettled = true;
    }
    if (!located && status != ReadStatus::ANGLE_UNCORRECTABLE &&
        status != ReadStatus::ORIENTATION_UNKNOWN) {
        return;
    }
    workspace.inverted_spots[context.slice] = located_spot(context, state);
    workspace.inverted_spotted |= 1u << context.slice;
}

void note_inverted_perspective(ReadWorkspace& workspace, const ReadContext& context,
                               const LocatorState& state, ReadStatus status) {
    if (workspace.inverted_late_read) return;
    // As the slice loop's perspective tries: from the quarter turn the
    // locator found, or from the finder's direction alone.
    PerspectiveStart start = PerspectiveStart::oriented;
    if (status == ReadStatus::ORIENTATION_UNKNOWN) {
        start = PerspectiveStart::directed;
    } else if (status < ReadStatus::FORMAT_UNCORRECTABLE || status > ReadStatus::DATA_ERROR) {
        return;
    }
    std::array<ModuleMatrix, PERSPECTIVE_GRIDS> grids{};
    const std::uint16_t count = sample_perspective_grids(state, start, grids);
    for (std::uint16_t i = 0; i < 2 * count; ++i) {
        const ModuleMatrix& grid = grids[i % count];
        if (decode_matrix(i < count ? grid : transposed(grid), workspace.inverted_late_text,
                          workspace.inverted_late_info, true) == ReadStatus::SUCCESS) {
            workspace.inverted_late_read = true;
            workspace.inverted_late_slice = context.slice;
            return;
        }
    }
}

SliceOutcome run_inverted_late(ReadWorkspace& workspace, const PlaneView&, const SliceHook*) {
    if (!workspace.inverted_late_read) return {ReadStatus::FINDER_NOT_FOUND, 0, Pass::INVERTED};
    std::memcpy(workspace.pass_text.data(), workspace.inverted_late_text.data(), READ_TEXT_SIZE);
    workspace.pass_info = workspace.inverted_late_info;
    return {ReadStatus::SUCCESS, static_cast<std::uint16_t>(workspace.inverted_late_slice + 1),
            Pass::INVERTED};
}

SliceOutcome run_inverted(ReadWorkspace& workspace, const PlaneView& plane, const SliceHook* hook) {
    const std::uint32_t mask = plane.two_level ? 1u : INVERTED_SLICE_SET;
    invert_plane(plane, workspace.pass_plane.data());
    PlaneView view = plane;
    view.pixels = workspace.pass_plane.data();
    workspace.inverted_spotted = 0;
    workspace.inverted_unsettled = false;
    workspace.inverted_late_read = false;
    // Its unsettled finders also get the oblique fit, for the oblique pass: a
    // light-on-dark symbol at a steep slant.
    workspace.oblique_source = ObliqueSource::INVERTED;
    SliceOutcome outcome = run_own_plane(workspace, view, mask, hook,
                                         PASS_SOUND_ONLY | PASS_NOTE_SPOTS | PASS_BOTH_FACES |
                                             PASS_PERSPECTIVE | PASS_BANDS | PASS_OBLIQUE,
                                         PlaneMap{0, 0, 0, 0, 0, 0, true});
    outcome.pass = Pass::INVERTED;
    return outcome;
}

SliceOutcome run_inverted_windows(ReadWorkspace& workspace, const PlaneView& plane,
                                  const SliceHook* hook) {
    SliceOutcome outcome{ReadStatus::FINDER_NOT_FOUND, 0, Pass::INVERTED};
    if (plane.two_level || workspace.inverted_spotted == 0) return outcome;
    std::array<FinderSpot, INVERTED_SPOTS> spots{};
    const std::uint16_t count = distinct_spots(workspace.inverted_spotted, workspace.inverted_spots,
                                               INVERTED_FINDER_WIDTH, spots);
    const std::span<const FinderSpot> kept(spots.data(), count);
    outcome = read_windows(workspace, plane, kept, 1, ALL_SLICES & ~PASS_SLICE_SET,
                           PASS_SOUND_ONLY | PASS_BOTH_FACES | PASS_PERSPECTIVE, hook, false, true);
    outcome.pass = Pass::INVERTED;
    return outcome;
}

// The inverted plane read with the dark-areas rule, the last chance of all:
// light modules inside a large dark area (a symbol on a black label) leave
// blocks of little contrast there, as large dark modules do on a light page.
// Only when the rule has a block to change (block ranges are the same on the
// plane turned over); otherwise these slices would be the inverted pass's own.
SliceOutcome run_inverted_dark_areas(ReadWorkspace& workspace, const PlaneView& plane,
                                     const SliceHook* hook) {
    SliceOutcome outcome{ReadStatus::FINDER_NOT_FOUND, 0, Pass::INVERTED};
    if (plane.two_level ||
        !dark_areas_apply(workspace.plane_block_stats, plane.width, plane.height)) {
        return outcome;
    }
    invert_plane(plane, workspace.pass_plane.data());
    PlaneView view = plane;
    view.pixels = workspace.pass_plane.data();
    outcome = run_own_plane(workspace, view, PASS_SLICE_SET, hook,
                            PASS_SOUND_ONLY | PASS_DARK_AREAS | PASS_BOTH_FACES,
                            PlaneMap{0, 0, 0, 0, 0, 0, true});
    outcome.pass = Pass::INVERTED;
    return outcome;
}

}  // namespace glim
