// Fuzz target: the clipboard bitmap loader (load_bitmap_block, which the
// library's read_dib drives) on arbitrary CF_DIB blocks, handed over through
// the clipboard layer into a private store (GLIM_CLIPBOARD_DIR). The loader
// must never read past the block, and must agree with the model of
// bmp_model.h on the status and the plane wherever the rules decide them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bmp_model.h"
#include "fuzz_check.h"
#include "common/clipboard.h"
#include "picture/image_acquisition.h"
#include "picture/image_load.h"

using namespace glim;
using enum glim::ReadStatus;

namespace {

std::string work_folder;  // removed with its files when the run ends

PixelPlane plane;
std::uint8_t expected[MAX_PLANE_WIDTH * MAX_PLANE_HEIGHT];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/glim-fuzz-dib-XXXXXX";
    FUZZ_CHECK(mkdtemp(folder) != nullptr);
    work_folder = folder;
    std::atexit([] { std::filesystem::remove_all(work_folder); });
    FUZZ_CHECK(setenv("GLIM_CLIPBOARD_DIR", folder, 1) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty block cannot be made; the loader then finds no CF_DIB at all.
    bool handed_over = false;
    FUZZ_CHECK(open_clipboard());
    FUZZ_CHECK(empty_clipboard());
    if (size > 0) {
        MemoryBlock* block = alloc_block(static_cast<std::uint32_t>(size));
        FUZZ_CHECK(block != nullptr);
        std::uint8_t* bytes = lock_block(block);
        FUZZ_CHECK(bytes != nullptr && block_size(block) == size);
        std::memcpy(bytes, data, size);
        unlock_block(block);
        handed_over = set_clipboard_data(CF_DIB, block);
        if (!handed_over) free_block(block);
        FUZZ_CHECK(handed_over);
    }
    close_clipboard();

    // The block as the clipboard hands it back; a block it refuses counts as
    // no picture, FILE_NAME_ERROR, as one the loader calls no picture.
    ReadStatus status = FILE_NAME_ERROR;
    FUZZ_CHECK(open_clipboard());
    MemoryBlock* block = get_clipboard_data(CF_DIB);
    const std::uint8_t* bytes = block != nullptr ? lock_block(block) : nullptr;
    if (bytes != nullptr) {
        status = load_bitmap_block({bytes, block_size(block)}, plane);
        unlock_block(block);
    }
    close_clipboard();
    FUZZ_CHECK(status == SUCCESS || status == FILE_NAME_ERROR || status == FILE_SIZE_OVER ||
               status == IMAGE_DATA_DAMAGED || status == SYSTEM_ERROR);
    if (!handed_over) {
        FUZZ_CHECK(status == FILE_NAME_ERROR);
        return 0;
    }
    if (status == SUCCESS) {
        FUZZ_CHECK(plane.width <= MAX_PLANE_WIDTH && plane.height <= MAX_PLANE_HEIGHT);
        FUZZ_CHECK(plane.bit_count == 1 || plane.bit_count == 4 || plane.bit_count == 8 ||
                   plane.bit_count == 24);
        // At least the core header, unless the block is a picture file (the
        // clipboard also takes those), which can be shorter: "P5 1 1 1 x".
        FUZZ_CHECK(size >= 12 || has_picture_signature({data, size}));
    }

    const BmpModel model = model_bitmap(data, size, false, expected);
    if (!model.decided) return 0;
    if (model.status != status) {
        std::fprintf(stderr, "loader status %u, model status %u\n", code(status),
                     code(model.status));
    }
    FUZZ_CHECK(model.status == status);
    if (status != SUCCESS) return 0;
    FUZZ_CHECK(plane.width == model.width && plane.height == model.height &&
               plane.bit_count == model.bit_count);
    const std::size_t count = static_cast<std::size_t>(plane.width) * plane.height;
    FUZZ_CHECK(std::memcmp(plane.pixels.data(), expected, count) == 0);
    return 0;
}
