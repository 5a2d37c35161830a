// Inside the clipboard layer: the memory block record and the two stores behind
// open/empty/set/get/close. clipboard.cpp keeps the transfer (open state, the
// blocks it holds) and calls the store of the chosen backend; stores see bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "common/clipboard.h"

namespace glim {

// A movable block: its bytes live on the heap for as long as the record does.
// `capacity` may exceed `size` (a store may keep room for a closing NUL).
struct MemoryBlock {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t size = 0;
    std::uint32_t lock_count = 0;
    bool held_by_clipboard = false;
};

// No block, and no helper output, is larger: 128 MiB covers any bitmap the
// reader accepts and any screenshot a desktop offers, and bounds a bad one.
constexpr std::uint32_t MAX_BLOCK_BYTES = 128u << 20;

// A zero-filled block of `size` bytes with room for `capacity` (>= size), or nullptr.
[[nodiscard]] MemoryBlock* make_block(std::uint32_t size, std::uint32_t capacity);

// The folder store: one file per format in a private per-user folder, an
// exclusive lock file held from open to close, atomic replacement on put.
namespace folder_store {
// Finds or creates the folder, refuses an unsafe one, takes the lock (waits about 1 s).
[[nodiscard]] bool open();
// Marks the files of both formats for removal at close; a put in the same
// transfer replaces its format's file, a failed one cancels the removal.
[[nodiscard]] bool empty();
// Replaces the format's file with `size` bytes, all or nothing.
[[nodiscard]] bool put(ClipboardFormat format, const std::uint8_t* bytes, std::uint32_t size);
// A new block with the format's bytes, or nullptr when there is none or it cannot be read.
[[nodiscard]] MemoryBlock* take(ClipboardFormat format);
// Removes what empty marked and was not put, releases the lock and the folder.
void close();
}  // namespace folder_store

// The desktop store: the session's clipboard through xclip (X11) or
// wl-copy/wl-paste (Wayland), text as text/plain, bitmaps as image/bmp.
namespace desktop_store {
[[nodiscard]] bool open(ClipboardBackend backend);
// Marks the clipboard for clearing at close; a put in the same transfer
// replaces it anyway, and a failed one cancels the clearing.
[[nodiscard]] bool empty();
[[nodiscard]] bool put(ClipboardFormat format, const std::uint8_t* bytes, std::uint32_t size);
[[nodiscard]] MemoryBlock* take(ClipboardFormat format);
// Clears the desktop clipboard when it was emptied and nothing was put; false when that fails.
[[nodiscard]] bool close();
}  // namespace desktop_store

}  // namespace glim
