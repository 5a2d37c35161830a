// The small-modules pass: modules too small for the loop's slices read on the
// plane enlarged 2x and 3x, in windows round the loop's finders or round tiny
// finders, and (a two-level plane with watermark holes) smoothed.
#include <array>
#include <span>

#include "read/plane_transforms.h"
#include "read/strategies.h"
#include "read/tiny_finders.h"
#include "read/windows.h"

namespace glim {

namespace {

// The slices a smoothed two-level plane binarizes: 41, 38 and 34 percent of
// the block range, below the middle, since the smoothed holes leave the dark
// modules lighter than their cores.
constexpr std::uint32_t SMOOTH_SLICE_SET = (1u << 10) | (1u << 12) | (1u << 14);

// The small-modules windows: for a plane too large to be enlarged 3x whole,
// a window round each distinct finder the loop's slices saw (at most
// WINDOW_SPOTS), wide enough for a symbol of 17 modules on any side of its
// finder, enlarged and read.
constexpr std::uint16_t WINDOW_SPOTS = 2;
// Windows are enlarged 3x, so that modules of 1 pixel become 3. The widest
// finder pattern a window is made for: modules up to about 3.4 pixels; the
// loop reads larger ones.
constexpr std::uint16_t WINDOW_FACTOR = 3;
constexpr std::uint16_t WINDOW_FINDER_WIDTH = 24;

SliceOutcome run_finder_windows(ReadWorkspace& workspace, const PlaneView& plane,
                                std::uint32_t mask, const SliceHook* hook) {
    std::array<FinderSpot, WINDOW_SPOTS> spots{};
    const std::uint16_t count =
        distinct_spots(workspace.spotted_slices, workspace.slice_spots, WINDOW_FINDER_WIDTH, spots);
    return read_windows(workspace, plane, std::span<const FinderSpot>(spots.data(), count),
                        WINDOW_FACTOR, mask, PASS_SOUND_ONLY | PASS_BOTH_FACES, hook);
}

// The tiny-finder windows: round each spot where a finder of 1-pixel, then
// of 2-pixel modules may sit on the grey plane (the loop's binarization
// despeckles the first, and its finder search may pair clutter for either),
// a window enlarged to modules of 4 pixels and read, each located grid read
// mirrored as well.
constexpr std::uint16_t TINY_SPOTS = 4;
constexpr std::uint16_t TINY_MODULE_PIXELS = 4;

SliceOutcome run_tiny_windows(ReadWorkspace& workspace, const PlaneView& plane, std::uint32_t mask,
                              const SliceHook* hook) {
    SliceOutcome outcome{ReadStatus::FINDER_NOT_FOUND, 0, Pass::SMALL_MODULES};
    for (std::uint16_t module = 1; module <= 2; ++module) {
        std::array<FinderSpot, TINY_SPOTS> spots{};
        const std::uint16_t count = find_tiny_finders(plane, module, spots);
        outcome = read_windows(workspace, plane, std::span<const FinderSpot>(spots.data(), count),
                               TINY_MODULE_PIXELS / module, mask, PASS_SOUND_ONLY | PASS_BOTH_FACES,
                               hook, true);
        if (outcome.status == ReadStatus::SUCCESS) return outcome;
    }
    return outcome;
}

}  // namespace

// Where the loop's slice saw its finder, for the small-modules windows: the
// finder its row and column hits paired on.
void note_finder_spot(ReadWorkspace& workspace, const ReadContext& context,
                      const LocatorState& state, ReadStatus status) {
    if (status != ReadStatus::SUCCESS && status != ReadStatus::ANGLE_UNCORRECTABLE &&
        status != ReadStatus::ORIENTATION_UNKNOWN) {
        return;
    }
    workspace.slice_spots[context.slice] = located_spot(context, state);
    workspace.spotted_slices |= 1u << context.slice;
}

// The small-modules pass: the plane enlarged 2x, then 3x, each only while it
// fits 1920 x 1280, so that modules of 1 to 2.5 pixels become 3 or more. A
// two-level plane is read enlarged as it is, then with its small light holes
// closed first (the writer's watermark in modules of 3 pixels);
// last, a two-level plane with small light holes is read smoothed.
SliceOutcome run_small_modules(ReadWorkspace& workspace, const PlaneView& plane,
                               const SliceHook* hook) {
    SliceOutcome outcome{ReadStatus::FINDER_NOT_FOUND, 0, Pass::SMALL_MODULES};
    const std::uint32_t mask = plane.two_level ? 1u : PASS_SLICE_SET;
    for (std::uint16_t factor = 2; factor <= 3; ++factor) {
        if (std::uint32_t{plane.width} * factor > MAX_PLANE_WIDTH ||
            std::uint32_t{plane.height} * factor > MAX_PLANE_HEIGHT) {
            // Too large to enlarge whole: windows round the finders instead.
            outcome = run_finder_windows(workspace, plane, mask, hook);
            if (outcome.status == ReadStatus::SUCCESS) return outcome;
            break;
        }
        const std::uint16_t sources = plane.two_level ? 2 : 1;
        for (std::uint16_t source = 0; source < sources; ++source) {
            PlaneView from = plane;
            if (source == 1) {
                close_holes(plane, workspace.pass_plane.data(), workspace);
                from.pixels = workspace.pass_plane.data();
            }
            const PlaneView view = enlarge_plane(from, factor, workspace.enlarged_plane.data());
            // The enlarged plane's unsettled finders also get the oblique
            // fit, for the oblique pass: modules of 1.5 to 2 pixels across
            // a steep slant.
            workspace.oblique_source = ObliqueSource::ENLARGED;
            outcome = run_own_plane(
                workspace, view, mask, hook, PASS_SOUND_ONLY | PASS_BOTH_FACES | PASS_OBLIQUE,
                PlaneMap{0, 0, 0, 0, static_cast<std::uint8_t>(factor), 0, false});
            outcome.pass = Pass::SMALL_MODULES;
            if (outcome.status == ReadStatus::SUCCESS) return outcome;
        }
    }
    // Finders of 1-pixel modules, which no slice's finder search met.
    outcome = run_tiny_windows(workspace, plane, mask, hook);
    if (outcome.status == ReadStatus::SUCCESS) return outcome;
    // Modules of 3 pixels whose watermark holes reach their edges, which
    // close_holes leaves open: the two-level plane smoothed, at its own size.
    // Only a plane with such small light holes is smoothed.
    if (plane.two_level && close_holes(plane, workspace.pass_plane.data(), workspace)) {
        const PlaneView smooth =
            smooth_plane(plane, workspace.enlarged_plane.data(), workspace.pass_plane.data());
        outcome = run_own_plane(workspace, smooth, SMOOTH_SLICE_SET, hook);
        outcome.pass = Pass::SMALL_MODULES;
    }
    return outcome;
}

SliceOutcome run_inverted_small(ReadWorkspace& workspace, const PlaneView& plane,
                                const SliceHook* hook) {
    SliceOutcome outcome{ReadStatus::FINDER_NOT_FOUND, 0, Pass::INVERTED};
    // Light on dark and of small modules: the plane turned over, then
    // enlarged whole as the small-modules pass enlarges it. A plane too large
    // to enlarge has no room for this, and no windows are cut from it: such
    // pages are mostly the noise of a busy ground.
    if (std::uint32_t{plane.width} * 2 > MAX_PLANE_WIDTH ||
        std::uint32_t{plane.height} * 2 > MAX_PLANE_HEIGHT) {
        return outcome;
    }
    invert_plane(plane, workspace.pass_plane.data());
    PlaneView turned = plane;
    turned.pixels = workspace.pass_plane.data();
    const std::uint32_t mask = plane.two_level ? 1u : PASS_SLICE_SET;
    for (std::uint16_t factor = 2; factor <= 3; ++factor) {
        if (std::uint32_t{plane.width} * factor > MAX_PLANE_WIDTH ||
            std::uint32_t{plane.height} * factor > MAX_PLANE_HEIGHT) {
            break;
        }
        const PlaneView view = enlarge_plane(turned, factor, workspace.enlarged_plane.data());
        outcome = run_own_plane(workspace, view, mask, hook, PASS_SOUND_ONLY | PASS_BOTH_FACES,
                                PlaneMap{0, 0, 0, 0, static_cast<std::uint8_t>(factor), 0, true});
        outcome.pass = Pass::INVERTED;
        if (outcome.status == ReadStatus::SUCCESS) return outcome;
    }
    return outcome;
}

}  // namespace glim
