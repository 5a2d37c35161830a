// The reader core's loop: threshold slices, and for each one the binarized
// image, the located finder, the turned tries of sampling and the decoder;
// then, when no slice reads, the second-chance passes over the same stages.
#include "read/read_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "locate/finder_bands.h"
#include "locate/finder_search.h"
#include "locate/perspective.h"
#include "locate/read_attempt.h"
#include "locate/sampling.h"
#include "read/tiny_finders.h"

namespace glim {

namespace {

constexpr std::uint32_t ALL_SLICES = (1u << SLICE_COUNT) - 1;
// The slices a pass over a plane of more than two levels binarizes: the five
// round the middle of the block range, where the loop reads most symbols.
constexpr std::uint32_t PASS_SLICE_SET = 0x1F;
// The slices the inverted pass binarizes on a plane of more than two levels:
// the middle one alone. Light-on-dark symbols read there; each further slice
// costs as much as one of the loop on every picture that reaches the pass.
constexpr std::uint32_t INVERTED_SLICE_SET = 0x01;
// The slices a smoothed two-level plane binarizes: 41, 38 and 34 percent of
// the block range, below the middle, since the smoothed holes leave the dark
// modules lighter than their cores.
constexpr std::uint32_t SMOOTH_SLICE_SET = (1u << 10) | (1u << 12) | (1u << 14);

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

// The grids the tries of one read attempt sampled, as sampled: bit t of
// `sampled` set when try t ran. A try's grid depends only on the located
// symbol and the try, so the mirrored tries on the same symbol decode these
// rather than sample them again.
struct SampledTries {
    std::array<ModuleMatrix, READ_TRIES> grids;
    std::uint32_t sampled;
};

// The tries of one read attempt on a located symbol, the grid turned about
// the finder's direction (a, b); 0 at the first that decodes, otherwise the
// status of the last try that ran. With `kept`, each try's grid goes there.
Status read_tries(LocatorState& state, std::int32_t a, std::int32_t b, bool mirrored,
                  bool sound_only, std::span<char> text, SymbolInfo& info,
                  SampledTries* kept = nullptr) {
    Status status = 0;
    ModuleMatrix matrix{};
    if (kept != nullptr) kept->sampled = 0;
    for (std::int32_t t = 0; t < READ_TRIES; ++t) {
        // A skipped try leaves the status as the previous try left it.
        if (!sample_try(state, a, b, t, matrix)) {
            continue;
        }
        if (kept != nullptr) {
            kept->grids[static_cast<std::size_t>(t)] = matrix;
            kept->sampled |= 1u << t;
        }
        status = decode_matrix(mirrored ? transposed(matrix) : matrix, text, info, sound_only);
        if (status == 0) {
            return 0;
        }
    }
    return status;
}

// The mirrored tries on the grids read_tries kept: each transposed and
// decoded, sound symbols only, with read_tries' outcome.
Status mirrored_tries(const SampledTries& kept, std::span<char> text, SymbolInfo& info) {
    Status status = 0;
    for (std::uint32_t t = 0; t < READ_TRIES; ++t) {
        if ((kept.sampled >> t & 1u) == 0) continue;
        status = decode_matrix(transposed(kept.grids[t]), text, info, true);
        if (status == 0) return 0;
    }
    return status;
}

// A slice whose finder search found hits both ways and gave no symbol.
bool band_slice_status(Status status) {
    return status == reader_status::FINDER_UNCONFIRMED ||
           status == reader_status::ANGLE_UNCORRECTABLE ||
           status == reader_status::ORIENTATION_UNKNOWN ||
           (status >= reader_status::FORMAT_UNCORRECTABLE && status <= reader_status::DATA_ERROR);
}

// For the bands pass: the hits of a loop slice that failed, kept when other
// bands of them meet. The state is not used afterwards.
void note_band_hits(ReadWorkspace& workspace, const ReadContext& context, LocatorState& state,
                    Status status) {
    // The pass reads the first BAND_SLICES banded even slices of distinct
    // thresholds: once their bits are kept, later slices are never read.
    if (context.slice % 2 != 0 || workspace.band_images_kept == BAND_SLICES) return;
    if (!band_slice_status(status) || !other_bands_meet(state)) return;
    keep_finder_hits(state, workspace.slice_hits[context.slice]);
    workspace.banded_slices |= 1u << context.slice;
    // Their bits are kept now, while the BinaryImage holds them.
    const std::uint32_t blocks = block_count(context.image_width, context.image_height);
    const std::uint8_t* const thresholds = workspace.binarize.block_threshold_byte.data();
    for (std::uint16_t k = 0; k < workspace.band_images_kept; ++k) {
        if (std::memcmp(workspace.slice_thresholds[workspace.band_image_slice[k]].data(),
                        thresholds, blocks) == 0) {
            return;
        }
    }
    const std::size_t bytes =
        std::size_t{(context.region_width + 7u) / 8u} * context.region_height;
    std::memcpy(workspace.band_images[workspace.band_images_kept].data(), context.binary_image,
                bytes);
    workspace.band_image_slice[workspace.band_images_kept++] = context.slice;
}

// The finder a slice's row and column hits paired on, in plane pixels.
FinderSpot located_spot(const ReadContext& context, const LocatorState& state) {
    return {static_cast<std::uint16_t>(state.finder_x + context.region_x),
            static_cast<std::uint16_t>(state.finder_y + context.region_y),
            static_cast<std::uint16_t>(state.pattern_end - state.pattern_start + 1)};
}

// Where the loop's slice saw its finder, for the small-modules windows: the
// finder its row and column hits paired on.
void note_finder_spot(ReadWorkspace& workspace, const ReadContext& context,
                      const LocatorState& state, Status status) {
    if (status != 0 && status != reader_status::ANGLE_UNCORRECTABLE &&
        status != reader_status::ORIENTATION_UNKNOWN) {
        return;
    }
    workspace.slice_spots[context.slice] = located_spot(context, state);
    workspace.spotted_slices |= 1u << context.slice;
}

// Where a slice of the inverted pass saw its finder, as note_finder_spot
// notes the loop's, for the inverted plane's windows.
void note_inverted_spot(ReadWorkspace& workspace, const ReadContext& context,
                        const LocatorState& state, Status status) {
    const bool located =
        status >= reader_status::FORMAT_UNCORRECTABLE && status <= reader_status::DATA_ERROR;
    if (!located && status != reader_status::ANGLE_UNCORRECTABLE &&
        status != reader_status::ORIENTATION_UNKNOWN) {
        return;
    }
    workspace.inverted_spots[context.slice] = located_spot(context, state);
    workspace.inverted_spotted |= 1u << context.slice;
}

// The perspective pass's tries on one slice's finder (from as much of it as
// the locator settled), each grid as sampled and then transposed, sound
// symbols only; the first that reads waits in the workspace for the pass.
void perspective_tries(const LocatorState& state, PerspectiveStart start, std::uint16_t slice,
                       ReadWorkspace& workspace) {
    if (workspace.perspective_read) return;
    std::array<ModuleMatrix, PERSPECTIVE_GRIDS> grids{};
    const std::uint16_t count = sample_perspective_grids(state, start, grids);
    for (std::uint16_t i = 0; i < 2 * count; ++i) {
        // Each grid as sampled, then transposed for a symbol seen from behind.
        const ModuleMatrix& grid = grids[i % count];
        workspace.perspective_tried = true;
        workspace.perspective_status =
            decode_matrix(i < count ? grid : transposed(grid), workspace.perspective_text,
                          workspace.perspective_info, true);
        if (workspace.perspective_status == 0) {
            workspace.perspective_read = true;
            workspace.perspective_slice = slice;
            return;
        }
    }
}

// read_symbol, and with `mirror` (the slice loop's workspace): when the
// symbol is located but does not read, and no earlier slice's mirrored grid
// has read, the tries the mirrored pass would make on this slice's bits,
// made at once on the same located symbol. Their outcome waits in the
// workspace for the pass.
Status read_located(const ReadContext& context, std::span<char> text, SymbolInfo& info,
                    ReadWorkspace* mirror, ReadWorkspace* spotter = nullptr) {
    Status status = validate_read_context(context);
    if (status != 0) {
        return status;
    }
    info = SymbolInfo{};
    LocatorState state;
    status = locate_in_slice(context, state);
    if (mirror != nullptr) note_finder_spot(*mirror, context, state, status);
    if (spotter != nullptr) note_inverted_spot(*spotter, context, state, status);
    if (status != 0) {
        // A finder and its direction without a quarter turn: the slant may
        // hide the timing patterns from the orientation's bands.
        if (mirror != nullptr && status == reader_status::ORIENTATION_UNKNOWN) {
            perspective_tries(state, PerspectiveStart::directed, context.slice, *mirror);
        }
        // Last, since the band check changes the state's bands and finder.
        if (mirror != nullptr) note_band_hits(*mirror, context, state, status);
        return status;
    }
    const std::int32_t a = state.dir_x;
    const std::int32_t b = state.dir_y;
    const bool mirrored = (context.pass_options & PASS_MIRRORED) != 0;
    const bool sound_only = (context.pass_options & PASS_SOUND_ONLY) != 0;
    const bool both_faces = (context.pass_options & PASS_BOTH_FACES) != 0;
    SampledTries kept;
    status = read_tries(state, a, b, mirrored, sound_only, text, info,
                        (mirror != nullptr || both_faces) && !mirrored ? &kept : nullptr);
    // A pass that reads both faces tries the transposed grid on the same
    // located symbol when the grid's format, codewords or bit stream fail.
    if (both_faces && status >= reader_status::FORMAT_UNCORRECTABLE &&
        status <= reader_status::DATA_ERROR) {
        info = SymbolInfo{};
        const Status other = mirrored ? read_tries(state, a, b, false, sound_only, text, info)
                                      : mirrored_tries(kept, text, info);
        if (other == 0) return 0;
    }
    if (mirror != nullptr && !mirror->mirror_read && status >= reader_status::FORMAT_UNCORRECTABLE &&
        status <= reader_status::DATA_ERROR) {
        mirror->mirror_info = SymbolInfo{};
        mirror->mirror_status =
            mirrored ? read_tries(state, a, b, true, true, mirror->mirror_text, mirror->mirror_info)
                     : mirrored_tries(kept, mirror->mirror_text, mirror->mirror_info);
        mirror->mirror_read = mirror->mirror_status == 0;
        mirror->mirror_slice = context.slice;
    }
    if (mirror != nullptr && status >= reader_status::FORMAT_UNCORRECTABLE &&
        status <= reader_status::DATA_ERROR) {
        perspective_tries(state, PerspectiveStart::oriented, context.slice, *mirror);
    }
    if (mirror != nullptr) note_band_hits(*mirror, context, state, status);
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
        workspace.spotted_slices = 0;
        workspace.banded_slices = 0;
        workspace.band_images_kept = 0;
        workspace.mirror_status = reader_status::FINDER_NOT_FOUND;
        workspace.perspective_tried = false;
        workspace.perspective_read = false;
        workspace.perspective_status = reader_status::FINDER_NOT_FOUND;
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
            outcome.status =
                read_located(context, text, info, loop ? &workspace : nullptr,
                             (context.pass_options & PASS_NOTE_SPOTS) != 0 ? &workspace : nullptr);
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

// Bytes 0 .. size - 1 complemented, whole vectors of VECTOR bytes at a time,
// two a step; returns the first byte left.
template <std::size_t VECTOR>
[[gnu::always_inline]] inline std::size_t complement_bytes(const std::uint8_t* in,
                                                           std::uint8_t* out, std::size_t size) {
    typedef std::uint8_t Bytes __attribute__((vector_size(VECTOR)));
    std::size_t i = 0;
    for (; i + 2 * VECTOR <= size; i += 2 * VECTOR) {
        Bytes v[2];
        std::memcpy(v, in + i, sizeof v);
        v[0] = ~v[0];
        v[1] = ~v[1];
        std::memcpy(out + i, v, sizeof v);
    }
    return i;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t complement_bytes_avx2(const std::uint8_t* in,
                                                                  std::uint8_t* out,
                                                                  std::size_t size) {
    const __m256i ones = _mm256_set1_epi8(-1);
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_xor_si256(a, ones));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), _mm256_xor_si256(b, ones));
    }
    return i;
}
#endif

