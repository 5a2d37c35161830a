// Helpers of the writer's tests: processes, folders, files and BMP decoding.
#include "glimko/writer_support.h"

#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "symbol/bmp_layout.h"

using namespace glim;

namespace writer_test {

namespace {

// The child's side of a run: folder, environment, limits, then glimko itself.
[[noreturn]] void exec_glimko(const std::vector<std::string>& args, const std::string& cwd,
                              const RunOptions& options) {
    // Every way out of the child is execv or _exit. A plain exit would run the test process's exit
    // handlers in this forked copy. A folder or program that cannot be used shows up in the parent
    // as exit code 127.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    // The C locale unless the run asks for another: the bytes compared must
    // not depend on the environment the tests run in.
    setenv("LC_ALL", "C", 1);
    // putenv keeps the pointer it is given, so the strings in options.env must stay alive until
    // execv has copied the environment. The entries come after the LC_ALL line, so a run can
    // replace the C locale with its own "LC_ALL=..." entry.
    for (const std::string& entry : options.env) putenv(const_cast<char*>(entry.c_str()));
    if (options.file_size_limit >= 0) {
        // Writes past the limit fail with EFBIG instead of raising SIGXFSZ.
        signal(SIGXFSZ, SIG_IGN);
        // The limit, like the ignored signal, is inherited across execv and so applies to glimko
        // itself. A limit of 0 is valid and blocks any file growth; only negative values mean no
        // limit.
        const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                           static_cast<rlim_t>(options.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.terminal) {
        // Raw output: the bytes arrive as written, without CR before LF.
        termios mode{};
        tcgetattr(STDOUT_FILENO, &mode);
        mode.c_oflag &= static_cast<tcflag_t>(~OPOST);
        tcsetattr(STDOUT_FILENO, TCSANOW, &mode);
    }
    // The array holds bare pointers into `args`, ends with the null pointer execv requires, and
    // has the program's path as argv[0].
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(GLIMKO_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(GLIMKO_PATH, argv.data());
    _exit(127);
}

// Everything readable from `fd` until end of file (or EIO from a terminal
// whose other side has gone).
std::string read_all(int fd) {
    std::string out;
    char chunk[4096];
    for (;;) {
        // A read may return fewer bytes than asked for, so chunks are appended until read gives 0
        // or an error. Only an interrupted read is retried.
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            out.append(chunk, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return out;
        }
    }
}

}  // namespace

RunResult run_glimko(const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options) {
    RunResult result;
    // Empties the parent's stdio buffer first, so that the forked child does not start with a copy
    // of pending test output.
    std::fflush(stdout);
    int fd = -1;
    pid_t pid = -1;
    if (options.terminal) {
        // forkpty makes the terminal the child's standard input, output and error alike, so in
        // this mode `out` also receives what glimko writes to standard error. The pipe below
        // carries standard output alone.
        pid = forkpty(&fd, nullptr, nullptr, nullptr);
        if (pid == 0) exec_glimko(args, cwd, options);
    } else {
        int fds[2];
        if (pipe(fds) != 0) return result;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            exec_glimko(args, cwd, options);
        }
        // The parent's copy of the write end has to go, or read_all would never see end of file,
        // even after glimko has ended.
        close(fds[1]);
        fd = fds[0];
    }
    if (pid < 0) return result;
    // Output is drained before the wait. The other way round, a child with more output than the
    // pipe holds would block on its write while the parent waited for it to end.
    result.out = read_all(fd);
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string golden_path(const std::string& name) {
    return std::string(GLIM_TEST_DATA) + "/golden/writer/" + name;
}

std::string golden_text(const std::string& name) {
    const std::vector<std::uint8_t> bytes = read_file(golden_path(name + ".out"));
    return {bytes.begin(), bytes.end()};
}

// stat follows links and succeeds for folders too, so this is true for anything that exists under
// the name.
bool file_exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Checks the headers first, then fills `picture`, then copies the rows. A false result can leave
// `picture` partly filled, so callers must use it only after true.
bool decode_dib(const std::uint8_t* bytes, std::size_t size, bool file_header, Picture& picture) {
    const std::size_t info = file_header ? FILE_HEADER_SIZE : 0;
    if (size < info + INFO_HEADER_SIZE) return false;
    if (file_header && (bytes[0] != 'B' || bytes[1] != 'M')) return false;
    const std::uint8_t* header = bytes + info;
    if (get_u32(header + BI_SIZE) != INFO_HEADER_SIZE) return false;
    if (get_u32(header + BI_COMPRESSION) != 0 || get_u16(header + BI_PLANES) != 1) return false;
    const std::int32_t width = get_i32(header + BI_WIDTH);
    const std::int32_t height = get_i32(header + BI_HEIGHT);
    const int bit_count = get_u16(header + BI_BIT_COUNT);
    // A negative height marks rows stored top first. The lower bound also ensures that negating it
    // below cannot overflow.
    if (width <= 0 || height == 0 || width > 100000 || height > 100000 || height < -100000) {
        return false;
    }
    if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24) return false;
    picture.width = width;
    picture.height = height < 0 ? -height : height;
    picture.bit_count = bit_count;
    picture.top_down = height < 0;

    // The palette must be full: 2, 16 or 256 entries for 1, 4 or 8 bits. An index read from a
    // pixel is therefore always within `picture.palette`.
    const std::size_t entries = bit_count == 24 ? 0 : (std::size_t{1} << bit_count);
    const std::size_t palette_at = info + INFO_HEADER_SIZE;
    std::size_t pixels_at = palette_at + entries * PALETTE_ENTRY_SIZE;
    if (file_header && get_u32(bytes + BF_OFF_BITS) != pixels_at) return false;
    // Rows are padded to a multiple of 4 bytes. At width 5 and 24 bits a row has 120 bits: stride
    // is 151 / 32 * 4 = 16, used is 15, and one pad byte is left.
    const std::size_t stride = (static_cast<std::size_t>(width) * bit_count + 31) / 32 * 4;
    const std::size_t used = (static_cast<std::size_t>(width) * bit_count + 7) / 8;
    if (size < pixels_at + stride * static_cast<std::size_t>(picture.height)) return false;

    picture.palette.clear();
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* e = bytes + palette_at + i * PALETTE_ENTRY_SIZE;
        // Entries are stored blue, green, red and a fourth byte, which is ignored here. The result
        // has the same layout as a 24-bit pixel value, so both can be compared directly.
        picture.palette.push_back(std::uint32_t{e[0]} << 16 | std::uint32_t{e[1]} << 8 | e[2]);
    }
    picture.pixels.assign(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(picture.height), 0);
    for (int stored = 0; stored < picture.height; ++stored) {
        const std::uint8_t* row = bytes + pixels_at + static_cast<std::size_t>(stored) * stride;
        // Checks whole pad bytes only. Unused low bits in the last used byte, such as the last 6
        // of a 10-pixel row at 1 bit, are not looked at.
        for (std::size_t k = used; k < stride; ++k) {
            if (row[k] != 0) return false;
        }
        // Turns the stored order into top-first order: in a bottom-up picture of height 10, stored
        // row 0 becomes y = 9.
        const int y = picture.top_down ? stored : picture.height - 1 - stored;
        for (int x = 0; x < width; ++x) {
            std::uint32_t value = 0;
            switch (bit_count) {
                case 1:
                    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by
                    // 5.
                    value = (row[x / 8] >> (7 - x % 8)) & 1;
                    break;
                case 4:
                    value = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
                    break;
                case 8:
                    value = row[x];
                    break;
                default:
                    value = std::uint32_t{row[3 * x]} << 16 | std::uint32_t{row[3 * x + 1]} << 8 |
                            row[3 * x + 2];
                    break;
            }
            picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)] = value;
        }
    }
    return true;
}

}  // namespace writer_test
