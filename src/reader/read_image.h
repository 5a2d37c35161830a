// The reader core: a plane of darkness bytes in, the text, the symbol's
// summary and a status out. It drives the binarization, the locator and the
// decoder through up to seventeen threshold slices. All its working storage
// lives in a ReadWorkspace the caller owns, so two threads reading two planes
// with two workspaces share nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "decoder/decode_matrix.h"
#include "image/pixel_plane.h"
#include "locator/binarize.h"
#include "locator/locator_state.h"
#include "locator/read_context.h"
#include "symbology/symbol_parameters.h"
#include "symbology/zeroed_block.h"

namespace glim {

// Every large buffer of one read. About 1.3 MB; allocate it once and reuse it.
struct ReadWorkspace {
    alignas(16) std::array<std::uint8_t, BINARY_IMAGE_BYTES> binary_image;
    BinarizeScratch binarize;
    FinderScratch finder;
};

// Outcome of the slice loop over one plane.
struct SliceOutcome {
    Status status;         // 0 read; else the binarization's or the last attempt's status
    std::uint16_t slices;  // slices binarized, 1..17
};

// Looks at each slice as the loop goes, for checks of the stages: after the
// binarization (with its status) and after the read attempt.
struct SliceHook {
    void (*binarized)(void* user, const ReadContext& context, Status status);
    void (*attempted)(void* user, const ReadContext& context, Status status);
    void* user;
};

// The context of the plane's slices: the region inset by REGION_INSET on every
// side, and the workspace's BinaryImage and scratch; slice 0.
[[nodiscard]] ReadContext slice_context(ReadWorkspace& workspace, const PlaneView& plane);

// One read attempt on the BinaryImage of one slice: locate the symbol once,
// then up to fifteen tries, each sampling the grid turned by whole degrees
// and decoding it. 0 text decoded into `text` (TEXT_SIZE bytes) and `info`
// filled; 41 or 43 invalid context; 1..4 locator failure; 11, 21 or 22 the
// status of the last try that ran.
[[nodiscard]] Status read_symbol(const ReadContext& context, std::span<char> text,
                                 SymbolInfo& info);

// Binarizes the plane slice by slice (once for a two-level plane) and makes
// one read attempt per slice until one reads; the text and the summary land
// in `text` (at least TEXT_SIZE bytes) and `info`. A binarization error ends
// the loop at once.
[[nodiscard]] SliceOutcome read_plane(ReadWorkspace& workspace, const PlaneView& plane,
                                      std::span<char> text, SymbolInfo& info,
                                      const SliceHook* hook = nullptr);

}  // namespace glim