// The plane turned over: light on dark becomes dark on light. 255 - v of a
// byte is its complement, so whole vectors turn at once (of 32 bytes where
// the processor has them, otherwise of 16).
void invert_plane(const PlaneView& plane, std::uint8_t* out) {
    const std::size_t size = std::size_t{plane.width} * plane.height;
    std::size_t i = 0;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) i = complement_bytes_avx2(plane.pixels, out, size);
#endif
    i += complement_bytes<16>(plane.pixels + i, out + i, size - i);
    for (; i < size; ++i) out[i] = static_cast<std::uint8_t>(255 - plane.pixels[i]);
}

// A two-level plane with its small light holes closed: a light pixel in a
// light run of one or two pixels between dark ones both along its row and
// along its column takes the dark level. The row marks go to `marks` (one bit
// a pixel, the workspace's BinaryImage, which the binarization's copy of its
// rows then no longer matches) before the binarization overwrites them.
// True when some pixel closed.
bool close_holes(const PlaneView& plane, std::uint8_t* out, ReadWorkspace& workspace) {
    std::uint8_t* const marks = workspace.binary_image.data();
    workspace.binarize.rows_image = nullptr;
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
    if (low == high) return false;
    bool closed = false;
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
                if ((marks[j / 8] >> (j % 8) & 1u) != 0) {
                    out[j] = high;
                    closed = true;
                }
            }
        }
    }
    return closed;
}

