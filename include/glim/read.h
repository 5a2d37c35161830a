// The read direction of the glim library: a plane of darkness bytes, grey or
// colour pixels, or a BMP file, in; the text of the Micro QR symbol on it, its summary and a status
// out. All working storage lives in a Workspace the caller owns, so threads
// that each use their own workspace read at the same time and share nothing.
// Nothing throws.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "glim/encode.h"

namespace glim {

// The reader's codes, as glimsa reports them (its "?E" digits).
namespace read_status {
constexpr Status SUCCESS = 0;
constexpr Status FINDER_NOT_FOUND = 1;       // no finder-like run on the rows or the columns
constexpr Status FINDER_UNCONFIRMED = 2;     // no row hit and column hit close enough
constexpr Status ANGLE_UNCORRECTABLE = 3;    // the finder's edge gives no direction
constexpr Status ORIENTATION_UNKNOWN = 4;    // no quarter turn shows the timing patterns
constexpr Status FORMAT_UNCORRECTABLE = 11;  // format information beyond repair
constexpr Status DATA_UNCORRECTABLE = 21;    // more codeword errors than the reader repairs
constexpr Status DATA_ERROR = 22;            // codewords that do not fit the symbol or decode
constexpr Status BIT_STREAM_ERROR = 31;
constexpr Status IMAGE_SIZE_INVALID = 41;  // width or height 0 or too large, or too few pixels
constexpr Status REGION_INVALID = 43;      // an image 4 pixels wide or high, or less
constexpr Status FILE_NAME_ERROR = 121;    // cannot open the file, or not a picture it reads
constexpr Status FILE_SIZE_OVER = 122;     // image too large, or the file shorter than its rows
constexpr Status IMAGE_DATA_DAMAGED = 123;  // a picture whose data its decoder refuses
constexpr Status SYSTEM_ERROR = 151;       // no memory for the file's rows

// glimsa's message line of `status` ("    <code>:<text>\n") in code page 932
// bytes, or an empty view for 0 and for a status outside its list.
[[nodiscard]] std::string_view message(Status status);

// The English text of `status` (ASCII, no line end, "success" for 0), as
// glimsa's standard error and --json give it; "unknown status" outside its list.
[[nodiscard]] std::string_view english(Status status);
}  // namespace read_status

// The largest plane the reader core reads in one piece, and the largest
// Plane `read` takes. Picture files and Pixels may be larger, up to
// MAX_PICTURE_SIDE a side: they are read reduced to this size by area
// averaging, then, when that fails, at full resolution in windows of this
// size that overlap by a quarter (and, beyond 9600 x 6400, in coarser
// windows of 2 x 2 or 4 x 4 averaged pixels).
constexpr std::uint16_t MAX_PLANE_WIDTH = 1920;
constexpr std::uint16_t MAX_PLANE_HEIGHT = 1280;
constexpr std::uint32_t MAX_PICTURE_SIDE = 16384;

// Room for the decoded text: up to 127 bytes and the terminating NUL.
constexpr std::uint16_t READ_TEXT_SIZE = 128;

// The working storage of one read at a time, about 6.5 MB (the binarized image,
// the scratch of the locator, and the plane a BMP file is loaded into). Its
// pages are touched only as reads use them.
struct Workspace;
struct WorkspaceDeleter {
    void operator()(Workspace* workspace) const;
};
using WorkspacePtr = std::unique_ptr<Workspace, WorkspaceDeleter>;

// A new workspace, or null when the memory cannot be had. Reuse it for any
// number of reads; one thread at a time.
[[nodiscard]] WorkspacePtr make_workspace();

// An image as darkness bytes that the caller holds: 0 white .. 255 black, one
// byte a pixel, rows of `width` bytes, top row first.
struct Plane {
    std::span<const std::uint8_t> pixels;  // at least width x height bytes
    std::uint16_t width;                   // 5..MAX_PLANE_WIDTH
    std::uint16_t height;                  // 5..MAX_PLANE_HEIGHT
    bool two_level;  // only two darkness values (as from a 1-bit image): one slice reads it
};

// Pixels as an application holds them, top row first, rows of width x
// channels bytes with no gap: GREY one byte (0 black .. 255 white), RGB three
// (red, green, blue), RGBA four (alpha 0 transparent .. 255 opaque, composited
// on white). Each becomes a darkness byte by the rule glimsa applies to a
// bitmap's colours: ((255 - b) + (255 - r)) x 33 + (255 - g) x 34, over 100.
enum class PixelLayout : std::uint16_t { GREY = 1, RGB = 3, RGBA = 4 };

struct Pixels {
    std::span<const std::uint8_t> bytes;  // at least width x height x channels bytes
    std::uint16_t width;                  // 5..MAX_PLANE_WIDTH
    std::uint16_t height;                 // 5..MAX_PLANE_HEIGHT
    PixelLayout layout;
    bool two_level;  // only two values (as from a 1-bit picture): one slice reads it
};

// The darkness byte of one colour, as read_pixels and glimsa compute it.
[[nodiscard]] std::uint8_t darkness(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// One segment of a decoded text: its mode (NUMERIC..KANJI) and where its
// bytes lie in the text.
struct DataSegment {
    Mode mode;
    std::uint8_t start;   // 0..126
    std::uint8_t length;  // 1..127
};

// The most segments a text has (nine of M4's smallest).
constexpr std::uint16_t MAX_TEXT_SEGMENTS = 9;

// The outcome of one read. On a failure the text is empty and the summary
// holds what the last attempt got to: version and level once the format
// information read, `corrected` once the correction ran.
struct ReadResult {
    Status status;               // a read_status code, 0 when the symbol was read
    std::uint16_t version;       // 1..4 for M1..M4; 0 when not read
    std::uint16_t ec_level;      // LEVEL_L, LEVEL_M, LEVEL_Q, or LEVEL_NONE for M1
    std::uint16_t corrected;     // codewords repaired, 0..the format's limit
    std::uint16_t used_percent;  // 0..100, the text's share of the data capacity
    std::uint16_t slices;        // threshold slices tried, 1..17, the last one read; 0: no image
    std::uint16_t text_length;   // 0..127 bytes before the terminating NUL
    std::array<char, READ_TEXT_SIZE> text;
    std::uint16_t pass;           // the pass that read: 0 the slice loop, 1..6 a second chance
    std::uint16_t segment_count;  // 0..MAX_TEXT_SEGMENTS, on success
    std::array<DataSegment, MAX_TEXT_SEGMENTS> segments;

    [[nodiscard]] std::string_view text_view() const { return {text.data(), text_length}; }
};

// The name of a pass as glimsa --json gives it: "slices", "holes",
// "mirrored", "inverted", "dark areas", "small modules", "perspective",
// "bands"; "" past the list.
[[nodiscard]] const char* pass_name(std::uint16_t pass);

// Which passes the reads of a workspace run: ALL, the slice loop and, when
// every slice fails, the second chances; SLICES, the slice loop alone. A new
// workspace runs ALL.
enum class Passes : std::uint16_t { ALL = 0, SLICES = 1 };
void set_passes(Workspace& workspace, Passes passes);

// Room for the text as UTF-8: two bytes for each text byte at most, and a NUL.
constexpr std::uint16_t UTF8_TEXT_SIZE = 2 * (READ_TEXT_SIZE - 1) + 1;

// The text of a read as glimsa --json gives it, in UTF-8 into `out`: valid
// UTF-8 as it is, kanji segments converted from Shift_JIS (code page 932),
// and any other byte as the character of its value (U+0000..U+00FF).
// Returns the bytes written before the terminating NUL, 0..UTF8_TEXT_SIZE - 1;
// 0 when `out` is shorter than UTF8_TEXT_SIZE.
[[nodiscard]] std::uint16_t text_utf8(const ReadResult& result, std::span<char> out);

// Reads the symbol on `plane`, trying up to 17 threshold slices (one for a
// two-level plane). Status 0 with the text and summary in `result`; 41 for a
// width or height of 0 or above the largest, or pixels shorter than width x
// height; 43 for a width or height of 1..4; 1..4 when no symbol was located;
// 11..31 when the last attempt's decode failed. result.status holds it too.
[[nodiscard]] Status read(Workspace& workspace, const Plane& plane, ReadResult& result);

// Converts `pixels` to darkness in the workspace and reads them: read's
// statuses; 41 also for a layout outside the three or bytes shorter than the
// pixels. Pixels beyond MAX_PLANE_WIDTH x MAX_PLANE_HEIGHT, up to
// MAX_PICTURE_SIDE a side, are read as large pictures (a darkness block of
// one byte a pixel for the read's time; 122 when it cannot be had, 41 beyond
// MAX_PICTURE_SIDE).
[[nodiscard]] Status read_pixels(Workspace& workspace, const Pixels& pixels, ReadResult& result);

// Loads the picture file `path` (BMP, PNG, JPEG, WebP, PGM or PPM, told by
// its first bytes, up to MAX_PICTURE_SIDE pixels a side, larger than the
// plane read as large pictures; "-" is standard input) into the workspace and
// reads it as glimsa does: read's statuses, or 121 (cannot open, not a
// picture it reads), 122 (beyond MAX_PICTURE_SIDE, no memory for a large
// picture's darkness, or shorter than its data), 123 (data its decoder
// refuses), 151 (no memory) with slices 0.
[[nodiscard]] Status read_file(Workspace& workspace, const char* path, ReadResult& result);

// The same for the bytes of a picture file held in memory.
[[nodiscard]] Status read_file_bytes(Workspace& workspace, std::span<const std::uint8_t> bytes,
                                     ReadResult& result);

}  // namespace glim
