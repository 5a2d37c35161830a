// The record through which the reader core hands one slice of one image to
// the binarization and the locator.
#pragma once

#include <cstdint>

#include "picture/pixel_plane.h"

namespace glim {

constexpr std::uint16_t REGION_INSET = 2;
constexpr std::uint16_t SLICE_COUNT = 17;
constexpr std::uint32_t BINARY_IMAGE_BYTES = MAX_PLANE_WIDTH * MAX_PLANE_HEIGHT / 8;

// Options of a second-chance pass (ReadContext::pass_options); the slice loop
// runs with none.
constexpr std::uint8_t PASS_SOUND_ONLY = 1;  // decode: only a symbol beyond doubt
constexpr std::uint8_t PASS_MIRRORED = 2;    // read: the sampled grid transposed
constexpr std::uint8_t PASS_DARK_AREAS = 4;  // binarize: flat blocks follow their neighbours
constexpr std::uint8_t PASS_BOTH_FACES = 8;  // read: a grid that fails, transposed as well
constexpr std::uint8_t PASS_NOTE_SPOTS = 16;  // locate: the reader notes where finders were
constexpr std::uint8_t PASS_PERSPECTIVE = 32;  // read: perspective tries on its finders, noted
constexpr std::uint8_t PASS_BANDS = 64;        // read: finder bands past the largest two, noted
// locate: the oblique fit's tries on finders the locator could not settle,
// kept for the oblique pass
constexpr std::uint8_t PASS_OBLIQUE = 128;

struct BinarizeScratch;
struct FinderScratch;
struct GridRecord;

struct ReadContext {
    std::uint16_t image_width;
    std::uint16_t image_height;
    const std::uint8_t* pixels;  // image_width x image_height darkness bytes, top row first
    std::uint16_t region_x;
    std::uint16_t region_y;
    std::uint16_t region_width;
    std::uint16_t region_height;
    std::uint16_t slice;            // 0..16
    std::uint8_t* binary_image;     // BINARY_IMAGE_BYTES
    BinarizeScratch* scratch;       // the binarization's working storage
    FinderScratch* finder_scratch;  // the finder search's working storage
    std::uint8_t pass_options;      // PASS_* bits, 0 in the slice loop
    // 1: the scratch holds the block statistics of this plane and region from
    // an earlier binarization, so they are not collected again.
    std::uint8_t block_stats_ready;
    // Where a grader wants them, the grids of the read (GridRecord); null on
    // every other read, which then records nothing.
    GridRecord* read_grid;
};

}  // namespace glim
