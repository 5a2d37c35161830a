// binarize_region alone on the 1920 x 1280 benchmark pages: block statistics,
// thresholds, thresholding and the eight speck scans of one slice.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_images.h"
#include "symbol/bmp_layout.h"
#include "locate/binarize.h"
#include "picture/image_acquisition.h"

using namespace glim;

namespace {

// Times binarize_region by itself at a given slice. A page is built and converted to a darkness
// plane, a ReadContext is pointed at the plane and the output buffers, and only then does the
// timed loop start. Both benchmarks share one set of buffers, so the plane is refilled on each
// run.
struct Buffers {
    std::array<std::uint8_t, MAX_PLANE_WIDTH * MAX_PLANE_HEIGHT> plane;
    std::array<std::uint8_t, BINARY_IMAGE_BYTES> binary;
    BinarizeScratch scratch;
};

// The darkness plane of a 24-bit bottom-up page, converted here so that the
// benchmark measures the binarization only.
void fill_plane(const std::vector<std::uint8_t>& bmp, Buffers& buffers) {
    constexpr std::size_t STRIDE = bench::PAGE_WIDTH * 3;
    const std::uint8_t* data = bmp.data() + FILE_HEADER_SIZE + INFO_HEADER_SIZE;
    for (int y = 0; y < bench::PAGE_HEIGHT; ++y) {
        // The file holds the bottom row first, so plane row 0 comes from stored row 1279.
        const std::uint8_t* row = data + STRIDE * static_cast<std::size_t>(bench::PAGE_HEIGHT - 1 - y);
        for (int x = 0; x < bench::PAGE_WIDTH; ++x) {
            // Rows are packed at the page's own width, matching image_width in run: pixel (1, 1)
            // lands at index 1921.
            buffers.plane[static_cast<std::size_t>(y) * bench::PAGE_WIDTH + static_cast<std::size_t>(x)] =
                pixel_darkness(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        }
    }
}

void run(benchmark::State& state, const std::vector<std::uint8_t>& bmp) {
    // Static, so the large arrays stay off the stack and are allocated once, outside the timed
    // loop.
    static const std::unique_ptr<Buffers> buffers = std::make_unique<Buffers>();
    fill_plane(bmp, *buffers);
    ReadContext context{};
    context.image_width = bench::PAGE_WIDTH;
    context.image_height = bench::PAGE_HEIGHT;
    context.pixels = buffers->plane.data();
    context.region_x = REGION_INSET;
    context.region_y = REGION_INSET;
    // The inset is taken off both sides, hence twice from each dimension.
    context.region_width = bench::PAGE_WIDTH - 2 * REGION_INSET;
    context.region_height = bench::PAGE_HEIGHT - 2 * REGION_INSET;
    context.binary_image = buffers->binary.data();
    context.scratch = &buffers->scratch;
    context.slice = static_cast<std::uint16_t>(state.range(0));
    for (auto _ : state) {
        // DoNotOptimize and ClobberMemory keep the compiler from dropping the call or its writes
        // to the buffers.
        benchmark::DoNotOptimize(binarize_region(context));
        benchmark::ClobberMemory();
    }
}

void BM_BinarizeSymbolPage(benchmark::State& state) { run(state, bench::symbol_page_bmp()); }
void BM_BinarizeNoisePage(benchmark::State& state) { run(state, bench::noise_page_bmp()); }

// Each Arg is the slice that run reads through state.range(0); 0 and 16 are timed as separate
// cases.
BENCHMARK(BM_BinarizeSymbolPage)->Arg(0)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinarizeNoisePage)->Arg(0)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
