// The read direction of the glim library: pixels, a picture file or a
// clipboard's bitmap in; the text of the Micro QR symbol on it, its summary
// and a status out. All working storage lives in a Workspace the caller owns,
// so threads that each use their own workspace read at the same time and
// share nothing. Nothing throws.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "glim/encode.h"
#include "glim/status.h"

namespace glim {

// The largest picture the reader reads in one piece. Pictures and Pixels may
// be larger, up to MAX_PICTURE_SIDE a side: they are read reduced to this
// size by area averaging, then, when that fails, at full resolution in
// windows of this size that overlap by a quarter (and, beyond 9600 x 6400,
// in coarser windows of 2 x 2 or 4 x 4 averaged pixels).
constexpr std::uint16_t MAX_PLANE_WIDTH = 1920;
constexpr std::uint16_t MAX_PLANE_HEIGHT = 1280;
constexpr std::uint32_t MAX_PICTURE_SIDE = 16384;

// Room for the decoded text: up to 127 bytes and the terminating NUL.
constexpr std::uint16_t READ_TEXT_SIZE = 128;

// The working storage of one read at a time, about 9.5 MB (the binarized
// image, the scratch of the locator and the second chances, and the plane a
// picture is loaded into), on large pages where the system has them. Its
// pages are touched only as reads use them.
struct Workspace;
struct WorkspaceDeleter {
    void operator()(Workspace* workspace) const;
};
using WorkspacePtr = std::unique_ptr<Workspace, WorkspaceDeleter>;

// A new workspace, or null when the memory cannot be had. Reuse it for any
// number of reads; one thread at a time.
[[nodiscard]] WorkspacePtr make_workspace();

// Which passes a read runs: ALL, the slice loop and, when every slice fails,
// the second chances; SLICES, the slice loop alone.
enum class Passes : std::uint16_t { ALL = 0, SLICES = 1 };

// Memory that reads on many threads share for pictures beyond the plane:
// each such read takes what it will hold (the darkness block, and what its
// decoder keeps beside it: a WebP picture's colour block, a progressive
// JPEG's coefficients, a picture file's bytes) before it allocates, and
// waits while the reads under way hold so much that it would pass the
// budget. A read that alone needs more than the budget goes ahead once no
// other holds any; a read that needs more than it holds gives its share back
// and waits as a new one, so that no read waits while it holds any. One
// budget serves any number of threads.
class MemoryBudget {
  public:
    explicit MemoryBudget(std::uint64_t bytes);
    ~MemoryBudget();
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    [[nodiscard]] std::uint64_t bytes() const { return bytes_; }
    // The most the reads held at once so far.
    [[nodiscard]] std::uint64_t peak() const;

    // Waits until `amount` more fits (or nothing is held), then holds it.
    void take(std::uint64_t amount);
    // Gives `amount` back.
    void give(std::uint64_t amount);

