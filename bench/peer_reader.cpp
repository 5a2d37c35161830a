// The yardstick of bench/peer_time and bench/large_time: a reader program of
// our own around the peer library (Debian's libzxing-dev), reading Micro QR
// Code symbols only from a 24-bit BMP, a JPEG file (decoded by
// libjpeg-turbo, as glimsa decodes it) or a PNG file (libpng, to grey), so
// that both programs are timed as whole processes on the same files. Prints
// the text of each symbol read, one a line; exit status 0 when one was read,
// 1 when none, 2 on a file it cannot take.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <jpeglib.h>
#include <png.h>

namespace {

std::uint32_t u32(const std::uint8_t* p) {
    return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

int read_symbols(const ZXing::ImageView& image) {
    const auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::MicroQRCode);
    int found = 0;
    for (const auto& result : ZXing::ReadBarcodes(image, hints)) {
        if (!result.isValid()) continue;
        std::printf("%s\n", result.text().c_str());
        ++found;
    }
    return found > 0 ? 0 : 1;
}

// A JPEG file's bytes decoded to RGB rows (libjpeg's default error handler
// ends the process on damage, which a benchmark's own files never have).
int read_jpeg(const std::uint8_t* bytes, std::size_t size) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return 2;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const std::size_t stride = std::size_t{info.output_width} * 3;
    auto rgb = std::make_unique<std::uint8_t[]>(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb.get() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    const auto width = static_cast<int>(info.output_width);
    const auto height = static_cast<int>(info.output_height);
    jpeg_destroy_decompress(&info);
    return read_symbols(ZXing::ImageView(rgb.get(), width, height, ZXing::ImageFormat::RGB));
}

// A PNG file's bytes decoded to grey rows by libpng's simplified reader.
int read_png(const std::uint8_t* bytes, std::size_t size) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes, size) == 0) return 2;
    image.format = PNG_FORMAT_GRAY;
    auto grey = std::make_unique<std::uint8_t[]>(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, grey.get(), 0, nullptr) == 0) return 2;
    return read_symbols(ZXing::ImageView(grey.get(), static_cast<int>(image.width),
                                         static_cast<int>(image.height), ZXing::ImageFormat::Lum));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: peer_reader <24-bit BMP, JPEG or PNG file>\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) return 2;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (size < 54) return 2;
    auto bytes = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size));
    const bool read = std::fread(bytes.get(), 1, static_cast<std::size_t>(size), file) ==
                      static_cast<std::size_t>(size);
    std::fclose(file);
    if (!read) return 2;
    if (bytes[0] == 0xFF && bytes[1] == 0xD8) return read_jpeg(bytes.get(), static_cast<std::size_t>(size));
    if (bytes[0] == 0x89 && bytes[1] == 'P')
        return read_png(bytes.get(), static_cast<std::size_t>(size));
    if (bytes[0] != 'B' || bytes[1] != 'M') return 2;
    const std::uint32_t offset = u32(bytes.get() + 10);
    const auto width = static_cast<std::int32_t>(u32(bytes.get() + 18));
    const auto height = static_cast<std::int32_t>(u32(bytes.get() + 22));
    const unsigned depth = bytes[28] | unsigned{bytes[29]} << 8;
    if (depth != 24 || width <= 0 || height == 0) return 2;
    const std::int32_t rows = height < 0 ? -height : height;
    const std::int32_t stride = (width * 3 + 3) / 4 * 4;
    if (offset + std::int64_t{stride} * rows > size) return 2;
    // Rows stored bottom up are viewed from the last one with a negative stride.
    const std::uint8_t* top = bytes.get() + offset;
    std::int32_t row_stride = stride;
    if (height > 0) {
        top += std::int64_t{stride} * (rows - 1);
        row_stride = -stride;
    }
    return read_symbols(ZXing::ImageView(top, width, rows, ZXing::ImageFormat::BGR, row_stride));
}