// A two-level plane smoothed by the 3 x 3 binomial kernel (1 2 1 along the
// rows, then down the columns, each stroke divided by 4 and rounded; the edge
// pixels stand in for those past the plane). The writer's 2 x 2 watermark
// holes in modules of 3 pixels leave those modules dark grey rather than cut
// in two, so the slices' thresholds see the modules whole again. `work` and
// `out` hold the plane's size each.
PlaneView smooth_plane(const PlaneView& plane, std::uint8_t* work, std::uint8_t* out) {
    const std::size_t width = plane.width;
    const std::size_t height = plane.height;
    const auto mean = [](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return static_cast<std::uint8_t>((a + 2 * b + c + 2) / 4);
    };
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* const row = plane.pixels + y * width;
        std::uint8_t* const to = work + y * width;
        for (std::size_t x = 0; x < width; ++x) {
            to[x] = mean(row[x > 0 ? x - 1 : x], row[x], row[x + 1 < width ? x + 1 : x]);
        }
    }
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* const mid = work + y * width;
        const std::uint8_t* const up = y > 0 ? mid - width : mid;
        const std::uint8_t* const down = y + 1 < height ? mid + width : mid;
        std::uint8_t* const to = out + y * width;
        for (std::size_t x = 0; x < width; ++x) to[x] = mean(up[x], mid[x], down[x]);
    }
    return {out, plane.width, plane.height, false};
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

