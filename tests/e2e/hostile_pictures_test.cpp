// glimsa on pictures that ask for more than their pixels need and on files
// that change under it: a BMP cut short while a batch reads it, small files
// whose headers or chunks claim huge work or memory (written at test time by
// tests/e2e/make_bombs.py), eight of them on eight threads under an
// address-space limit, a PGM beyond 256 MiB, and PNM headers as other
// writers make them.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "symbol/bmp_layout.h"

namespace e2e {
namespace {

const std::string FORMATS = std::string(GLIM_TEST_DATA) + "/data/images/formats/";
const std::string BOMB_MAKER = std::string(GLIM_TEST_DATA) + "/e2e/make_bombs.py";
const std::string PYTHON = "/usr/bin/python3";
const std::string SYMBOL_TEXT = "glimsa reads";

std::vector<std::string> lines_of(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// glimsa with `args` under the shell's `limits` ("ulimit -v 200000", say).
RunResult glimsa_limited(const std::string& limits, const std::vector<std::string>& args) {
    std::vector<std::string> shell_args = {"-c", limits + " && exec \"$0\" \"$@\"", GLIMSA_PATH};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    return run_program("/bin/sh", shell_args);
}

// An address-space limit says nothing under the address sanitizer, which
// reserves terabytes for its shadow.
bool address_limits_work() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
}

// An 8-bit BMP of width x height whose colour index 0 is white, its rows
// never written: a sparse file that reads as a white page.
void write_sparse_white_bmp(const std::string& path, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t palette_bytes = 256 * 4;
    const std::uint32_t offset = FILE_HEADER_SIZE + INFO_HEADER_SIZE + palette_bytes;
    const std::uint32_t stride = (width + 3) / 4 * 4;
    std::vector<std::uint8_t> header(offset, 0);
    header[0] = 'B';
    header[1] = 'M';
    put_u32(header.data() + BF_SIZE, offset + stride * height);
    put_u32(header.data() + BF_OFF_BITS, offset);
    std::uint8_t* info = header.data() + FILE_HEADER_SIZE;
    put_u32(info + BI_SIZE, INFO_HEADER_SIZE);
    put_u32(info + BI_WIDTH, width);
    put_u32(info + BI_HEIGHT, height);
    put_u16(info + 12, 1);  // planes
    put_u16(info + BI_BIT_COUNT, 8);
    for (int c = 0; c < 3; ++c) info[INFO_HEADER_SIZE + c] = 0xFF;
    write_file(path, header);
    ASSERT_EQ(
        truncate(path.c_str(), static_cast<off_t>(offset) + static_cast<off_t>(stride) * height),
        0);
}

// A batch of a symbol, a large BMP and the symbol again, the large file cut
// to 100 bytes after a delay that grows round by round, so that the cut
// falls before, during and after its read. A mapped file would kill the
// process (SIGBUS) and lose every record; read with pread, the large file
// fails alone (122, or 1 when it was read whole first) and both symbols read.
TEST(HostilePictures, AFileCutShortWhileItIsReadFailsAloneAndTheBatchGoesOn) {
    const TempDir dir;
    const std::string symbol = FORMATS + "symbol.bmp";
    const std::string big = dir.file("big.bmp");
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        write_sparse_white_bmp(big, 12000, 8000);
        std::thread cutter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(4 * round));
            EXPECT_EQ(truncate(big.c_str(), 100), 0);
        });
        const RunResult run =
            run_program(GLIMSA_PATH, {"--batch", "--jobs", "1", symbol, big, symbol});
        cutter.join();
        ASSERT_NE(run.exit_code, -1) << "glimsa was killed: " << run.err;
        const std::vector<std::string> lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), 3u) << run.out;
        EXPECT_EQ(lines[0], symbol + ": " + SYMBOL_TEXT);
        EXPECT_TRUE(lines[1] == big + ": ?E122" || lines[1] == big + ": ?E001") << lines[1];
        EXPECT_EQ(lines[2], symbol + ": " + SYMBOL_TEXT);
    }
}

struct Bomb {
    const char* file;
    int status;                       // glimsa's exit status: 1 (read, no symbol) or the refusal
    std::uint64_t address_kilobytes;  // the address-space limit it reads within; 0: none
    int cpu_seconds;                  // the processor time it reads within
};

