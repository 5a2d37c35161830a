// Pictures beyond the plane: every decoder fills the large image's darkness
// block with what the plane would hold, sizes are checked before any block
// is asked for, and a block that cannot be had is status 122.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <memory>
#include <thread>

#include "picture/image_acquisition.h"
#include "picture/image_load.h"
#include "picture/large_image.h"
#include "picture/pixel_buffer.h"
#include "support/status_print.h"
#include "symbol/bmp_layout.h"

// The new[] watch of image_acquisition_test.cpp, in this binary too.
namespace acquisition_allocations {
extern std::size_t requests;
extern std::size_t largest;
extern bool refuse;
}  // namespace acquisition_allocations

namespace {

using namespace glim;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::uint32_t WIDTH = 2101;  // odd, beyond 1920
constexpr std::uint32_t HEIGHT = 1401;

// A folder of its own under the test temporary directory.
struct Folder {
    fs::path path;
    Folder() {
        const char* base = std::getenv("TEST_TMPDIR");
        path = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
               ("large_image_" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
};

Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Grey levels with smooth shading, sharp edges and every level somewhere.
Bytes grey_picture() {
    Bytes grey(std::size_t{WIDTH} * HEIGHT);
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < HEIGHT; ++y) {
        for (std::uint32_t x = 0; x < WIDTH; ++x) {
            seed = seed * 1103515245 + 12345;
            const std::uint32_t shade = (x * 255 / WIDTH + y * 97 / HEIGHT) % 256;
            const bool block = (x / 37 + y / 29) % 5 == 0;
            grey[std::size_t{y} * WIDTH + x] =
                static_cast<std::uint8_t>(block ? (seed >> 16) & 0xFF : shade);
        }
    }
    return grey;
}

Bytes pgm_of(const Bytes& grey) {
    const std::string header =
        "P5\n" + std::to_string(WIDTH) + " " + std::to_string(HEIGHT) + "\n255\n";
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), grey.begin(), grey.end());
    return out;
}

bool have_pillow() {
    return std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0;
}

}  // namespace