// The window of `plane` at (left, top), width x height, enlarged `factor`
// times by nearest neighbour into `out`; the caller has checked that it lies
// inside the plane and that the result fits 1920 x 1280.
PlaneView enlarge_window(const PlaneView& plane, std::uint16_t left, std::uint16_t top,
                         std::uint16_t width, std::uint16_t height, std::uint16_t factor,
                         std::uint8_t* out) {
    const std::size_t out_width = std::size_t{width} * factor;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* const in = plane.pixels + (top + y) * plane.width + left;
        std::uint8_t* const row = out + y * factor * out_width;
        for (std::size_t x = 0; x < width; ++x) std::memset(row + x * factor, in[x], factor);
        for (std::uint16_t k = 1; k < factor; ++k) std::memcpy(row + k * out_width, row, out_width);
    }
    return {out, static_cast<std::uint16_t>(out_width), static_cast<std::uint16_t>(height * factor),
            plane.two_level};
}

// The window as enlarge_window takes it, enlarged by bilinear interpolation
// between pixel centres (clamped at the plane's edges): modules whose edges
// fall between pixels keep their grey edges as a ramp rather than a step,
// which the finder search and the sampling take as one edge. The result is
// a grey plane.
PlaneView enlarge_window_smooth(const PlaneView& plane, std::uint16_t left, std::uint16_t top,
                                std::uint16_t width, std::uint16_t height, std::uint16_t factor,
                                std::uint8_t* out) {
    const std::int32_t scale = 2 * factor;
    // Source position of output o, in 1/scale pixels: (o + 1/2) / factor - 1/2.
    const auto source = [&](std::int32_t o, std::int32_t origin, std::int32_t size,
                            std::int32_t& first, std::int32_t& weight) {
        const std::int32_t at = 2 * o + 1 - factor + origin * scale;
        first = at >= 0 ? at / scale : -1;
        weight = at - first * scale;
        if (first < 0) {
            first = 0;
            weight = 0;
        } else if (first >= size - 1) {
            first = size - 1;
            weight = 0;
        }
    };
    const std::size_t out_width = std::size_t{width} * factor;
    const std::size_t out_height = std::size_t{height} * factor;
    for (std::size_t oy = 0; oy < out_height; ++oy) {
        std::int32_t y0 = 0;
        std::int32_t wy = 0;
        source(static_cast<std::int32_t>(oy), top, plane.height, y0, wy);
        const std::uint8_t* const r0 = plane.pixels + static_cast<std::size_t>(y0) * plane.width;
        const std::uint8_t* const r1 = wy == 0 ? r0 : r0 + plane.width;
        std::uint8_t* const row = out + oy * out_width;
        for (std::size_t ox = 0; ox < out_width; ++ox) {
            std::int32_t x0 = 0;
            std::int32_t wx = 0;
            source(static_cast<std::int32_t>(ox), left, plane.width, x0, wx);
            const std::int32_t x1 = wx == 0 ? x0 : x0 + 1;
            const std::int32_t upper = r0[x0] * (scale - wx) + r0[x1] * wx;
            const std::int32_t lower = r1[x0] * (scale - wx) + r1[x1] * wx;
            const std::int32_t value = upper * (scale - wy) + lower * wy;
            row[ox] = static_cast<std::uint8_t>((value + scale * scale / 2) / (scale * scale));
        }
    }
    return {out, static_cast<std::uint16_t>(out_width), static_cast<std::uint16_t>(out_height),
            false};
}

