// The turned views: a finder search scans rows and columns in one order, and
// finder-like runs in a symbol's data can meet it before the finder does, so
// that an upright symbol reads and the same symbol turned does not. When the
// loop (or the inverted pass) saw a finder it could not settle on a picture
// of up to a quarter of the plane, the plane is read again turned by a half
// turn and by either quarter turn, and enlarged 2x as well where it fits; a
// last chance reads a small picture's turned views enlarged 3x.
#include <algorithm>
#include <cstddef>

#include "read/plane_transforms.h"
#include "read/strategies.h"
#include "read/windows.h"

namespace glim {

namespace {

// `plane` turned by `quarters` quarter turns clockwise (1..3), its darkness
// turned over with `inverted`, into `out`; false when the turned plane would
// not fit the plane's bounds.
bool turn_plane(const PlaneView& plane, std::uint16_t quarters, bool inverted, std::uint8_t* out,
                PlaneView& view) {
    const bool quarter = quarters % 2 == 1;
    const std::uint16_t width = quarter ? plane.height : plane.width;
    const std::uint16_t height = quarter ? plane.width : plane.height;
    if (width > MAX_PLANE_WIDTH || height > MAX_PLANE_HEIGHT) return false;
    const std::uint8_t flip = inverted ? 0xFF : 0x00;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = out + std::size_t{y} * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            // The source pixel of (x, y) in the turned plane.
            std::uint32_t sx = x;
            std::uint32_t sy = y;
            if (quarters == 1) {
                sx = y, sy = plane.height - 1 - x;
            } else if (quarters == 2) {
                sx = plane.width - 1 - x, sy = plane.height - 1 - y;
            } else if (quarters == 3) {
                sx = plane.width - 1 - y, sy = x;
            }
            row[x] = static_cast<std::uint8_t>(plane.pixels[std::size_t{sy} * plane.width + sx] ^ flip);
        }
    }
    view = PlaneView{out, width, height, plane.two_level};
    return true;
}

// The turned views read pictures up to a quarter of the plane's area, as a
// symbol's own picture or a crop is: on a full page of a busy ground every
// slice meets finder-like clutter it cannot settle, and three more readings
// of such a page would cost three times the loop.
constexpr std::uint32_t TURNED_PICTURE_PIXELS = MAX_PLANE_WIDTH * MAX_PLANE_HEIGHT / 4;

// A finder that a slice found and could not settle: its row and column hits
// too far apart (2), no direction (3), no quarter turn (4).
bool unsettled_finder(const ReadWorkspace& workspace) {
    for (std::uint16_t s = 0; s < SLICE_COUNT; ++s) {
        if ((workspace.recorded_slices >> s & 1u) == 0) continue;
        const ReadStatus status = workspace.slice_status[s];
        if (status == ReadStatus::FINDER_UNCONFIRMED || status == ReadStatus::ANGLE_UNCORRECTABLE ||
            status == ReadStatus::ORIENTATION_UNKNOWN) {
            return true;
        }
    }
    return false;
}

// The turned views, each read at the factors `first` to `last` (1: as it is,
// else enlarged) where the view fits, until one reads.
SliceOutcome read_turned(ReadWorkspace& workspace, const PlaneView& plane, std::uint16_t first,
                         std::uint16_t last, const SliceHook* hook) {
    SliceOutcome outcome{ReadStatus::FINDER_NOT_FOUND, 0, Pass::TURNED};
    if (std::uint32_t{plane.width} * plane.height > TURNED_PICTURE_PIXELS) return outcome;
    // The loop's own finders on the plane as it is; the inverted pass's, on
    // the plane turned over.
    const bool upright = unsettled_finder(workspace);
    const bool inverted = workspace.inverted_unsettled;
    if (!upright && !inverted) return outcome;
    const std::uint32_t mask = plane.two_level ? 1u : PASS_SLICE_SET;
    for (const bool turned_over : {false, true}) {
        if (turned_over ? !inverted : !upright) continue;
        for (const std::uint16_t quarters : {2, 1, 3}) {
            PlaneView view{};
            if (!turn_plane(plane, quarters, turned_over, workspace.pass_plane.data(), view)) continue;
            for (std::uint16_t factor = first; factor <= last; ++factor) {
                // Small modules, turned: the view enlarged where that fits.
                if (std::uint32_t{view.width} * factor > MAX_PLANE_WIDTH ||
                    std::uint32_t{view.height} * factor > MAX_PLANE_HEIGHT) {
                    break;
                }
                const PlaneView read =
                    factor == 1 ? view
                                : enlarge_plane(view, factor, workspace.enlarged_plane.data());
                const PlaneMap map{0,
                                   0,
                                   plane.width,
                                   plane.height,
                                   static_cast<std::uint8_t>(factor),
                                   static_cast<std::uint8_t>(quarters),
                                   turned_over};
                outcome = run_own_plane(workspace, read, mask, hook,
                                        PASS_SOUND_ONLY | PASS_BOTH_FACES, map);
                if (outcome.status == ReadStatus::SUCCESS) break;
            }
            outcome.pass = Pass::TURNED;
            if (outcome.status == ReadStatus::SUCCESS) return outcome;
        }
    }
    return outcome;
}

}  // namespace

SliceOutcome run_turned(ReadWorkspace& workspace, const PlaneView& plane, const SliceHook* hook) {
    return read_turned(workspace, plane, 1, 2, hook);
}

SliceOutcome run_turned_enlarged(ReadWorkspace& workspace, const PlaneView& plane,
                                 const SliceHook* hook) {
    // Only a picture whose turned views fit 3x: a symbol's own small picture.
    const std::uint32_t longer = std::max(plane.width, plane.height);
    const std::uint32_t shorter = std::min(plane.width, plane.height);
    if (longer * 3 > MAX_PLANE_WIDTH || shorter * 3 > MAX_PLANE_HEIGHT) {
        return {ReadStatus::FINDER_NOT_FOUND, 0, Pass::TURNED};
    }
    return read_turned(workspace, plane, 3, 3, hook);
}

}  // namespace glim
