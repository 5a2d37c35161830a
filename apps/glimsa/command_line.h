// The reader's main procedure: the command line, the image load, the loop
// over the binarization slices and the delivery of the outcome.
#pragma once

#include <cstdint>
#include <optional>

#include "common/messages.h"

#include "glim/read.h"

namespace glim {

// Where the outcome goes, chosen by the second argument.
enum class OutputMode : std::uint8_t {
    MESSAGE_CONSOLE = 0,  // "@ts...": the verbose report
    CONSOLE = 1,          // no or any other second argument: text or ?E code (a file
                          // name, not empty nor "-", also gets the line: the text file)
    CLIPBOARD = 2,        // "@cb...": as CONSOLE, and the same on the clipboard
};

// True when the argument's first three characters are "@cb" (case-sensitive).
[[nodiscard]] bool is_clipboard_source(const char* argument);

// CLIPBOARD for "@cb...", MESSAGE_CONSOLE for "@ts...", otherwise no mode.
[[nodiscard]] std::optional<OutputMode> parse_output_mode(const char* argument);

// The exit status of a run whose console output could not be written whole
// (EX_IOERR of sysexits.h): a full disk, a closed standard output.
constexpr int OUTPUT_LOST = app::CONSOLE_LOST;

// Reads the image an argument names with `workspace`: "@cb" (and "@cb...")
// the clipboard's bitmap (no larger than the plane), anything else a picture
// file. 0 or the code of its status (131 for an unusable clipboard), the
// text and summary in `result`.
[[nodiscard]] std::uint16_t read_argument(Workspace& workspace, const char* argument,
                                          ReadResult& result);

// Runs glimsa on its command line (argv[0] is the program) and returns the
// exit status: 0 after a read, --help, --version or the usage text, otherwise
// the status (of the first image that failed, for --json and --batch), 131
// when the clipboard did not take the text in CLIPBOARD mode, 124 when the
// text file could not be written, 101 for a bad option, and OUTPUT_LOST when
// standard output failed, before all else. A failed run writes one line on
// standard error (two when both the read and the text file failed). The text
// is printed by the locale (see text_output.h) unless --raw.
[[nodiscard]] int run_reader(int argc, char** argv);

}  // namespace glim
