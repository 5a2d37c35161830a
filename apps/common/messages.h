// The programs' own words: the codes only glimko and glimsa give, beside the
// library's statuses, and every code's message line in code page 932 bytes,
// one table per program, printed through the console layer.
#pragma once

#include <cstdint>
#include <string_view>

namespace glim {

// Codes of the programs alone. glimko's 121 and 122 are its data file and
// its output file; glimsa's 121 and 122 are the library's.
namespace app {
constexpr std::uint16_t COMMAND_PARAMETER_ERROR = 101;  // a bad option or argument
constexpr std::uint16_t FILE_NAME_ERROR = 121;          // cannot open or write the file
constexpr std::uint16_t FILE_SIZE_OVER = 122;
constexpr std::uint16_t CLIPBOARD_ERROR = 131;          // the clipboard cannot be used
constexpr std::uint16_t TEXT_FILE_ERROR = 124;          // glimsa's text file cannot be written
// A short write or a failed close of glimko's image file; it has no message line.
constexpr std::uint16_t OUTPUT_WRITE_FAILED = 0xFFFF;
// The exit status of either program when its console output could not be
// written whole (EX_IOERR of sysexits.h): a full disk, a closed standard
// output, a reader gone from the pipe. It comes before every other status.
constexpr int CONSOLE_LOST = 74;
}  // namespace app

// glimsa's message line of `code` ("    <code>:<text>\n"), or an empty view
// for 0 and for a code outside its list.
[[nodiscard]] std::string_view reader_message(std::uint16_t code);

// glimko's message line of `code` ("    success!!\n" for 0), or an empty
// view for a code outside its list.
[[nodiscard]] std::string_view writer_message(std::uint16_t code);

// Writes the message line of `code` to standard output in the form the
// locale asks for (see own_form): the CP932 line as it is, or converted to
// UTF-8 under a Japanese UTF-8 locale, or "    <code>:<English text>\n"
// under any other UTF-8 locale ("    success!!\n" for glimko's 0). Nothing
// for a code without a message line.
void put_reader_message(std::uint16_t code);
void put_writer_message(std::uint16_t code);

// The English text of a code for standard error and JSON (ASCII, no line
// end, "success" for 0): the library's for its statuses, the program's own
// for the rest, "unknown status" outside both.
[[nodiscard]] std::string_view reader_english(std::uint16_t code);
[[nodiscard]] std::string_view writer_english(std::uint16_t code);

}  // namespace glim
