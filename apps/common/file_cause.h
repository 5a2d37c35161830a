// Why a file named on the command line could not be used, in a few English
// words for the line on standard error: what the system says of the name, and
// for a picture glimsa refused, what the file's first bytes show it to be.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace glim {

// A cause of at most 255 bytes, no line end; empty when none was found.
// set_cause and the formatted form fill one.
struct CauseText {
    std::array<char, 256> text{};
    std::size_t length = 0;
    [[nodiscard]] std::string_view view() const { return {text.data(), length}; }
};

// Sets `cause` to `text`, cut to fit.
void set_cause(CauseText& cause, std::string_view text);

// Why `name` cannot be opened for reading: "no such file", "it is a folder",
// "no permission to read it", ... Empty when it opens as a plain file.
[[nodiscard]] CauseText unreadable_cause(const char* name);

// Why glimsa's read of the picture file `name` ended in `status` (121, 122 or
// 123): the name's cause as unreadable_cause gives it; else what the file
// is, when its first bytes tell ("a GIF picture", "an SVG drawing", "a text
// file", "an empty file"), or what is wrong with a picture of a kind glimsa
// reads ("the file is cut short", its size beyond the reader's). Empty when
// nothing more can be said.
[[nodiscard]] CauseText picture_cause(const char* name, std::uint16_t status);

// The format of an existing file under `name` when its first bytes show a
// picture ("BMP", "PNG", "JPEG", "WebP", "PGM", "PPM", "GIF", "TIFF"); empty
// for anything else, and when there is no such file.
[[nodiscard]] std::string_view picture_kind(const char* name);

// Why a file cannot be written under `name`: "no such folder", "it is a
// folder", "no permission to write in the folder", "a read-only file system",
// ... Empty when nothing is found against it.
[[nodiscard]] CauseText unwritable_cause(const char* name);

}  // namespace glim