  private:
    struct State;
    std::uint64_t bytes_;
    std::unique_ptr<State> state_;
};

// The default budget for reads on `threads` threads: a quarter of the
// machine's memory, and under an address-space limit (ulimit -v) at most
// half the room left in it once each thread has its stack, heap and
// workspace (96 MiB a thread).
[[nodiscard]] std::uint64_t default_memory_budget(std::uint32_t threads = 1);

// How to read: one record for every read function, its defaults the way
// glimsa reads.
struct ReaderOptions {
    Passes passes = Passes::ALL;
    MemoryBudget* memory = nullptr;  // shared with other reads; null: no budget
};

// Pixels as an application holds them, top row first, with brightness as
// pictures hold it: GREY one byte (0 black .. 255 white), RGB three (red,
// green, blue), RGBA four (alpha 0 transparent .. 255 opaque, composited on
// white). The reader turns each into darkness by the rule glimsa applies to a
// bitmap's colours: ((255 - b) + (255 - r)) x 33 + (255 - g) x 34, over 100
// (for GREY, 255 - the value).
enum class PixelLayout : std::uint16_t { GREY = 1, RGB = 3, RGBA = 4 };

struct Pixels {
    std::span<const std::uint8_t> bytes;  // every row's pixels, the last row's at least
    std::uint16_t width;                  // 5..MAX_PICTURE_SIDE
    std::uint16_t height;                 // 5..MAX_PICTURE_SIDE
    PixelLayout layout;
    bool two_level = false;       // only two values (as from a 1-bit picture): one slice reads it
    std::uint32_t row_bytes = 0;  // from one row's start to the next; 0: width x channels
};

// The darkness byte of one colour, as the reader computes it.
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

// The passes of a read in their order: the slice loop, then the second
// chances, which run only when every slice of the loop has failed.
enum class Pass : std::uint16_t {
    SLICES = 0,         // the slice loop
    HOLES = 1,          // a two-level picture, small light holes closed
    MIRRORED = 2,       // the located slices, the grid transposed
    INVERTED = 3,       // light on dark: the darkness turned over
    DARK_AREAS = 4,     // flat blocks take their neighbours' threshold
    SMALL_MODULES = 5,  // the picture enlarged, and windows round tiny finders
    PERSPECTIVE = 6,    // the located slices, the grid fitted to a slant
    BANDS = 7,          // the loop's slices, finder bands past the largest
    EDGE = 8,           // the picture inside a light margin: a symbol at its edge
    FORMAT = 9,         // the loop's grids, every format their timing shows
    TURNED = 10,        // the picture turned by quarter turns: an unsettled finder
    OBLIQUE = 11,       // the loop's unsettled finders fitted to a steep slant
    // Last, the picture's finder-like spots each read in a window of its own
    // (the slice loop and every pass there), as read_all reads a page.
    FINDER_WINDOWS = 12,
};

// The name of a pass, as glimsa --json and the Python module give it:
// "slices", "holes", "mirrored", "inverted", "dark areas", "small modules",
// "perspective", "bands", "edge", "format", "turned", "oblique", "finder
// windows"; "" past the
// list.
[[nodiscard]] std::string_view pass_name(Pass pass);

// How a picture beyond MAX_PLANE_WIDTH x MAX_PLANE_HEIGHT was read.
enum class LargeWay : std::uint8_t {
    NONE = 0,     // the picture fit the plane, or was not read
    REDUCED = 1,  // reduced by area averaging to fit the plane
    WINDOW = 2,   // in a window of the full picture (or of its coarser averages)
};

// A point on the picture, in its pixels: (0, 0) the top left corner of the
// top left pixel, (width, height) the bottom right corner of the last.
struct PicturePoint {
    float x;
    float y;
};

// The outcome of one read. On a failure the text is empty and the summary
// holds what the last attempt got to: version and level once the format
// information read, `corrected` once the correction ran.
struct ReadResult {
    ReadStatus status;           // SUCCESS when the symbol was read
    std::uint16_t version;       // 1..4 for M1..M4; 0 when not read
    std::uint16_t ec_level;      // LEVEL_L, LEVEL_M, LEVEL_Q, or LEVEL_NONE for M1
    std::uint16_t corrected;     // codewords repaired, 0..the format's limit
    std::uint16_t used_percent;  // 0..100, the text's share of the data capacity
    std::uint16_t slices;        // threshold slices tried, 1..17, the last one read; 0: no image
    std::uint16_t text_length;   // 0..127 bytes (a NUL among them is one of them), then a NUL
    std::array<char, READ_TEXT_SIZE> text;
    Pass pass;                    // the pass that read
    std::uint16_t segment_count;  // 0..MAX_TEXT_SEGMENTS, on success
    std::array<DataSegment, MAX_TEXT_SEGMENTS> segments;
    LargeWay large;               // on success, for a picture beyond the plane
    std::uint32_t window_x;       // the window's left and top edges in the picture (WINDOW)
    std::uint32_t window_y;
    std::uint32_t window_scale;   // picture pixels a plane pixel of the window: 1, 2 or 4 (WINDOW)
    // Where the symbol lies, on success (`located` false when the pass that
    // read kept no grid): the outer corners of its modules, clockwise on the
    // symbol from the finder's outer corner (the corner of module row 0,
    // column 0, then of row 0's last column, the far corner, column 0's
    // last row; on the picture anticlockwise when it was read mirrored), in
    // the picture's own pixels, a large picture's too; fitted to the edges
    // of the finder and the timing patterns, to a small fraction of a module
    // on a sharp picture, else the sampled grid's, within about half a one.
    bool located;
    std::array<PicturePoint, 4> corners;
    float angle;         // 0..360 degrees, clockwise: the direction of row 0 from its first module
    float module_px;     // picture pixels a module, along row 0
    std::uint16_t mask;  // 0..3, the data mask
    bool mirrored;       // read with the grid transposed
    bool inverted;       // read light on dark

