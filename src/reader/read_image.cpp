// The reader core's loop: threshold slices, and for each one the binarized
// image, the located finder, the turned tries of sampling and the decoder;
// then, when no slice reads, the second-chance passes over the same stages.
#include "reader/read_image.h"

#include <cstring>

#include "locator/read_attempt.h"
#include "locator/sampling.h"

namespace glim {

namespace {

constexpr std::uint32_t ALL_SLICES = (1u << SLICE_COUNT) - 1;
// The slices a pass over a plane of more than two levels binarizes: the five
// round the middle of the block range, where the loop reads most symbols.
constexpr std::uint32_t PASS_SLICE_SET = 0x1F;

// The module matrix turned over about its diagonal, as a mirrored symbol
// samples: module (x, y) becomes (y, x).
ModuleMatrix transposed(const ModuleMatrix& matrix) {
    ModuleMatrix out{};
    constexpr std::uint16_t stride = (MATRIX_SIDE + 7) / 8;
    for (std::uint16_t y = 0; y < MATRIX_SIDE; ++y) {
        for (std::uint16_t x = 0; x < MATRIX_SIDE; ++x) {
            if (module_at(matrix, x, y) == 1) {
                out.bytes[static_cast<std::size_t>(x) * stride + y / 8] |=
                    static_cast<std::uint8_t>(0x80U >> (y % 8));
            }
        }
    }
    return out;
}

// The tries of one read attempt on a located symbol, the grid turned about
// the finder's direction (a, b); 0 at the first that decodes, otherwise the
// status of the last try that ran.
Status read_tries(LocatorState& state, std::int32_t a, std::int32_t b, bool mirrored,
                  bool sound_only, std::span<char> text, SymbolInfo& info) {
    Status status = 0;
    ModuleMatrix matrix{};
    for (std::int32_t t = 0; t < READ_TRIES; ++t) {
        // A skipped try leaves the status as the previous try left it.
        if (!sample_try(state, a, b, t, matrix)) {
            continue;
        }
        status = decode_matrix(mirrored ? transposed(matrix) : matrix, text, info, sound_only);
        if (status == 0) {
            return 0;
        }
    }
    return status;
}

// read_symbol, and with `mirror` (the slice loop's workspace): when the
// symbol is located but does not read, and no earlier slice's mirrored grid
// has read, the tries the mirrored pass would make on this slice's bits,
// made at once on the same located symbol. Their outcome waits in the
// workspace for the pass.
Status read_located(const ReadContext& context, std::span<char> text, SymbolInfo& info,
                    ReadWorkspace* mirror) {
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
    const bool mirrored = (context.pass_options & PASS_MIRRORED) != 0;
    const bool sound_only = (context.pass_options & PASS_SOUND_ONLY) != 0;
    status = read_tries(state, a, b, mirrored, sound_only, text, info);
    if (mirror != nullptr && !mirror->mirror_read && status >= reader_status::FORMAT_UNCORRECTABLE &&
        status <= reader_status::DATA_ERROR) {
        mirror->mirror_info = SymbolInfo{};
        mirror->mirror_status =
            read_tries(state, a, b, true, true, mirror->mirror_text, mirror->mirror_info);
        mirror->mirror_read = mirror->mirror_status == 0;
        mirror->mirror_slice = context.slice;
    }
    return status;
}

// The slices of `mask` in their order, over the context's plane, until one
// reads. A slice whose block thresholds match those of the slice binarized
// before it would give the same BinaryImage, so it takes that slice's status
// without a binarization or an attempt of its own. The slice loop (`loop`)
// records each slice's thresholds and status in the workspace and sets bit s
// of located_slices for each slice s that located a symbol. With
// `known_failures`, a slice whose thresholds match a recorded slice of the
// loop (which failed, and read every symbol this one could) takes its status
// too. The outcome is that of the last slice.
SliceOutcome run_slices(ReadWorkspace& workspace, ReadContext context, bool two_level,
                        std::uint32_t mask, std::span<char> text, SymbolInfo& info,
                        const SliceHook* hook, bool loop, bool known_failures) {
    SliceOutcome outcome{0, 0, PASS_SLICES};
    const std::uint32_t blocks = block_count(context.image_width, context.image_height);
    const std::uint8_t* const thresholds = workspace.binarize.block_threshold_byte.data();
    std::array<std::uint8_t, BINARIZE_MAX_BLOCKS * BINARIZE_MAX_BLOCKS> previous{};
    bool have_previous = false;
    if (loop) {
        workspace.located_slices = 0;
        workspace.recorded_slices = 0;
        workspace.mirror_read = false;
        workspace.mirror_status = reader_status::FINDER_NOT_FOUND;
    }
    for (std::uint16_t slice = 0; slice < SLICE_COUNT; ++slice) {
        if ((mask >> slice & 1u) == 0) continue;
        context.slice = slice;
        outcome.slices = static_cast<std::uint16_t>(slice + 1);
        outcome.status = compute_block_thresholds(context);
        if (outcome.status != 0) {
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
                hook->binarized(hook->user, context, 0);
            }
            outcome.status = read_located(context, text, info, loop ? &workspace : nullptr);
            if (hook != nullptr && hook->attempted != nullptr) {
                hook->attempted(hook->user, context, outcome.status);
            }
            workspace.previous_status = outcome.status;
        }
        if (loop) {
            std::memcpy(workspace.slice_thresholds[slice].data(), thresholds, blocks);
            workspace.slice_status[slice] = outcome.status;
            workspace.recorded_slices |= 1u << slice;
            if (outcome.status >= reader_status::FORMAT_UNCORRECTABLE &&
                outcome.status <= reader_status::DATA_ERROR) {
                workspace.located_slices |= 1u << slice;
            }
        }
        if (outcome.status == 0 || two_level) {
            break;
        }
    }
    return outcome;
}

// The plane turned over: light on dark becomes dark on light. 255 - v of a
// byte is its complement, so whole vectors of sixteen bytes turn at once.
void invert_plane(const PlaneView& plane, std::uint8_t* out) {
    typedef std::uint8_t Bytes __attribute__((vector_size(16)));
    const std::size_t size = std::size_t{plane.width} * plane.height;
    std::size_t i = 0;
    for (; i + sizeof(Bytes) <= size; i += sizeof(Bytes)) {
        Bytes v;
        std::memcpy(&v, plane.pixels + i, sizeof v);
        v = ~v;
        std::memcpy(out + i, &v, sizeof v);
    }
    for (; i < size; ++i) out[i] = static_cast<std::uint8_t>(255 - plane.pixels[i]);
}

// A two-level plane with its small light holes closed: a light pixel in a
// light run of one or two pixels between dark ones both along its row and
// along its column takes the dark level. The row marks go to `marks` (one bit
// a pixel, BINARY_IMAGE_BYTES), before the binarization overwrites them.
void close_holes(const PlaneView& plane, std::uint8_t* out, std::uint8_t* marks) {
    const std::size_t width = plane.width;
    const std::size_t height = plane.height;
    const std::size_t size = width * height;
    std::uint8_t low = 255;
    std::uint8_t high = 0;
    for (std::size_t i = 0; i < size; ++i) {
        low = plane.pixels[i] < low ? plane.pixels[i] : low;
        high = plane.pixels[i] > high ? plane.pixels[i] : high;
    }
    std::memcpy(out, plane.pixels, size);
    if (low == high) return;
    const auto dark = [&](std::size_t i) { return plane.pixels[i] == high; };
    std::memset(marks, 0, (size + 7) / 8);
    // Along the rows: light runs of one or two pixels with dark on both sides.
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t row = y * width;
        for (std::size_t x = 1; x + 1 < width; ++x) {
            if (dark(row + x) || !dark(row + x - 1)) continue;
            const std::size_t end = dark(row + x + 1) ? x + 1 : x + 2;
            if (end >= width || !dark(row + end)) continue;
            for (std::size_t k = x; k < end; ++k) marks[(row + k) / 8] |= static_cast<std::uint8_t>(1u << ((row + k) % 8));
        }
    }
    // Down the columns, the same; only pixels marked on their row close.
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t y = 1; y + 1 < height; ++y) {
            const std::size_t i = y * width + x;
            if (dark(i) || !dark(i - width)) continue;
            const std::size_t end = dark(i + width) ? y + 1 : y + 2;
            if (end >= height || !dark(end * width + x)) continue;
            for (std::size_t k = y; k < end; ++k) {
                const std::size_t j = k * width + x;
                if ((marks[j / 8] >> (j % 8) & 1u) != 0) out[j] = high;
            }
        }
    }
}

