// Helpers of the robustness tests: a seeded random source, BMP files built
// byte by byte (any header size, palette length, offset or size field), a
// module matrix drawn turned and scaled, the real glimsa run under a time
// limit, and the reader's slice loop run in-process on a loaded plane.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "symbol/symbol_parameters.h"
#include "picture/image_acquisition.h"

using namespace glim;

namespace robustness {

using Bytes = std::vector<std::uint8_t>;

// A fixed-seed source whose numbers are the same on every platform.
class Random {
  public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    // 0 .. n - 1 for n > 0.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }
    // lowest .. highest inclusive.
    int between(int lowest, int highest) {
        return lowest + static_cast<int>(below(static_cast<std::uint32_t>(highest - lowest + 1)));
    }

  private:
    std::mt19937 engine_;
};

// A picture before it is stored: one value per pixel, a palette index for 1,
// 4 and 8 bits, 0xBBGGRR for 24 bits. Row 0 is the top row.
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> values;
    [[nodiscard]] std::uint32_t& at(std::int32_t x, std::int32_t y) {
        return values[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// How a picture is stored. Defaults give the plain 40-byte-header file that
// the writer makes: the full palette, rows right after it, biSizeImage 0.
struct BmpOptions {
    std::uint16_t bit_count = 24;
    bool top_down = false;               // negative height, top row first
    std::uint32_t info_size = 40;        // 40, 108 or 124 (biSize)
    std::vector<std::uint32_t> palette;  // 0xBBGGRR entries; empty: black/white or grey ramp
    std::uint32_t clr_used = 0;          // biClrUsed as written
    std::uint32_t gap = 0;               // bytes between the palette and the rows
    bool off_bits_set = false;           // write off_bits instead of the true offset
    std::uint32_t off_bits = 0;
    std::uint32_t size_image = 0;  // biSizeImage as written
    std::uint32_t compression = 0;
};

// The BMP file of `picture`; the palette holds `options.palette` or, when
// empty, black and white (1 and 4 bits: entry 0 black, the last entry white)
// or a grey ramp (8 bits).
Bytes make_bmp(const Picture& picture, const BmpOptions& options);

// Offsets of the file's fields, for tests that rewrite them.
constexpr std::size_t BF_OFF_BITS_AT = 10;
constexpr std::size_t BI_SIZE_AT = 14;
constexpr std::size_t BI_WIDTH_AT = 18;
constexpr std::size_t BI_HEIGHT_AT = 22;
constexpr std::size_t BI_BIT_COUNT_AT = 28;
constexpr std::size_t BI_COMPRESSION_AT = 30;
constexpr std::size_t BI_SIZE_IMAGE_AT = 34;
constexpr std::size_t BI_CLR_USED_AT = 46;

void put_le32(Bytes& bytes, std::size_t at, std::uint32_t value);
void put_le16(Bytes& bytes, std::size_t at, std::uint16_t value);

// The symbol's side x side modules, a light quiet zone of `quiet` modules
// around it, each module `module_pixels` square, turned clockwise on the
// screen by `degrees` about the symbol's centre and sampled by nearest
// neighbour into a canvas that holds the whole turned square. Values are
// 0 (dark) and 1 (light) for a palette of black and white.
Picture draw_turned_symbol(const ModuleMatrix& matrix, std::int32_t side,
                           std::int32_t module_pixels, std::int32_t degrees,
                           std::int32_t quiet = 4);

// Colours a two-valued picture (0 dark, 1 light) for a bit count: palette
// indices 0 and the last entry, or 24-bit black and white.
Picture coloured(const Picture& two_valued, std::uint16_t bit_count);

std::string temp_dir();
void write_file(const std::string& path, const Bytes& bytes);
Bytes read_file(const std::string& path);

struct RunResult {
    bool exited = false;  // ended by itself with an exit status
    int exit_code = -1;
    bool timed_out = false;  // killed after the time limit
    int signal = 0;          // the signal that ended it, if any
    std::string out;         // standard output
};

// Runs `program` with `args` (no shell), killing it after `seconds`.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      int seconds);

// What glimsa's slice loop gives for a plane: the status of the last slice
// and, on SUCCESS, the text.
struct ReadOutcome {
    ReadStatus status = ReadStatus::SUCCESS;
    std::string text;
};
ReadOutcome read_plane(const PixelPlane& plane);

}  // namespace robustness
