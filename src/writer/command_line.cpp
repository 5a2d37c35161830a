// The writer's driver: parses <mode>, <format>, <size> and the output name,
// loads the data text, encodes, prints the picture, renders the bitmap, writes
// it to a file or the clipboard and ends with one status line.
#include "writer/command_line.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "encoder/symbol_matrix.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "image/bitmap_render.h"
#include "image/symbol_file.h"
#include "platform/clipboard_bitmap.h"
#include "writer/console_picture.h"
#include "writer/data_input.h"
#include "symbology/writer_status.h"

namespace glim {

namespace {

constexpr std::uint16_t MAX_MODE = 4;
constexpr std::uint16_t MAX_FORMAT = 7;
constexpr std::uint16_t DEFAULT_MODULE_PIXELS = 4;
constexpr std::uint16_t MIN_MODULE_PIXELS = 3;
constexpr std::uint16_t MAX_MODULE_PIXELS = 22;
constexpr std::uint16_t QUIET_ZONE_MODULES = 4;
// Characters of an output name looked at, the NUL included.
constexpr std::size_t NAME_LIMIT = 256;

// The usage text, one line per string in the order printed.
constexpr std::array<std::string_view, 29> USAGE_TEXT{
    "\n",
    "        glimko <mode> <format> <data> <file> [<size>]\n\n",
    "        <mode>  : data mode(0=numeric\n",
    "                            1=alpha-numeric\n",
    "                            2=8bits-Byte\n",
    "                            3=kanji\n",
    "                            4=mixed)\n",
    "        <format>: format number(0=M1 noncorrect\n",
    "                                1=M2 L-level, 2=M2 M-level\n",
    "                                3=M3 L-level, 4=M3 M-level\n",
    "                                5=M4 L-level, 6=M4 M-level, 7=M4 Q-level)\n",
    "        <data>  : encode text data\n",
    "                  - * & encode text data (direct)\n",
    "                  - @cb (input from Clipboard)\n",
    "                  - other (input file name;include extension)\n",
    "        <file>  : output image data\n",
    "                  - @cb (output to Clipboard)\n",
    "                  - other (output image file name;include extension)\n",
    "                  generate 24bits DIB(Device Independent Bitmap) file\n",
    "                  need other bit count file\n",
    "                  - <outfilename>[/1 | /4 | /8 | /24(=default)]\n",
    "                    (continue with file name(not separate)\n",
    "        <size>  : pixel size/side of module(3~22,default=4)\n\n",
    "        [example-1]\n",
    "        >glimko 4 7 \"*text data\" symbol01.bmp 5\n\n",
    "        [example-2]\n",
    "        >glimko 4 7 infile.txt symbol01.bmp\n\n",
    "        [example-3]\n",
    "        >glimko 4 7 @cb @cb\n\n",
};

// The run's records, one each, in static storage.
WriteContext context;
ModuleMatrix matrix;
EncodeResult result;
std::array<unsigned char, TEXT_BUFFER_SIZE> text_buffer;

bool is_clipboard_name(const char* name) {
    return std::strncmp(name, "@cb", 3) == 0;
}

// A number argument within min..max, or INVALID_NUMBER.
std::uint16_t parse_in_range(const char* argument, std::uint16_t min, std::uint16_t max) {
    const std::uint16_t value = parse_decimal(argument);
    if (value == INVALID_NUMBER || value < min || value > max) return INVALID_NUMBER;
    return value;
}

// Writes the whole bitmap under `name`, replacing an old file only once the
// new one is complete: 121 when the name cannot be written (or is a link that
// may not be followed), 0xFFFF when the bytes could not all be written.
Status write_bitmap_file(const char* name, std::span<const std::uint8_t> bitmap) {
    switch (write_output_file(name, bitmap)) {
        case OutputResult::WRITTEN:
            return writer_status::SUCCESS;
        case OutputResult::NAME_REFUSED:
            return writer_status::FILE_NAME_ERROR;
        case OutputResult::WRITE_FAILED:
            break;
    }
    return writer_status::OUTPUT_WRITE_FAILED;
}

// True when `name` ends in `suffix` ("." and three lower-case letters), in any case.
bool has_extension(const char* name, const char* suffix) {
    const std::size_t length = std::strlen(name);
    if (length < 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = name[length - 4 + i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != suffix[i]) return false;
    }
    return true;
}

// The file of the rendered symbol under `name`: PNG for ".png", SVG for
// ".svg", else the bitmap itself.
Status write_symbol_file(const char* name, std::span<const std::uint8_t> bitmap) {
    const bool png = has_extension(name, ".png");
    if (!png && !has_extension(name, ".svg")) return write_bitmap_file(name, bitmap);
    FileBytes file;
    const Status status = png ? encode_png(bitmap, file) : write_svg(context, file);
    if (status != writer_status::SUCCESS) return status;
    return write_bitmap_file(name, {file.bytes.get(), file.size});
}

// Steps after the banner; returns the run's status.
Status write_symbol(int argc, char** argv) {
    if (argc != 5 && argc != 6) return writer_status::COMMAND_PARAMETER_ERROR;
    const std::uint16_t mode = parse_in_range(argv[1], 0, MAX_MODE);
    if (mode == INVALID_NUMBER) return writer_status::COMMAND_PARAMETER_ERROR;
    const std::uint16_t format = parse_in_range(argv[2], 0, MAX_FORMAT);
    if (format == INVALID_NUMBER) return writer_status::COMMAND_PARAMETER_ERROR;

    Status status = load_input_text(argv[3], text_buffer.data());
    if (status != writer_status::SUCCESS) return status;

    context.format = format;
    context.mode = mode;
    context.text = text_buffer.data();
    context.matrix = &matrix;
    context.result = &result;
    status = encode_symbol(context);
    if (status != writer_status::SUCCESS) return status;

    put_own_text("    encoded. \n");
    print_module_matrix(context);

    context.module_pixels = DEFAULT_MODULE_PIXELS;
    if (argc == 6) {
        context.module_pixels = parse_in_range(argv[5], MIN_MODULE_PIXELS, MAX_MODULE_PIXELS);
        if (context.module_pixels == INVALID_NUMBER) return writer_status::COMMAND_PARAMETER_ERROR;
    }
    char* name = argv[4];
    status = parse_output_suffix(name, context);
    if (status != writer_status::SUCCESS) return status;

    context.image_format = 1;
    context.row_order = 1;
    context.density = 1;
    context.quiet_zone = QUIET_ZONE_MODULES;
    const std::uint32_t size = image_size(context);
    std::unique_ptr<std::uint8_t[]> bitmap(size != 0 ? new (std::nothrow) std::uint8_t[size]
                                                     : nullptr);
    if (bitmap == nullptr) return writer_status::SYSTEM_ERROR;
    context.bitmap = bitmap.get();
    status = render_symbol(context);
    if (status == writer_status::SUCCESS) {
        put_own_text("    create ");
        put_bytes(name);
        put_own_text(" file. \n");
        status = is_clipboard_name(name) ? copy_bitmap_to_clipboard(context)
                                         : write_symbol_file(name, {bitmap.get(), size});
    }
    context.bitmap = nullptr;  // the buffer is released on leaving
    return status;
}

}  // namespace

std::uint16_t parse_decimal(const char* text) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        const char c = text[i];
        if (c == '\0') return static_cast<std::uint16_t>(value);
        if (c < '0' || c > '9') return INVALID_NUMBER;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return INVALID_NUMBER;  // ten characters without the end
}

