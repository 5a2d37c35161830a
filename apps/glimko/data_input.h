// The data text of a run: after a "*" on the command line, the clipboard's
// CF_TEXT ("@cb"), standard input ("-") or a text file read up to 128 bytes.
#pragma once

#include <cstdint>

#include "glim/encode.h"

namespace glim {

// Bytes of a data file read at most (after CR LF pairs became LF).
constexpr std::uint16_t DATA_FILE_LIMIT = 128;

// Bytes of the run's text buffer: the longest text encode takes and its NUL.
constexpr std::uint16_t INPUT_BUFFER_SIZE = MAX_TEXT_BYTES + 1;

// Fills `buffer` (INPUT_BUFFER_SIZE bytes, NUL-terminated on success) from the
// <data> argument; "-" reads standard input as a data file. 0; 3 for 256 bytes
// without a NUL; 4 for a NUL inside a data file; 121 for a file that cannot be
// opened or read; 131 for the clipboard.
[[nodiscard]] std::uint16_t load_input_text(const char* argument, unsigned char* buffer);

// For a text loaded from a file, standard input or the clipboard in numeric,
// alphanumeric or kanji mode (0, 1, 3), cuts one final LF or CR LF: such modes
// cannot hold a line end, and an editor leaves one. A "*" text and byte and
// mixed modes keep the text exactly.
void drop_final_line_end(const char* argument, std::uint16_t mode, unsigned char* buffer);

}  // namespace glim