    [[nodiscard]] std::string_view text_view() const { return {text.data(), text_length}; }
};

// How the bytes of a byte segment that is not valid UTF-8 are read; a byte
// segment that is valid UTF-8 is always taken as UTF-8.
//  - AUTO: as Shift_JIS (code page 932) when the whole segment is, else each
//    stretch of valid UTF-8 as it is and every other byte alone, which
//    text_utf8 spells as the ISO-8859-1 character of its value.
//  - UTF_8: the valid stretches; every other byte alone (spelt U+FFFD).
//  - SHIFT_JIS: character by character as Shift_JIS; a byte that makes none
//    alone (spelt U+FFFD).
//  - ISO_8859_1: every byte alone (spelt as the character of its value).
enum class Charset : std::uint16_t { AUTO = 0, UTF_8 = 1, SHIFT_JIS = 2, ISO_8859_1 = 3 };

// The bytes of a read's text, in order, as runs for a UTF-8 output: numeric
// and alphanumeric segments as they are, each kanji segment's characters
// converted from Shift_JIS (code page 932) to UTF-8, each byte segment by
// `charset`, and bytes outside the listed segments as one byte segment.
// A run of UTF-8 comes with `utf8` true; a byte that is no UTF-8 where it
// stands (or half of a kanji pair that code page 932 lacks) comes alone with
// `utf8` false. `sink` is called once per run.
using TextSink = void (*)(void* user, std::string_view bytes, bool utf8);
void walk_text_utf8(const ReadResult& result, TextSink sink, void* user,
                    Charset charset = Charset::AUTO);

// The runs of any bytes, none of them kanji: each valid UTF-8 stretch whole,
// each other byte alone. A file name, say.
void walk_utf8(std::string_view bytes, TextSink sink, void* user);

// Room for the text as UTF-8: three bytes for each text byte at most (a
// half-width katakana byte, or U+FFFD), and a NUL.
constexpr std::uint16_t UTF8_TEXT_SIZE = 3 * (READ_TEXT_SIZE - 1) + 1;

// The text of a read in UTF-8 into `out`, by walk_text_utf8's runs with
// `charset`, each byte of a run that is not UTF-8 as the character of its
// value (U+0000..U+00FF) for AUTO and ISO_8859_1, as U+FFFD for UTF_8 and
// SHIFT_JIS. Returns the bytes written before the terminating NUL,
// 0..UTF8_TEXT_SIZE - 1; 0 when `out` is shorter than UTF8_TEXT_SIZE.
[[nodiscard]] std::uint16_t text_utf8(const ReadResult& result, std::span<char> out,
                                      Charset charset = Charset::AUTO);

// Converts `pixels` to darkness in the workspace and reads them, trying up to
// 17 threshold slices (one for two-level pixels), then the second chances
// unless the options ask for the slice loop alone. SUCCESS with the text and
// summary in `result`; IMAGE_SIZE_INVALID for a width or height of 0 or above
// MAX_PICTURE_SIDE, a layout outside the three, a row_bytes below a row's
// pixels, or bytes short of the last row; REGION_INVALID for a width or
// height of 1..4; 1..4 when no symbol was located; 11..31 when the last
// attempt's decode failed. Pixels beyond the plane are read as large
// pictures (a darkness block of one byte a pixel for the read's time;
// FILE_SIZE_OVER when it cannot be had). result.status holds it too.
[[nodiscard]] ReadStatus read(Workspace& workspace, const Pixels& pixels, ReadResult& result,
                              const ReaderOptions& options = {});

// Loads the picture file `path` (BMP, PNG, JPEG, WebP, PGM or PPM, told by
// its first bytes, up to MAX_PICTURE_SIDE pixels a side; "-" is standard
// input) into the workspace and reads it as glimsa does: read's statuses, or
// FILE_NAME_ERROR (cannot open, not a picture it reads), FILE_SIZE_OVER
// (beyond MAX_PICTURE_SIDE, no memory for a large picture's darkness, or
// shorter than its data), IMAGE_DATA_DAMAGED (data its decoder refuses),
// SYSTEM_ERROR (no memory) with slices 0.
[[nodiscard]] ReadStatus read_file(Workspace& workspace, const char* path, ReadResult& result,
                                   const ReaderOptions& options = {});

// The same for the bytes of a picture file held in memory.
[[nodiscard]] ReadStatus read_file_bytes(Workspace& workspace,
                                         std::span<const std::uint8_t> bytes,
                                         ReadResult& result, const ReaderOptions& options = {});

// Every symbol on the picture: read as `read` reads it, then the symbol's
// area and a module round it made light (dark, for a symbol read light on
// dark) and the picture read again, until a read fails, a symbol without a
// position reads, or `results` is full. Each distinct symbol (by its text
// and position) once, in reading order: top to bottom by the symbol's
// centre, those whose centres lie within half a symbol of the row's first
// left to right. A symbol only a pass without a grid of its own read (the
// loop's located grid, on a crowded picture perhaps another symbol's) comes
// last, without a position (located false). Returns the count; when it is
// 0 and `results` is not
// empty, results[0] holds the failed read (its status as `read` gives it).
// The picture's plane in the workspace is changed by the blanking.
[[nodiscard]] std::uint16_t read_all(Workspace& workspace, const Pixels& pixels,
                                     std::span<ReadResult> results,
                                     const ReaderOptions& options = {});

// The same for a picture file, as read_file loads it.
[[nodiscard]] std::uint16_t read_file_all(Workspace& workspace, const char* path,
                                          std::span<ReadResult> results,
                                          const ReaderOptions& options = {});

// A finder the reader located where no symbol read: its 7 x 7 modules'
// corners in the picture's pixels (clockwise from its outer corner) and the
// status of the read that stopped there.
struct LocatedFinder {
    std::array<PicturePoint, 4> corners;
    ReadStatus status;
};

// read_file_all, and the finders located but not read (none inside a
// symbol read), up to candidates.size() of them, their count in
// `candidate_count`: where the reader looked and where it stopped.
[[nodiscard]] std::uint16_t read_file_all(Workspace& workspace, const char* path,
                                          std::span<ReadResult> results,
                                          std::span<LocatedFinder> candidates,
                                          std::uint16_t& candidate_count,
                                          const ReaderOptions& options = {});

// The picture file `path` loaded again (reduced, when larger, to fit 1920 x
// 1280) as a PNG file in `out` (size its length): grey, each of `symbols`
// outlined in green and numbered from 1 in their order, each of
// `candidates` outlined in red with its status code. `scale` is the
// annotated picture's pixels a pixel of the picture. SUCCESS;
// OUTPUT_TOO_SHORT when `out` is shorter (size then the length needed);
// SYSTEM_ERROR when the picture does not load again or no memory.
[[nodiscard]] WriteStatus annotate_png(Workspace& workspace, const char* path,
                                       std::span<const ReadResult> symbols,
                                       std::span<const LocatedFinder> candidates,
                                       std::span<std::uint8_t> out, std::uint32_t& size,
                                       float& scale);

// The same for the bytes of a picture file held in memory.
[[nodiscard]] std::uint16_t read_file_bytes_all(Workspace& workspace,
                                                std::span<const std::uint8_t> bytes,
                                                std::span<ReadResult> results,
                                                const ReaderOptions& options = {});

// The same for a clipboard's bitmap, no larger than the plane: a packed DIB
// (the info header, colour table and rows of a CF_DIB block), or a picture
// file of a format told by its first bytes other than BMP (a desktop that
// offers only image/png hands over the file). FILE_NAME_ERROR for a block
// that is neither (too short for its header, a bit count, compression, mask
// or header size not accepted), FILE_SIZE_OVER for one beyond the plane or
// shorter than its rows, IMAGE_DATA_DAMAGED for damaged runs or data.
[[nodiscard]] ReadStatus read_dib(Workspace& workspace, std::span<const std::uint8_t> dib,
                                  ReadResult& result, const ReaderOptions& options = {});

// Every symbol of a clipboard's bitmap, as read_all reads a picture; the
// block's status, as read_dib gives it, in results[0] when none was read.
[[nodiscard]] std::uint16_t read_dib_all(Workspace& workspace, std::span<const std::uint8_t> dib,
                                         std::span<ReadResult> results,
                                         const ReaderOptions& options = {});

}  // namespace glim