// The plane enlarged `factor` times by nearest neighbour: each pixel becomes a
// factor x factor square, so a two-level plane stays two-level. The caller
// has checked that the result fits 1920 x 1280.
PlaneView enlarge_plane(const PlaneView& plane, std::uint16_t factor, std::uint8_t* out) {
    const std::size_t width = plane.width;
    const std::size_t out_width = width * factor;
    for (std::size_t y = 0; y < plane.height; ++y) {
        const std::uint8_t* const in = plane.pixels + y * width;
        std::uint8_t* const row = out + y * factor * out_width;
        for (std::size_t x = 0; x < width; ++x) {
            std::memset(row + x * factor, in[x], factor);
        }
        for (std::uint16_t k = 1; k < factor; ++k) {
            std::memcpy(row + k * out_width, row, out_width);
        }
    }
    return {out, static_cast<std::uint16_t>(out_width),
            static_cast<std::uint16_t>(plane.height * factor), plane.two_level};
}

// The slices of a pass over its own plane `view` (not the loop's), sound
// symbols only; text and summary land in the workspace's own buffers.
SliceOutcome run_own_plane(ReadWorkspace& workspace, const PlaneView& view, std::uint32_t mask,
                           const SliceHook* hook) {
    ReadContext context = slice_context(workspace, view);
    context.pass_options = PASS_SOUND_ONLY;
    context.block_stats_ready = 0;
    workspace.plane_stats_kept = false;
    return run_slices(workspace, context, view.two_level, mask, workspace.pass_text,
                      workspace.pass_info, hook, false, false);
}

