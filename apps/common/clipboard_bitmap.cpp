// The clipboard's CF_DIB block in both directions: the writer's bitmap put on
// it, and a block taken off it for the DIB loader. The clipboard is closed on
// every path.
#include "common/clipboard_bitmap.h"

#include <cstring>

#include "common/clipboard.h"
#include "common/messages.h"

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

// A BMP file's header before the packed DIB.
constexpr std::uint32_t FILE_HEADER_SIZE = 14;

std::uint16_t copy_bitmap_to_clipboard(std::span<const std::uint8_t> bmp) {
    const auto size = static_cast<std::uint32_t>(bmp.size());
    if (size <= FILE_HEADER_SIZE || bmp[0] != 'B' || bmp[1] != 'M') return app::CLIPBOARD_ERROR;

    // One byte more than the packed bitmap, as the block is handed over zeroed.
    MemoryBlock* block = alloc_block(size - FILE_HEADER_SIZE + 1);
    if (block == nullptr) return app::CLIPBOARD_ERROR;
    std::uint8_t* bytes = lock_block(block);
    if (bytes == nullptr) {
        free_block(block);
        return app::CLIPBOARD_ERROR;
    }
    std::memcpy(bytes, bmp.data() + FILE_HEADER_SIZE, size - FILE_HEADER_SIZE);
    unlock_block(block);

    if (!open_clipboard()) {
        free_block(block);
        return app::CLIPBOARD_ERROR;
    }
    if (!empty_clipboard()) {
        close_clipboard();
        free_block(block);
        return app::CLIPBOARD_ERROR;
    }
    // Once taken, the block is the clipboard's; a refused one is still ours.
    if (!set_clipboard_data(CF_DIB, block)) {
        close_clipboard();
        free_block(block);
        return app::CLIPBOARD_ERROR;
    }
    close_clipboard();
    return 0;
}

namespace {

// The clipboard's CF_DIB block, open and locked, handed to `read`: its
// status's code, CLIPBOARD_ERROR for a clipboard without a bitmap or a block
// the reader calls no picture.
template <typename Read>
std::uint16_t with_clipboard_dib(Read read) {
    if (!open_clipboard()) return app::CLIPBOARD_ERROR;
    ClipboardTransfer transfer;
    transfer.block = get_clipboard_data(CF_DIB);
    if (transfer.block == nullptr) return app::CLIPBOARD_ERROR;
    const std::uint8_t* bytes = lock_block(transfer.block);
    if (bytes == nullptr) return app::CLIPBOARD_ERROR;
    transfer.locked = true;
    const ReadStatus status =
        read(std::span<const std::uint8_t>(bytes, block_size(transfer.block)));
    return status == ReadStatus::FILE_NAME_ERROR ? app::CLIPBOARD_ERROR : code(status);
}

}  // namespace

std::uint16_t read_clipboard_bitmap(Workspace& workspace, ReadResult& result,
                                    const ReaderOptions& options) {
    result = ReadResult{};
    result.status = ReadStatus::FILE_NAME_ERROR;
    return with_clipboard_dib([&](std::span<const std::uint8_t> dib) {
        return read_dib(workspace, dib, result, options);
    });
}

std::uint16_t read_clipboard_bitmap_all(Workspace& workspace, std::span<ReadResult> results,
                                        std::uint16_t& found) {
    found = 0;
    if (results.empty()) return app::CLIPBOARD_ERROR;
    results[0] = ReadResult{};
    results[0].status = ReadStatus::FILE_NAME_ERROR;
    return with_clipboard_dib([&](std::span<const std::uint8_t> dib) {
        found = read_dib_all(workspace, dib, results);
        return found > 0 ? ReadStatus::SUCCESS : results[0].status;
    });
}

}  // namespace glim
