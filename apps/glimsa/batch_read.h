// Many images in one run: each read on one of N threads with a workspace of
// its own, the outcomes handed back on the calling thread in the order given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "decode/decode_matrix.h"
#include "picture/large_image.h"
#include "picture/pixel_plane.h"
#include "symbol/status.h"

namespace glim {

// One image's outcome.
struct ImageOutcome {
    Status status;     // 0 read; else the load's or the read's status
    std::uint16_t slice;  // the threshold slice that read it, 0..16 (on success)
    std::uint16_t pass;   // the pass it was read in, PASS_SLICES or a second chance
    SymbolInfo info;      // on success
    std::uint8_t large_way;  // LARGE_NONE, or how a large picture read (on success)
    std::uint32_t window_x;  // the window's edges, for LARGE_WINDOW
    std::uint32_t window_y;
    std::uint32_t window_scale;  // picture pixels a plane pixel of the window, for LARGE_WINDOW
    std::array<char, TEXT_SIZE> text;  // NUL-terminated, on success
};

// Fills `plane` (or `large`, for a picture beyond the plane) from an image
// argument: 0 or the load's status.
using ImageLoader = Status (*)(const char* argument, PixelPlane& plane, LargeImage& large);

// Called once per image, in the order of `images`, on the calling thread.
using OutcomeSink = void (*)(void* user, const char* image, const ImageOutcome& outcome);

// Threads used at most, whatever is asked.
constexpr std::uint16_t MAX_JOBS = 256;

// Loads and reads images[0..count) on min(jobs, count, MAX_JOBS) threads and
// hands each outcome to `sink` as soon as it and all before it are done. An
// image whose thread could get no workspace is status 151; when no thread can
// be started the calling thread reads them all. Returns 0, or 151 when the
// outcome list itself could not be allocated (nothing was read).
[[nodiscard]] Status read_images(const char* const* images, std::size_t count,
                                 std::uint16_t jobs, ImageLoader load, OutcomeSink sink,
                                 void* user);

// The processors this process may run on (at least 1).
[[nodiscard]] std::uint16_t available_processors();

}  // namespace glim
