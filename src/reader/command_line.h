// The reader's main procedure: the command line, the image load, the loop
// over the binarization slices and the delivery of the outcome.
#pragma once

#include <cstdint>
#include <optional>

#include "symbology/symbol_parameters.h"

namespace glim {

// Where the outcome goes, chosen by the second argument.
enum class OutputMode : std::uint8_t {
    MESSAGE_CONSOLE = 0,  // "@ts...": the verbose report
    CONSOLE = 1,          // no or any other second argument: text or ?E code
    CLIPBOARD = 2,        // "@cb...": as CONSOLE, and the same on the clipboard
};

// True when the argument's first three characters are "@cb" (case-sensitive).
[[nodiscard]] bool is_clipboard_source(const char* argument);

// CLIPBOARD for "@cb...", MESSAGE_CONSOLE for "@ts...", otherwise no mode.
[[nodiscard]] std::optional<OutputMode> parse_output_mode(const char* argument);

// Runs glimsa on its command line (argv[0] is the program) and returns the
// exit status: 0 after a read or the usage text, otherwise the status, and
// 131 when the clipboard did not take the text in CLIPBOARD mode.
[[nodiscard]] int run_reader(int argc, const char* const* argv);

}  // namespace glim