// The slices of a pass over its own plane `view` (not the loop's), sound
// symbols only; text and summary land in the workspace's own buffers.
SliceOutcome run_own_plane(ReadWorkspace& workspace, const PlaneView& view, std::uint32_t mask,
                           const SliceHook* hook, std::uint8_t options = PASS_SOUND_ONLY) {
    ReadContext context = slice_context(workspace, view);
    context.pass_options = options;
    context.block_stats_ready = 0;
    workspace.plane_stats_kept = false;
    return run_slices(workspace, context, view.two_level, mask, workspace.pass_text,
                      workspace.pass_info, hook, false, false);
}

// A window round each spot, wide enough for a symbol of 17 modules on any
// side of its finder, enlarged `factor` times (by nearest neighbour, or
// with `smooth` on a grey plane by bilinear interpolation), its darkness
// turned over with `inverted`, and read with `options`, until one reads.
SliceOutcome read_windows(ReadWorkspace& workspace, const PlaneView& plane,
                          std::span<const FinderSpot> spots, std::uint16_t factor,
                          std::uint32_t mask, std::uint8_t options, const SliceHook* hook,
                          bool smooth = false, bool inverted = false) {
    SliceOutcome outcome{reader_status::FINDER_NOT_FOUND, 0, PASS_SMALL};
    for (const FinderSpot& spot : spots) {
        // The finder is 7 modules wide; the symbol reaches at most 14 modules
        // past its centre, and the quiet zone and the turn a few more.
        const std::int32_t half = std::max<std::int32_t>(24, std::int32_t{spot.width} * 20 / 7);
        const std::int32_t limit_x = MAX_IMAGE_WIDTH / factor / 2;
        const std::int32_t limit_y = MAX_IMAGE_HEIGHT / factor / 2;
        const std::int32_t left = std::max<std::int32_t>(0, spot.x - std::min(half, limit_x));
        const std::int32_t top = std::max<std::int32_t>(0, spot.y - std::min(half, limit_y));
        const std::int32_t right =
            std::min<std::int32_t>(plane.width, spot.x + std::min(half, limit_x));
        const std::int32_t bottom =
            std::min<std::int32_t>(plane.height, spot.y + std::min(half, limit_y));
        if (right - left < 8 || bottom - top < 8) continue;
        const auto x = static_cast<std::uint16_t>(left);
        const auto y = static_cast<std::uint16_t>(top);
        const auto w = static_cast<std::uint16_t>(right - left);
        const auto h = static_cast<std::uint16_t>(bottom - top);
        const PlaneView view =
            smooth && !plane.two_level
                ? enlarge_window_smooth(plane, x, y, w, h, factor, workspace.enlarged_plane.data())
                : enlarge_window(plane, x, y, w, h, factor, workspace.enlarged_plane.data());
        if (inverted) invert_plane(view, workspace.enlarged_plane.data());
        outcome = run_own_plane(workspace, view, mask, hook, options);
        outcome.pass = PASS_SMALL;
        if (outcome.status == 0) return outcome;
    }
    return outcome;
}

