// The reader core: a plane of darkness bytes in, the text, the symbol's
// summary and a status out. It drives the binarization, the locator and the
// decoder through up to seventeen threshold slices, and when none of them
// reads, through the second-chance passes, cheapest first. All its working storage
// lives in a ReadWorkspace the caller owns, so two threads reading two planes
// with two workspaces share nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "decode/decode_matrix.h"
#include "picture/pixel_plane.h"
#include "locate/binarize.h"
#include "locate/finder_bands.h"
#include "locate/locator_state.h"
#include "locate/read_context.h"
#include "locate/sampling.h"
#include "symbol/symbol_parameters.h"
#include "symbol/zeroed_block.h"

namespace glim {

// The bands pass reads at most this many of the loop's slices.
constexpr std::uint16_t BAND_SLICES = 3;

// Where one slice of the loop saw its finder, in plane pixels, and the
// width of its finder pattern along the row: for the small-modules pass's
// windows round a finder on a picture too large to enlarge whole.
struct FinderSpot {
    std::uint16_t x;
    std::uint16_t y;
    std::uint16_t width;
};

// Where a grid fitted as a whole (the perspective and oblique tries) read
// its symbol: the grid's outer corners in the pixels of the plane the try
// read, that plane's map to the loop's, and whether it read transposed.
struct FittedPlace {
    GridCorners corners;
    PlaneMap map;
    bool transposed;
};

// Every large buffer of one read. About 7.2 MB; allocate it once and reuse it.
// Where the oblique tries of a finder come from (strategies.h): the slice
// loop, the inverted pass, the small-modules pass's enlarged planes, the
// bands pass.
enum class ObliqueSource : std::uint8_t { LOOP = 0, INVERTED = 1, ENLARGED = 2, BANDS = 3 };

struct ReadWorkspace {
    alignas(16) std::array<std::uint8_t, BINARY_IMAGE_BYTES> binary_image;
    BinarizeScratch binarize;
    FinderScratch finder;
    // The passes' own copy of the plane (holes closed, darkness turned over),
    // and their text and summary until one of them reads.
    alignas(16) std::array<std::uint8_t, MAX_PLANE_WIDTH * MAX_PLANE_HEIGHT> pass_plane;
    // The small-modules pass's enlarged plane, at most 1920 x 1280, made
    // from the plane or from pass_plane (holes closed); the smoothing's
    // first stroke.
    alignas(16) std::array<std::uint8_t, MAX_PLANE_WIDTH * MAX_PLANE_HEIGHT> enlarged_plane;
    std::array<char, READ_TEXT_SIZE> pass_text;
    SymbolInfo pass_info;
    std::uint32_t located_slices;  // bit s: slice s of the loop located a symbol
    // Bit s: slice s of the loop paired a row and a column hit, its finder
    // at slice_spots[s].
    std::uint32_t spotted_slices;
    std::array<FinderSpot, SLICE_COUNT> slice_spots;
    // Bit s: slice s of the loop failed, and bands of its finder hits other
    // than the largest two meet; its hits in slice_hits[s], for the bands pass.
    // Slices past the BAND_SLICES the pass reads are not marked.
    std::uint32_t banded_slices;
    std::array<FinderHits, SLICE_COUNT> slice_hits;
    // The BinaryImages of the slices the bands pass reads (the first
    // BAND_SLICES banded slices of distinct thresholds), kept as the loop
    // made them so that the pass need not binarize them again; entry k is
    // slice band_image_slice[k]'s.
    std::array<std::array<std::uint8_t, BINARY_IMAGE_BYTES>, BAND_SLICES> band_images;
    std::array<std::uint16_t, BAND_SLICES> band_image_slice;
    std::uint16_t band_images_kept;
    bool slice_loop_only;          // set: no second chances after a failed loop
    // Set: the loop stops at the first slice whose own tries read the symbol
    // mirrored, and a failed loop hands that read over, before and instead
    // of any other second chance (the windows of a page's finders).
    bool loop_kept_reads;
    // What the slice loop left for the passes: each slice's block thresholds
    // and status (bit s of recorded_slices: slice s ran), and whether the
    // binarization's scratch still holds the statistics of the loop's plane.
    std::array<std::array<std::uint8_t, BINARIZE_MAX_BLOCKS * BINARIZE_MAX_BLOCKS>, SLICE_COUNT>
        slice_thresholds;
    std::array<ReadStatus, SLICE_COUNT> slice_status;
    std::uint32_t recorded_slices;
    ReadStatus previous_status;  // of the last slice binarized
    // The mirrored pass's tries, made by the slice loop on the located slices
    // up to the first that read: its text, summary, status and slice.
    std::array<char, READ_TEXT_SIZE> mirror_text;
    SymbolInfo mirror_info;
    ReadStatus mirror_status;
    std::uint16_t mirror_slice;
    bool mirror_read;
    SampledGrid mirror_grid;  // the located grid of the read, in the plane's pixels
    // The format pass's tries, made by the slice loop on the located slices
    // whose format information was beyond repair, up to the first that read.
    std::array<char, READ_TEXT_SIZE> format_text;
    SymbolInfo format_info;
    std::uint16_t format_slice;
    bool format_read;
    // The perspective pass's tries, made by the slice loop on each slice
    // that found a finder and its direction, up to the first that read.
    std::array<char, READ_TEXT_SIZE> perspective_text;
    SymbolInfo perspective_info;
    ReadStatus perspective_status;
    std::uint16_t perspective_slice;
    bool perspective_tried;
    bool perspective_read;
    FittedPlace perspective_place;
    // The oblique pass's tries, made by the slice loop on the first few
    // finders it could not settle (and by three passes on theirs), up to the
    // first that read.
    std::array<char, READ_TEXT_SIZE> oblique_text;
    SymbolInfo oblique_info;
    std::uint16_t oblique_slice;
    // The fits made for each ObliqueSource: the loop, the inverted pass, the
    // small-modules pass's enlarged planes, the bands pass; and the pass
    // whose planes read with PASS_OBLIQUE.
    std::array<std::uint16_t, 4> oblique_fits;
    ObliqueSource oblique_source;
    bool oblique_read;
    FittedPlace oblique_place;
    bool plane_stats_kept;
    // Bit s: slice s of the inverted pass located a finder that did not
    // read, at inverted_spots[s], for the inverted plane's windows.
    std::uint32_t inverted_spotted;
    std::array<FinderSpot, SLICE_COUNT> inverted_spots;
    // A slice of the inverted pass found a finder it could not settle
    // (statuses 2 to 4), for the turned views.
    bool inverted_unsettled;
    // The inverted pass's late reads, up to the first that read: the
    // perspective tries on its slices' finders (a slanted symbol light on
    // dark), and the finder bands past the largest two of its slices.
    std::array<char, READ_TEXT_SIZE> inverted_late_text;
    SymbolInfo inverted_late_info;
    std::uint16_t inverted_late_slice;
    bool inverted_late_read;
    // Finders the slice loop saw against the plane's edge (their row or
    // column hits, none paired), up to EDGE_SPOTS distinct ones, for the edge
    // windows of a plane too large for a margin.
    std::array<FinderSpot, 2> edge_spots;
    std::uint16_t edge_spot_count;
    std::array<BlockStats, BINARIZE_MAX_BLOCKS * BINARIZE_MAX_BLOCKS> plane_block_stats;
    // Where a grader wants them, the grids of the read (GridRecord), in the
    // pixels of the plane each try read (slice_context hands the record to
    // every context); null on every other read, which then records nothing.
    GridRecord* read_grid;
};

// Outcome of a read of one plane.
struct SliceOutcome {
    ReadStatus status;     // SUCCESS read; else the binarization's or the last attempt's status
    std::uint16_t slices;  // slices binarized, 1..17 (by the pass that read, on success)
    Pass pass;             // Pass::SLICES, or the second-chance pass that read
};

// Looks at each slice as the loop goes, for checks of the stages: after the
// binarization (with its status) and after the read attempt.
struct SliceHook {
    void (*binarized)(void* user, const ReadContext& context, ReadStatus status);
    void (*attempted)(void* user, const ReadContext& context, ReadStatus status);
    void* user;
};

// The context of the plane's slices: the region inset by REGION_INSET on every
// side, and the workspace's BinaryImage and scratch; slice 0, no pass options.
[[nodiscard]] ReadContext slice_context(ReadWorkspace& workspace, const PlaneView& plane);

// One read attempt on the BinaryImage of one slice: locate the symbol once,
// then up to fifteen tries, each sampling the grid turned by whole degrees
// and decoding it (with PASS_MIRRORED, the grid transposed; with
// PASS_SOUND_ONLY, sound symbols only). SUCCESS: text decoded into `text`
// (READ_TEXT_SIZE bytes) and `info` filled; IMAGE_SIZE_INVALID or REGION_INVALID
// for an invalid context; FINDER_NOT_FOUND .. ORIENTATION_UNKNOWN for a
// locator failure; FORMAT_UNCORRECTABLE, DATA_UNCORRECTABLE or DATA_ERROR, the
// status of the last try that ran.
[[nodiscard]] ReadStatus read_symbol(const ReadContext& context, std::span<char> text,
                                     SymbolInfo& info);

// Binarizes the plane slice by slice (once for a two-level plane) and makes
// one read attempt per slice until one reads; the text and the summary land
// in `text` (at least READ_TEXT_SIZE bytes) and `info`. A binarization error ends
// the loop at once. When every slice fails, the second-chance passes run in
// their order and the first that reads a sound symbol gives the outcome;
// when they fail too, the outcome, text and summary are the slice loop's.
// The hook sees the passes' slices as well.
[[nodiscard]] SliceOutcome read_plane(ReadWorkspace& workspace, const PlaneView& plane,
                                      std::span<char> text, SymbolInfo& info,
                                      const SliceHook* hook = nullptr);

}  // namespace glim
