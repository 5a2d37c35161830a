// The pieces of the Python binding that stand in for what the library does
// not offer yet, each behind one function: the English status texts, the
// smallest format that holds a text, a picture file's bytes read in memory,
// the decoded text as glimsa's JSON output gives it, the name of the pass
// that read, and the outputs beside BMP.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "glim/glim.h"

namespace glim::python {

// The English text of a writer's or a reader's status ("success" for 0,
// "unknown status" outside its list).
[[nodiscard]] std::string_view write_message(Status status);
[[nodiscard]] std::string_view read_message(Status status);

// Encodes `text` in `mode` as the smallest symbol that holds it, at the
// highest error correction level of that version: encode's statuses, those of
// the last format tried when none holds it.
[[nodiscard]] Status encode_smallest(std::span<const std::uint8_t> text, Mode mode,
                                     Symbol& symbol);

// Reads the picture file whose whole bytes are `bytes` as read_file reads a
// file: its statuses, 121 for bytes that are no picture it takes.
[[nodiscard]] Status read_image_bytes(Workspace& workspace, std::span<const std::uint8_t> bytes,
                                      ReadResult& result);

// The text of a read as UTF-8: valid UTF-8 as it is, and every other byte as
// the character of its value (U+0000..U+00FF), as glimsa --json escapes it.
[[nodiscard]] std::string decoded_text(const ReadResult& result);

// The pass that read `result`: "slice N", N the threshold slice 0..16.
[[nodiscard]] std::string pass_name(const ReadResult& result);

// What this build does beyond BMP files: "png_output", "svg_output",
// "plain_output" (symbols without band and watermark), "picture_formats"
// (reading PNG, JPEG, WebP and PNM besides BMP), "kanji_text" (the kanji
// segments of a read's text converted from Shift_JIS).
[[nodiscard]] bool has_feature(std::string_view feature);

// The outputs a symbol is drawn in.
enum class Output : std::uint8_t { BMP = 0, PNG = 1, SVG = 2 };

// Draws `symbol` in `output` into `out` (resized to the file's bytes): the
// render's status; 151 for an output the writer lacks.
[[nodiscard]] Status render(const Symbol& symbol, Output output, const BmpSettings& settings,
                            bool plain, std::string& out);

}  // namespace glim::python
