// A read's text as glimsa gives it: converted to UTF-8 under a UTF-8 locale
// (kanji segments from Shift_JIS, byte segments by the chosen character set)
// or its bytes as they are; and the escapes of --batch, one image a line.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "glim/read.h"

namespace glim {

// How the text is given: `convert` under a UTF-8 locale without --raw.
struct TextForm {
    bool convert = false;
    Charset charset = Charset::AUTO;
};

// The text of a read as printed, on the console, the clipboard and in the
// text file alike.
struct PrintedText {
    std::array<char, UTF8_TEXT_SIZE> bytes{};
    std::uint16_t length = 0;
    [[nodiscard]] std::string_view view() const { return {bytes.data(), length}; }
    [[nodiscard]] const char* c_str() const { return bytes.data(); }
};

// The text of `result` in `form`: by text_utf8 when it converts (every byte
// that is not UTF-8 spelt by the character set), else its bytes as they are.
void print_text(const ReadResult& result, const TextForm& form, PrintedText& out);

// The character set a --charset value names ("auto", "utf-8", "utf8",
// "shift_jis", "sjis", "cp932", "iso-8859-1", "latin1", any case); false for
// another.
[[nodiscard]] bool parse_charset(const char* name, Charset& charset);

// Writes `bytes` to standard output with the control characters (0x00..0x1F,
// 0x7F) and the backslash escaped: \n, \r, \t, \\, else \xHH (two upper-case
// hexadecimal digits). Every other byte is written as it is.
void put_escaped(std::string_view bytes);

}  // namespace glim
