// The reader core's loop: threshold slices, and for each one the binarized
// image, the located finder, the turned tries of sampling and the decoder.
#include "reader/read_image.h"

#include "locator/read_attempt.h"
#include "locator/sampling.h"

namespace glim {

Status read_symbol(const ReadContext& context, std::span<char> text, SymbolInfo& info) {
    Status status = validate_read_context(context);
    if (status != 0) {
        return status;
    }
    info = SymbolInfo{};
    LocatorState state;
    status = locate_in_slice(context, state);
    if (status != 0) {
        return status;
    }
    const std::int32_t a = state.dir_x;
    const std::int32_t b = state.dir_y;
    ModuleMatrix matrix{};
    for (std::int32_t t = 0; t < READ_TRIES; ++t) {
        // A skipped try leaves the status as the previous try left it.
        if (!sample_try(state, a, b, t, matrix)) {
            continue;
        }
        status = decode_matrix(matrix, text, info);
        if (status == 0) {
            return 0;
        }
    }
    return status;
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
    return context;
}

SliceOutcome read_plane(ReadWorkspace& workspace, const PlaneView& plane, std::span<char> text,
                        SymbolInfo& info, const SliceHook* hook) {
    ReadContext context = slice_context(workspace, plane);
    SliceOutcome outcome{0, 0};
    for (std::uint16_t slice = 0; slice < SLICE_COUNT; ++slice) {
        context.slice = slice;
        outcome.slices = static_cast<std::uint16_t>(slice + 1);
        outcome.status = binarize_region(context);
        if (hook != nullptr && hook->binarized != nullptr) {
            hook->binarized(hook->user, context, outcome.status);
        }
        if (outcome.status != 0) {
            break;
        }
        outcome.status = read_symbol(context, text, info);
        if (hook != nullptr && hook->attempted != nullptr) {
            hook->attempted(hook->user, context, outcome.status);
        }
        if (outcome.status == 0 || plane.two_level) {
            break;
        }
    }
    return outcome;
}

}  // namespace glim
