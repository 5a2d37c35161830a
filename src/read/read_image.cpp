// The reader core's slice loop: threshold slices, and for each one the
// binarized image, the located finder, the turned tries of sampling and the
// decoder; then, when no slice reads, the second chances (strategies.h), each
// in a file of its own, over the same stages.
#include "read/read_image.h"

#include <array>
#include <cstring>
#include <span>

#include "locate/binarize.h"
#include "locate/read_attempt.h"
#include "read/read_tries.h"
#include "read/strategies.h"

namespace glim {

namespace {

// A located symbol whose format, codewords or bit stream fail to decode.
bool located_status(ReadStatus status) {
    return status >= ReadStatus::FORMAT_UNCORRECTABLE && status <= ReadStatus::DATA_ERROR;
}

// A status the binarization gives a plane it refuses, which every pass would
// refuse alike.
bool refused_status(ReadStatus status) {
    return status == ReadStatus::IMAGE_SIZE_INVALID || status == ReadStatus::SLICE_INVALID ||
           status == ReadStatus::REGION_INVALID;
}

// For a grader, the grid of a finder whose direction the locator measured
// but not its quarter turn: centred on the finder, the finder's width its
// extent both ways, the turn left open (4).
void note_unturned_grid(GridRecord& record, const ReadContext& context, const LocatorState& state) {
    if (record.located_set) return;
    LocatorState centred = state;
    centred.origin_x = state.finder_x;
    centred.origin_y = state.finder_y;
    centred.orientation = 4;
    centred.extent_x = state.finder_width;
    centred.extent_y = state.finder_width;
    record.located = sampled_grid(centred, static_cast<std::int16_t>(context.region_x),
                                  static_cast<std::int16_t>(context.region_y));
    record.located_set = true;
}

// The grid of the try that read, in the pixels of the plane read, and how
// that plane maps to the loop's; the last read's wins.
void note_decoded_grid(GridRecord& record, const ReadContext& context, const LocatorState& state,
                       bool mirrored) {
    record.decoded = sampled_grid(state, static_cast<std::int16_t>(context.region_x),
                                  static_cast<std::int16_t>(context.region_y));
    record.decoded_map = record.map;
    record.decoded_mirrored = mirrored;
    record.decoded_set = true;
}

// read_symbol, and with `loop` (the slice loop's workspace) the notes the
// loop takes on the slice for the second chances: where its finder was, the
// mirrored and perspective tries on the same located symbol, its finder
// bands. With `spotter` (the workspace of a pass over the inverted plane), where its
// finder was (PASS_NOTE_SPOTS), the perspective tries (PASS_PERSPECTIVE) and the
// other finder bands (PASS_BANDS). With `oblique` (a pass's workspace), the
// oblique tries on a finder it could not settle, as the loop makes them.
ReadStatus read_located(const ReadContext& context, std::span<char> text, SymbolInfo& info,
                        ReadWorkspace* loop, ReadWorkspace* spotter,
                        ReadWorkspace* oblique = nullptr) {
    ReadStatus status = validate_read_context(context);
    if (status != ReadStatus::SUCCESS) {
        return status;
    }
    info = SymbolInfo{};
    LocatorState state;
    status = locate_in_slice(context, state);
    if (loop != nullptr) note_finder_spot(*loop, context, state, status);
    const bool spots = (context.pass_options & PASS_NOTE_SPOTS) != 0;
    const bool slant = (context.pass_options & PASS_PERSPECTIVE) != 0;
    const bool bands = (context.pass_options & PASS_BANDS) != 0;
    if (spotter != nullptr && spots) note_inverted_spot(*spotter, context, state, status);
    if (status != ReadStatus::SUCCESS) {
        // A finder cut by the plane's edge, for the edge windows.
        if (loop != nullptr && status == ReadStatus::FINDER_UNCONFIRMED) {
            note_edge_spots(*loop, context, state);
        }
        // A finder and its direction without a quarter turn: the slant may
        // hide the timing patterns from the orientation's bands.
        if (loop != nullptr && status == ReadStatus::ORIENTATION_UNKNOWN) {
            if (context.read_grid != nullptr)
                note_unturned_grid(*context.read_grid, context, state);
            perspective_tries(state, PerspectiveStart::directed, context.slice, *loop);
        }
        // A finder with no direction, or no quarter turn: a steep slant may
        // bend its edge past the rotation estimate; the oblique fit needs
        // neither.
        if (status == ReadStatus::ANGLE_UNCORRECTABLE ||
            status == ReadStatus::ORIENTATION_UNKNOWN) {
            if (loop != nullptr) oblique_tries(state, context.slice, *loop, ObliqueSource::LOOP);
            if (oblique != nullptr) {
                oblique_tries(state, context.slice, *oblique, oblique->oblique_source);
            }
        }
        if (spotter != nullptr && slant)
            note_inverted_perspective(*spotter, context, state, status);
        // Last, since the band check changes the state's bands and finder.
        if (loop != nullptr) note_band_hits(*loop, context, state, status);
        if (spotter != nullptr && bands) note_inverted_bands(*spotter, context, state, status);
        return status;
    }
    if (context.read_grid != nullptr && loop != nullptr && !context.read_grid->located_set) {
        context.read_grid->located =
            sampled_grid(state, static_cast<std::int16_t>(context.region_x),
                         static_cast<std::int16_t>(context.region_y));
        context.read_grid->located_set = true;
    }
    const std::int32_t a = state.dir_x;
    const std::int32_t b = state.dir_y;
    const bool mirrored = (context.pass_options & PASS_MIRRORED) != 0;
    const bool sound_only = (context.pass_options & PASS_SOUND_ONLY) != 0;
    const bool both_faces = (context.pass_options & PASS_BOTH_FACES) != 0;
    SampledTries kept;
    status = read_tries(state, a, b, mirrored, sound_only, text, info,
                        (loop != nullptr || both_faces) && !mirrored ? &kept : nullptr);
    // A pass that reads both faces tries the transposed grid on the same
    // located symbol when the grid's format, codewords or bit stream fail.
    if (both_faces && located_status(status)) {
        info = SymbolInfo{};
        std::int32_t read_try = -1;
        const ReadStatus other = mirrored ? read_tries(state, a, b, false, sound_only, text, info)
                                          : mirrored_tries(kept, text, info, &read_try);
        if (other == ReadStatus::SUCCESS) {
            if (context.read_grid != nullptr) {
                // The grid turned as the kept try that read.
                LocatorState turned = state;
                if (read_try >= 0) {
                    const TryDirection direction = try_direction(a, b, read_try);
                    turned.dir_x = direction.dir_x;
                    turned.dir_y = direction.dir_y;
                }
                note_decoded_grid(*context.read_grid, context, turned, !mirrored);
            }
            return ReadStatus::SUCCESS;
        }
    }
    if (status == ReadStatus::SUCCESS && context.read_grid != nullptr) {
        note_decoded_grid(*context.read_grid, context, state, mirrored);
    }
    if (spotter != nullptr && slant) note_inverted_perspective(*spotter, context, state, status);
    if (loop != nullptr && located_status(status)) {
        note_mirrored_tries(*loop, state, a, b, mirrored, kept, context.slice);
        if (status == ReadStatus::FORMAT_UNCORRECTABLE && !mirrored) {
            note_format_tries(*loop, kept, context.slice);
        }
        perspective_tries(state, PerspectiveStart::oriented, context.slice, *loop);
        oblique_tries(state, context.slice, *loop, ObliqueSource::LOOP);
    }
    if (oblique != nullptr && located_status(status)) {
        oblique_tries(state, context.slice, *oblique, oblique->oblique_source);
    }
    if (loop != nullptr) note_band_hits(*loop, context, state, status);
    if (spotter != nullptr && bands) note_inverted_bands(*spotter, context, state, status);
    return status;
}

// The slice loop over the whole plane: every slice until one reads, with the
// notes for the second chances. When none reads and the binarization took
// the plane, its block statistics are kept for the passes.
SliceOutcome run_slice_loop(ReadWorkspace& workspace, const PlaneView& plane, std::span<char> text,
                            SymbolInfo& info, const SliceHook* hook) {
    const SliceOutcome outcome =
        run_slices(workspace, slice_context(workspace, plane), plane.two_level, ALL_SLICES, text,
                   info, hook, true, false);
    if (outcome.status != ReadStatus::SUCCESS && !refused_status(outcome.status)) {
        workspace.plane_stats_kept = true;
        workspace.plane_block_stats = workspace.binarize.block_stats;
    }
    return outcome;
}

}  // namespace

SliceOutcome run_slices(ReadWorkspace& workspace, ReadContext context, bool two_level,
                        std::uint32_t mask, std::span<char> text, SymbolInfo& info,
                        const SliceHook* hook, bool loop, bool known_failures) {
    SliceOutcome outcome{ReadStatus::SUCCESS, 0, Pass::SLICES};
    const std::uint32_t blocks = block_count(context.image_width, context.image_height);
    const std::uint8_t* const thresholds = workspace.binarize.block_threshold_byte.data();
    std::array<std::uint8_t, BINARIZE_MAX_BLOCKS * BINARIZE_MAX_BLOCKS> previous{};
    bool have_previous = false;
    if (loop) {
        workspace.located_slices = 0;
        workspace.recorded_slices = 0;
        workspace.mirror_read = false;
        workspace.format_read = false;
        workspace.spotted_slices = 0;
        workspace.banded_slices = 0;
        workspace.band_images_kept = 0;
        workspace.mirror_status = ReadStatus::FINDER_NOT_FOUND;
        workspace.perspective_tried = false;
        workspace.perspective_read = false;
        workspace.perspective_status = ReadStatus::FINDER_NOT_FOUND;
        workspace.oblique_fits = {};
        workspace.oblique_read = false;
        workspace.edge_spot_count = 0;
    }
    for (std::uint16_t slice = 0; slice < SLICE_COUNT; ++slice) {
        if ((mask >> slice & 1u) == 0) continue;
        context.slice = slice;
        outcome.slices = static_cast<std::uint16_t>(slice + 1);
        outcome.status = compute_block_thresholds(context);
        if (outcome.status != ReadStatus::SUCCESS) {
            if (hook != nullptr && hook->binarized != nullptr) {
                hook->binarized(hook->user, context, outcome.status);
            }
            break;
        }
        context.block_stats_ready = 1;
        bool known = have_previous && std::memcmp(thresholds, previous.data(), blocks) == 0;
        if (!known && known_failures) {
            for (std::uint16_t s = 0; s < SLICE_COUNT && !known; ++s) {
                if ((workspace.recorded_slices >> s & 1u) != 0 &&
                    std::memcmp(thresholds, workspace.slice_thresholds[s].data(), blocks) == 0) {
                    outcome.status = workspace.slice_status[s];
                    known = true;
                }
            }
        } else if (known) {
            outcome.status = workspace.previous_status;
        }
        if (!known) {
            std::memcpy(previous.data(), thresholds, blocks);
            have_previous = true;
            binarize_with_thresholds(context);
            if (hook != nullptr && hook->binarized != nullptr) {
                hook->binarized(hook->user, context, ReadStatus::SUCCESS);
            }
            const std::uint8_t options = context.pass_options;
            outcome.status = read_located(
                context, text, info, loop ? &workspace : nullptr,
                (options & (PASS_NOTE_SPOTS | PASS_PERSPECTIVE | PASS_BANDS)) != 0 ? &workspace
                                                                                   : nullptr,
                (options & PASS_OBLIQUE) != 0 ? &workspace : nullptr);
            if (hook != nullptr && hook->attempted != nullptr) {
                hook->attempted(hook->user, context, outcome.status);
            }
            workspace.previous_status = outcome.status;
        }
        if (loop) {
            std::memcpy(workspace.slice_thresholds[slice].data(), thresholds, blocks);
            workspace.slice_status[slice] = outcome.status;
            workspace.recorded_slices |= 1u << slice;
            if (located_status(outcome.status)) workspace.located_slices |= 1u << slice;
        }
        if (outcome.status == ReadStatus::SUCCESS || two_level ||
            (loop && workspace.loop_kept_reads && workspace.mirror_read)) {
            break;
        }
    }
    return outcome;
}

// The public face's pass_name (glim/read.h): the names glimsa's report gives.
std::string_view pass_name(Pass pass) {
    switch (pass) {
        case Pass::SLICES:
            return "slices";
        case Pass::HOLES:
            return "holes";
        case Pass::MIRRORED:
            return "mirrored";
        case Pass::INVERTED:
            return "inverted";
        case Pass::DARK_AREAS:
            return "dark areas";
        case Pass::SMALL_MODULES:
            return "small modules";
        case Pass::BANDS:
            return "bands";
        case Pass::PERSPECTIVE:
            return "perspective";
        case Pass::EDGE:
            return "edge";
        case Pass::FORMAT:
            return "format";
        case Pass::TURNED:
            return "turned";
        case Pass::OBLIQUE:
            return "oblique";
        case Pass::FINDER_WINDOWS:
            return "finder windows";
        default:
            return "";
    }
}

FittedPlace fitted_place(const ReadWorkspace& workspace, const GridCorners& corners,
                         bool transposed) {
    FittedPlace place{};
    for (std::size_t k = 0; k < 4; ++k) {
        place.corners[k] = {corners[k].x + REGION_INSET, corners[k].y + REGION_INSET};
    }
    place.map = workspace.read_grid != nullptr ? workspace.read_grid->map : PlaneMap{};
    place.transposed = transposed;
    return place;
}

void record_fitted_place(ReadWorkspace& workspace, const FittedPlace& place) {
    if (workspace.read_grid == nullptr) return;
    workspace.read_grid->decoded_corners = place.corners;
    workspace.read_grid->decoded_map = place.map;
    workspace.read_grid->decoded_mirrored = place.transposed;
    workspace.read_grid->decoded_corners_set = true;
}

ReadStatus read_symbol(const ReadContext& context, std::span<char> text, SymbolInfo& info) {
    return read_located(context, text, info, nullptr, nullptr);
}

ReadContext slice_context(ReadWorkspace& workspace, const PlaneView& plane) {
    ReadContext context{};
    context.image_width = plane.width;
    context.image_height = plane.height;
    context.pixels = plane.pixels;
    context.region_x = REGION_INSET;
    context.region_y = REGION_INSET;
    // Wraps for an image narrower or lower than 4 pixels; the checks reject it.
    context.region_width = static_cast<std::uint16_t>(plane.width - 2 * REGION_INSET);
    context.region_height = static_cast<std::uint16_t>(plane.height - 2 * REGION_INSET);
    context.binary_image = workspace.binary_image.data();
    context.scratch = &workspace.binarize;
    context.finder_scratch = &workspace.finder;
    context.read_grid = workspace.read_grid;
    return context;
}

SliceOutcome read_plane(ReadWorkspace& workspace, const PlaneView& plane, std::span<char> text,
                        SymbolInfo& info, const SliceHook* hook) {
    const SliceOutcome outcome = run_slice_loop(workspace, plane, text, info, hook);
    if (outcome.status == ReadStatus::SUCCESS || refused_status(outcome.status)) return outcome;
    if (workspace.loop_kept_reads) {
        const SliceOutcome second = run_mirrored(workspace, plane, hook);
        if (second.status == ReadStatus::SUCCESS) {
            std::memcpy(text.data(), workspace.pass_text.data(), READ_TEXT_SIZE);
            info = workspace.pass_info;
            return second;
        }
    }
    if (workspace.slice_loop_only) return outcome;
    // The second chances in their order, cheapest first, then the inverted
    // plane's last chances; the first that reads hands over its text and
    // summary.
    for (const SecondChance second_chance :
         {run_holes, run_mirrored, run_inverted, run_dark_areas, run_small_modules, run_perspective,
          run_bands, run_inverted_windows, run_inverted_dark_areas, run_edge, run_inverted_small,
          run_turned, run_format, run_inverted_late, run_edge_enlarged, run_turned_enlarged,
          run_edge_windows, run_oblique}) {
        const SliceOutcome second = second_chance(workspace, plane, hook);
        if (second.status == ReadStatus::SUCCESS) {
            std::memcpy(text.data(), workspace.pass_text.data(), READ_TEXT_SIZE);
            info = workspace.pass_info;
            return second;
        }
    }
    return outcome;
}

}  // namespace glim
