// The whole read of a 1920 x 1280 24-bit BMP, as glimsa makes it: the file
// into the darkness plane, then binarization and a read attempt per slice
// until one reads. The symbol page reads at slice 0; the noise page runs all
// seventeen slices.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench_images.h"
#include "picture/image_acquisition.h"
#include "read/read_image.h"

using namespace glim;

namespace {

struct Reader {
    PixelPlane plane;
    ReadWorkspace workspace;
    std::array<char, READ_TEXT_SIZE> text;
    SymbolInfo info;
};

// The images, written once into a temporary folder.
const std::string& image_folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/glim_bench_XXXXXX";
        const char* made = mkdtemp(pattern);
        const std::string name = made != nullptr ? made : "/tmp";
        if (!bench::write_bench_images(name)) std::fputs("cannot write the benchmark images\n", stderr);
        return name;
    }();
    return folder;
}

// glimsa's run from the file name to the status of the last attempt.
ReadStatus read_file(Reader& reader, const std::string& path) {
    const ReadStatus status = load_bmp_file(path.c_str(), reader.plane);
    if (status != ReadStatus::SUCCESS) return status;
    return read_plane(reader.workspace, view_of(reader.plane), reader.text, reader.info).status;
}

void run(benchmark::State& state, const char* name, bool expect_text) {
    static const ZeroedBlock<Reader> reader = allocate_zeroed<Reader>();
    const std::string path = image_folder() + name;
    ReadStatus status = ReadStatus::SUCCESS;
    for (auto _ : state) {
        status = read_file(*reader, path);
        benchmark::DoNotOptimize(status);
    }
    if (expect_text && (status != ReadStatus::SUCCESS || std::string(reader->text.data()) != bench::SYMBOL_TEXT)) {
        state.SkipWithError("the symbol page did not read");
    }
    state.counters["status"] = code(status);
}

void BM_ReadSymbolPage(benchmark::State& state) { run(state, "/symbol.bmp", true); }
void BM_ReadNoisePage(benchmark::State& state) { run(state, "/noise.bmp", false); }

BENCHMARK(BM_ReadSymbolPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNoisePage)->Unit(benchmark::kMillisecond);

}  // namespace
