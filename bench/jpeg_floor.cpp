// The floor under a large JPEG photo's read: what libjpeg-turbo alone takes
// for the file, as glimsa's decoder asks it (colour rows blue first), with
// nothing read from them. For each way the median wall time of `runs`
// decodes in microseconds: the entropy decode alone (the coefficients, no
// inverse DCT: what any decode of the file pays, at any scale), the picture
// at 1/2, 1/4 and 1/8 in the DCT, and at full size. bench/large_time's peer
// wall time against these says how near a read can come to it without
// decoding in parallel.
//
// usage: jpeg_floor <file.jpg> [runs]   (default 15 runs)
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

std::vector<std::uint8_t> file_bytes(const char* name) {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return bytes;
    std::uint8_t buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

// One decode at 1/`denom` (0: the entropy decode alone). libjpeg's default
// error handler ends the process on damage; a benchmark's files have none.
void decode(const std::vector<std::uint8_t>& bytes, unsigned denom) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (denom == 0) {
        (void)jpeg_read_coefficients(&info);
    } else {
        info.out_color_space = info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_EXT_BGR;
        info.scale_num = 1;
        info.scale_denom = denom;
        jpeg_start_decompress(&info);
        std::vector<std::uint8_t> row(std::size_t{info.output_width} * info.output_components);
        JSAMPROW rows[1] = {row.data()};
        while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: jpeg_floor <file.jpg> [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    const std::vector<std::uint8_t> bytes = file_bytes(argv[1]);
    if (bytes.empty()) {
        std::fprintf(stderr, "jpeg_floor: cannot read %s\n", argv[1]);
        return 2;
    }
    const struct {
        const char* name;
        unsigned denom;
    } ways[] = {{"entropy", 0}, {"1/8", 8}, {"1/4", 4}, {"1/2", 2}, {"full", 1}};
    for (const auto& way : ways) {
        std::vector<long long> times;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            decode(bytes, way.denom);
            const auto end = std::chrono::steady_clock::now();
            times.push_back(
                std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
        }
        std::sort(times.begin(), times.end());
        std::printf("%-8s %8lld us\n", way.name, times[times.size() / 2]);
    }
    return 0;
}
