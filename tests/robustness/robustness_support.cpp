// Helpers of the robustness tests (see the header).
#include "robustness/robustness_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "read/read_image.h"

using namespace glim;

namespace robustness {

// Shifting out the low byte first makes the stored order independent of the host, so 0x0436
// becomes 36 04 00 00. The caller must have sized `bytes` to at least at + 4, as the index is not
// checked.
void put_le32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put_le16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

Bytes make_bmp(const Picture& picture, const BmpOptions& options) {
    const std::uint16_t bits = options.bit_count;
    std::vector<std::uint32_t> palette = options.palette;
    // An empty palette is filled to its full length: 1 bit gives black and white, 4 bits gives
    // fifteen blacks and white at index 15, which is the light value coloured() uses. A 24-bit
    // file gets a palette only if the caller supplies one.
    if (palette.empty() && bits != 24) {
        const std::uint32_t entries = 1u << bits;
        for (std::uint32_t i = 0; i < entries; ++i) {
            if (bits == 8) {
                palette.push_back(i * 0x010101u);
            } else {
                palette.push_back(i + 1 == entries ? 0xFFFFFFu : 0u);
            }
        }
    }
    const std::uint32_t width = static_cast<std::uint32_t>(picture.width);
    const std::uint32_t height = static_cast<std::uint32_t>(picture.height);
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, so 16 bytes for 15 bytes of pixels.
    const std::uint32_t stride = (width * bits + 31) / 32 * 4;
    const std::uint32_t rows_at =
        14 + options.info_size + static_cast<std::uint32_t>(palette.size()) * 4 + options.gap;
    // The zero fill matters: the 1-bit and 4-bit cases below OR pixels into their bytes, and
    // header fields that are not written stay 0.
    Bytes file(rows_at + stride * height, 0);
    file[0] = 'B';
    file[1] = 'M';
    put_le32(file, 2, static_cast<std::uint32_t>(file.size()));
    // A caller's off_bits changes only this field; the rows are still stored at rows_at, so the
    // two can disagree on purpose.
    put_le32(file, BF_OFF_BITS_AT, options.off_bits_set ? options.off_bits : rows_at);
    put_le32(file, BI_SIZE_AT, options.info_size);
    put_le32(file, BI_WIDTH_AT, width);
    const std::int32_t signed_height = static_cast<std::int32_t>(height);
    put_le32(file, BI_HEIGHT_AT,
             static_cast<std::uint32_t>(options.top_down ? -signed_height : signed_height));
    put_le16(file, 26, 1);
    put_le16(file, BI_BIT_COUNT_AT, bits);
    put_le32(file, BI_COMPRESSION_AT, options.compression);
    put_le32(file, BI_SIZE_IMAGE_AT, options.size_image);
    put_le32(file, BI_CLR_USED_AT, options.clr_used);
    std::size_t at = 14 + options.info_size;
    for (const std::uint32_t colour : palette) {
        file[at++] = static_cast<std::uint8_t>(colour);
        file[at++] = static_cast<std::uint8_t>(colour >> 8);
        file[at++] = static_cast<std::uint8_t>(colour >> 16);
        file[at++] = 0;
    }
    for (std::uint32_t stored = 0; stored < height; ++stored) {
        // Bottom-up files store the last picture row first: with height 10, stored row 0 is y = 9.
        const std::uint32_t y = options.top_down ? stored : height - 1 - stored;
        std::uint8_t* row = file.data() + rows_at + static_cast<std::size_t>(stored) * stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t value = picture.values[static_cast<std::size_t>(y) * width + x];
            switch (bits) {
                case 1:
                    // The leftmost pixel takes the highest bit: x = 10 lands in byte 1, shifted by
                    // 7 - 2 = 5.
                    row[x / 8] |= static_cast<std::uint8_t>((value & 1) << (7 - x % 8));
                    break;
                case 4:
                    row[x / 2] |= static_cast<std::uint8_t>((value & 15) << (x % 2 == 0 ? 4 : 0));
                    break;
                case 8:
                    row[x] = static_cast<std::uint8_t>(value);
                    break;
                default:
                    row[3 * x] = static_cast<std::uint8_t>(value);
                    row[3 * x + 1] = static_cast<std::uint8_t>(value >> 8);
                    row[3 * x + 2] = static_cast<std::uint8_t>(value >> 16);
            }
        }
    }
    return file;
}