// Each bomb ends with its status at once: the progressive JPEG's scans pass
// the budget of blocks decoded (123, where its 442 scans took 20 s); the
// PNG's text chunks are passed over unread; the sparse BMP's 8 GiB are not
// mapped, only its rows are read; the 38-byte WebP of 16383 x 16383 is
// decoded reduced. The limits are far below what the old ways took (the
// whole BMP file, 1.1 GB of WebP colour block).
TEST(HostilePictures, BombsEndWithTheirStatusWithinTheirMemory) {
    if (access(PYTHON.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << PYTHON;
    const TempDir dir;
    const Bomb bombs[] = {
        {"jpeg_scans.jpg", 123, 0, 60},
        {"png_ztxt.png", 1, 200000, 2},
        {"bmp_sparse.bmp", 1, 200000, 60},
        {"webp_lossless.webp", 1, 600000, 60},
    };
    std::vector<std::string> args = {BOMB_MAKER, dir.path()};
    for (const Bomb& bomb : bombs) args.emplace_back(bomb.file);
    const RunResult made = run_program(PYTHON, args);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    for (const Bomb& bomb : bombs) {
        SCOPED_TRACE(bomb.file);
        const std::string path = dir.file(bomb.file);
        // The processor limits are far above what each takes now (the PNG's
        // once cost 4 s of inflating text).
        std::string limits = "ulimit -t " + std::to_string(bomb.cpu_seconds);
        if (bomb.address_kilobytes != 0 && address_limits_work()) {
            limits += " && ulimit -v " + std::to_string(bomb.address_kilobytes);
        }
        const RunResult run = glimsa_limited(limits, {path});
        EXPECT_EQ(run.exit_code, bomb.status) << run.err;
        char expected[8];
        std::snprintf(expected, sizeof expected, "?E%03d\n", bomb.status);
        EXPECT_EQ(run.out, expected);
    }
}

// Eight 38-byte WebP files of 16383 x 16383 on eight threads under an
// address-space limit that holds one read's memory but not eight: the reads
// wait for the memory budget (derived from the limit) rather than fail, so
// every one reads whatever the threads' timing; and with the default budget
// and no limit all eight read too.
TEST(HostilePictures, EightBombsOnEightThreadsWaitForTheBudgetRatherThanFail) {
    const TempDir dir;
    const std::vector<std::uint8_t> bomb = {
        0x52, 0x49, 0x46, 0x46, 0x1e, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56,
        0x50, 0x38, 0x4c, 0x11, 0x00, 0x00, 0x00, 0x2f, 0xfe, 0xbf, 0xff, 0x0f, 0x07,
        0xd0, 0xff, 0xfe, 0xf7, 0xbf, 0xff, 0x81, 0x88, 0xe8, 0x7f, 0x00, 0x00};
    std::vector<std::string> files;
    std::string expected;
    for (int i = 0; i < 8; ++i) {
        files.push_back(dir.file("bomb" + std::to_string(i) + ".webp"));
        write_file(files.back(), bomb);
        expected += files.back() + ": ?E001\n";
    }
    std::vector<std::string> args = {"--batch", "--jobs", "8"};
    args.insert(args.end(), files.begin(), files.end());
    const RunResult free_run = run_program(GLIMSA_PATH, args);
    EXPECT_EQ(free_run.out, expected);
    EXPECT_EQ(free_run.exit_code, 1);
    if (!address_limits_work())
        GTEST_SKIP() << "address-space limits do not apply under the address sanitizer";
    const RunResult limited = glimsa_limited("ulimit -v 1200000", args);
    EXPECT_EQ(limited.out, expected);
    EXPECT_EQ(limited.exit_code, 1) << limited.err;
}

// A PGM of 16384 x 16384 (256 MiB and more) is a file like any other, read
// up to the side limit; the 256 MiB cap is for pipes and standard input.
TEST(HostilePictures, APictureFileBeyond256MiBReadsAndAPipeOfItIsRefused) {
    const TempDir dir;
    const std::string path = dir.file("page.pgm");
    {
        std::ofstream out(path, std::ios::binary);
        out << "P5\n16384 16384\n255\n";
        const std::string row(16384, '\xff');
        for (int y = 0; y < 16384; ++y)
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    const RunResult file_run = run_program(GLIMSA_PATH, {path});
    EXPECT_EQ(file_run.out, "?E001\n");
    EXPECT_EQ(file_run.exit_code, 1) << file_run.err;
    const RunResult pipe_run =
        run_program("/bin/sh", {"-c", "cat \"$1\" | \"$0\" -", GLIMSA_PATH, path});
    EXPECT_EQ(pipe_run.out, "?E122\n");
    EXPECT_EQ(pipe_run.exit_code, 122);
}

// PNM headers as other writers make them: numbers with leading zeros, and a
// comment right after the maximum (its line end is the one white-space
// byte before the samples). Each reads the symbol; a comment without its
// line end leaves no samples.
TEST(HostilePictures, PnmHeadersWithLeadingZerosAndACommentAfterTheMaximum) {
    const TempDir dir;
    const std::vector<std::uint8_t> original = read_file(FORMATS + "pnm_p5.pgm");
    const std::string header = "P5\n100 110\n255\n";
    ASSERT_EQ(std::string(original.begin(),
                          original.begin() + static_cast<std::ptrdiff_t>(header.size())),
              header);
    const std::vector<std::uint8_t> samples(
        original.begin() + static_cast<std::ptrdiff_t>(header.size()), original.end());
    struct Case {
        const char* header;
        const char* out;
    };
    const Case cases[] = {
        {"P5\n0000000000100 00110\n255\n", "glimsa reads\n"},
        {"P5\n100 110\n000000000000255\n", "glimsa reads\n"},
        {"P5\n100 110\n255# written by hand\n", "glimsa reads\n"},
        {"P5\n100 110\n255#\r", "glimsa reads\n"},
        {"P5 # size\n100 110 # and maximum\n255# then one line end\n", "glimsa reads\n"},
        {"P5\n100 110\n255#", "?E122\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        std::vector<std::uint8_t> file(c.header, c.header + std::strlen(c.header));
        if (std::string(c.header).back() != '#')
            file.insert(file.end(), samples.begin(), samples.end());
        const std::string path = dir.file("case.pgm");
        write_file(path, file);
        const RunResult run = run_program(GLIMSA_PATH, {path});
        EXPECT_EQ(run.out, c.out);
    }
}

}  // namespace
}  // namespace e2e
