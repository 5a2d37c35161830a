// Console output of the programs' own texts. The status messages and the
// writer's full-width matrix characters are written as code page 932 bytes;
// under a UTF-8 locale (terminal, pipe or file alike) the same texts are
// written as UTF-8, so that a person sees them. Data bytes (decoded text, file
// names) never pass through here: write them unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace glim {

// True when the user's locale (LC_ALL, LC_CTYPE, LANG, as the C library
// resolves them, or the name when it lacks the locale) uses UTF-8: the own
// texts are then written as UTF-8, and the texts the programs take and give
// are UTF-8 too. Decided once per process.
[[nodiscard]] bool own_texts_in_utf8();

// How the programs' own lines (status lines, reports, usage) are written.
enum class OwnForm : std::uint8_t {
    CP932 = 0,     // a locale that is not UTF-8 (C, POSIX and the rest): code page 932 bytes
    JAPANESE = 1,  // a UTF-8 locale whose messages are Japanese (ja, ja_JP, ...)
    ENGLISH = 2,   // every other UTF-8 locale (C.UTF-8, en_US.UTF-8, ...)
};

// The form of the user's locale: its character set (as own_texts_in_utf8),
// and the language of its messages (LC_ALL, LC_MESSAGES, LANG, as the C
// library resolves them, or the name when it lacks the locale). Decided once
// per process.
[[nodiscard]] OwnForm own_form();

// One of the programs' own lines in its three forms.
struct OwnText {
    std::string_view cp932;     // the code page 932 bytes of the C locale
    std::string_view japanese;  // UTF-8; empty: the CP932 text converted
    std::string_view english;   // UTF-8; empty: the CP932 text converted (ASCII lines)
};

// Writes the form of `text` that the locale asks for to standard output.
void put_own(const OwnText& text);

// Writes one of the program's own texts, given as CP932 bytes, to standard
// output: unchanged, or as UTF-8 under a UTF-8 locale.
void put_own_text(std::string_view cp932_text);

// Writes "<program>: <subject>: <what> (status <n>)" and a line end to
// standard error in one write; without the subject when it is null. The
// subject's bytes (a file name, an argument) are written unchanged, but for
// control bytes, escaped as --batch escapes them (\n, \r, \t, \xHH), so
// that a name with a line end cannot forge a line.
void put_error_line(std::string_view program, const char* subject, std::string_view what,
                    unsigned status);

// Writes bytes to standard output unchanged.
void put_bytes(std::string_view bytes);

// Where put_own, put_own_text and put_bytes write: standard output (from the
// start), standard error (when standard output carries a file), or nowhere
// (a quiet run).
enum class ConsoleTarget : std::uint8_t { STANDARD_OUTPUT = 0, STANDARD_ERROR = 1, NONE = 2 };
void set_console_target(ConsoleTarget target);

// Flushes standard output; false when any of it was lost since the program
// began (a full disk, a closed descriptor, a failed write or flush).
[[nodiscard]] bool finish_console_output();

// Gives each of the standard descriptors 0, 1 and 2 that is closed at start
// /dev/null, opened read-only: no file the program opens later takes its
// number and receives console text, and a write there still fails, so that
// finish_console_output reports it.
void hold_standard_descriptors();

// Converts CP932 text to UTF-8 into `out` with the layer's table: ASCII bytes
// stay, each double-byte character of the programs' own texts becomes its
// UTF-8 form, and any other byte is copied unchanged. Returns the bytes
// written; stops before a character that does not fit.
std::size_t convert_to_utf8(std::string_view cp932_text, char* out, std::size_t capacity);

}  // namespace glim
