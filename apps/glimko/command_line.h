// The writer's command line and the run it drives: glimko <mode> <format>
// <data> <file> [<size>], from the arguments to the status lines.
#pragma once

#include <cstdint>

#include "glim/encode.h"

namespace glim {

// parse_decimal's answer for a text that is not a number from 0 to 65535.
constexpr std::uint16_t INVALID_NUMBER = 0xEEEE;

// A decimal text of at most 9 digits ("" gives 0), or INVALID_NUMBER for a
// non-digit, 10 or more characters, or a number above 65535 (never wrapped).
[[nodiscard]] std::uint16_t parse_decimal(const char* text);

// Sets settings.bit_count from a "/1", "/4", "/8" or "/24" suffix of `name`
// and cuts it off in place; 24 without a suffix. 0, or 121 for a name of 256
// or more characters.
[[nodiscard]] std::uint16_t parse_output_suffix(char* name, BmpSettings& settings);

// The <format> value of "auto": the writer chooses the format.
constexpr std::uint16_t AUTO_FORMAT = 0xAAAA;

// One run of the writer: options (--help, --version) first; the usage text
// without positional arguments, else the banner, the encoded picture, the
// bitmap output and one status line, in the locale's form, and on failure one
// line on standard error that names the cause when it is known. Under a UTF-8
// locale the data text is UTF-8 (text_from_utf8). Returns the exit status: 0,
// the status when below 255, else 255; 101 for an unknown option; and 74
// (app::CONSOLE_LOST) when standard output failed, before all else.
int run_writer(int argc, char** argv);

}  // namespace glim
