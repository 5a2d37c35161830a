// The bands pass: where a slice of the loop found finder hits both ways but
// no symbol, the pairs of finder bands past the largest two, located and read
// on the bits the loop kept of that slice; and the loop's note of those bits.
#include <cstring>

#include "locate/binarize.h"
#include "locate/finder_bands.h"
#include "read/strategies.h"

namespace glim {

namespace {

// A slice whose finder search found hits both ways and gave no symbol.
bool band_slice_status(ReadStatus status) {
    return status == ReadStatus::FINDER_UNCONFIRMED || status == ReadStatus::ANGLE_UNCORRECTABLE ||
           status == ReadStatus::ORIENTATION_UNKNOWN ||
           (status >= ReadStatus::FORMAT_UNCORRECTABLE && status <= ReadStatus::DATA_ERROR);
}

// The band pass: on the bits the loop kept of each slice whose finder search
// found hits both ways but gave no symbol, and whose other bands meet, those
// other pairs of bands are located and read, sound symbols only. Slices whose
// thresholds match one tried already give the same bits and are skipped; at
// most BAND_SLICES slices and BAND_READS located pairs a slice bound the
// cost. Only the even slices of the loop's order take part (50%, 49%, 48%,
// 46% ... of the range): the odd ones just above the middle give nearly the
// same bits as their neighbours, and the finder bands of small modules on a
// busy ground meet more often at and below the middle.
constexpr std::uint16_t BAND_READS = 12;

// The other band pairs of a loop slice's kept hits on the context's
// BinaryImage (that slice binarized again), read in turn: SUCCESS at the
// first sound symbol (text and summary in the workspace's own buffers).
ReadStatus read_band_pairs(ReadWorkspace& workspace, const ReadContext& context,
                           const FinderHits& hits, const SliceHook* hook) {
    ReadStatus status = ReadStatus::FINDER_NOT_FOUND;
    LocatorState searched;
    prepare_locator(context, searched);
    restore_finder_hits(hits, searched);
    BandPairs pairs;
    if (!start_band_pairs(searched, pairs)) return status;
    LocatorState located;
    // The pairs that meet but are not located get the oblique fit, for a
    // finder at a steep slant that the ground's clutter outnumbers.
    struct Unsettled {
        ReadWorkspace* workspace;
        std::uint16_t slice;
    } unsettled_user{&workspace, context.slice};
    const UnsettledPair unsettled{[](void* user, const LocatorState& state) {
                                      const auto* u = static_cast<const Unsettled*>(user);
                                      oblique_tries(state, u->slice, *u->workspace,
                                                    ObliqueSource::BANDS);
                                  },
                                  &unsettled_user};
    for (std::uint16_t reads = 0;
         reads < BAND_READS && next_located_pair(searched, pairs, located, &unsettled); ++reads) {
        workspace.pass_info = SymbolInfo{};
        SampledTries kept;
        status = read_tries(located, located.dir_x, located.dir_y, false, true, workspace.pass_text,
                            workspace.pass_info, &kept);
        // A located pair whose grid fails to decode may be a mirrored symbol.
        if (status >= ReadStatus::FORMAT_UNCORRECTABLE && status <= ReadStatus::DATA_ERROR) {
            workspace.pass_info = SymbolInfo{};
            if (mirrored_tries(kept, workspace.pass_text, workspace.pass_info) ==
                ReadStatus::SUCCESS)
                status = ReadStatus::SUCCESS;
        }
        if (hook != nullptr && hook->attempted != nullptr) {
            hook->attempted(hook->user, context, status);
        }
        if (status == ReadStatus::SUCCESS) return ReadStatus::SUCCESS;
    }
    return status;
}

}  // namespace

void note_band_hits(ReadWorkspace& workspace, const ReadContext& context, LocatorState& state,
                    ReadStatus status) {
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
    const std::size_t bytes = std::size_t{(context.region_width + 7u) / 8u} * context.region_height;
    std::memcpy(workspace.band_images[workspace.band_images_kept].data(), context.binary_image,
                bytes);
    workspace.band_image_slice[workspace.band_images_kept++] = context.slice;
}

SliceOutcome run_bands(ReadWorkspace& workspace, const PlaneView& plane, const SliceHook* hook) {
    SliceOutcome outcome{ReadStatus::FINDER_NOT_FOUND, 0, Pass::BANDS};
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
        if (hook != nullptr && hook->binarized != nullptr)
            hook->binarized(hook->user, context, ReadStatus::SUCCESS);
        outcome.status = read_band_pairs(workspace, context, workspace.slice_hits[slice], hook);
        if (outcome.status == ReadStatus::SUCCESS) {
            outcome.slices = static_cast<std::uint16_t>(slice + 1);
            return outcome;
        }
    }
    return outcome;
}

}  // namespace glim
