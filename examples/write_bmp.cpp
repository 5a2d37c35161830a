// Encodes a text as an M4-L symbol in mixed mode, prints its modules and
// writes it as a 24-bit BMP file with 6-pixel modules.
// Usage: write_bmp <text> <file.bmp>
#include <glim/glim.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

// Exits with 2 for a wrong argument count, 1 for a failure on the way and 0 once the file is
// closed without error.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_bmp <text> <file.bmp>\n");
        return 2;
    }
    glim::Symbol symbol{};
    glim::WriteStatus status = glim::encode(argv[1], glim::Mode::MIXED, glim::Format::M4_L, symbol);
    if (status != glim::WriteStatus::SUCCESS) {
        std::fprintf(stderr, "encode: status %u\n", static_cast<unsigned>(glim::code(status)));
        return 1;
    }
    // Two characters per module make up for terminal cells being taller than wide; the 17 modules
    // of an M4 row take 34 columns.
    for (std::uint16_t y = 0; y < symbol.side; ++y) {
        for (std::uint16_t x = 0; x < symbol.side; ++x) {
            std::fputs(glim::is_dark(symbol, x, y) ? "##" : "  ", stdout);
        }
        std::fputs("\n", stdout);
    }

    const glim::BmpSettings settings{.module_pixels = 6, .bit_count = 24};
    // The size depends on the settings, so bmp_size and render_bmp must be given the same ones.
    const std::uint32_t size = glim::bmp_size(symbol, settings);
    const std::unique_ptr<std::uint8_t[]> bmp(new (std::nothrow) std::uint8_t[size]);
    if (!bmp) return 1;
    status = glim::render_bmp(symbol, settings, {bmp.get(), size});
    if (status != glim::WriteStatus::SUCCESS) {
        std::fprintf(stderr, "render: status %u\n", static_cast<unsigned>(glim::code(status)));
        return 1;
    }
    // Opened only after drawing has succeeded, because "wb" empties an existing file at once.
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fwrite(bmp.get(), 1, size, file) == size;
    // fclose comes first so that the file is closed after a short write too; it also flushes, so a
    // full disk may show up only here.
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("M%u symbol, mask %u: %u bytes to %s\n", static_cast<unsigned>(symbol.version),
                static_cast<unsigned>(symbol.mask), static_cast<unsigned>(size), argv[2]);
    return 0;
}
