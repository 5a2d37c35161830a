// The clipboard layer's front: movable memory blocks, the choice of store, and
// the transfer from open to close with the ownership of every block it touches.
// The bytes themselves are kept by the folder store or the desktop store.
#include "common/clipboard.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <new>

#include "common/clipboard_helper.h"
#include "common/clipboard_store.h"

namespace glim {

namespace {

constexpr std::uint16_t FORMAT_SLOTS = 2;  // CF_TEXT, CF_DIB
constexpr std::uint16_t HELD_LIMIT = 8;    // blocks one transfer can hold

// One transfer: the store in use, the data the clipboard holds for each format
// (set or fetched in this transfer), and every block it owns until close.
struct ClipboardSession {
    bool is_open = false;
    bool emptied = false;
    ClipboardBackend backend = ClipboardBackend::FOLDER_STORE;
    std::array<MemoryBlock*, FORMAT_SLOTS> current{};
    std::array<MemoryBlock*, HELD_LIMIT> held{};
    std::uint16_t held_count = 0;
};

// One transfer at a time in the process: the thread that opens the
// clipboard holds the transfer until it closes it, and another thread's open
// waits for that (the store's own lock keeps other processes out). Only the
// holder touches the session and the stores' state.
ClipboardSession session;
std::mutex transfer;
thread_local bool holds_transfer = false;

bool is_open_here() {
    return holds_transfer && session.is_open;
}

void release_transfer() {
    holds_transfer = false;
    transfer.unlock();
}

// Slot 0 for text, 1 for bitmaps; -1 for a format the clipboard does not keep.
int format_slot(ClipboardFormat format) {
    if (format == CF_TEXT) {
        return 0;
    }
    if (format == CF_DIB) {
        return 1;
    }
    return -1;
}

bool is_set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

bool hold(MemoryBlock* block) {
    if (session.held_count == HELD_LIMIT) {
        return false;
    }
    block->held_by_clipboard = true;
    session.held[session.held_count] = block;
    ++session.held_count;
    return true;
}

}  // namespace

MemoryBlock* make_block(std::uint32_t size, std::uint32_t capacity) {
    if (capacity < size || capacity > MAX_BLOCK_BYTES + 1) {
        return nullptr;
    }
    std::unique_ptr<MemoryBlock> block(new (std::nothrow) MemoryBlock);
    if (!block) {
        return nullptr;
    }
    // Value-initialised: the bytes start as zero. A 0-byte block still has a byte to lock.
    block->bytes.reset(new (std::nothrow) std::uint8_t[capacity == 0 ? 1 : capacity]());
    if (!block->bytes) {
        return nullptr;
    }
    block->size = size;
    return block.release();
}

MemoryBlock* alloc_block(std::uint32_t size) {
    if (size > MAX_BLOCK_BYTES) {
        return nullptr;
    }
    return make_block(size, size);
}

std::uint8_t* lock_block(MemoryBlock* block) {
    if (block == nullptr) {
        return nullptr;
    }
    ++block->lock_count;
    return block->bytes.get();
}

void unlock_block(MemoryBlock* block) {
    if (block != nullptr && block->lock_count > 0) {
        --block->lock_count;
    }
}

std::uint32_t block_size(const MemoryBlock* block) { return block == nullptr ? 0 : block->size; }

void free_block(MemoryBlock* block) {
    // A block the clipboard owns is released by close_clipboard, never by its caller.
    if (block == nullptr || block->held_by_clipboard) {
        return;
    }
    delete block;
}

ClipboardBackend clipboard_backend() {
    if (is_set("GLIM_CLIPBOARD_DIR")) {
        return ClipboardBackend::FOLDER_STORE;
    }
    if (is_set("WAYLAND_DISPLAY") && find_on_path("wl-copy") && find_on_path("wl-paste")) {
        return ClipboardBackend::WAYLAND_DESKTOP;
    }
    if (is_set("DISPLAY") && find_on_path("xclip")) {
        return ClipboardBackend::X11_DESKTOP;
    }
    return ClipboardBackend::FOLDER_STORE;
}

bool open_clipboard() {
    if (holds_transfer) {
        return false;  // one transfer at a time
    }
    transfer.lock();
    holds_transfer = true;
    ClipboardBackend backend = clipboard_backend();
    bool opened = backend == ClipboardBackend::FOLDER_STORE ? folder_store::open()
                                                            : desktop_store::open(backend);
    if (!opened) {
        release_transfer();
        return false;
    }
    session = ClipboardSession{};
    session.is_open = true;
    session.backend = backend;
    return true;
}

bool empty_clipboard() {
    if (!is_open_here()) {
        return false;
    }
    bool emptied = session.backend == ClipboardBackend::FOLDER_STORE ? folder_store::empty()
                                                                      : desktop_store::empty();
    if (!emptied) {
        return false;
    }
    session.emptied = true;
    session.current.fill(nullptr);
    return true;
}

bool set_clipboard_data(ClipboardFormat format, MemoryBlock* block) {
    int slot = format_slot(format);
    if (!is_open_here() || slot < 0 || block == nullptr || block->held_by_clipboard ||
        session.held_count == HELD_LIMIT) {
        return false;
    }
    bool stored = session.backend == ClipboardBackend::FOLDER_STORE
                      ? folder_store::put(format, block->bytes.get(), block->size)
                      : desktop_store::put(format, block->bytes.get(), block->size);
    if (!stored) {
        return false;  // the block stays the caller's
    }
    hold(block);
    session.current[static_cast<std::size_t>(slot)] = block;
    return true;
}

MemoryBlock* get_clipboard_data(ClipboardFormat format) {
    int slot = format_slot(format);
    if (!is_open_here() || slot < 0) {
        return nullptr;
    }
    MemoryBlock*& current = session.current[static_cast<std::size_t>(slot)];
    // Data set or fetched in this transfer is the clipboard's data; after an
    // empty, nothing else is.
    if (current != nullptr || session.emptied || session.held_count == HELD_LIMIT) {
        return current;
    }
    MemoryBlock* block = session.backend == ClipboardBackend::FOLDER_STORE
                             ? folder_store::take(format)
                             : desktop_store::take(format);
    if (block == nullptr) {
        return nullptr;
    }
    hold(block);
    current = block;
    return block;
}

bool close_clipboard() {
    if (!is_open_here()) {
        return false;
    }
    bool closed = true;
    if (session.backend == ClipboardBackend::FOLDER_STORE) {
        folder_store::close();
    } else {
        closed = desktop_store::close();
    }
    for (std::uint16_t i = 0; i < session.held_count; ++i) {
        delete session.held[i];
    }
    session = ClipboardSession{};
    release_transfer();
    return closed;
}

}  // namespace glim
