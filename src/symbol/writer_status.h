// The writer's status codes, listed once, and their message lines. The codes
// come from the encoder (1..4), the bitmap renderer's settings check (11..16)
// and the writer's front end (101..151, and the failed write). Messages are
// CP932 byte strings, printed through the console layer.
#pragma once

#include <string_view>

#include "symbol/status.h"

namespace glim::writer_status {

constexpr Status SUCCESS = 0;
constexpr Status MODE_INVALID = 1;
constexpr Status FORMAT_INVALID = 2;
constexpr Status DATA_TOO_LONG = 3;
constexpr Status DATA_INVALID = 4;
constexpr Status IMAGE_FORMAT_INVALID = 11;
constexpr Status ROW_ORDER_INVALID = 12;
constexpr Status DENSITY_INVALID = 13;
constexpr Status BIT_COUNT_INVALID = 14;
constexpr Status MODULE_PIXELS_INVALID = 15;
constexpr Status QUIET_ZONE_INVALID = 16;
constexpr Status COMMAND_PARAMETER_ERROR = 101;
constexpr Status FILE_NAME_ERROR = 121;
constexpr Status FILE_SIZE_OVER = 122;
constexpr Status CLIPBOARD_ERROR = 131;
constexpr Status SYSTEM_ERROR = 151;
// A short write or a failed close of the bitmap file; it has no message line.
constexpr Status OUTPUT_WRITE_FAILED = 0xFFFF;

// The message line of `status` ("    success!!\n" for 0), or an empty text for
// a status outside the table.
[[nodiscard]] std::string_view message(Status status);

// The status's English text for standard error and JSON output (ASCII, no
// line end, "success" for 0), or "unknown status" outside the table.
[[nodiscard]] std::string_view english(Status status);

}  // namespace glim::writer_status
