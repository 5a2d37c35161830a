// The reader's main procedure: arguments, the image load into the static
// PixelPlane, up to seventeen slices of binarization and read attempt, and
// the outcome as the report, the text or its ?E code, and the clipboard.
#include "reader/command_line.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "locator/binarize.h"
#include "locator/read_attempt.h"
#include "platform/console.h"
#include "reader/image_acquisition.h"
#include "reader/read_context.h"
#include "reader/result_report.h"
#include "reader/status_table.h"

namespace {

// The run's large buffers, sized once for a 1920 x 1280 image.
PixelPlane pixel_plane;
std::array<std::uint8_t, BINARY_IMAGE_BYTES> binary_image;
std::array<char, TEXT_SIZE> text_buffer;
SymbolInfo symbol_info;

bool starts_with(const char* argument, const char* prefix) {
    return std::strncmp(argument, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

SliceOutcome read_plane(const PixelPlane& plane, char* text, SymbolInfo& info) {
    ReadContext context{};
    context.image_width = plane.width;
    context.image_height = plane.height;
    context.pixels = plane.pixels.data();
    context.region_x = REGION_INSET;
    context.region_y = REGION_INSET;
    // Wraps for an image narrower or lower than 4 pixels; the checks reject it.
    context.region_width = static_cast<std::uint16_t>(plane.width - 2 * REGION_INSET);
    context.region_height = static_cast<std::uint16_t>(plane.height - 2 * REGION_INSET);
    context.binary_image = binary_image.data();
    context.text = text;
    context.info = &info;

    // A binarization error ends the loop at once; a two-level image gets one slice.
    SliceOutcome outcome{0, 0};
    for (std::uint16_t slice = 0; slice < SLICE_COUNT; ++slice) {
        context.slice = slice;
        outcome.slices = static_cast<std::uint16_t>(slice + 1);
        outcome.status = binarize_region(context);
        if (outcome.status != 0) {
            break;
        }
        outcome.status = read_symbol(context);
        if (outcome.status == 0 || plane.bit_count == 1) {
            break;
        }
    }
    return outcome;
}

bool is_clipboard_source(const char* argument) {
    return starts_with(argument, "@cb");
}

std::optional<OutputMode> parse_output_mode(const char* argument) {
    if (starts_with(argument, "@cb")) {
        return OutputMode::CLIPBOARD;
    }
    if (starts_with(argument, "@ts")) {
        return OutputMode::MESSAGE_CONSOLE;
    }
    return std::nullopt;
}

namespace {

// The run without the check of its console output: the exit status it earns.
int read_and_report(int argc, const char* const* argv) {
    if (argc <= 1) {
        print_usage();
        return 0;
    }
    if (argc > 3) {
        print_report(COMMAND_PARAMETER_ERROR, "", symbol_info);
        return COMMAND_PARAMETER_ERROR;
    }
    OutputMode mode = OutputMode::CONSOLE;
    if (argc == 3) {
        // Any other second argument, a file name for example, is accepted and
        // changes nothing: no file is created.
        mode = parse_output_mode(argv[2]).value_or(OutputMode::CONSOLE);
    }

    Status status = is_clipboard_source(argv[1]) ? load_clipboard_dib(pixel_plane)
                                                 : load_bmp_file(argv[1], pixel_plane);
    if (status == 0) {
        status = read_plane(pixel_plane, text_buffer.data(), symbol_info).status;
    }

    if (mode == OutputMode::MESSAGE_CONSOLE) {
        print_report(status, text_buffer.data(), symbol_info);
        return status;
    }
    Status copied = 0;
    if (status == 0) {
        if (mode == OutputMode::CLIPBOARD) {
            copied = copy_text_to_clipboard(text_buffer.data());
        }
        put_bytes(text_buffer.data());
        put_bytes("\n");
    } else {
        const std::array<char, 4> digits = status_digits(status);
        put_bytes("?E");
        put_bytes(digits.data());
        put_bytes("\n");
        if (mode == OutputMode::CLIPBOARD) {
            copied = copy_text_to_clipboard(digits.data());
        }
    }
    if (copied != 0) {
        return CLIPBOARD_ERROR;
    }
    return status;
}

}  // namespace

int run_reader(int argc, const char* const* argv) {
    const int status = read_and_report(argc, argv);
    // The console result is the run's answer: when it is lost, so is the run,
    // whatever the read and the clipboard gave.
    if (!finish_console_output()) {
        std::fputs("glimsa: the result could not be written to standard output\n", stderr);
        return OUTPUT_LOST;
    }
    return status;
}
