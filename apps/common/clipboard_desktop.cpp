// The desktop store: the session's clipboard through xclip (X11) or wl-copy and
// wl-paste (Wayland). Text travels as text/plain without its NUL; a packed DIB
// travels as image/bmp, with a BMP file header put in front and taken off again.
// A picture offered as image/png and not as image/bmp is taken as the PNG file.
#include <cstring>
#include <new>

#include "symbol/bmp_layout.h"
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

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BITFIELD_MASKS_SIZE = 12;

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

// Palette entries of a DIB: the full table for 1, 4 and 8 bits unless
// biClrUsed names fewer, else the optional biClrUsed entries.
std::uint64_t palette_entries(const std::uint8_t* info) {
    std::uint16_t bit_count = get_u16(info + BI_BIT_COUNT);
    std::uint32_t used = get_u32(info + BI_CLR_USED);
    if (bit_count <= 8) {
        std::uint32_t full = 1u << bit_count;
        return used == 0 || used > full ? full : used;
    }
    return used;
}

std::uint64_t magnitude(std::int32_t value) {
    std::int64_t wide = value;
    return static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
}

// Bytes of the uncompressed pixel rows, each padded to 4 bytes; above
// MAX_BLOCK_BYTES for any picture larger than a block can be.
std::uint64_t pixel_rows_size(const std::uint8_t* info) {
    constexpr std::uint64_t TOO_LARGE = std::uint64_t{MAX_BLOCK_BYTES} + 1;
    std::uint64_t stride = bmp_row_stride(magnitude(get_i32(info + BI_WIDTH)), get_u16(info + BI_BIT_COUNT));
    std::uint64_t rows = magnitude(get_i32(info + BI_HEIGHT));
    if (stride > MAX_BLOCK_BYTES || rows > MAX_BLOCK_BYTES) {
        return TOO_LARGE;  // and the product below stays within 64 bits
    }
    return stride * rows;
}

// A packed DIB as a BMP file: the 14-byte file header in front, bfOffBits at
// the pixel rows (after the info header, any bit-field masks and the colour
// table), the file cut where the rows end. Empty when the DIB is not whole.
bool wrap_bitmap(const std::uint8_t* dib, std::uint32_t size, HelperOutput& file) {
    if (size < INFO_HEADER_SIZE) {
        return false;
    }
    std::uint32_t header_size = get_u32(dib + BI_SIZE);
    if (header_size < INFO_HEADER_SIZE || header_size > size) {
        return false;
    }
    std::uint32_t compression = get_u32(dib + BI_COMPRESSION);
    std::uint64_t masks = compression == BI_BITFIELDS && header_size == INFO_HEADER_SIZE ? BITFIELD_MASKS_SIZE : 0;
    std::uint64_t pixels_at = header_size + masks + palette_entries(dib) * PALETTE_ENTRY_SIZE;
    std::uint64_t pixel_bytes = compression == BI_RGB ? pixel_rows_size(dib) : get_u32(dib + BI_SIZE_IMAGE);
    if (pixels_at + pixel_bytes > size) {
        return false;
    }
    // Bounded by the block's own size, which is below MAX_BLOCK_BYTES.
    std::uint32_t dib_bytes = static_cast<std::uint32_t>(pixels_at + pixel_bytes);
    std::uint32_t file_size = FILE_HEADER_SIZE + dib_bytes;
    file.bytes.reset(new (std::nothrow) std::uint8_t[file_size]());
    if (!file.bytes) {
        return false;
    }
    file.size = file_size;
    std::uint8_t* out = file.bytes.get();
    out[BF_TYPE] = 'B';
    out[BF_TYPE + 1] = 'M';
    put_u32(out + BF_SIZE, file_size);
    put_u32(out + BF_OFF_BITS, static_cast<std::uint32_t>(FILE_HEADER_SIZE + pixels_at));
    std::memcpy(out + FILE_HEADER_SIZE, dib, dib_bytes);
    return true;
}

// A BMP file as the packed DIB the reader takes: a 40-byte info header, for 1,
// 4 and 8 bits the whole colour table (entries the file leaves out are zero),
// then the pixel rows from bfOffBits on. Other bit counts keep their headers.
MemoryBlock* unwrap_bitmap(const HelperOutput& file) {
    const std::uint8_t* bmp = file.bytes.get();
    if (file.size < FILE_HEADER_SIZE + INFO_HEADER_SIZE || bmp[BF_TYPE] != 'B' || bmp[BF_TYPE + 1] != 'M') {
        return nullptr;
    }
    const std::uint8_t* info = bmp + FILE_HEADER_SIZE;
    std::uint32_t header_size = get_u32(info + BI_SIZE);
    std::uint16_t bit_count = get_u16(info + BI_BIT_COUNT);
    if (header_size < INFO_HEADER_SIZE || header_size > file.size - FILE_HEADER_SIZE) {
        return nullptr;
    }
    if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24) {
        MemoryBlock* block = make_block(file.size - FILE_HEADER_SIZE, file.size - FILE_HEADER_SIZE);
        if (block != nullptr) {
            std::memcpy(block->bytes.get(), info, block->size);
        }
        return block;
    }
    std::uint64_t table_at = FILE_HEADER_SIZE + header_size;
    // Only 1, 4 and 8 bits need the table; a 24-bit file's optional one is skipped.
    std::uint64_t table_bytes = bit_count <= 8 ? palette_entries(info) * PALETTE_ENTRY_SIZE : 0;
    std::uint64_t pixels_at = get_u32(bmp + BF_OFF_BITS);
    // A file that points into its own headers is taken as packed.
    if (pixels_at < table_at + table_bytes) {
        pixels_at = table_at + table_bytes;
    }
    if (pixels_at > file.size) {
        return nullptr;
    }
    std::uint32_t full_table = bit_count <= 8 ? (1u << bit_count) * PALETTE_ENTRY_SIZE : 0;
    std::uint32_t pixel_bytes = file.size - static_cast<std::uint32_t>(pixels_at);
    std::uint32_t size = INFO_HEADER_SIZE + full_table + pixel_bytes;
    MemoryBlock* block = make_block(size, size);
    if (block == nullptr) {
        return nullptr;
    }
    std::uint8_t* dib = block->bytes.get();
    std::memcpy(dib, info, INFO_HEADER_SIZE);
    put_u32(dib + BI_SIZE, INFO_HEADER_SIZE);
    put_u32(dib + BI_CLR_USED, 0);
    if (full_table > 0) {
        std::memcpy(dib + INFO_HEADER_SIZE, bmp + table_at, table_bytes);
    }
    std::memcpy(dib + INFO_HEADER_SIZE + full_table, bmp + pixels_at, pixel_bytes);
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
        const void* nul = std::memchr(bytes, 0, size);
        std::uint32_t length = nul == nullptr ? size : static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - bytes);
        offered = offer(TEXT_TARGET, bytes, length);
    } else {
        HelperOutput file;
        offered = wrap_bitmap(bytes, size, file) && offer(BITMAP_TARGET, file.bytes.get(), file.size);
    }
    if (offered) {
        clear_pending = false;
    }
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
