// What is wrong with a data text the encoder refused, in English words for
// the line on standard error: its length against the format's capacity in
// its mode, or the first character the mode or the format cannot take.
#pragma once

#include <string_view>

#include "common/file_cause.h"
#include "glim/encode.h"

namespace glim {

// The data text of a run as the encoder got it.
struct DataText {
    std::string_view text;     // as loaded (UTF-8 under a UTF-8 locale, else bytes)
    const TextBytes* encoded;  // the bytes encode took and their mode
    Mode mode;                 // the mode asked for
    Format format;             // the format asked for (AUTO too)
    bool utf8;                 // the locale's texts are UTF-8
    bool kept_line_end;        // a final line end from a file stayed data (modes 2 and 4)
    bool from_file;            // read from a file or standard input (at most 128 bytes)
};

// For DATA_TOO_LONG: "the text is 40 characters; M1 holds 5 in numeric
// mode", with "no format holds it" for AUTO and a word on a final line end
// that counted. For DATA_INVALID: the first character the mode cannot encode
// and where it stands, or the format the mode needs.
[[nodiscard]] CauseText data_cause(const DataText& data, WriteStatus status);

// True when every byte of `text` belongs to a valid UTF-8 character.
[[nodiscard]] bool is_utf8(std::string_view text);

// For a data argument that names no file (and has no "*"): "no such file;
// to encode the text itself, write '*<argument>'".
[[nodiscard]] CauseText missing_file_cause(const char* argument);

}  // namespace glim
