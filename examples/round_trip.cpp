// Writes one symbol of every format, draws each as a 24-bit BMP in memory,
// turns the BMP's rows into grey pixels and reads them back: exits 0 when
// every text comes back unchanged.
#include <glim/glim.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>

namespace {

// Builds the number byte by byte, lowest first, so it works at any address: the header fields read
// below start at offsets 10, 18 and 22, none a multiple of 4. The top byte is made unsigned before
// its shift, since 0x80 or more shifted by 24 would not fit in an int.
std::uint32_t get_u32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A 24-bit BMP file, bottom row first, as grey pixels, top row first: its
// pixels are black or white, so the blue byte alone tells them apart.
glim::Pixels pixels_of(const std::uint8_t* bmp, std::uint8_t* pixels) {
    const std::uint32_t rows_start = get_u32(bmp + 10);
    const auto width = static_cast<std::uint16_t>(get_u32(bmp + 18));
    const auto height = static_cast<std::uint16_t>(get_u32(bmp + 22));
    // Stored rows are padded to a multiple of 4 bytes: a width of 85 gives 255 bytes of pixels and
    // a stride of 258 / 4 * 4 = 256.
    const std::uint32_t stride = (width * 3u + 3u) / 4u * 4u;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bmp + rows_start + (height - 1 - y) * stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            pixels[y * width + x] = row[3 * x];
        }
    }
    return {{pixels, std::size_t{width} * height}, width, height, glim::PixelLayout::GREY};
}

struct Sample {
    glim::Format format;
    glim::Mode mode;
    std::string_view text;
};

}  // namespace

int main() {
    // A text must suit its mode and fit its format: "31415" already fills M1, which holds five
    // digits at most. The KANJI text is spelled as raw bytes, so the encoding of the source file
    // cannot change it.
    constexpr std::array<Sample, 8> samples{{
        {glim::Format::M1, glim::Mode::NUMERIC, "31415"},
        {glim::Format::M2_L, glim::Mode::ALPHANUMERIC, "GLIM42"},
        {glim::Format::M2_M, glim::Mode::NUMERIC, "2718281"},
        {glim::Format::M3_L, glim::Mode::BYTE, "Micro QR"},
        {glim::Format::M3_M, glim::Mode::MIXED, "AB-1234567"},
        {glim::Format::M4_L, glim::Mode::MIXED, "round trip 2024"},
        {glim::Format::M4_M, glim::Mode::ALPHANUMERIC, "HELLO WORLD"},
        {glim::Format::M4_Q, glim::Mode::KANJI, "\x8a\xbf\x8e\x9a"},
    }};
    const glim::WorkspacePtr workspace = glim::make_workspace();
    const std::unique_ptr<std::uint8_t[]> bmp(new (std::nothrow) std::uint8_t[glim::MAX_BMP_BYTES]);
    // pixels_of checks no bounds, so this must hold width x height of the largest drawing.
    const std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[560 * 560]);
    if (!workspace || !bmp || !pixels) return 1;

    int failures = 0;
    for (const Sample& sample : samples) {
        glim::Symbol symbol{};
        glim::ReadResult result{};
        // pixels_of steps three bytes per pixel, so bit_count has to stay 24.
        const glim::BmpSettings settings{.module_pixels = 5, .bit_count = 24};
        // The order matters: || stops at the first failure, so pixels_of parses the buffer only
        // after render_bmp has filled it.
        if (glim::encode(sample.text, sample.mode, sample.format, symbol) != glim::WriteStatus::SUCCESS ||
            glim::render_bmp(symbol, settings, {bmp.get(), glim::MAX_BMP_BYTES}) !=
                glim::WriteStatus::SUCCESS ||
            glim::read(*workspace, pixels_of(bmp.get(), pixels.get()), result) !=
                glim::ReadStatus::SUCCESS ||
            result.text_view() != sample.text || result.version != symbol.version) {
            // If encode or render_bmp failed, read never ran and the status printed is the one
            // result started with.
            std::printf("M%u: \"%.*s\" did not come back (read status %u)\n",
                        static_cast<unsigned>(symbol.version), static_cast<int>(sample.text.size()),
                        sample.text.data(), static_cast<unsigned>(glim::code(result.status)));
            ++failures;
        }
    }
    std::printf("%d of %zu symbols read back\n", static_cast<int>(samples.size()) - failures,
                samples.size());
    return failures == 0 ? 0 : 1;
}
