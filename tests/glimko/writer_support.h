// Helpers of the writer's tests: running the real glimko in a folder of its
// own, temporary folders, files as bytes, and BMP pictures decoded pixel by
// pixel (palette index or blue-green-red), top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace writer_test {

struct RunResult {
    int exit_code = -1;  // -1 when the program did not end normally
    std::string out;     // everything written to standard output
};

struct RunOptions {
    std::vector<std::string> env;  // "NAME=value" entries added to the environment
    long file_size_limit = -1;     // bytes any file write may reach, -1 for no limit
    bool terminal = false;         // standard output a pseudo-terminal, not a pipe
};

// Runs glimko with `args` (no shell) in folder `cwd`; standard output captured.
RunResult run_glimko(const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options = {});

using test_support::read_file;
using test_support::TempDir;

// Path of the writer's golden file `name` (tests/golden/writer/<name>), and
// the console bytes of its golden case `name` (<name>.out there).
std::string golden_path(const std::string& name);
std::string golden_text(const std::string& name);

bool file_exists(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// A decoded picture: one value per pixel, the palette index for 1, 4 and 8
// bits, blue << 16 | green << 8 | red for 24 bits; row 0 is the top.
struct Picture {
    int width = 0;
    int height = 0;
    int bit_count = 0;
    bool top_down = false;  // stored with a negative height
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint32_t> palette;  // blue << 16 | green << 8 | red per entry
    [[nodiscard]] std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    // Blue << 16 | green << 8 | red of pixel (x, y).
    [[nodiscard]] std::uint32_t colour(int x, int y) const {
        return bit_count == 24 ? at(x, y) : palette[at(x, y)];
    }
};

// Decodes a packed DIB (info header first) or, with `file_header`, a BMP file
// of 1, 4, 8 or 24 bits. False when it is not one or a
// row pad is not zero.
bool decode_dib(const std::uint8_t* bytes, std::size_t size, bool file_header, Picture& picture);

}  // namespace writer_test
