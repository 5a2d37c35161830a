// The writer's status codes inside the pipeline, as the library's
// WriteStatus numbers them (glim/status.h): the encoder (1..4) and the
// renderer's settings check (11..16), and no memory (151).
#pragma once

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

}  // namespace glim::writer_status
