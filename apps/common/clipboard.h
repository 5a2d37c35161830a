// The clipboard both programs use, with the roles of the desktop clipboard they
// were written for: open with no owner window, empty, set and get the data of a
// format, close; and movable, zero-filled memory blocks that carry the data.
//
// Ownership: a block handed over with a successful set_clipboard_data belongs
// to the clipboard from then on; after a failed one it stays the caller's. A
// block returned by get_clipboard_data belongs to the clipboard and is valid
// until close_clipboard. Every transfer is open ... close.
#pragma once

#include <cstdint>

namespace glim {

// Clipboard formats: text (NUL-terminated bytes) and a packed device-independent
// bitmap (info header, colour table, pixel rows; no file header).
using ClipboardFormat = std::uint16_t;
constexpr ClipboardFormat CF_TEXT = 1;
constexpr ClipboardFormat CF_DIB = 8;

struct MemoryBlock;

// A movable, zero-filled block of `size` bytes, or nullptr when it cannot be had.
[[nodiscard]] MemoryBlock* alloc_block(std::uint32_t size);
// The block's bytes while locked, or nullptr; lock and unlock nest.
[[nodiscard]] std::uint8_t* lock_block(MemoryBlock* block);
void unlock_block(MemoryBlock* block);
// Size in bytes of the block (0 for nullptr).
[[nodiscard]] std::uint32_t block_size(const MemoryBlock* block);
// Frees a block the caller owns; nullptr, and a block the clipboard owns, are ignored.
void free_block(MemoryBlock* block);

// Opens the clipboard for one transfer; false when it is held by another
// process (after a short wait), its store cannot be used, or this thread has
// it open already. Safe from many threads: another thread's transfer is
// waited for, and the transfer (every call up to close_clipboard) belongs to
// the thread that opened it.
[[nodiscard]] bool open_clipboard();
// Removes the data of every format; false on failure. Needs an open clipboard.
// The old data stays in the store until the transfer closes: a new block set
// after it takes the place of the old ones then, and after a set that failed
// the old data stays whole.
[[nodiscard]] bool empty_clipboard();
// Hands `block` to the clipboard as the data of `format`; true when the
// clipboard took it. Needs an open clipboard.
[[nodiscard]] bool set_clipboard_data(ClipboardFormat format, MemoryBlock* block);
// The data of `format`, or nullptr when there is none. Needs an open clipboard.
[[nodiscard]] MemoryBlock* get_clipboard_data(ClipboardFormat format);
// Ends the transfer and releases every block the clipboard held for it; false
// when it was not open or a pending change could not be made.
bool close_clipboard();

// Where the clipboard lives: the per-user folder store, or the desktop's
// clipboard through its helper programs. GLIM_CLIPBOARD_DIR set forces the
// folder; else a Wayland session with wl-copy and wl-paste, else an X11 display
// with xclip, else the folder. Chosen afresh at every open_clipboard.
enum class ClipboardBackend : std::uint16_t { FOLDER_STORE = 0, X11_DESKTOP = 1, WAYLAND_DESKTOP = 2 };
[[nodiscard]] ClipboardBackend clipboard_backend();

}  // namespace glim
