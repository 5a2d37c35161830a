// The writer's driver: parses <mode>, <format>, <size> and the output name,
// loads the data text, encodes, prints the picture, renders the bitmap, writes
// it to a file or the clipboard and ends with one status line.
#include "glimko/command_line.h"

#include <getopt.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "encode/symbol_matrix.h"
#include "common/atomic_file.h"
#include "common/console.h"
#include "encode/render/bitmap_render.h"
#include "encode/render/symbol_file.h"
#include "common/clipboard_bitmap.h"
#include "glimko/console_picture.h"
#include "glimko/data_input.h"
#include "symbol/writer_status.h"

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

// What --help adds after the usage text.
constexpr std::array<std::string_view, 21> OPTIONS_TEXT{
    "        options (before <mode>; -- ends them):\n",
    "          -h, --help     this text\n",
    "          -V, --version  the program's name and version\n",
    "              --plain    the symbol in its quiet zone alone, without the\n",
    "                         band and the watermark: for symbols that other\n",
    "                         readers will scan\n\n",
    "        <format> auto: the smallest symbol that holds the text in <mode>,\n",
    "                       at the highest error correction level it allows\n",
    "        <data> - : the text from standard input, as from a file\n",
    "        a text from a file, standard input or the clipboard loses one\n",
    "        final line end (LF or CR LF) in modes 0, 1 and 3;\n",
    "        modes 2 and 4 keep it as data\n\n",
    "        exit status: 0 success, else the status code (1..151),\n",
    "                     255 when the image file could not be written whole\n",
    "        on failure one line on standard error names the argument\n",
    "        and the cause; messages and the picture are UTF-8 under a\n",
    "        UTF-8 locale, else code page 932\n\n",
    "        <file> ending in .png or .svg: a PNG or SVG file of the picture\n\n",
    "        [example-4]\n",
    "        >printf 01234 | glimko 0 auto - symbol01.bmp\n",
    "\n",
};

// The long options, one row each; the short letter is the value getopt gives.
constexpr std::array<option, 4> LONG_OPTIONS{{
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"plain", no_argument, nullptr, 'p'},
    {nullptr, 0, nullptr, 0},
}};
// "+": options end at the first argument that is not one, so "0 0 *-1 x.bmp"
// keeps its meaning; ":" lets a missing option argument be told apart.
constexpr const char* SHORT_OPTIONS = "+:hV";

constexpr std::string_view PROGRAM = "glimko";

// Formats in the order `auto` tries them: by version, and within a version
// from the highest error correction level down.
constexpr std::array<std::uint16_t, FORMAT_COUNT> AUTO_ORDER{0, 2, 1, 4, 3, 7, 6, 5};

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

// A failed run's status and what its line on standard error says: the
// argument concerned (or none) and the cause (the status's text when null).
struct Failure {
    Status status;
    const char* subject;
    const char* cause;
};

// Encodes the text with the given format, or with `auto` (format
// AUTO_FORMAT) the first of AUTO_ORDER that holds it; the status of the last
// format tried.
Status encode_with_format(std::uint16_t format) {
    if (format != AUTO_FORMAT) {
        context.format = format;
        return encode_symbol(context);
    }
    Status status = writer_status::SUCCESS;
    for (const std::uint16_t candidate : AUTO_ORDER) {
        context.format = candidate;
        status = encode_symbol(context);
        if (status == writer_status::SUCCESS) break;
    }
    return status;
}