// The small-modules pass: the plane enlarged 2x, then 3x, each only while it
// fits 1920 x 1280, so that modules of 1 to 2.5 pixels become 3 or more. A
// two-level plane is read enlarged as it is, then with its small light holes
// closed first (the writer's watermark in modules of 3 pixels).
SliceOutcome run_small_modules(ReadWorkspace& workspace, const PlaneView& plane,
                               const SliceHook* hook) {
    SliceOutcome outcome{reader_status::FINDER_NOT_FOUND, 0, PASS_SMALL};
    const std::uint32_t mask = plane.two_level ? 1u : PASS_SLICE_SET;
    for (std::uint16_t factor = 2; factor <= 3; ++factor) {
        if (std::uint32_t{plane.width} * factor > MAX_IMAGE_WIDTH ||
            std::uint32_t{plane.height} * factor > MAX_IMAGE_HEIGHT) {
            break;
        }
        const std::uint16_t sources = plane.two_level ? 2 : 1;
        for (std::uint16_t source = 0; source < sources; ++source) {
            PlaneView from = plane;
            if (source == 1) {
                close_holes(plane, workspace.pass_plane.data(), workspace.binary_image.data());
                from.pixels = workspace.pass_plane.data();
            }
            const PlaneView view = enlarge_plane(from, factor, workspace.enlarged_plane.data());
            outcome = run_own_plane(workspace, view, mask, hook);
            outcome.pass = PASS_SMALL;
            if (outcome.status == 0) return outcome;
        }
    }
    return outcome;
}

