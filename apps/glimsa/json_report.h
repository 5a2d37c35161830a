// The outcome of one image as one line of JSON, for glimsa --json.
#pragma once

#include <string_view>

#include "glimsa/batch_read.h"

namespace glim {

// Writes `bytes` to standard output as a JSON string, quotes included: valid
// UTF-8 as it is, and any other byte, like the control characters, escaped
// (\n, \", \u00XX with the byte's value).
void put_json_string(std::string_view bytes);

// The same for a read's text: its kanji segments converted from Shift_JIS
// (code page 932) besides.
void put_json_text(const ReadResult& result);

// The fields of where a read symbol lies, each after a comma: pass (its
// name), corners ([[x, y] x 4] in picture pixels, two decimals), angle
// (degrees), module_px (corners, angle and module_px null when the pass kept
// no grid), mirrored, inverted, mask.
void put_json_position(const ReadResult& result);

// Writes one object and a line end: file and status, then on success text,
// bytes (lower-case hex), version, level (null for M1), corrected,
// used_percent, slice and the position's fields (put_json_position), and for
// a large picture how it read; on failure message (the status's English
// text).
// With an `index` of 0 or more (glimsa --all), the symbol's place in the
// image's reading order follows the file; with an `annotate_scale` of 0 or
// more (--annotate), the annotated picture's pixels a pixel of the image.
void put_json_outcome(const char* image, const ImageOutcome& outcome, int index = -1,
                      float annotate_scale = -1);

}  // namespace glim