// Steps after the banner over the positional arguments <mode> <format>
// <data> <file> [<size>]; returns the run's status and, on failure, what the
// line on standard error names.
Failure write_symbol(int count, char** args) {
    if (count != 4 && count != 5) {
        return {writer_status::COMMAND_PARAMETER_ERROR, nullptr,
                "expected <mode> <format> <data> <file> [<size>] (see glimko --help)"};
    }
    const std::uint16_t mode = parse_in_range(args[0], 0, MAX_MODE);
    if (mode == INVALID_NUMBER) {
        return {writer_status::COMMAND_PARAMETER_ERROR, args[0], "the mode must be 0 to 4"};
    }
    const std::uint16_t format = std::strcmp(args[1], "auto") == 0
                                     ? AUTO_FORMAT
                                     : parse_in_range(args[1], 0, MAX_FORMAT);
    if (format == INVALID_NUMBER) {
        return {writer_status::COMMAND_PARAMETER_ERROR, args[1],
                "the format must be 0 to 7 or auto"};
    }

    Status status = load_input_text(args[2], text_buffer.data());
    if (status != writer_status::SUCCESS) return {status, args[2], nullptr};
    drop_final_line_end(args[2], mode, text_buffer.data());

    context.mode = mode;
    context.text = text_buffer.data();
    context.matrix = &matrix;
    context.result = &result;
    status = encode_with_format(format);
    if (status != writer_status::SUCCESS) return {status, args[2], nullptr};

    put_own_text("    encoded. \n");
    print_module_matrix(context);

    context.module_pixels = DEFAULT_MODULE_PIXELS;
    if (count == 5) {
        context.module_pixels = parse_in_range(args[4], MIN_MODULE_PIXELS, MAX_MODULE_PIXELS);
        if (context.module_pixels == INVALID_NUMBER) {
            return {writer_status::COMMAND_PARAMETER_ERROR, args[4],
                    "the module size must be 3 to 22"};
        }
    }
    char* name = args[3];
    status = parse_output_suffix(name, context);
    if (status != writer_status::SUCCESS) return {status, name, "the file name is too long"};

    context.image_format = 1;
    context.row_order = 1;
    context.density = 1;
    context.quiet_zone = QUIET_ZONE_MODULES;
    const std::uint32_t size = image_size(context);
    std::unique_ptr<std::uint8_t[]> bitmap(size != 0 ? new (std::nothrow) std::uint8_t[size]
                                                     : nullptr);
    if (bitmap == nullptr) return {writer_status::SYSTEM_ERROR, name, nullptr};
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
    // 121 here is the output's name, refused or not writable.
    return {status, name, status == writer_status::FILE_NAME_ERROR ? "cannot write the file" : nullptr};
}

// The exit status of a run's status: the code itself while it fits below
// 255, and 255 for the larger ones (the failed write, 0xFFFF).
int exit_status(Status status) {
    return status < 255 ? status : 255;
}

void print_usage() {
    for (std::string_view line : USAGE_TEXT) put_own_text(line);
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
    opterr = 0;  // the run writes its own line for a bad option
    optind = 1;
    for (;;) {
        const int option = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS.data(), nullptr);
        if (option == -1) break;
        switch (option) {
            case 'h':
                print_usage();
                for (std::string_view line : OPTIONS_TEXT) put_bytes(line);
                std::fflush(stdout);
                return 0;
            case 'V':
                put_bytes("glimko " GLIM_VERSION "\n");
                std::fflush(stdout);
                return 0;
            case 'p':
                // The symbol in its quiet zone alone: no band, no watermark.
                context.plain = 1;
                break;
            default: {
                char word[3] = {'-', static_cast<char>(optopt), '\0'};
                // A bad long option has no letter; getopt has passed its word.
                put_error_line(PROGRAM, optopt != 0 ? word : argv[optind - 1], "unknown option",
                               writer_status::COMMAND_PARAMETER_ERROR);
                return writer_status::COMMAND_PARAMETER_ERROR;
            }
        }
    }
    const int count = argc - optind;
    if (count == 0) {
        print_usage();
        std::fflush(stdout);
        return 0;
    }
    put_own_text("  Tarvomo\n");
    const Failure failure = write_symbol(count, argv + optind);
    if (failure.status != writer_status::SUCCESS) put_own_text("    Unsuccess!!\n");
    put_own_text(writer_status::message(failure.status));
    std::fflush(stdout);
    if (failure.status != writer_status::SUCCESS) {
        const std::string_view cause = failure.cause != nullptr
                                           ? std::string_view(failure.cause)
                                           : writer_status::english(failure.status);
        put_error_line(PROGRAM, failure.subject, cause, failure.status);
    }
    return exit_status(failure.status);
}

}  // namespace glim