// The small-modules windows: for a plane too large to be enlarged 3x whole,
// a window round each distinct finder the loop's slices saw (at most
// WINDOW_SPOTS), wide enough for a symbol of 17 modules on any side of its
// finder, enlarged and read.
constexpr std::uint16_t WINDOW_SPOTS = 2;
constexpr std::int32_t SPOT_NEAR = 8;  // pixels: spots closer than this are one
// Windows are enlarged 3x, so that modules of 1 pixel become 3. The widest
// finder pattern a window is made for: modules up to about 3.4 pixels; the
// loop reads larger ones.
constexpr std::uint16_t WINDOW_FACTOR = 3;
constexpr std::uint16_t WINDOW_FINDER_WIDTH = 24;

// The distinct spots of the slices marked in `spotted`, slice by slice, of
// finder patterns up to `widest` pixels, as many as `out` holds; the count.
std::uint16_t distinct_spots(std::uint32_t spotted,
                             const std::array<FinderSpot, SLICE_COUNT>& slice_spots,
                             std::uint16_t widest, std::span<FinderSpot> out) {
    std::uint16_t count = 0;
    for (std::uint16_t slice = 0; slice < SLICE_COUNT && count < out.size(); ++slice) {
        if ((spotted >> slice & 1u) == 0) continue;
        const FinderSpot& spot = slice_spots[slice];
        if (spot.width > widest) continue;
        bool near = false;
        for (std::uint16_t k = 0; k < count && !near; ++k) {
            near = std::abs(std::int32_t{out[k].x} - spot.x) < SPOT_NEAR &&
                   std::abs(std::int32_t{out[k].y} - spot.y) < SPOT_NEAR;
        }
        if (!near) out[count++] = spot;
    }
    return count;
}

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
    SliceOutcome outcome{reader_status::FINDER_NOT_FOUND, 0, PASS_SMALL};
    for (std::uint16_t module = 1; module <= 2; ++module) {
        std::array<FinderSpot, TINY_SPOTS> spots{};
        const std::uint16_t count = find_tiny_finders(plane, module, spots);
        outcome = read_windows(workspace, plane, std::span<const FinderSpot>(spots.data(), count),
                               TINY_MODULE_PIXELS / module, mask, PASS_SOUND_ONLY | PASS_BOTH_FACES,
                               hook, true);
        if (outcome.status == 0) return outcome;
    }
    return outcome;
}

// The small-modules pass: the plane enlarged 2x, then 3x, each only while it
// fits 1920 x 1280, so that modules of 1 to 2.5 pixels become 3 or more. A
// two-level plane is read enlarged as it is, then with its small light holes
// closed first (the writer's watermark in modules of 3 pixels);
// last, a two-level plane with small light holes is read smoothed.
SliceOutcome run_small_modules(ReadWorkspace& workspace, const PlaneView& plane,
                               const SliceHook* hook) {
    SliceOutcome outcome{reader_status::FINDER_NOT_FOUND, 0, PASS_SMALL};
    const std::uint32_t mask = plane.two_level ? 1u : PASS_SLICE_SET;
    for (std::uint16_t factor = 2; factor <= 3; ++factor) {
        if (std::uint32_t{plane.width} * factor > MAX_IMAGE_WIDTH ||
            std::uint32_t{plane.height} * factor > MAX_IMAGE_HEIGHT) {
            // Too large to enlarge whole: windows round the finders instead.
            outcome = run_finder_windows(workspace, plane, mask, hook);
            if (outcome.status == 0) return outcome;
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
            outcome = run_own_plane(workspace, view, mask, hook, PASS_SOUND_ONLY | PASS_BOTH_FACES);
            outcome.pass = PASS_SMALL;
            if (outcome.status == 0) return outcome;
        }
    }
    // Finders of 1-pixel modules, which no slice's finder search met.
    outcome = run_tiny_windows(workspace, plane, mask, hook);
    if (outcome.status == 0) return outcome;
    // Modules of 3 pixels whose watermark holes reach their edges, which
    // close_holes leaves open: the two-level plane smoothed, at its own size.
    // Only a plane with such small light holes is smoothed.
    if (plane.two_level && close_holes(plane, workspace.pass_plane.data(), workspace)) {
        const PlaneView smooth =
            smooth_plane(plane, workspace.enlarged_plane.data(), workspace.pass_plane.data());
        outcome = run_own_plane(workspace, smooth, SMOOTH_SLICE_SET, hook);
        outcome.pass = PASS_SMALL;
    }
    return outcome;
}

