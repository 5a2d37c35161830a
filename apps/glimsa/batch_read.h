// Many images in one run: each read on one of N threads with a workspace of
// its own, the outcomes handed back on the calling thread in the order given;
// and the same for any per-image work whose outcomes the caller keeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "glim/read.h"

namespace glim {

// One image's outcome.
struct ImageOutcome {
    std::uint16_t status;  // 0 read; else the code of the load's or the read's status
    ReadResult result;     // the text and summary, on success
};

// Reads the image an argument names with `workspace`: 0 or the code of its
// status, with the text and summary in `result`.
using ImageReader = std::uint16_t (*)(Workspace& workspace, const char* argument,
                                      ReadResult& result);

// Called once per image, in the order of `images`, on the calling thread.
using OutcomeSink = void (*)(void* user, const char* image, const ImageOutcome& outcome);

// Threads used at most, whatever is asked.
constexpr std::uint16_t MAX_JOBS = 256;

// Reads images[0..count) on min(jobs, count, MAX_JOBS) threads and
// hands each outcome to `sink` as soon as it and all before it are done. An
// image whose thread could get no workspace is status 151; when no thread can
// be started the calling thread reads them all. Returns 0, or 151 when the
// outcome list itself could not be allocated (nothing was read).
[[nodiscard]] std::uint16_t read_images(const char* const* images, std::size_t count,
                                        std::uint16_t jobs, ImageReader read_image,
                                        OutcomeSink sink, void* user);

// Runs work(user, workspace, i) for i = 0..count-1 on min(jobs, count,
// MAX_JOBS) threads, each with a workspace of its own (nullptr when it could
// get none), and deliver(user, i) on the calling thread in order, each as
// soon as it and all before it are done. No item starts before the one
// `window` places before it was delivered, so that the caller may keep item
// i's outcome in slot i % window. Returns 0, or 151 when the done flags
// could not be allocated (nothing was run).
using ItemWork = void (*)(void* user, Workspace* workspace, std::size_t index);
using ItemDelivery = void (*)(void* user, std::size_t index);
[[nodiscard]] std::uint16_t run_items(std::size_t count, std::uint16_t jobs, std::size_t window,
                                      ItemWork work, ItemDelivery deliver, void* user);

// The processors this process may run on (at least 1).
[[nodiscard]] std::uint16_t available_processors();

}  // namespace glim
