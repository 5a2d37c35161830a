// The reader's status codes, listed once, and their message lines. The codes
// come from the locator (1..4, 41..43), the decoder (11..31), the image
// loaders and the clipboard (121..151) and the reader's front end (101).
// Messages are CP932 byte strings, printed through the console layer.
#pragma once

#include <string_view>

#include "symbol/status.h"

namespace glim::reader_status {

constexpr Status SUCCESS = 0;
constexpr Status FINDER_NOT_FOUND = 1;     // no finder-like run on the rows or the columns
constexpr Status FINDER_UNCONFIRMED = 2;   // no row hit and column hit close enough
constexpr Status ANGLE_UNCORRECTABLE = 3;  // the finder's edge gives no direction
constexpr Status ORIENTATION_UNKNOWN = 4;  // no quarter turn shows the timing patterns
constexpr Status FORMAT_UNCORRECTABLE = 11;
constexpr Status DATA_UNCORRECTABLE = 21;
constexpr Status DATA_ERROR = 22;
constexpr Status BIT_STREAM_ERROR = 31;
constexpr Status IMAGE_SIZE_INVALID = 41;
constexpr Status SLICE_INVALID = 42;
constexpr Status REGION_INVALID = 43;
constexpr Status COMMAND_PARAMETER_ERROR = 101;
constexpr Status FILE_NAME_ERROR = 121;
constexpr Status FILE_SIZE_OVER = 122;
constexpr Status IMAGE_DATA_DAMAGED = 123;  // a picture whose data its decoder refuses
constexpr Status CLIPBOARD_ERROR = 131;
constexpr Status SYSTEM_ERROR = 151;

// The message line of a status of the table ("    <code>:<text>\n" in CP932
// bytes), or an empty view for 0 and for any status not in the table.
[[nodiscard]] std::string_view message(Status status);

// The status's English text for standard error and JSON output (ASCII, no
// line end, "success" for 0), or "unknown status" outside the table.
[[nodiscard]] std::string_view english(Status status);

}  // namespace glim::reader_status
