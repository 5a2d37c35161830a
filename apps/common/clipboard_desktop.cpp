// The desktop store: the session's clipboard through xclip (X11) or wl-copy and
// wl-paste (Wayland). Text travels as text/plain without its NUL; a packed DIB
// travels as image/bmp, with a BMP file header put in front and taken off again.
// A picture offered as image/png and not as image/bmp is taken as the PNG file.
#include <cstring>
#include <new>
#include <span>

#include "glim/bitmap.h"
#include "common/clipboard_helper.h"
#include "common/clipboard_store.h"

namespace glim {

namespace {

constexpr const char* TEXT_TARGET = "text/plain";
constexpr const char* BITMAP_TARGET = "image/bmp";

// Targets taken for each format, in order of preference. Text copied by other
// programs is often offered under the X11 names only.
constexpr const char* TEXT_TARGETS[] = {"text/plain", "text/plain;charset=utf-8", "UTF8_STRING", "STRING"};
constexpr const char* BITMAP_TARGETS[] = {"image/bmp", "image/x-bmp", "image/x-ms-bmp"};
constexpr const char* PNG_TARGET = "image/png";

ClipboardBackend active = ClipboardBackend::X11_DESKTOP;
bool clear_pending = false;

bool is_wayland() { return active == ClipboardBackend::WAYLAND_DESKTOP; }

// Hands `size` bytes to the desktop under `target`.
bool offer(const char* target, const std::uint8_t* bytes, std::uint32_t size) {
    if (is_wayland()) {
        const char* const argv[] = {"wl-copy", "--type", target, nullptr};
        return feed_helper(argv, bytes, size);
    }
    const char* const argv[] = {"xclip", "-selection", "clipboard", "-i", "-t", target, nullptr};
    return feed_helper(argv, bytes, size);
}

bool fetch(const char* target, HelperOutput& output) {
    if (is_wayland()) {
        const char* const argv[] = {"wl-paste", "--no-newline", "--type", target, nullptr};
        return drain_helper(argv, output);
    }
    const char* const argv[] = {"xclip", "-selection", "clipboard", "-o", "-t", target, nullptr};
    return drain_helper(argv, output);
}

bool list_targets(HelperOutput& output) {
    if (is_wayland()) {
        const char* const argv[] = {"wl-paste", "--list-types", nullptr};
        return drain_helper(argv, output);
    }
    const char* const argv[] = {"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS", nullptr};
    return drain_helper(argv, output);
}

// True when `target` is one of the lines of the target list.
bool is_offered(const HelperOutput& list, const char* target) {
    std::size_t target_length = std::strlen(target);
    std::uint32_t start = 0;
    while (start < list.size) {
        std::uint32_t end = start;
        while (end < list.size && list.bytes[end] != '\n') {
            ++end;
        }
        std::uint32_t stop = end;
        if (stop > start && list.bytes[stop - 1] == '\r') {
            --stop;
        }
        if (stop - start == target_length && std::memcmp(list.bytes.get() + start, target, target_length) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// A packed DIB as a BMP file; false when the DIB is not whole.
bool wrap_bitmap(const std::uint8_t* dib, std::uint32_t size, HelperOutput& file) {
    const std::span<const std::uint8_t> bytes(dib, size);
    const std::uint32_t file_size = bmp_file_from_dib(bytes, {});
    if (file_size == 0) return false;
    file.bytes.reset(new (std::nothrow) std::uint8_t[file_size]);
    if (!file.bytes) return false;
    file.size = file_size;
    return bmp_file_from_dib(bytes, {file.bytes.get(), file_size}) == file_size;
}

// A BMP file as the packed DIB the reader takes; null when it is none.
MemoryBlock* unwrap_bitmap(const HelperOutput& file) {
    const std::span<const std::uint8_t> bmp(file.bytes.get(), file.size);
    const std::uint32_t size = dib_from_bmp_file(bmp, {});
    if (size == 0) return nullptr;
    MemoryBlock* block = make_block(size, size);
    if (block != nullptr) (void)dib_from_bmp_file(bmp, {block->bytes.get(), size});
    return block;
}

MemoryBlock* file_block(const HelperOutput& file) {
    MemoryBlock* block = make_block(file.size, file.size);
    if (block != nullptr && file.size > 0) {
        std::memcpy(block->bytes.get(), file.bytes.get(), file.size);
    }
    return block;
}

MemoryBlock* text_block(const HelperOutput& text) {
    // The clipboard's text ends in NUL; the desktop's does not.
    MemoryBlock* block = make_block(text.size + 1, text.size + 1);
    if (block != nullptr && text.size > 0) {
        std::memcpy(block->bytes.get(), text.bytes.get(), text.size);
    }
    return block;
}

}  // namespace

namespace desktop_store {

bool open(ClipboardBackend backend) {
    active = backend;
    clear_pending = false;
    return true;
}

bool empty() {
    clear_pending = true;
    return true;
}

bool put(ClipboardFormat format, const std::uint8_t* bytes, std::uint32_t size) {
    bool offered = false;
    if (format == CF_TEXT) {
        // The text is the block without the NUL bytes that end it (its
        // terminator and any padding): a NUL inside the text is one of its bytes.
        std::uint32_t length = size;
        while (length > 0 && bytes[length - 1] == 0) --length;
        offered = offer(TEXT_TARGET, bytes, length);
    } else {
        HelperOutput file;
        offered = wrap_bitmap(bytes, size, file) && offer(BITMAP_TARGET, file.bytes.get(), file.size);
    }
    // Taken, the new data replaced the old; refused, the old stays whole.
    clear_pending = false;
    return offered;
}

MemoryBlock* take(ClipboardFormat format) {
    HelperOutput list;
    if (!list_targets(list)) {
        return nullptr;
    }
    const char* chosen = nullptr;
    bool png = false;
    if (format == CF_TEXT) {
        for (const char* target : TEXT_TARGETS) {
            if (chosen == nullptr && is_offered(list, target)) {
                chosen = target;
            }
        }
    } else {
        for (const char* target : BITMAP_TARGETS) {
            if (chosen == nullptr && is_offered(list, target)) {
                chosen = target;
            }
        }
        // Without a bitmap, a PNG picture: its file is the block, which the
        // bitmap loader knows by its signature. Other types are not taken.
        if (chosen == nullptr && is_offered(list, PNG_TARGET)) {
            chosen = PNG_TARGET;
            png = true;
        }
    }
    HelperOutput data;
    if (chosen == nullptr || !fetch(chosen, data)) {
        return nullptr;
    }
    if (format == CF_TEXT) {
        return text_block(data);
    }
    return png ? file_block(data) : unwrap_bitmap(data);
}

bool close() {
    if (!clear_pending) {
        return true;
    }
    clear_pending = false;
    if (is_wayland()) {
        const char* const argv[] = {"wl-copy", "--clear", nullptr};
        return feed_helper(argv, nullptr, 0);
    }
    // X11 has no empty clipboard to ask for: an empty text takes its place.
    return offer(TEXT_TARGET, nullptr, 0);
}

}  // namespace desktop_store

}  // namespace glim
