// The clipboard's CF_DIB block in both directions: the writer's bitmap put on
// it, and a block taken off it for the DIB loader. The clipboard is closed on
// every path.
#include "common/clipboard_bitmap.h"

#include <cstring>

#include "symbol/bmp_layout.h"
#include "picture/image_load.h"
#include "common/clipboard.h"

namespace glim {

namespace {

// Holds the clipboard open and its block locked for one transfer.
struct ClipboardTransfer {
    MemoryBlock* block = nullptr;
    bool locked = false;
    ~ClipboardTransfer() {
        if (locked) unlock_block(block);
        close_clipboard();
    }
};

}  // namespace

Status copy_bitmap_to_clipboard(const WriteContext& context) {
    const std::uint32_t size = image_size(context);
    if (context.image_format != 1 || size <= FILE_HEADER_SIZE) return writer_status::CLIPBOARD_ERROR;

    // One byte more than the packed bitmap, as the block is handed over zeroed.
    MemoryBlock* block = alloc_block(size - FILE_HEADER_SIZE + 1);
    if (block == nullptr) return writer_status::CLIPBOARD_ERROR;
    std::uint8_t* bytes = lock_block(block);
    if (bytes == nullptr) {
        free_block(block);
        return writer_status::CLIPBOARD_ERROR;
    }
    std::memcpy(bytes, context.bitmap + FILE_HEADER_SIZE, size - FILE_HEADER_SIZE);
    unlock_block(block);

    if (!open_clipboard()) {
        free_block(block);
        return writer_status::CLIPBOARD_ERROR;
    }
    if (!empty_clipboard()) {
        close_clipboard();
        free_block(block);
        return writer_status::CLIPBOARD_ERROR;
    }
    // Once taken, the block is the clipboard's; a refused one is still ours.
    if (!set_clipboard_data(CF_DIB, block)) {
        close_clipboard();
        free_block(block);
        return writer_status::CLIPBOARD_ERROR;
    }
    close_clipboard();
    return writer_status::SUCCESS;
}

Status load_clipboard_dib(PixelPlane& plane) {
    if (!open_clipboard()) return reader_status::CLIPBOARD_ERROR;
    ClipboardTransfer transfer;
    transfer.block = get_clipboard_data(CF_DIB);
    if (transfer.block == nullptr) return reader_status::CLIPBOARD_ERROR;
    const std::uint8_t* bytes = lock_block(transfer.block);
    if (bytes == nullptr) return reader_status::CLIPBOARD_ERROR;
    transfer.locked = true;
    const std::span<const std::uint8_t> dib(bytes, block_size(transfer.block));
    // A desktop that offers only a PNG picture hands over the PNG file.
    if (has_picture_signature(dib)) {
        const Status status = load_image_bytes(dib, plane);
        return status == reader_status::FILE_NAME_ERROR ? reader_status::CLIPBOARD_ERROR : status;
    }
    return load_dib_block(dib, reader_status::CLIPBOARD_ERROR, plane);
}

}  // namespace glim
