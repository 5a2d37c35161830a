// The reader's main procedure: arguments, the image load into the run's
// PixelPlane, the reader core over it, and the outcome as the report, the
// text or its ?E code, and the clipboard.
#include "reader/command_line.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "image/image_load.h"
#include "platform/clipboard_bitmap.h"
#include "platform/console.h"
#include "reader/read_image.h"
#include "reader/result_report.h"
#include "symbology/reader_status.h"

namespace glim {

namespace {

// The run's large buffers, sized once for a 1920 x 1280 image.
struct RunBuffers {
    PixelPlane plane;
    ReadWorkspace workspace;
    std::array<char, TEXT_SIZE> text;
    SymbolInfo info;
};

bool starts_with(const char* argument, const char* prefix) {
    return std::strncmp(argument, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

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
        print_report(reader_status::COMMAND_PARAMETER_ERROR, "", SymbolInfo{});
        return reader_status::COMMAND_PARAMETER_ERROR;
    }
    OutputMode mode = OutputMode::CONSOLE;
    if (argc == 3) {
        // Any other second argument, a file name for example, is accepted and
        // changes nothing: no file is created.
        mode = parse_output_mode(argv[2]).value_or(OutputMode::CONSOLE);
    }

    const ZeroedBlock<RunBuffers> run = allocate_zeroed<RunBuffers>();
    if (!run) {
        print_report(reader_status::SYSTEM_ERROR, "", SymbolInfo{});
        return reader_status::SYSTEM_ERROR;
    }
    std::array<char, TEXT_SIZE>& text_buffer = run->text;
    SymbolInfo& symbol_info = run->info;
    Status status = is_clipboard_source(argv[1]) ? load_clipboard_dib(run->plane)
                                                 : load_image_file(argv[1], run->plane);
    if (status == 0) {
        status = read_plane(run->workspace, view_of(run->plane), text_buffer, symbol_info).status;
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
        return reader_status::CLIPBOARD_ERROR;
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

}  // namespace glim
