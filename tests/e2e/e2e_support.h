// Helpers of the end-to-end tests: running the real programs, temporary
// folders, BMP files read and written byte by byte, symbols drawn at any angle
// and scale, and the reader's slice loop run in-process on a darkness plane.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/decode_matrix.h"
#include "locate/locator_state.h"
#include "support/program_run.h"
#include "support/test_files.h"
#include "symbol/symbol_parameters.h"

using namespace glim;

namespace e2e {

using ::RunResult;
using ::run_program;

using test_support::read_file;
using test_support::TempDir;

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The console bytes of golden case `name` (tests/golden/e2e/<name>.out);
// empty when the file is missing.
std::string golden_report(const std::string& name);

// Path of a program found on PATH, or an empty string.
std::string find_tool(const std::string& name);

// A picture as one grey byte per pixel, 0 black .. 255 white, top row first.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey;
    [[nodiscard]] std::uint8_t at(int x, int y) const {
        return grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)];
    }
};

// Decodes an uncompressed BMP of 1, 4, 8 or 24 bits with a 40-byte info
// header into grey levels (the colour table honoured). False when it is not one.
bool decode_bmp(const std::vector<std::uint8_t>& file, GreyImage& image);

// Writes a BMP of 1, 4, 8 or 24 bits with a 40-byte info header; 1 and 4 bits
// threshold at 128 and use black/white entries, 8 bits a grey ramp. Rows go
// bottom first unless `top_down` (negative height).
std::vector<std::uint8_t> encode_bmp(const GreyImage& image, int bit_count, bool top_down);

// The same BMP with its rows stored top row first under a negative height.
std::vector<std::uint8_t> to_top_down(const std::vector<std::uint8_t>& bottom_up);

// A symbol of side `side` drawn with modules `module_x` by `module_y` pixels
// wide and high, a light quiet zone of `quiet` modules, turned clockwise on the
// screen by `degrees` about the symbol's centre, into a canvas just large
// enough to hold it (plus `margin` pixels). Module edges are anti-aliased by
// 4 x 4 supersampling. With `keystone` (0 to below 1) the symbol is seen at a
// slant before the turn: its top edge, the far one, is that much shorter than
// its bottom edge, by a projective map that keeps the bottom edge in place.
GreyImage draw_symbol(const ModuleMatrix& matrix, int side, double module_x, double module_y,
                      double degrees, int quiet = 4, int margin = 8, double keystone = 0.0);

// The symbol side of format 0..7.
int symbol_side(FormatNumber format);

// Encodes `text` in `mode` as format `format`; false when the encoder refuses.
bool encode_text(FormatNumber format, Mode mode, const std::string& text, ModuleMatrix& matrix,
                 int& side);

// The reader's slice loop over a grey picture, in-process: darkness plane,
// region inset by 2, slices 0..16 (one for a two-level image).
struct ReadOutcome {
    ReadStatus status = ReadStatus::SUCCESS;
    std::string text;
    SymbolInfo info{};
    int slice = -1;  // the slice that read, or -1
};
ReadOutcome read_grey(const GreyImage& image, bool two_level = false);

// Binarizes `image` at `slice` and runs the locator alone; returns its status
// and leaves the state for inspection.
ReadStatus locate_grey(const GreyImage& image, std::uint16_t slice, LocatorState& state);

// Module positions in codeword placement order of a symbol of side `side`:
// upward and downward two-column strips from the bottom right, skipping the
// function modules (ISO/IEC 18004, 7.7.3 as Micro QR Code uses it).
std::vector<std::pair<int, int>> placement_order(int side);

// Bits per codeword of format `format`, codeword by codeword (4 for the last
// data codeword of M1 and M3).
std::vector<int> codeword_bits(FormatNumber format);

// The --json field `name` of one record as written, a string with its
// quotes ("" when absent).
std::string json_field(const std::string& record, const std::string& name);

}  // namespace e2e