namespace {

// Floor division for a positive divisor.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // Plain division truncates towards zero, so -1 / 8 would be 0 and pixels just outside an edge
    // would join module 0. Here -1 gives -((1 + 7) / 8) = -1.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

Picture draw_turned_symbol(const ModuleMatrix& matrix, std::int32_t side,
                           std::int32_t module_pixels, std::int32_t degrees, std::int32_t quiet) {
    // cos and sin in 16.16 fixed point; the mapping itself is integer.
    constexpr double PI = 3.14159265358979323846;
    // Rounding to 1/65536 absorbs the tiny error of cos and sin at quarter turns, so 90 degrees
    // gives exactly c = 0 and s = 65536.
    const std::int64_t c = std::llround(std::cos(degrees * PI / 180.0) * 65536.0);
    const std::int64_t s = std::llround(std::sin(degrees * PI / 180.0) * 65536.0);
    const std::int64_t total = static_cast<std::int64_t>(side + 2 * quiet) * module_pixels;
    // The bounding box of a turned square is its side times |cos| + |sin|, rounded up, plus 4
    // spare pixels. For side 11, quiet 4 and 4-pixel modules, total is 76: the canvas is 80 at 0
    // degrees and 112 at 45.
    const std::int64_t extent = (total * (std::llabs(c) + std::llabs(s)) + 65535) / 65536 + 4;

    Picture picture;
    picture.width = static_cast<std::int32_t>(extent);
    picture.height = static_cast<std::int32_t>(extent);
    // Everything starts light, so the quiet zone and the canvas corners need no drawing; the loop
    // only sets dark pixels.
    picture.values.assign(static_cast<std::size_t>(extent * extent), 1);
    for (std::int64_t y = 0; y < extent; ++y) {
        for (std::int64_t x = 0; x < extent; ++x) {
            // Pixel centre relative to the canvas centre, in half pixels,
            // turned back by the angle (y grows downwards).
            const std::int64_t px = 2 * x + 1 - extent;
            const std::int64_t py = 2 * y + 1 - extent;
            // Adding total, half the square's width in half pixels, moves the origin from the
            // centre to the square's corner. With total 76 and extent 80 at 0 degrees, x = 18
            // gives px = -43 and u = 33; 33 / 8 = 4, less the quiet 4, is module 0.
            const std::int64_t u = floor_div(c * px + s * py, 65536) + total;
            const std::int64_t v = floor_div(-s * px + c * py, 65536) + total;
            const std::int64_t mx = floor_div(u, 2 * module_pixels) - quiet;
            const std::int64_t my = floor_div(v, 2 * module_pixels) - quiet;
            // This must come before the casts below, which would wrap a negative index to a large
            // unsigned one.
            if (mx < 0 || my < 0 || mx >= side || my >= side) continue;
            if (module_at(matrix, static_cast<std::uint16_t>(mx), static_cast<std::uint16_t>(my)) ==
                1) {
                picture.values[static_cast<std::size_t>(y * extent + x)] = 0;
            }
        }
    }
    return picture;
}

Picture coloured(const Picture& two_valued, std::uint16_t bit_count) {
    Picture picture = two_valued;
    const std::uint32_t light = bit_count == 24 ? 0xFFFFFFu : (1u << bit_count) - 1;
    for (std::uint32_t& value : picture.values) value = value == 0 ? 0 : light;
    return picture;
}

std::string temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/glim-robustness-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated copy. The caller
    // removes the folder.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data()) == nullptr) std::abort();
    return std::string(name.data());
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty result, the same as an empty file.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      int seconds) {
    RunResult result;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return result;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        setenv("LC_ALL", "C", 1);  // the bytes compared must not depend on the user's locale
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; the parent then sees a normal exit with code 127. _exit
        // skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    // While the parent held this write end, read would never report end of file, and each run
    // would last until the deadline.
    close(pipe_ends[1]);
    // One deadline covers the whole read loop; the time left is recomputed on each pass, so steady
    // output does not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char chunk[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd watch{pipe_ends[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the deadline check decides.
        if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t got = read(pipe_ends[0], chunk, sizeof chunk);
        if (got <= 0) break;
        result.out.append(chunk, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A run that timed out never counts as exited, even if the program ended just before the kill;
    // otherwise its signal is reported as SIGKILL.
    if (!result.timed_out && WIFEXITED(status)) {
        result.exited = true;
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

ReadOutcome read_plane(const PixelPlane& plane) {
    // Allocated on the first call and reused by later ones, so successive reads share one
    // workspace.
    static const ZeroedBlock<ReadWorkspace> workspace = allocate_zeroed<ReadWorkspace>();
    std::array<char, READ_TEXT_SIZE> text{};
    SymbolInfo info{};
    ReadOutcome outcome;
    // The leading :: skips this namespace's own read_plane, which would otherwise hide the
    // reader's function.
    outcome.status = ::read_plane(*workspace, view_of(plane), text, info).status;
    // The copy stops at the first zero byte, so a text containing one would come back shortened.
    if (outcome.status == ReadStatus::SUCCESS) outcome.text = text.data();
    return outcome;
}

}  // namespace robustness