// The same grey picture in every lossless form each decoder reads gives the
// same darkness block, 255 - grey (two levels for 1-bit forms): rows in their
// places for bottom-up BMP rows, RLE8 runs, Adam7 passes and plain samples.
TEST(LargeImage, LosslessFormatsGiveTheDarknessOfTheirPixels) {
    if (!have_pillow()) GTEST_SKIP() << "no python3 with Pillow";
    const Folder folder;
    const Bytes grey = grey_picture();
    write_bytes(folder.path / "picture.pgm", pgm_of(grey));
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "d = sys.argv[1]\n"
        "g = Image.open(d + '/picture.pgm')\n"
        "g.save(d + '/grey.png')\n"
        "g.save(d + '/interlaced.png', interlace=1)\n"
        "import numpy\n"
        "Image.fromarray(numpy.asarray(g).astype(numpy.uint16) * 257).save(d + '/grey16.png')\n"
        "g.convert('RGB').save(d + '/rgb.bmp')\n"
        "g.convert('RGB').save(d + '/rgb.ppm')\n"
        "g.convert('RGBA').save(d + '/rgba.webp', lossless=True)\n"
        "g.convert('L').save(d + '/plain.pgm')\n"
        "g.point(lambda v: 255 if v >= 128 else 0).convert('1').save(d + '/bilevel.bmp')\n"
        "g.point(lambda v: 255 if v >= 128 else 0).convert('1').save(d + '/bilevel.png', "
        "interlace=1)\n";
    write_bytes(folder.path / "make.py", Bytes(script.begin(), script.end()));
    ASSERT_EQ(std::system(("/usr/bin/python3 " + (folder.path / "make.py").string() + " " +
                           folder.path.string())
                              .c_str()),
              0);
    // ImageMagick writes 8-bit runs when it is there; it takes fewer grey
    // levels, so Pillow's reading of its file is the picture to match.
    const std::string d = folder.path.string();
    const bool rle =
        std::system(("convert " + d + "/picture.pgm -type palette -compress RLE BMP3:" + d +
                     "/rle8.bmp 2>/dev/null && /usr/bin/python3 -c \"from PIL import Image; "
                     "Image.open('" +
                     d + "/rle8.bmp').convert('L').save('" + d + "/rle8.pgm')\"")
                        .c_str()) == 0;
    struct Case {
        const char* file;
        bool two_level;
        const char* picture;  // the grey picture it holds
    };
    const Case cases[] = {
        {"picture.pgm", false, "picture.pgm"},    {"grey.png", false, "picture.pgm"},
        {"interlaced.png", false, "picture.pgm"}, {"grey16.png", false, "picture.pgm"},
        {"rgb.bmp", false, "picture.pgm"},        {"rgb.ppm", false, "picture.pgm"},
        {"rgba.webp", false, "picture.pgm"},      {"rle8.bmp", false, "rle8.pgm"},
        {"bilevel.bmp", true, "picture.pgm"},     {"bilevel.png", true, "picture.pgm"}};
    static PixelPlane plane;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes picture = grey;
        if (std::string(c.file) == "rle8.bmp") {
            if (!rle) continue;
            const Bytes file = read_bytes(folder.path / c.file);
            ASSERT_GT(file.size(), 34u);
            ASSERT_EQ(get_u32(&file[FILE_HEADER_SIZE + BI_COMPRESSION]), 1u);  // BI_RLE8
            const Bytes pgm = read_bytes(folder.path / c.picture);
            ASSERT_EQ(pgm.size(), pgm_of(grey).size());
            picture.assign(pgm.end() - static_cast<std::ptrdiff_t>(grey.size()), pgm.end());
            ASSERT_NE(picture, grey);
        }
        LargeImage large;
        ASSERT_EQ(load_image_file((folder.path / c.file).c_str(), plane, &large),
                  ReadStatus::SUCCESS);
        ASSERT_NE(large.pixels, nullptr);
        ASSERT_EQ(large.width, WIDTH);
        ASSERT_EQ(large.height, HEIGHT);
        EXPECT_EQ(large.two_level, c.two_level);
        std::size_t wrong = 0;
        std::size_t first_wrong = 0;
        for (std::size_t i = 0; i < picture.size(); ++i) {
            const std::uint8_t g = c.two_level ? (picture[i] >= 128 ? 255 : 0) : picture[i];
            if (large.pixels[i] != 255 - g && wrong++ == 0) first_wrong = i;
        }
        EXPECT_EQ(wrong, 0u) << "first at x " << first_wrong % WIDTH << ", y "
                             << first_wrong / WIDTH;
        // The same bytes from memory.
        LargeImage from_memory;
        ASSERT_EQ(load_image_bytes(read_bytes(folder.path / c.file), plane, &from_memory),
                  ReadStatus::SUCCESS);
        EXPECT_EQ(std::memcmp(from_memory.pixels.get(), large.pixels.get(), grey.size()), 0);
    }
}