Status parse_output_suffix(char* name, WriteContext& write_context) {
    const std::size_t length = strnlen(name, NAME_LIMIT);
    if (length == NAME_LIMIT) return writer_status::FILE_NAME_ERROR;
    write_context.bit_count = 24;
    if (length < 3) return writer_status::SUCCESS;
    const char last = name[length - 1];
    if (name[length - 2] == '/' && (last == '1' || last == '4' || last == '8')) {
        write_context.bit_count = static_cast<std::uint16_t>(last - '0');
        name[length - 2] = '\0';
    } else if (length > 3 && std::strcmp(name + length - 3, "/24") == 0) {
        name[length - 3] = '\0';
    }
    return writer_status::SUCCESS;
}

int run_writer(int argc, char** argv) {
    if (argc <= 1) {
        for (std::string_view line : USAGE_TEXT) put_own_text(line);
        return 0;
    }
    put_own_text("  Tarvomo\n");
    // "--plain" first: the symbol without band and watermark. A plain check
    // of the first argument, until the option table takes it over.
    if (argc > 1 && std::strcmp(argv[1], "--plain") == 0) {
        context.plain = 1;
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    const Status status = write_symbol(argc, argv);
    if (status != writer_status::SUCCESS) put_own_text("    Unsuccess!!\n");
    put_own_text(writer_status::message(status));
    std::fflush(stdout);
    return 0;
}

}  // namespace glim
