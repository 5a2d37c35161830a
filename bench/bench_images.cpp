// The benchmark images (see bench_images.h).
#include "bench_images.h"

#include <array>
#include <fstream>

#include "encode/symbol_matrix.h"
#include "encode/write_context.h"
#include "symbol/bmp_layout.h"

using namespace glim;

namespace bench {

namespace {

// Both pages start from one blank uncompressed BMP held in a byte vector. The symbol page encodes
// the text to a module matrix and paints its dark modules black on white; the noise page
// overwrites the pixel data with a seeded generator. The writer then builds both and saves them,
// stopping at the first failure.
constexpr std::size_t STRIDE = PAGE_WIDTH * 3;  // a multiple of 4 already
constexpr std::size_t DATA_AT = FILE_HEADER_SIZE + INFO_HEADER_SIZE;

std::vector<std::uint8_t> blank_page(std::uint8_t fill) {
    std::vector<std::uint8_t> file(DATA_AT + STRIDE * PAGE_HEIGHT, fill);
    // Clears the fill out of the headers, so that fields not set below read 0, the compression
    // field (0 = uncompressed) among them.
    std::fill(file.begin(), file.begin() + DATA_AT, 0);
    file[0] = 'B';
    file[1] = 'M';
    put_u32(file.data() + BF_SIZE, static_cast<std::uint32_t>(file.size()));
    put_u32(file.data() + BF_OFF_BITS, DATA_AT);
    std::uint8_t* info = file.data() + FILE_HEADER_SIZE;
    put_u32(info + BI_SIZE, INFO_HEADER_SIZE);
    put_i32(info + BI_WIDTH, PAGE_WIDTH);
    // A positive height declares the rows bottom up, which symbol_page_bmp relies on when it
    // places a row.
    put_i32(info + BI_HEIGHT, PAGE_HEIGHT);
    put_u16(info + BI_PLANES, 1);
    put_u16(info + BI_BIT_COUNT, 24);
    return file;
}

}  // namespace

std::vector<std::uint8_t> symbol_page_bmp() {
    std::array<unsigned char, TEXT_BUFFER_SIZE> text{};
    // Stops before the terminator, which the zeroed array already supplies; the text must be
    // shorter than TEXT_BUFFER_SIZE.
    for (std::size_t i = 0; SYMBOL_TEXT[i] != '\0'; ++i) text[i] = static_cast<unsigned char>(SYMBOL_TEXT[i]);
    ModuleMatrix matrix{};
    EncodeResult result{};
    WriteContext context{};
    context.format = format_number(Format::M4_L);
    context.mode = Mode::ALPHANUMERIC;
    context.text = text.data();
    context.matrix = &matrix;
    context.result = &result;
    std::vector<std::uint8_t> file = blank_page(255);
    // When the encoder refuses, the caller gets the blank white page.
    if (encode_symbol(context) != WriteStatus::SUCCESS) return file;
    // The symbol's top left module at picture pixel (812, 476), away from the centre.
    constexpr int LEFT = 812;
    constexpr int TOP = 476;
    constexpr int MODULE = 8;
    for (int y = 0; y < result.size * MODULE; ++y) {
        // The top row of the symbol (y = 0) is stored row 1280 - 1 - 476 = 803.
        const std::size_t stored = static_cast<std::size_t>(PAGE_HEIGHT - 1 - (TOP + y));
        for (int x = 0; x < result.size * MODULE; ++x) {
            // Integer division repeats a module over 8 x 8 pixels: x = 8..15 all take column 1.
            if (module_at(matrix, static_cast<std::uint16_t>(x / MODULE), static_cast<std::uint16_t>(y / MODULE)) != 1) {
                continue;
            }
            std::uint8_t* pixel = file.data() + DATA_AT + stored * STRIDE + 3 * static_cast<std::size_t>(LEFT + x);
            pixel[0] = pixel[1] = pixel[2] = 0;
        }
    }
    return file;
}

std::vector<std::uint8_t> noise_page_bmp() {
    std::vector<std::uint8_t> file = blank_page(0);
    // xorshift32 from a fixed seed: the same page on every machine.
    std::uint32_t state = 0x2545F491U;
    for (std::size_t i = DATA_AT; i < file.size(); ++i) {
        // The state must not start at 0, which these shifts would keep at 0 for ever.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        file[i] = static_cast<std::uint8_t>(state >> 24);
    }
    return file;
}

bool write_bench_images(const std::string& folder) {
    for (const auto& [name, bytes] : {std::pair{"/symbol.bmp", symbol_page_bmp()}, std::pair{"/noise.bmp", noise_page_bmp()}}) {
        // The names bring their own slash, so `folder` comes without one, and it must already
        // exist.
        std::ofstream out(folder + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    return true;
}

}  // namespace bench
