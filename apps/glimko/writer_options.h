// The words of glimko's command line beside its numbers: mode and format
// names, colours and the file types an output name or --type asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "glim/encode.h"

namespace glim {

// A mode by number (0..4) or by name (numeric, alnum or alphanumeric, byte,
// kanji, mixed, auto), in any letter case; nothing for any other word.
[[nodiscard]] std::optional<Mode> parse_mode_word(std::string_view word);

// A format by number (0..7) or by name (M1, M2-L, M2-M, M3-L, M3-M, M4-L,
// M4-M, M4-Q, auto), in any letter case; nothing for any other word.
[[nodiscard]] std::optional<Format> parse_format_word(std::string_view word);

// The name of a format as the formats' words spell it ("M3-L").
[[nodiscard]] std::string_view format_word(Format format);

// The name of a segment's mode ("numeric", "alphanumeric", "byte", "kanji").
[[nodiscard]] std::string_view mode_word(Mode mode);

// "#rrggbb" or "#rrggbbaa" (hex digits in any case) as a colour; nothing for
// any other text.
[[nodiscard]] std::optional<Colour> parse_colour(std::string_view text);

// The file of a --type word (bmp, png, svg, eps, pdf, any case).
[[nodiscard]] std::optional<FileFormat> parse_file_type(std::string_view word);

// The file an output name's suffix asks for: .png, .svg, .eps, .pdf (any
// case), else BMP.
[[nodiscard]] FileFormat file_format_of_name(std::string_view name);

// True for a name ending in a picture suffix glimko does not write (.jpg,
// .jpeg, .gif, .tif, .tiff, .webp, any case).
[[nodiscard]] bool has_foreign_picture_suffix(std::string_view name);

}  // namespace glim