// The band pass: on the bits the loop kept of each slice whose finder search
// found hits both ways but gave no symbol, and whose other bands meet, those
// other pairs of bands are located and read, sound symbols only. Slices whose thresholds match one tried already
// give the same bits and are skipped; at most BAND_SLICES slices and
// BAND_READS located pairs a slice bound the cost. Only the even slices of
// the loop's order take part (50%, 49%, 48%, 46% ... of the range): the odd
// ones just above the middle give nearly the same bits as their neighbours,
// and the finder bands of small modules on a busy ground meet more often
// at and below the middle.
constexpr std::uint16_t BAND_READS = 12;

// The other band pairs of a loop slice's kept hits on the context's
// BinaryImage (that slice binarized again), read in turn: 0 at the first
// sound symbol (text and summary in the workspace's own buffers).
Status read_band_pairs(ReadWorkspace& workspace, const ReadContext& context, const FinderHits& hits,
                       const SliceHook* hook) {
    Status status = reader_status::FINDER_NOT_FOUND;
    LocatorState searched;
    prepare_locator(context, searched);
    restore_finder_hits(hits, searched);
    BandPairs pairs;
    if (!start_band_pairs(searched, pairs)) return status;
    LocatorState located;
    for (std::uint16_t reads = 0; reads < BAND_READS && next_located_pair(searched, pairs, located);
         ++reads) {
        workspace.pass_info = SymbolInfo{};
        SampledTries kept;
        status = read_tries(located, located.dir_x, located.dir_y, false, true, workspace.pass_text,
                            workspace.pass_info, &kept);
        // A located pair whose grid fails to decode may be a mirrored symbol.
        if (status >= reader_status::FORMAT_UNCORRECTABLE && status <= reader_status::DATA_ERROR) {
            workspace.pass_info = SymbolInfo{};
            if (mirrored_tries(kept, workspace.pass_text, workspace.pass_info) == 0) status = 0;
        }
        if (hook != nullptr && hook->attempted != nullptr) {
            hook->attempted(hook->user, context, status);
        }
        if (status == 0) return 0;
    }
    return status;
}

