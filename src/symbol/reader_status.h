// The reader's status codes inside the pipeline, as the library's ReadStatus
// numbers them (glim/status.h): the locator (1..4, 41..43), the decoder
// (11..31) and the picture loaders (121..151).
#pragma once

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

}  // namespace glim::reader_status
