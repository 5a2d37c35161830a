// Fuzz target: the whole picture load, every format chosen by its first
// bytes (BMP, PNG, JPEG, WebP, PGM/PPM), from memory as standard input and
// pipes are read, and from a file as glimsa opens one. Both must return one
// of the loader's statuses, agree with each other on the status and every
// darkness byte (a BMP file on disk is read in place, the others whole), and
// never read or write out of bounds. A small picture that loads is then read
// as glimsa reads it (read_checks.h). A picture the plane refuses as too
// large is loaded again as glimsa loads it, into a large image's block:
// memory and file agree there too.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz_check.h"
#include "picture/image_load.h"
#include "picture/large_image.h"
#include "read_checks.h"

using namespace glim;
using enum glim::ReadStatus;

namespace {

std::string work_folder;  // removed with its files when the run ends
std::string file_name;
PixelPlane from_memory;
PixelPlane from_file;
constexpr std::uint32_t READ_LIMIT = 160 * 160;  // pixels of a picture that is also read

// The input loaded with a large image given, from memory and from the file:
// the same status, and for a picture beyond the plane the same block.
void check_large_load(const std::uint8_t* data, std::size_t size) {
    LargeImage large_memory;
    LargeImage large_file;
    // The file's load holds its bytes and its block of a budget smaller than
    // either, which a read alone passes.
    static MemoryBudget budget(1);
    large_file.memory.attach(&budget);
    const ReadStatus status = load_image_bytes({data, size}, from_memory, &large_memory);
    FUZZ_CHECK(status == SUCCESS || status == FILE_NAME_ERROR || status == FILE_SIZE_OVER ||
               status == IMAGE_DATA_DAMAGED || status == SYSTEM_ERROR);
    FUZZ_CHECK(load_image_file(file_name.c_str(), from_file, &large_file) == status);
    if (status != SUCCESS || large_memory.width == 0) return;
    FUZZ_CHECK(large_memory.width <= MAX_PICTURE_SIDE && large_memory.height <= MAX_PICTURE_SIDE);
    FUZZ_CHECK(large_memory.width > MAX_PLANE_WIDTH || large_memory.height > MAX_PLANE_HEIGHT);
    FUZZ_CHECK(large_file.width == large_memory.width && large_file.height == large_memory.height &&
               large_file.two_level == large_memory.two_level);
    const std::size_t count = std::size_t{large_memory.width} * large_memory.height;
    FUZZ_CHECK(std::memcmp(large_file.pixels.get(), large_memory.pixels.get(), count) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/glim-fuzz-image-XXXXXX";
    FUZZ_CHECK(mkdtemp(folder) != nullptr);
    work_folder = folder;
    std::atexit([] { std::filesystem::remove_all(work_folder); });
    file_name = std::string(folder) + "/input";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ReadStatus status = load_image_bytes({data, size}, from_memory);
    FUZZ_CHECK(status == SUCCESS || status == FILE_NAME_ERROR || status == FILE_SIZE_OVER ||
               status == IMAGE_DATA_DAMAGED || status == SYSTEM_ERROR);
    if (status == SUCCESS) {
        FUZZ_CHECK(from_memory.width <= MAX_PLANE_WIDTH && from_memory.height <= MAX_PLANE_HEIGHT);
        FUZZ_CHECK(from_memory.bit_count == 1 || from_memory.bit_count == 4 || from_memory.bit_count == 8 ||
                   from_memory.bit_count == 24);
    }

    std::FILE* file = std::fopen(file_name.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(std::fclose(file) == 0);
    const ReadStatus file_status = load_image_file(file_name.c_str(), from_file);
    if (file_status != status)
        std::fprintf(stderr, "file status %u, memory status %u\n", code(file_status), code(status));
    FUZZ_CHECK(file_status == status);
    if (status == FILE_SIZE_OVER) check_large_load(data, size);
    if (status != SUCCESS) return 0;
    FUZZ_CHECK(from_file.width == from_memory.width && from_file.height == from_memory.height &&
               from_file.bit_count == from_memory.bit_count);
    const std::size_t count = static_cast<std::size_t>(from_memory.width) * from_memory.height;
    FUZZ_CHECK(std::memcmp(from_file.pixels.data(), from_memory.pixels.data(), count) == 0);

    if (count <= READ_LIMIT) {
        (void)checked_read(from_memory.pixels.data(), from_memory.width, from_memory.height,
                           from_memory.bit_count == 1);
    }
    return 0;
}
