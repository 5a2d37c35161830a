// What the Python binding adds to the library: the features this build has,
// and files of any format drawn into a string of their size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "glim/glim.h"

namespace glim::python {

// What this build does beyond BMP files: "png_output", "svg_output",
// "plain_output" (symbols without band and watermark), "picture_formats"
// (reading PNG, JPEG, WebP and PNM besides BMP), "kanji_text" (the kanji
// segments of a read's text converted from Shift_JIS).
[[nodiscard]] bool has_feature(std::string_view feature);

// Draws `symbol` as a file of `format` into `out`: render_file's status.
[[nodiscard]] WriteStatus render(const Symbol& symbol, FileFormat format,
                                 const BmpSettings& settings, std::string& out);

}  // namespace glim::python
