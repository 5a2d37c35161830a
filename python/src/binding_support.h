// What the Python binding adds to the library: the smallest format that holds
// a text (glimko's `auto`), the name of the pass that read, the features this
// build has, and files of any format drawn into a growing string.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "glim/glim.h"

namespace glim::python {

// Encodes `text` in `mode` as the smallest symbol that holds it, at the
// highest error correction level of that version, trying the formats in the
// order glimko's `auto` does: encode's statuses, those of the last format
// tried when none holds it.
[[nodiscard]] Status encode_smallest(std::span<const std::uint8_t> text, Mode mode,
                                     Symbol& symbol);

// The pass that read `result`: "slice N" for the slice loop, N the threshold
// slice 0..16 (glimsa --json's "slice"); the second chance's name otherwise
// ("holes", "mirrored", "inverted", "dark areas", "small modules",
// "perspective", "bands", glimsa --json's "pass").
[[nodiscard]] std::string pass_name(const ReadResult& result);

// What this build does beyond BMP files: "png_output", "svg_output",
// "plain_output" (symbols without band and watermark), "picture_formats"
// (reading PNG, JPEG, WebP and PNM besides BMP), "kanji_text" (the kanji
// segments of a read's text converted from Shift_JIS).
[[nodiscard]] bool has_feature(std::string_view feature);

// Draws `symbol` as a file of `format` into `out`: render_file's status.
[[nodiscard]] Status render(const Symbol& symbol, FileFormat format, const BmpSettings& settings,
                            std::string& out);

}  // namespace glim::python
