// The statuses of the glim library: how a write and how a read end. A read
// status and a write status are different types, so one cannot stand for the
// other; their numbers are the codes glimko and glimsa print. Nothing throws.
#pragma once

#include <cstdint>
#include <string_view>

namespace glim {

// How a write ends: encode, render_bmp and render_file.
enum class WriteStatus : std::uint16_t {
    SUCCESS = 0,
    MODE_INVALID = 1,            // a mode outside Mode
    FORMAT_INVALID = 2,          // a format outside Format
    DATA_TOO_LONG = 3,           // more than the format holds, or above MAX_TEXT_BYTES
    DATA_INVALID = 4,            // a byte the mode cannot encode, or a NUL byte
    MASK_INVALID = 5,            // a data mask asked for outside 0..3
    IMAGE_FORMAT_INVALID = 11,   // the renderer's settings: picture kind,
    ROW_ORDER_INVALID = 12,      //   row order,
    DENSITY_INVALID = 13,        //   density,
    BIT_COUNT_INVALID = 14,      //   bits per pixel not 1, 4, 8 or 24,
    MODULE_PIXELS_INVALID = 15,  //   module size outside 3..22,
    QUIET_ZONE_INVALID = 16,     //   quiet zone outside 0..100 modules
    SYSTEM_ERROR = 151,          // no memory, or no symbol to draw
    OUTPUT_TOO_SHORT = 152,      // the caller's buffer is shorter than the file
};

// How a read ends: read, read_file, read_file_bytes and read_dib.
enum class ReadStatus : std::uint16_t {
    SUCCESS = 0,
    FINDER_NOT_FOUND = 1,       // no finder-like run on the rows or the columns
    FINDER_UNCONFIRMED = 2,     // no row hit and column hit close enough
    ANGLE_UNCORRECTABLE = 3,    // the finder's edge gives no direction
    ORIENTATION_UNKNOWN = 4,    // no quarter turn shows the timing patterns
    FORMAT_UNCORRECTABLE = 11,  // format information beyond repair
    DATA_UNCORRECTABLE = 21,    // more codeword errors than the reader repairs
    DATA_ERROR = 22,            // codewords that do not fit the symbol or decode
    BIT_STREAM_ERROR = 31,      // a bit stream that does not make a text
    IMAGE_SIZE_INVALID = 41,    // width or height 0 or too large, or too few pixels
    SLICE_INVALID = 42,         // a threshold slice outside the table
    REGION_INVALID = 43,        // an image 4 pixels wide or high, or less
    FILE_NAME_ERROR = 121,      // cannot open the file, or not a picture it reads
    FILE_SIZE_OVER = 122,       // the picture too large, or the file shorter than its rows
    IMAGE_DATA_DAMAGED = 123,   // a picture whose data its decoder refuses
    SYSTEM_ERROR = 151,         // no memory
};

// The code of a status, as the programs print it.
[[nodiscard]] constexpr std::uint16_t code(WriteStatus status) {
    return static_cast<std::uint16_t>(status);
}
[[nodiscard]] constexpr std::uint16_t code(ReadStatus status) {
    return static_cast<std::uint16_t>(status);
}

// The English text of a status (ASCII, no line end, "success" for SUCCESS),
// as the programs' standard error and glimsa --json give it; "unknown
// status" for a value outside the list.
[[nodiscard]] std::string_view english(WriteStatus status);
[[nodiscard]] std::string_view english(ReadStatus status);

}  // namespace glim