// One second-chance pass: its plane and options, then the slices it reads.
// Text and summary land in the workspace's own buffers.
SliceOutcome run_pass(ReadWorkspace& workspace, const PlaneView& plane, std::uint16_t pass,
                      const SliceHook* hook) {
    const SliceOutcome skipped{reader_status::FINDER_NOT_FOUND, 0, pass};
    PlaneView view = plane;
    std::uint32_t mask = plane.two_level ? 1u : PASS_SLICE_SET;
    std::uint8_t options = PASS_SOUND_ONLY;
    switch (pass) {
        case PASS_HOLES:
            if (!plane.two_level) return skipped;
            close_holes(plane, workspace.pass_plane.data(), workspace.binary_image.data());
            view.pixels = workspace.pass_plane.data();
            break;
        case PASS_MIRROR: {
            // The slice loop made this pass's tries on each located slice
            // already, up to the first that read.
            if (workspace.located_slices == 0) return skipped;
            if (!workspace.mirror_read) return {workspace.mirror_status, 0, pass};
            std::memcpy(workspace.pass_text.data(), workspace.mirror_text.data(), TEXT_SIZE);
            workspace.pass_info = workspace.mirror_info;
            return {0, static_cast<std::uint16_t>(workspace.mirror_slice + 1), pass};
        }
        case PASS_INVERTED:
            invert_plane(plane, workspace.pass_plane.data());
            view.pixels = workspace.pass_plane.data();
            break;
        case PASS_DARK:
            if (plane.two_level) return skipped;
            options |= PASS_DARK_AREAS;
            break;
        case PASS_SMALL:
            return run_small_modules(workspace, plane, hook);
        default:
            return skipped;
    }
    if (mask == 0) return skipped;
    ReadContext context = slice_context(workspace, view);
    context.pass_options = options;
    // The plane's statistics stay in the scratch until a pass binarizes a
    // plane of its own; then they come back from the loop's copy.
    const bool own_plane = view.pixels != plane.pixels;
    if (!own_plane && !workspace.plane_stats_kept) {
        workspace.binarize.block_stats = workspace.plane_block_stats;
        workspace.plane_stats_kept = true;
    workspace.plane_block_stats = workspace.binarize.block_stats;
    }
    context.block_stats_ready = own_plane ? 0 : 1;
    if (own_plane) workspace.plane_stats_kept = false;
    SliceOutcome outcome = run_slices(workspace, context, plane.two_level, mask,
                                      workspace.pass_text, workspace.pass_info, hook, false,
                                      pass == PASS_DARK);
    outcome.pass = pass;
    return outcome;
}

}  // namespace

const char* pass_name(std::uint16_t pass) {
    switch (pass) {
        case PASS_SLICES:
            return "slices";
        case PASS_HOLES:
            return "holes";
        case PASS_MIRROR:
            return "mirrored";
        case PASS_INVERTED:
            return "inverted";
        case PASS_DARK:
            return "dark areas";
        case PASS_SMALL:
            return "small modules";
        default:
            return "";
    }
}

Status read_symbol(const ReadContext& context, std::span<char> text, SymbolInfo& info) {
    return read_located(context, text, info, nullptr);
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
    const SliceOutcome outcome = run_slices(workspace, slice_context(workspace, plane),
                                            plane.two_level, ALL_SLICES, text, info, hook, true,
                                            false);
    // A plane the binarization refuses is refused by every pass alike.
    if (outcome.status == 0 || outcome.status == reader_status::IMAGE_SIZE_INVALID ||
        outcome.status == reader_status::SLICE_INVALID ||
        outcome.status == reader_status::REGION_INVALID) {
        return outcome;
    }
    workspace.plane_stats_kept = true;
    workspace.plane_block_stats = workspace.binarize.block_stats;
    if (workspace.slice_loop_only) return outcome;
    for (std::uint16_t pass = PASS_SLICES + 1; pass < PASS_COUNT; ++pass) {
        const SliceOutcome second = run_pass(workspace, plane, pass, hook);
        if (second.status == 0) {
            std::memcpy(text.data(), workspace.pass_text.data(), TEXT_SIZE);
            info = workspace.pass_info;
            return second;
        }
    }
    return outcome;
}

}  // namespace glim