// Sizes come from the headers before any block is asked for: a claim beyond
// 16384 a side is 122 at once, a claim the file cannot hold is 122 without a
// block of its size; without a large image (the clipboard's way) anything
// beyond the plane stays 122; a darkness block refused is 122.
TEST(LargeImage, SizesAreCheckedBeforeTheBlockAndNoBlockIs122) {
    static PixelPlane plane;
    const auto png = [](std::uint32_t width, std::uint32_t height) {
        Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        for (const std::uint32_t v : {width, height}) {
            for (int shift = 24; shift >= 0; shift -= 8)
                b.push_back(static_cast<std::uint8_t>(v >> shift));
        }
        b.insert(b.end(), {8, 0, 0, 0, 0, 0, 0, 0, 0});
        return b;
    };
    const auto bmp = [](std::int32_t width, std::int32_t height, std::size_t data) {
        Bytes b(FILE_HEADER_SIZE + INFO_HEADER_SIZE + data, 0);
        b[0] = 'B';
        b[1] = 'M';
        put_u32(&b[BF_OFF_BITS], FILE_HEADER_SIZE + INFO_HEADER_SIZE);
        std::uint8_t* info = &b[FILE_HEADER_SIZE];
        put_u32(info + BI_SIZE, INFO_HEADER_SIZE);
        put_i32(info + BI_WIDTH, width);
        put_i32(info + BI_HEIGHT, height);
        put_u16(info + BI_PLANES, 1);
        put_u16(info + BI_BIT_COUNT, 24);
        return b;
    };
    const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    // A baseline JPEG header: frame and scan, no tables or data; the frame's size is all that
    // counts.
    const auto jpeg = [](std::uint16_t width, std::uint16_t height) {
        return Bytes{0xFF,
                     0xD8,
                     0xFF,
                     0xC0,
                     0,
                     17,
                     8,
                     static_cast<std::uint8_t>(height >> 8),
                     static_cast<std::uint8_t>(height),
                     static_cast<std::uint8_t>(width >> 8),
                     static_cast<std::uint8_t>(width),
                     3,
                     1,
                     0x22,
                     0,
                     2,
                     0x11,
                     1,
                     3,
                     0x11,
                     1,
                     0xFF,
                     0xDA,
                     0,
                     12,
                     3,
                     1,
                     0x00,
                     2,
                     0x11,
                     3,
                     0x11,
                     0,
                     63,
                     0,
                     0xFF,
                     0xD9};
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"PNG 16385 wide", png(16385, 10)},
        {"PNG 100000 x 100000", png(100000, 100000)},
        {"PNG 16384 x 16384, no data", png(16384, 16384)},
        {"BMP 16385 wide", bmp(16385, 10, 0)},
        {"BMP 16384 x 16384, 1000 bytes of rows", bmp(16384, 16384, 1000)},
        {"BMP 10 x -16385", bmp(10, -16385, 0)},
        {"BMP 0 x 5000", bmp(0, 5000, 0)},
        {"PGM 20000 x 10", text("P5\n20000 10\n255\n")},
        {"PGM 5000 x 0", text("P5\n5000 0\n255\n")},
        {"PGM 16384 x 16384, 10 bytes", text("P5\n16384 16384\n255\nabcdefghij")},
        {"plain PGM 16384 x 16384, 3 samples", text("P2\n16384 16384\n255\n1 2 3\n")},
        {"JPEG 16385 x 8", jpeg(16385, 8)},
        {"JPEG 20000 x 20000", jpeg(20000, 20000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LargeImage large;
        acquisition_allocations::largest = 0;
        const ReadStatus status = load_image_bytes(c.file, plane, &large);
        // libpng may find the missing data only after the block; any other decoder sees it before.
        if (std::string(c.name) == "PNG 16384 x 16384, no data") {
            EXPECT_TRUE(status == ReadStatus::FILE_SIZE_OVER ||
                        status == ReadStatus::IMAGE_DATA_DAMAGED)
                << code(status);
        } else {
            EXPECT_EQ(status, ReadStatus::FILE_SIZE_OVER);
            EXPECT_LT(acquisition_allocations::largest, std::size_t{64} << 20);
        }
    }

    // Beyond the plane without a large image: 122 as before; with one but
    // no memory for its block: 122 too, not 151.
    Bytes wide = bmp(2000, 8, bmp_row_stride(2000, 24) * 8);
    EXPECT_EQ(load_image_bytes(wide, plane), ReadStatus::FILE_SIZE_OVER);
    LargeImage large;
    ASSERT_EQ(load_image_bytes(wide, plane, &large), ReadStatus::SUCCESS);
    EXPECT_EQ(large.width, 2000u);
    acquisition_allocations::refuse = true;
    const ReadStatus refused = load_image_bytes(wide, plane, &large);
    const Bytes grey(2000 * 8, 200);
    const ReadStatus refused_pixels =
        load_pixel_buffer({grey, 2000, 8, PixelLayout::GREY}, plane, &large);
    acquisition_allocations::refuse = false;
    EXPECT_EQ(refused, ReadStatus::FILE_SIZE_OVER);
    EXPECT_EQ(refused_pixels, ReadStatus::FILE_SIZE_OVER);
}

namespace {

// A 24-bit BMP of the grey picture, rows bottom first, or top first under a
// negative height: 6304 bytes a row, so that a file's rows come in two pieces.
Bytes bmp24_of(const Bytes& grey, bool top_down) {
    const std::uint32_t stride = (WIDTH * 3 + 3) / 4 * 4;
    Bytes b(FILE_HEADER_SIZE + INFO_HEADER_SIZE + std::size_t{stride} * HEIGHT, 0);
    b[0] = 'B';
    b[1] = 'M';
    put_u32(&b[BF_SIZE], static_cast<std::uint32_t>(b.size()));
    put_u32(&b[BF_OFF_BITS], FILE_HEADER_SIZE + INFO_HEADER_SIZE);
    std::uint8_t* info = &b[FILE_HEADER_SIZE];
    put_u32(info + BI_SIZE, INFO_HEADER_SIZE);
    put_i32(info + BI_WIDTH, static_cast<std::int32_t>(WIDTH));
    put_i32(info + BI_HEIGHT,
            top_down ? -static_cast<std::int32_t>(HEIGHT) : static_cast<std::int32_t>(HEIGHT));
    put_u16(info + BI_PLANES, 1);
    put_u16(info + BI_BIT_COUNT, 24);
    for (std::uint32_t y = 0; y < HEIGHT; ++y) {
        const std::uint32_t stored = top_down ? y : HEIGHT - 1 - y;
        std::uint8_t* row = &b[FILE_HEADER_SIZE + INFO_HEADER_SIZE + std::size_t{stored} * stride];
        for (std::uint32_t x = 0; x < WIDTH; ++x) {
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey[std::size_t{y} * WIDTH + x];
        }
    }
    return b;
}

}  // namespace

// A BMP file is read a piece of rows at a time with pread, never mapped:
// both row orders give the darkness of their bytes in memory, and a file
// shorter than the size it was opened with (one cut short while it is read)
// is 122 at whatever row it ends, where a mapping would have killed the
// process.
TEST(LargeImage, BmpFilesComeInPiecesAndAFileCutShortIs122) {
    const Folder folder;
    const Bytes grey = grey_picture();
    static PixelPlane plane;
    for (const bool top_down : {false, true}) {
        SCOPED_TRACE(top_down ? "top down" : "bottom up");
        const Bytes bmp = bmp24_of(grey, top_down);
        const fs::path path = folder.path / "picture.bmp";
        write_bytes(path, bmp);
        LargeImage from_file;
        ASSERT_EQ(load_image_file(path.c_str(), plane, &from_file), ReadStatus::SUCCESS);
        ASSERT_EQ(from_file.width, WIDTH);
        LargeImage from_memory;
        ASSERT_EQ(load_image_bytes(bmp, plane, &from_memory), ReadStatus::SUCCESS);
        EXPECT_EQ(std::memcmp(from_file.pixels.get(), from_memory.pixels.get(), grey.size()), 0);
        EXPECT_EQ(from_file.pixels[0], 255 - grey[0]);

        for (const std::size_t kept :
             {std::size_t{60}, std::size_t{2000}, bmp.size() / 2, bmp.size() - 1}) {
            SCOPED_TRACE(kept);
            const int fd = open(path.c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kept)), 0);
            LargeImage cut;
            EXPECT_EQ(load_bmp_descriptor(fd, bmp.size(), DarknessTarget{plane, &cut}),
                      ReadStatus::FILE_SIZE_OVER);
            close(fd);
            write_bytes(path, bmp);
        }
    }
}