SliceOutcome run_bands(ReadWorkspace& workspace, const PlaneView& plane, const SliceHook* hook) {
    SliceOutcome outcome{reader_status::FINDER_NOT_FOUND, 0, PASS_BANDS};
    ReadContext context = slice_context(workspace, plane);
    context.pass_options = PASS_SOUND_ONLY;
    const std::uint32_t blocks = block_count(context.image_width, context.image_height);
    std::uint32_t done = 0;  // bit s: slice s binarized by this pass
    std::uint16_t slices = 0;
    for (std::uint16_t slice = 0; slice < SLICE_COUNT && slices < BAND_SLICES; slice += 2) {
        if ((workspace.banded_slices >> slice & 1u) == 0) continue;
        // A slice with the thresholds of one tried already has the same bits.
        bool repeated = false;
        for (std::uint16_t s = 0; s < SLICE_COUNT && !repeated; ++s) {
            repeated = (done >> s & 1u) != 0 &&
                       std::memcmp(workspace.slice_thresholds[s].data(),
                                   workspace.slice_thresholds[slice].data(), blocks) == 0;
        }
        if (repeated) continue;
        done |= 1u << slice;
        ++slices;
        context.slice = slice;
        // The loop kept these slices' bits; a slice it did not keep (none
        // should be missing) is binarized again.
        context.binary_image = workspace.binary_image.data();
        for (std::uint16_t k = 0; k < workspace.band_images_kept; ++k) {
            if (workspace.band_image_slice[k] == slice) {
                context.binary_image = workspace.band_images[k].data();
            }
        }
        if (context.binary_image == workspace.binary_image.data()) {
            std::memcpy(workspace.binarize.block_threshold_byte.data(),
                        workspace.slice_thresholds[slice].data(), blocks);
            binarize_with_thresholds(context);
        }
        if (hook != nullptr && hook->binarized != nullptr) hook->binarized(hook->user, context, 0);
        outcome.status = read_band_pairs(workspace, context, workspace.slice_hits[slice], hook);
        if (outcome.status == 0) {
            outcome.slices = static_cast<std::uint16_t>(slice + 1);
            return outcome;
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
            close_holes(plane, workspace.pass_plane.data(), workspace);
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
            if (!plane.two_level) mask = INVERTED_SLICE_SET;
            invert_plane(plane, workspace.pass_plane.data());
            view.pixels = workspace.pass_plane.data();
            options |= PASS_NOTE_SPOTS;
            workspace.inverted_spotted = 0;
            break;
        case PASS_DARK:
            if (plane.two_level) return skipped;
            options |= PASS_DARK_AREAS;
            break;
        case PASS_SMALL:
            return run_small_modules(workspace, plane, hook);
        case PASS_BANDS:
            return run_bands(workspace, plane, hook);
        case PASS_PERSPECTIVE:
            // Made by the slice loop on each slice that found a finder.
            if (!workspace.perspective_tried) return skipped;
            if (!workspace.perspective_read) return {workspace.perspective_status, 0, pass};
            std::memcpy(workspace.pass_text.data(), workspace.perspective_text.data(), TEXT_SIZE);
            workspace.pass_info = workspace.perspective_info;
            return {0, static_cast<std::uint16_t>(workspace.perspective_slice + 1), pass};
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
    }
    context.block_stats_ready = own_plane ? 0 : 1;
    if (own_plane) workspace.plane_stats_kept = false;
    SliceOutcome outcome = run_slices(workspace, context, plane.two_level, mask,
                                      workspace.pass_text, workspace.pass_info, hook, false,
                                      pass == PASS_DARK);
    outcome.pass = pass;
    return outcome;
}

// The inverted plane's last chance, after every pass failed: a window round
// the first finder the inverted pass's slices located (of modules up to
// about 8 pixels; the symbol did not read), cut from the inverted plane at
// its own size and read at the loop's other slices, each located grid read
// mirrored as well. The window keeps the cost small on pages of noise,
// whose slices locate finder-like clutter.
constexpr std::uint16_t INVERTED_SPOTS = 1;
constexpr std::uint16_t INVERTED_FINDER_WIDTH = 56;

SliceOutcome run_inverted_windows(ReadWorkspace& workspace, const PlaneView& plane,
                                  const SliceHook* hook) {
    SliceOutcome outcome{reader_status::FINDER_NOT_FOUND, 0, PASS_INVERTED};
    if (plane.two_level || workspace.inverted_spotted == 0) return outcome;
    std::array<FinderSpot, INVERTED_SPOTS> spots{};
    const std::uint16_t count = distinct_spots(workspace.inverted_spotted, workspace.inverted_spots,
                                               INVERTED_FINDER_WIDTH, spots);
    const std::span<const FinderSpot> kept(spots.data(), count);
    outcome = read_windows(workspace, plane, kept, 1, ALL_SLICES & ~PASS_SLICE_SET,
                           PASS_SOUND_ONLY | PASS_BOTH_FACES, hook, false, true);
    outcome.pass = PASS_INVERTED;
    return outcome;
}

// The inverted plane read with the dark-areas rule, the last chance of all:
// light modules inside a large dark area (a symbol on a black label) leave
// blocks of little contrast there, as large dark modules do on a light page.
// Only when the rule has a block to change (block ranges are the same on the
// plane turned over); otherwise these slices would be the inverted pass's own.
SliceOutcome run_inverted_dark_areas(ReadWorkspace& workspace, const PlaneView& plane,
                                     const SliceHook* hook) {
    SliceOutcome outcome{reader_status::FINDER_NOT_FOUND, 0, PASS_INVERTED};
    if (plane.two_level ||
        !dark_areas_apply(workspace.plane_block_stats, plane.width, plane.height)) {
        return outcome;
    }
    invert_plane(plane, workspace.pass_plane.data());
    PlaneView view = plane;
    view.pixels = workspace.pass_plane.data();
    outcome = run_own_plane(workspace, view, PASS_SLICE_SET, hook,
                            PASS_SOUND_ONLY | PASS_DARK_AREAS | PASS_BOTH_FACES);
    outcome.pass = PASS_INVERTED;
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
        case PASS_BANDS:
            return "bands";
        case PASS_PERSPECTIVE:
            return "perspective";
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
    workspace.inverted_spotted = 0;
    // A second chance that reads hands over its text and summary.
    const auto taken = [&](const SliceOutcome& second) {
        if (second.status != 0) return false;
        std::memcpy(text.data(), workspace.pass_text.data(), TEXT_SIZE);
        info = workspace.pass_info;
        return true;
    };
    for (std::uint16_t pass = PASS_SLICES + 1; pass < PASS_COUNT; ++pass) {
        const SliceOutcome second = run_pass(workspace, plane, pass, hook);
        if (taken(second)) return second;
    }
    for (const auto last_chance : {run_inverted_windows, run_inverted_dark_areas}) {
        const SliceOutcome last = last_chance(workspace, plane, hook);
        if (taken(last)) return last;
    }
    return outcome;
}

}  // namespace glim
