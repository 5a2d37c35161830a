// The English texts of the library's statuses, as the programs' standard
// error and glimsa --json give them.
#include "glim/status.h"

#include <array>

namespace glim {

namespace {

// Turns a write or read status into a fixed English sentence. Each status type has its own
// constant table of rows in this shape, and the two public overloads pass theirs to one shared
// search, which falls back to a general text when no row matches. Nothing is built or changed at
// run time.
template <typename S>
struct StatusText {
    S status;
    // Views a string literal, so the text handed to a caller stays valid for the whole run.
    std::string_view english;  // ASCII, no line end
};

// clang-format off
constexpr std::array<StatusText<WriteStatus>, 14> WRITE_TEXTS{{
    {WriteStatus::SUCCESS, "success"},
    {WriteStatus::MODE_INVALID, "the mode is not one of 0 to 4"},
    {WriteStatus::FORMAT_INVALID, "the format is not one of 0 to 7"},
    {WriteStatus::DATA_TOO_LONG, "too much data for the format"},
    {WriteStatus::DATA_INVALID, "the data holds a character that the mode or the format cannot encode"},
    {WriteStatus::MASK_INVALID, "the data mask is not 0 to 3"},
    {WriteStatus::IMAGE_FORMAT_INVALID, "the image format is not valid"},
    {WriteStatus::ROW_ORDER_INVALID, "the row order is not valid"},
    {WriteStatus::DENSITY_INVALID, "the density is not valid"},
    {WriteStatus::BIT_COUNT_INVALID, "the bits per pixel are not 1, 4, 8 or 24"},
    {WriteStatus::MODULE_PIXELS_INVALID, "the module size is not 3 to 22 pixels"},
    {WriteStatus::QUIET_ZONE_INVALID, "the quiet zone is not 0 to 100 modules"},
    {WriteStatus::SYSTEM_ERROR, "out of memory"},
    {WriteStatus::OUTPUT_TOO_SHORT, "the output buffer is shorter than the file"},
}};

// The row count is written by hand: one row too many does not compile, but one too few leaves a
// zeroed row with an empty text. The wording matches the English column in reader_status.cpp, so
// change both together.
constexpr std::array<StatusText<ReadStatus>, 16> READ_TEXTS{{
    {ReadStatus::SUCCESS, "success"},
    {ReadStatus::FINDER_NOT_FOUND, "no finder pattern found"},
    {ReadStatus::FINDER_UNCONFIRMED, "the finder pattern could not be confirmed"},
    {ReadStatus::ANGLE_UNCORRECTABLE, "the symbol's angle could not be corrected"},
    {ReadStatus::ORIENTATION_UNKNOWN, "the symbol's orientation could not be found"},
    {ReadStatus::FORMAT_UNCORRECTABLE, "the format information cannot be corrected"},
    {ReadStatus::DATA_UNCORRECTABLE, "the data cannot be corrected"},
    {ReadStatus::DATA_ERROR, "the data does not fit the symbol"},
    {ReadStatus::BIT_STREAM_ERROR, "the data cannot be turned into text"},
    {ReadStatus::IMAGE_SIZE_INVALID, "the image size is out of range"},
    {ReadStatus::SLICE_INVALID, "the threshold slice is out of range"},
    {ReadStatus::REGION_INVALID, "the region is not inside the image"},
    {ReadStatus::FILE_NAME_ERROR, "cannot open the image"},
    {ReadStatus::FILE_SIZE_OVER, "the image is too large or its data too short"},
    {ReadStatus::IMAGE_DATA_DAMAGED, "the image data is damaged"},
    {ReadStatus::SYSTEM_ERROR, "out of memory"},
}};
// clang-format on

template <typename S, std::size_t N>
std::string_view text_of(const std::array<StatusText<S>, N>& table, S status) {
    // A linear scan, so row order is free; if a status appeared twice, the first row would win.
    for (const StatusText<S>& row : table) {
        if (row.status == status) return row.english;
    }
    // Reached by a value without a row, such as a number cast to the enum, so the result is never
    // empty for it.
    return "unknown status";
}

}  // namespace

// The argument's enum type picks the table, so equal numbers in the two enums cannot be confused.
std::string_view english(WriteStatus status) {
    return text_of(WRITE_TEXTS, status);
}

std::string_view english(ReadStatus status) {
    return text_of(READ_TEXTS, status);
}

}  // namespace glim
