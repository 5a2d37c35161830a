// The reader's output: the usage text, the verbose report, the three-digit
// status code and the text put on the clipboard.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "glim/read.h"

namespace glim {

// Bytes of text put on the clipboard at most; a longer text is cut.
constexpr std::uint32_t CLIPBOARD_TEXT_LIMIT = 1024;

// Statuses of copy_text_to_clipboard.
constexpr std::uint16_t CLIPBOARD_BUSY = 1;
constexpr std::uint16_t CLIPBOARD_NO_MEMORY = 0xFFFF;

// The ten lines of the usage text, in the locale's form.
void print_usage();

// "  Tarvelle", then for status 0 the decoded text (`text`, as printed) and
// the symbol's summary, otherwise "    Unsuccess!!" and the status's message
// line (if it has one); in the locale's form.
void print_report(std::uint16_t status, const ReadResult& result, std::string_view text);

// The status as exactly three decimal digits and a NUL: 1 gives "001".
[[nodiscard]] std::array<char, 4> status_digits(std::uint16_t status);

// Puts the text (at most 1024 bytes of it, every byte, NUL bytes too) on
// the clipboard as CF_TEXT, a NUL after it.
// 0 done, 1 the clipboard could not be opened, emptied or given the block,
// 0xFFFF no memory.
[[nodiscard]] std::uint16_t copy_text_to_clipboard(std::string_view text);

}  // namespace glim
