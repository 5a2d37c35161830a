// Fuzz target: load_bmp_file on arbitrary file contents. The loader must
// return one of its statuses, never read or write out of bounds, and agree
// with the independent model of bmp_model.h on the status and on every
// darkness byte wherever the rules decide the outcome. A small image that
// loads is then read as glimsa reads it (read_checks.h). The file is also
// read by descriptor as a file that grew since its size was taken (its
// first half: the same as those bytes in memory) and as one that shrank
// (a size beyond its end: a status, never a fault).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bmp_model.h"
#include "fuzz_check.h"
#include "read_checks.h"
#include "picture/image_acquisition.h"

using namespace glim;
using enum glim::ReadStatus;

namespace {

std::string work_folder;  // removed with its files when the run ends

PixelPlane plane;
PixelPlane other_plane;
std::uint8_t expected[MAX_PLANE_WIDTH * MAX_PLANE_HEIGHT];
std::string file_name;
constexpr std::uint32_t READ_LIMIT = 160 * 160;  // pixels of an image that is also read

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/glim-fuzz-bmp-XXXXXX";
    FUZZ_CHECK(mkdtemp(folder) != nullptr);
    work_folder = folder;
    std::atexit([] { std::filesystem::remove_all(work_folder); });
    file_name = std::string(folder) + "/input.bmp";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(file_name.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(std::fclose(file) == 0);

    const ReadStatus status = load_bmp_file(file_name.c_str(), plane);
    FUZZ_CHECK(status == SUCCESS || status == FILE_NAME_ERROR || status == FILE_SIZE_OVER ||
               status == IMAGE_DATA_DAMAGED || status == SYSTEM_ERROR);
    if (status == SUCCESS) {
        FUZZ_CHECK(plane.width <= MAX_PLANE_WIDTH && plane.height <= MAX_PLANE_HEIGHT);
        FUZZ_CHECK(plane.bit_count == 1 || plane.bit_count == 4 || plane.bit_count == 8 ||
                   plane.bit_count == 24);
        // Whatever the header says, the pixels came from the file.
        FUZZ_CHECK(size >= FILE_HEADER_SIZE + 12);  // at least the core header
    }

    // Small images go on through glimsa's slice loop, a 1-bit one for one slice.
    if (status == SUCCESS && static_cast<std::uint32_t>(plane.width) * plane.height <= READ_LIMIT) {
        (void)checked_read(plane.pixels.data(), plane.width, plane.height, plane.bit_count == 1);
    }

    // By descriptor: a file that grew reads as its first bytes do in memory;
    // one that shrank ends with a status.
    const int descriptor = open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(descriptor >= 0);
    const std::size_t half = size / 2;
    const ReadStatus grown = load_bmp_descriptor(descriptor, half, DarknessTarget{plane, nullptr});
    const ReadStatus in_memory = load_bmp_bytes({data, half}, DarknessTarget{other_plane, nullptr});
    FUZZ_CHECK(grown == in_memory);
    if (grown == SUCCESS) {
        FUZZ_CHECK(plane.width == other_plane.width && plane.height == other_plane.height &&
                   plane.bit_count == other_plane.bit_count);
        FUZZ_CHECK(std::memcmp(plane.pixels.data(), other_plane.pixels.data(),
                               std::size_t{plane.width} * plane.height) == 0);
    }
    const std::size_t beyond = size + 1 + (size > 0 ? data[size - 1] * 64u : 0u);
    const ReadStatus shrunk =
        load_bmp_descriptor(descriptor, beyond, DarknessTarget{plane, nullptr});
    FUZZ_CHECK(shrunk == SUCCESS || shrunk == FILE_NAME_ERROR || shrunk == FILE_SIZE_OVER ||
               shrunk == IMAGE_DATA_DAMAGED || shrunk == SYSTEM_ERROR);
    close(descriptor);
    // The first load's plane again, for the model.
    FUZZ_CHECK(load_bmp_file(file_name.c_str(), plane) == status);

    const BmpModel model = model_bitmap(data, size, true, expected);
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