// Reads of large pictures on many threads hold no more of a shared budget
// than it has (beyond one read alone), and a read that would pass it waits
// for the others rather than failing: eight reads of 2101 x 1401 BMP files
// (3 MB of darkness each) under a budget of two of them all load, at most
// two at a time.
TEST(LargeImage, ReadsOnManyThreadsWaitForTheMemoryBudget) {
    const Folder folder;
    const fs::path path = folder.path / "picture.bmp";
    write_bytes(path, bmp24_of(grey_picture(), false));
    const std::uint64_t one_read = std::uint64_t{WIDTH} * HEIGHT + 9 * (1u << 20);
    MemoryBudget budget(2 * one_read);
    std::vector<std::thread> threads;
    std::array<ReadStatus, 8> statuses{};
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        threads.emplace_back([&, i] {
            const auto plane = std::make_unique<PixelPlane>();
            LargeImage large;
            large.memory.attach(&budget);
            statuses[i] = load_image_file(path.c_str(), *plane, &large);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // holds its block a while
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const ReadStatus status : statuses) EXPECT_EQ(status, ReadStatus::SUCCESS);
    EXPECT_GT(budget.peak(), 0u);
    EXPECT_LE(budget.peak(), budget.bytes());

    // A read alone above the budget goes ahead.
    MemoryBudget tiny(1);
    LargeImage large;
    large.memory.attach(&tiny);
    static PixelPlane plane;
    EXPECT_EQ(load_image_file(path.c_str(), plane, &large), ReadStatus::SUCCESS);
}
