// Image acquisition: bitmaps built field by field and bitmaps written by
// ImageMagick, loaded from files and from CF_DIB blocks on the folder
// clipboard, against the darkness the picture must give.
#include "picture/image_acquisition.h"
#include "picture/image_load.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/status_print.h"
#include "symbol/bmp_layout.h"

using namespace glim;
using enum glim::ReadStatus;

// The loader takes its data block with new (std::nothrow)[]: this binary
// watches those requests and can refuse one, to show that no header makes it
// ask for more than the rows need, and what it does without memory.
namespace acquisition_allocations {
// Counts calls of the operator below, refused ones included. Nothing in the fixture clears it or
// `largest`, so a test that reads them has to zero them first.
std::size_t requests = 0;
std::size_t largest = 0;
bool refuse = false;
}  // namespace acquisition_allocations

// Replaces the global no-throw array form for the whole binary. Plain new[] and the allocations of
// std::vector do not come through here, so the counters stay free of what the tests themselves
// build.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    ++acquisition_allocations::requests;
    // Recorded before the refusal below, so a size that was asked for shows up even when no memory
    // is handed out.
    if (size > acquisition_allocations::largest) acquisition_allocations::largest = size;
    if (acquisition_allocations::refuse) return nullptr;
    try {
        // Memory comes from the ordinary array form, so a normal delete[] releases it. That form
        // throws std::bad_alloc, which must not leave a noexcept function: it would end the
        // program. The handler turns it into the null that no-throw callers expect.
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One plane shared by the tests below and overwritten by each load. A test that compares two loads
// has to copy the pixels of the first before it starts the second.
PixelPlane plane;

// The darkness of a colour, written out from the weights 0.33, 0.34, 0.33.
std::uint8_t darkness(std::uint32_t rgb) {
    const std::uint32_t red = (rgb >> 16) & 0xFF;
    const std::uint32_t green = (rgb >> 8) & 0xFF;
    const std::uint32_t blue = rgb & 0xFF;
    // The weighted sum is divided once, at the end, and the fraction is dropped. Pure red 0xFF0000
    // gives (33 x 255 + 34 x 255 + 0) / 100 = 17085 / 100 = 170. Dividing channel by channel would
    // lose up to one unit in each.
    return static_cast<std::uint8_t>((33 * (255 - blue) + 34 * (255 - green) + 33 * (255 - red)) /
                                     100);
}

// A bitmap described field by field. `pixel(x, y)` gives the colour table
// index, or the colour 0xRRGGBB at 24 bits, of picture pixel (x, y), y = 0 top.
struct Bitmap {
    std::uint16_t bit_count = 24;
    std::int32_t width = 0;
    std::int32_t height = 0;  // biHeight: negative for rows stored top first
    std::uint32_t header_size = 40;
    std::vector<std::uint32_t> palette;  // 0xRRGGBB entries, as many as are stored
    // Written to biClrUsed as it stands and independent of palette.size(), so a header can claim
    // 300 colours while 16 are stored. Zero stands for the full table.
    std::uint32_t clr_used = 0;
    std::uint32_t compression = 0;
    std::optional<std::uint32_t> size_image;  // default: the exact row bytes
    std::uint32_t gap = 0;                    // bytes between colour table and rows
    std::optional<std::uint32_t> off_bits;    // default: where the rows start
    // Takes coordinates counted from the top whatever the sign of `height`. Changing that sign
    // therefore reorders the stored rows and leaves the picture the same.
    std::function<std::uint32_t(std::uint32_t, std::uint32_t)> pixel;
    // Counts rows in file order. In a bottom-up bitmap the rows that remain are the lowest ones of
    // the picture.
    std::size_t rows_stored = std::numeric_limits<std::size_t>::max();  // default: all
    // Applied after `extra`, so with both set the added bytes are the first to go.
    std::size_t cut = 0;                                                // bytes dropped at the end
    std::size_t extra = 0;                                              // bytes added at the end

    // Rows are padded to whole 32-bit words. Five pixels at 24 bits are 120 bits: (120 + 31) / 32
    // = 4 words, so 16 bytes of which the last is padding. A negative width counts as 0 and gives
    // an empty row.
    std::uint32_t stride() const {
        return (static_cast<std::uint32_t>(width < 0 ? 0 : width) * bit_count + 31) / 32 * 4;
    }
    std::uint32_t rows() const {
        // The sign is changed in 64 bits because the opposite of -2^31 does not fit 32 signed
        // bits. The result 2147483648 does fit the unsigned return type.
        return height < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(height))
                          : static_cast<std::uint32_t>(height);
    }
};

// Info header, colour table and rows: the CF_DIB block (`gap` bytes between
// table and rows when `with_gap`).
Bytes dib_bytes(const Bitmap& b, bool with_gap) {
    // At least 40 bytes are laid out even when the declared size is 16, because the fields written
    // below reach beyond such a short header. Bytes that are not set stay zero, among them the
    // tail of a 108- or 124-byte header.
    Bytes out(std::max<std::uint32_t>(b.header_size, INFO_HEADER_SIZE), 0);
    put_u32(&out[BI_SIZE], b.header_size);
    put_i32(&out[BI_WIDTH], b.width);
    put_i32(&out[BI_HEIGHT], b.height);
    put_u16(&out[BI_PLANES], 1);
    put_u16(&out[BI_BIT_COUNT], b.bit_count);
    put_u32(&out[BI_COMPRESSION], b.compression);
    // Computed in 64 bits and then cut to the 32 bits of the field. With height -2^31 and a stride
    // of 16 the product is 2^35, so the field receives 0.
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(b.stride()) * b.rows();
    put_u32(&out[BI_SIZE_IMAGE], b.size_image.value_or(static_cast<std::uint32_t>(row_bytes)));
    put_u32(&out[BI_CLR_USED], b.clr_used);
    for (const std::uint32_t rgb : b.palette) {
        // Colour table entries are stored blue, green, red and a zero byte. The masks also drop
        // bits above 24, which the generated palettes can have.
        out.push_back(rgb & 0xFF);
        out.push_back((rgb >> 8) & 0xFF);
        out.push_back((rgb >> 16) & 0xFF);
        out.push_back(0);
    }
    // The filler is not zero, so a loader that starts its rows at the end of the colour table
    // reads wrong pixels and does not pass by luck.
    if (with_gap) out.insert(out.end(), b.gap, 0xEE);
    const std::uint32_t rows = b.rows();
    // The second bound is what makes the height of -2^31 usable: with rows_stored at 0 the loop
    // ends at once and does not build two billion rows.
    for (std::uint32_t stored = 0; stored < rows && stored < b.rows_stored; ++stored) {
        // Bottom-up bitmaps begin with the lowest row. With 5 rows, stored row 0 is y = 4 and
        // stored row 4 is y = 0; a negative height stores y = 0 first.
        const std::uint32_t y = b.height < 0 ? stored : rows - 1 - stored;
        Bytes row(b.stride(), 0);
        for (std::int32_t x = 0; x < b.width; ++x) {
            const std::uint32_t v = b.pixel(static_cast<std::uint32_t>(x), y);
            switch (b.bit_count) {
                case 1:
                    // The leftmost pixel sits in the highest bit. Pixel 0 goes to bit 7 of byte 0,
                    // and pixel 9 to bit 6 of byte 1. The row starts out zeroed, so OR is enough
                    // to set it.
                    row[x / 8] |= static_cast<std::uint8_t>((v & 1) << (7 - x % 8));
                    break;
                case 4:
                    // Two pixels share a byte, the left one in the upper half. An odd width leaves
                    // the lower half of its last byte zero.
                    row[x / 2] |= static_cast<std::uint8_t>((v & 15) << (x % 2 == 0 ? 4 : 0));
                    break;
                case 8:
                    row[x] = static_cast<std::uint8_t>(v);
                    break;
                default:  // 24 bits; 16 and 32 bits get the same bytes where they fit
                    // Depths below 24 bits have rows too short for three bytes a pixel. At 2 bits
                    // and width 5 the stride is 4, so pixel 0 fits and pixel 1, which would need
                    // byte 5, is skipped. The break leaves the switch, not the loop over x.
                    if (3 * static_cast<std::size_t>(x) + 2 >= row.size()) break;
                    row[3 * x] = v & 0xFF;
                    row[3 * x + 1] = (v >> 8) & 0xFF;
                    row[3 * x + 2] = (v >> 16) & 0xFF;
                    break;
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    out.insert(out.end(), b.extra, 0xAB);
    // The cut is limited to the bytes present; without the limit the unsigned subtraction would
    // wrap and ask for a huge vector.
    out.resize(out.size() - std::min(b.cut, out.size()));
    return out;
}

// The BMP file: file header, then the block with its gap.
Bytes file_bytes(const Bitmap& b) {
    Bytes out(FILE_HEADER_SIZE, 0);
    out[0] = 'B';
    out[1] = 'M';
    const Bytes dib = dib_bytes(b, true);
    // The size matches the bytes built here. Tests that shorten or lengthen the result afterwards
    // leave this field as it was.
    put_u32(&out[BF_SIZE], static_cast<std::uint32_t>(FILE_HEADER_SIZE + dib.size()));
    // Where the rows begin when the declared header size is the real one. With a 40-byte header
    // and 256 colours that is 14 + 40 + 1024 = 1078, and a gap moves it on by its own length.
    const std::uint32_t rows_at = static_cast<std::uint32_t>(
        FILE_HEADER_SIZE + b.header_size + PALETTE_ENTRY_SIZE * b.palette.size() + b.gap);
    put_u32(&out[BF_OFF_BITS], b.off_bits.value_or(rows_at));
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

// The plane the bitmap must give; entries beyond the colour table read black.
Bytes expected_plane(const Bitmap& b) {
    // At 24 bits there is no colour table, and both counts stay unused in the loop. Otherwise it
    // is the number of indices the depth can express, 16 at 4 bits.
    const std::uint32_t full = b.bit_count == 24 ? 0 : 1u << b.bit_count;
    // A count of 0, or one that reaches or exceeds the full table, means the full table: 300 at 4
    // bits gives 16. A smaller one, such as 3 at 8 bits, is taken as it is.
    const std::uint32_t entries = b.clr_used > 0 && b.clr_used < full ? b.clr_used : full;
    Bytes out;
    for (std::uint32_t y = 0; y < b.rows(); ++y) {
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(std::max(b.width, 0)); ++x) {
            const std::uint32_t v = b.pixel(x, y);
            if (b.bit_count == 24) {
                out.push_back(darkness(v));
            } else {
                // An index has to lie within the declared count and within the stored entries. The
                // second check also keeps the lookup in b.palette in range. Anything else is
                // black, darkness 255.
                out.push_back(v < entries && v < b.palette.size() ? darkness(b.palette[v]) : 255);
            }
        }
    }
    return out;
}

// A picture of `bit_count` bits: every index of a full table, or varied colours.
Bitmap picture(std::uint16_t bit_count, std::int32_t width, std::int32_t height) {
    Bitmap b;
    b.bit_count = bit_count;
    b.width = width;
    b.height = height;
    if (bit_count != 24) {
        const std::uint32_t entries = 1u << bit_count;
        // Large indices give values of more than 24 bits; dib_bytes and darkness both mask the
        // channels, so they agree on the colour that is meant.
        for (std::uint32_t i = 0; i < entries; ++i)
            b.palette.push_back(i * 0x010305u * 7 + 0x102030u * (i % 5));
        // `entries` is captured by value because the function lives on in the returned Bitmap. The
        // product x * y makes neighbouring rows differ: at 1 bit row 0 alternates 0, 1, 0, 1 while
        // row 1 is all ones, so swapped rows are noticed.
        b.pixel = [entries](std::uint32_t x, std::uint32_t y) {
            return (x * 5 + y * 3 + x * y) % entries;
        };
    } else {
        // The three channels follow different formulas, so an exchange of red and blue, or a row
        // read from the wrong offset, changes the result.
        b.pixel = [](std::uint32_t x, std::uint32_t y) {
            return ((x * 37 + y * 11) & 0xFF) << 16 | ((x * 13 + y * 71) & 0xFF) << 8 |
                   ((x ^ y) * 29 & 0xFF);
        };
    }
    return b;
}

// Takes its bitmap by value and returns the changed copy. One base picture can therefore serve
// many cases without one change leaking into the next.
Bitmap with(Bitmap b, const std::function<void(Bitmap&)>& change) {
    change(b);
    return b;
}

// Gives each test a folder of its own and points GLIM_CLIPBOARD_DIR into it, then puts the
// environment back. The environment and the allocation switch belong to the process, so they have
// to be restored even though the fixture object is new for each test.
class ImageAcquisition : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "glim-acquisition-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's writable buffer.
        // The finished name is then read back from the same string.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        fs::create_directory(folder_ / "clipboard");
        const char* previous = std::getenv("GLIM_CLIPBOARD_DIR");
        // Copied into a string before the setenv call below, since the pointer returned by getenv
        // may no longer be valid once the variable is changed.
        if (previous != nullptr) previous_clipboard_ = previous;
        setenv("GLIM_CLIPBOARD_DIR", (folder_ / "clipboard").c_str(), 1);
        // Cleared here and again in TearDown, so a refusal left switched on cannot reach the loads
        // of another test.
        acquisition_allocations::refuse = false;
    }
    void TearDown() override {
        if (previous_clipboard_) {
            setenv("GLIM_CLIPBOARD_DIR", previous_clipboard_->c_str(), 1);
        } else {
            // Without an earlier value the variable is removed. Setting it to an empty string
            // would leave it defined, which is a different state from the one found.
            unsetenv("GLIM_CLIPBOARD_DIR");
        }
        acquisition_allocations::refuse = false;
        std::error_code ignored;
        // The overload with an error code does not throw on a file it fails to delete, so cleaning
        // up cannot turn a passed test into a failed one.
        fs::remove_all(folder_, ignored);
    }

    ReadStatus load_file_bytes(const Bytes& bytes) {
        const fs::path path = folder_ / "input.bmp";
        // The stream is a temporary that is flushed and closed at the end of this statement,
        // before the loader opens the same path. Opening it also empties the file, so nothing of a
        // longer earlier input remains.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return load_bmp_file(path.c_str(), plane);
    }

    // Loads `bytes` as a clipboard's CF_DIB block, a header it does not accept
    // no picture (FILE_NAME_ERROR) as the library's read_dib has it; the
    // clipboard's own transfer is tested with the clipboard (tests/common).
    ReadStatus load_dib_bytes(const Bytes& bytes) {
        return load_dib_block(bytes, FILE_NAME_ERROR, plane);
    }

    fs::path folder_;
    // Empty when the variable was not set before the test, which TearDown has to tell apart from a
    // value that was an empty string.
    std::optional<std::string> previous_clipboard_;
};

// Checks the plane left by the last load. The ASSERT lines return from this helper alone, so a
// caller carries on after a failure reported here.
void expect_plane(const Bytes& expected, std::uint32_t width, std::uint32_t height,
                  std::uint16_t bit_count) {
    ASSERT_EQ(plane.width, width);
    ASSERT_EQ(plane.height, height);
    EXPECT_EQ(plane.bit_count, bit_count);
    // The copy below takes as many pixels as `expected` holds, so its size is first tied to the
    // picture's. A wrong expectation then stops here and does not read a wrong stretch of the
    // plane.
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(width) * height);
    const Bytes actual(plane.pixels.begin(),
                       plane.pixels.begin() + static_cast<std::ptrdiff_t>(expected.size()));
    // Compared as one truth value, which keeps the failure message short when millions of bytes
    // are involved.
    EXPECT_TRUE(actual == expected);
}

TEST(PixelDarkness, GreyWeightsInverted) {
    struct Case {
        std::uint8_t blue, green, red, darkness;
    };
    // The arguments are in file order, blue first. The last row shows the rounding down: 33 x 55 +
    // 34 x 155 + 33 x 205 = 13850, so 138 and not 139. In {254, 255, 255} the sum is 33, which
    // gives 0.
    const Case cases[] = {{255, 255, 255, 0}, {0, 0, 0, 255},     {0, 0, 255, 170},
                          {0, 255, 0, 168},   {255, 0, 0, 170},   {128, 128, 128, 127},
                          {254, 255, 255, 0}, {200, 100, 50, 138}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blue) + "," + std::to_string(c.green) + "," +
                     std::to_string(c.red));
        EXPECT_EQ(pixel_darkness(c.blue, c.green, c.red), c.darkness);
    }
}

// Which source a case is loaded from.
enum Source { FILE_ONLY, CLIPBOARD_ONLY, BOTH };

// One bitmap with the status expected from each source. They can differ because a wrong
// biSizeImage is held against a file and ignored on the clipboard. When `source` names one of
// them, the other status is a filler that no check reads.
struct LoadCase {
    std::string name;
    Bitmap bitmap;
    Source source;
    ReadStatus file_status;
    ReadStatus clipboard_status;
};

std::vector<LoadCase> load_cases() {
    const Bitmap small8 = picture(8, 7, 5);
    // Has a stride of 16 and 48 bytes of rows. The biSizeImage cases below are built round that
    // number: 47 is one too few, and 64 needs 16 bytes after the rows.
    const Bitmap small24 = picture(24, 5, 3);
    std::vector<LoadCase> cases = {
        {"1920 x 1280 loads", picture(8, 1920, 1280), BOTH, SUCCESS, SUCCESS},
        {"1920 x 1280 top-down loads", picture(1, 1920, -1280), BOTH, SUCCESS, SUCCESS},
        {"1921 wide", picture(8, 1921, 4), BOTH, FILE_SIZE_OVER, FILE_SIZE_OVER},
        {"1281 high", picture(1, 4, 1281), BOTH, FILE_SIZE_OVER, FILE_SIZE_OVER},
        {"1281 high, top-down", picture(1, 4, -1281), BOTH, FILE_SIZE_OVER, FILE_SIZE_OVER},
        {"65636 wide is not 100", picture(24, 65636, 2), BOTH, FILE_SIZE_OVER, FILE_SIZE_OVER},
        {"65636 high is not 100", picture(24, 2, 65636), BOTH, FILE_SIZE_OVER, FILE_SIZE_OVER},
        {"negative width is damaged, not too large", picture(24, -5, 3), BOTH, IMAGE_DATA_DAMAGED,
         IMAGE_DATA_DAMAGED},
        {"height -2^31",
         with(picture(24, 5, std::numeric_limits<std::int32_t>::min()),
              [](Bitmap& b) { b.rows_stored = 0; }),
         BOTH, FILE_SIZE_OVER, FILE_SIZE_OVER},
        {"width 0 loads empty", picture(24, 0, 7), BOTH, SUCCESS, SUCCESS},
        {"height 0 loads empty", picture(8, 9, 0), BOTH, SUCCESS, SUCCESS},
        // 16 and 32 bits, runs and the core header read (BmpVariants below);
        // what does not go together is refused.
        {"2 bits per pixel", with(small24, [](Bitmap& b) { b.bit_count = 2; }), BOTH,
         FILE_NAME_ERROR, FILE_NAME_ERROR},
        {"RLE8 at 4 bits refused", with(picture(4, 6, 2), [](Bitmap& b) { b.compression = 1; }),
         BOTH, FILE_NAME_ERROR, FILE_NAME_ERROR},
        {"RLE4 at 8 bits refused", with(small8, [](Bitmap& b) { b.compression = 2; }), BOTH,
         FILE_NAME_ERROR, FILE_NAME_ERROR},
        {"bit fields at 24 bits refused", with(small24, [](Bitmap& b) { b.compression = 3; }), BOTH,
         FILE_NAME_ERROR, FILE_NAME_ERROR},
        {"embedded JPEG refused", with(small24, [](Bitmap& b) { b.compression = 4; }), BOTH,
         FILE_NAME_ERROR, FILE_NAME_ERROR},
        {"biSize 16 refused", with(small24, [](Bitmap& b) { b.header_size = 16; }), BOTH,
         FILE_NAME_ERROR, FILE_NAME_ERROR},
        {"biSize above 124 refused", with(small24, [](Bitmap& b) { b.header_size = 128; }), BOTH,
         FILE_NAME_ERROR, FILE_NAME_ERROR},
        {"108-byte header", with(small8, [](Bitmap& b) { b.header_size = 108; }), BOTH, SUCCESS,
         SUCCESS},
        {"124-byte header", with(small8, [](Bitmap& b) { b.header_size = 124; }), BOTH, SUCCESS,
         SUCCESS},
        {"124-byte header, 24 bits", with(small24, [](Bitmap& b) { b.header_size = 124; }), BOTH,
         SUCCESS, SUCCESS},
        {"rows at bfOffBits behind a gap", with(small8, [](Bitmap& b) { b.gap = 10; }), FILE_ONLY,
         SUCCESS, SUCCESS},
        {"rows at bfOffBits behind a gap, V5",
         with(picture(4, 9, 3),
              [](Bitmap& b) {
                  // The rows then start at 14 + 124 + 64 + 3 = 205, an odd offset, so the loader
                  // cannot count on aligned rows.
                  b.gap = 3;
                  b.header_size = 124;
              }),
         FILE_ONLY, SUCCESS, SUCCESS},
        {"bfOffBits 0: rows after the table", with(small8, [](Bitmap& b) { b.off_bits = 0; }),
         FILE_ONLY, SUCCESS, SUCCESS},
        {"bfOffBits inside the table", with(small8, [](Bitmap& b) { b.off_bits = 100; }), FILE_ONLY,
         SUCCESS, SUCCESS},
        {"bfOffBits beyond the file", with(small8, [](Bitmap& b) { b.off_bits = 0x7FFFFFFF; }),
         FILE_ONLY, SUCCESS, SUCCESS},
        {"short palette of 3 entries",
         with(small8,
              [](Bitmap& b) {
                  // Both are reduced together, so the rows follow 12 bytes of table. The picture
                  // still uses indices up to 255, and those from 3 upwards have to come out black.
                  b.clr_used = 3;
                  b.palette.resize(3);
              }),
         BOTH, SUCCESS, SUCCESS},
        {"short palette of 1 entry at 1 bit",
         with(picture(1, 9, 2),
              [](Bitmap& b) {
                  // At 1 bit this leaves index 1 without an entry, so the pixels that use it are
                  // expected at 255.
                  b.clr_used = 1;
                  b.palette.resize(1);
              }),
         BOTH, SUCCESS, SUCCESS},
        {"biClrUsed above the table size means the full table",
         with(picture(4, 3, 3), [](Bitmap& b) { b.clr_used = 300; }), BOTH, SUCCESS, SUCCESS},
        {"biSizeImage 0 is exact", with(small8, [](Bitmap& b) { b.size_image = 0; }), BOTH, SUCCESS,
         SUCCESS},
        {"biSizeImage larger, file holds it",
         with(small24,
              [](Bitmap& b) {
                  // 48 bytes of rows and 16 more are exactly the 64 that the header claims, the
                  // smallest file that passes.
                  b.size_image = 64;
                  b.extra = 16;
              }),
         FILE_ONLY, SUCCESS, SUCCESS},
        {"biSizeImage larger than the file",
         with(small24,
              [](Bitmap& b) {
                  // One byte less than the case above: 48 + 15 = 63 bytes are present where 64 are
                  // claimed.
                  b.size_image = 64;
                  b.extra = 15;
              }),
         FILE_ONLY, FILE_SIZE_OVER, SUCCESS},
        {"biSizeImage below the rows", with(small24, [](Bitmap& b) { b.size_image = 47; }),
         FILE_ONLY, FILE_SIZE_OVER, SUCCESS},
        {"huge biSizeImage", with(small24, [](Bitmap& b) { b.size_image = 0xFFFFFFF0u; }),
         FILE_ONLY, FILE_SIZE_OVER, SUCCESS},
        {"biSizeImage ignored on the clipboard",
         with(small24, [](Bitmap& b) { b.size_image = 0xFFFFFFF0u; }), CLIPBOARD_ONLY, SUCCESS,
         SUCCESS},
        {"cut inside the rows", with(small24, [](Bitmap& b) { b.cut = 1; }), BOTH, FILE_SIZE_OVER,
         FILE_SIZE_OVER},
        {"only one of three rows", with(small24, [](Bitmap& b) { b.rows_stored = 1; }), BOTH,
         FILE_SIZE_OVER, FILE_SIZE_OVER},
        {"cut inside the colour table",
         with(small8,
              [](Bitmap& b) {
                  // With no rows stored the cut falls on the colour table and leaves 924 of its
                  // 1024 bytes.
                  b.rows_stored = 0;
                  b.cut = 100;
              }),
         BOTH, FILE_SIZE_OVER, FILE_SIZE_OVER},
        {"cut inside a V5 header",
         with(small8,
              [](Bitmap& b) {
                  // The palette and rows have to go as well, otherwise the cut would take their
                  // bytes. What remains is 100 of the 124 header bytes, more than a 40-byte header
                  // but less than the declared one.
                  b.header_size = 124;
                  b.palette.clear();
                  b.rows_stored = 0;
                  b.cut = 24;
              }),
         BOTH, FILE_NAME_ERROR, FILE_NAME_ERROR},
    };
    // Odd widths at every depth (rows padded with 1 to 3 bytes), both row orders.
    for (const std::uint16_t bits : {1, 4, 8, 24}) {
        for (const std::int32_t width : {1, 3, 5, 7, 9, 13, 17, 31}) {
            for (const std::int32_t height : {3, -3}) {
                cases.push_back({"odd width " + std::to_string(width) + " at " +
                                     std::to_string(bits) +
                                     (height < 0 ? " bits, top-down" : " bits, bottom-up"),
                                 picture(bits, width, height), BOTH, SUCCESS, SUCCESS});
            }
        }
    }
    return cases;
}

// Runs each case against the sources it names. The expected plane is worked out only where the
// load is to succeed, because refused bitmaps may have heights that could not be walked through.
TEST_F(ImageAcquisition, LoadsAndRefusals) {
    for (const LoadCase& c : load_cases()) {
        SCOPED_TRACE(c.name);
        const Bitmap& b = c.bitmap;
        const bool loads_file = c.source != CLIPBOARD_ONLY;
        const bool loads_clipboard = c.source != FILE_ONLY;
        const std::uint32_t width = b.width < 0 ? 0 : static_cast<std::uint32_t>(b.width);
        if (loads_file) {
            // A value that no loadable picture has. If a load reports success without setting the
            // width, expect_plane sees this and not a fitting width left by the case before.
            plane.width = 0xBEEF;
            EXPECT_EQ(load_file_bytes(file_bytes(b)), c.file_status) << "from a file";
            if (c.file_status == SUCCESS) {
                expect_plane(expected_plane(b), width, b.rows(), b.bit_count);
            }
        }
        if (loads_clipboard) {
            plane.width = 0xBEEF;
            // Built without the gap, since a CF_DIB block has no file header and so no offset that
            // could lead past one.
            EXPECT_EQ(load_dib_bytes(dib_bytes(b, false)), c.clipboard_status)
                << "from the clipboard";
            if (c.clipboard_status == SUCCESS)
                expect_plane(expected_plane(b), width, b.rows(), b.bit_count);
        }
    }
}

TEST_F(ImageAcquisition, BottomUpAndTopDownGiveTheSamePlane) {
    for (const std::uint16_t bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        const Bitmap up = picture(bits, 21, 6);
        ASSERT_EQ(load_file_bytes(file_bytes(up)), SUCCESS);
        // Copied out now because the next load writes to the same plane.
        const Bytes first(plane.pixels.begin(), plane.pixels.begin() + 21 * 6);
        // The sign is the one thing that changes. The pixel function counts from the top, so the
        // file holds the same rows in reverse order and the plane should be equal.
        ASSERT_EQ(load_file_bytes(file_bytes(with(up, [](Bitmap& b) { b.height = -6; }))), SUCCESS);
        EXPECT_TRUE(Bytes(plane.pixels.begin(), plane.pixels.begin() + 21 * 6) == first);
        // The rows really differ, so the order is seen.
        EXPECT_NE(Bytes(first.begin(), first.begin() + 21),
                  Bytes(first.begin() + 21, first.begin() + 42));
    }
}

TEST_F(ImageAcquisition, OneBitTableIsFollowedNotTheBitValue) {
    Bitmap b;
    b.bit_count = 1;
    b.width = 10;
    b.height = 2;
    b.palette = {0x000000, 0xFFFFFF};  // index 0 black, index 1 white
    // Row 0 begins with index 0 and row 1 with index 1. At width 10, plane entry 10 is the first
    // pixel of row 1, which is why it is white while entry 0 is black.
    b.pixel = [](std::uint32_t x, std::uint32_t y) { return (x + y) % 2; };
    ASSERT_EQ(load_file_bytes(file_bytes(b)), SUCCESS);
    EXPECT_EQ(plane.pixels[0], 255);
    EXPECT_EQ(plane.pixels[1], 0);
    EXPECT_EQ(plane.pixels[10], 0);
    EXPECT_EQ(plane.pixels[11], 255);
    ASSERT_EQ(load_dib_bytes(dib_bytes(b, false)), SUCCESS);
    EXPECT_EQ(plane.pixels[0], 255);
    EXPECT_EQ(plane.pixels[1], 0);
}

// The same picture with 40-, 108- and 124-byte info headers, from both sources.
TEST_F(ImageAcquisition, LargerInfoHeadersGiveTheSamePlane) {
    for (const std::uint16_t bits : {1, 4, 8, 24}) {
        const Bitmap base = picture(bits, 11, 4);
        ASSERT_EQ(load_file_bytes(file_bytes(base)), SUCCESS);
        // 11 x 4 = 44 pixels from the 40-byte header, kept as the yardstick for the two larger
        // ones.
        const Bytes reference(plane.pixels.begin(), plane.pixels.begin() + 44);
        for (const std::uint32_t header : {108u, 124u}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, header " + std::to_string(header));
            const Bitmap b = with(base, [header](Bitmap& x) { x.header_size = header; });
            ASSERT_EQ(load_file_bytes(file_bytes(b)), SUCCESS);
            EXPECT_TRUE(Bytes(plane.pixels.begin(), plane.pixels.begin() + 44) == reference);
            ASSERT_EQ(load_dib_bytes(dib_bytes(b, false)), SUCCESS);
            EXPECT_TRUE(Bytes(plane.pixels.begin(), plane.pixels.begin() + 44) == reference);
        }
    }
}

TEST_F(ImageAcquisition, DataBlockHoldsOnlyWhatTheRowsNeed) {
    const Bitmap b = picture(24, 5, 3);  // stride 16, 48 row bytes
    // Building the input in the statement below does not disturb the counters: vectors use another
    // form of operator new.
    acquisition_allocations::requests = 0;
    acquisition_allocations::largest = 0;
    EXPECT_EQ(load_file_bytes(file_bytes(with(b, [](Bitmap& x) { x.size_image = 0xFFFFFFF0u; }))),
              FILE_SIZE_OVER);
    // The claim of nearly 4 GiB has to be refused by comparing it with the file's length. One
    // request here would mean that the loader asked for memory before it checked.
    EXPECT_EQ(acquisition_allocations::requests, 0u);
    // A file that holds a larger biSizeImage: only the 48 row bytes are taken.
    Bitmap padded = with(b, [](Bitmap& x) { x.size_image = 4096; });
    Bytes bytes = file_bytes(padded);
    // The file now has 48 + 4096 bytes after its header, enough for the claimed 4096, so the size
    // check passes and the limit below is about the allocation alone.
    bytes.resize(bytes.size() + 4096, 0xAB);
    ASSERT_EQ(load_file_bytes(bytes), SUCCESS);
    expect_plane(expected_plane(b), 5, 3, 24);
    // Still counted from the reset at the top of the test: the refused load added nothing and this
    // one made a single request.
    EXPECT_EQ(acquisition_allocations::requests, 1u);
    // A 24-bit picture has no colour table, so the block needs 3 rows of 16 bytes. One byte more
    // is tolerated.
    EXPECT_LE(acquisition_allocations::largest, 48u + 1);
    // The largest image takes its colour table and rows: 1024 + 1920 x 1280.
    acquisition_allocations::largest = 0;
    ASSERT_EQ(load_file_bytes(file_bytes(picture(8, 1920, 1280))), SUCCESS);
    EXPECT_LE(acquisition_allocations::largest, 1024u + 1920u * 1280u + 1);
}

TEST_F(ImageAcquisition, NoMemoryForTheDataBlockIs151) {
    const Bytes bytes = file_bytes(picture(4, 9, 9));
    acquisition_allocations::refuse = true;
    EXPECT_EQ(load_file_bytes(bytes), SYSTEM_ERROR);
    acquisition_allocations::refuse = false;
    // The same bytes load once memory is available again, so the failed attempt leaves nothing
    // behind that would spoil a later load.
    EXPECT_EQ(load_file_bytes(bytes), SUCCESS);
}

TEST_F(ImageAcquisition, FilesThatAreNoBitmaps) {
    EXPECT_EQ(load_bmp_file((folder_ / "missing.bmp").c_str(), plane), FILE_NAME_ERROR);
    EXPECT_EQ(load_bmp_file(folder_.c_str(), plane), FILE_NAME_ERROR);  // a folder
    const std::string text = "This is a text file, whatever its name says.\n";
    EXPECT_EQ(load_file_bytes(Bytes(text.begin(), text.end())), FILE_NAME_ERROR);
    EXPECT_EQ(load_file_bytes(Bytes{}), FILE_NAME_ERROR);
    Bytes bytes = file_bytes(picture(24, 4, 4));
    // One byte short of the 14-byte file header. The next line is one byte short of both headers
    // together, 14 + 40 = 54.
    EXPECT_EQ(load_file_bytes(Bytes(bytes.begin(), bytes.begin() + 13)), FILE_NAME_ERROR);
    EXPECT_EQ(load_file_bytes(Bytes(bytes.begin(), bytes.begin() + 53)), FILE_NAME_ERROR);
    // The rest of the file stays a valid bitmap, so the swapped signature is the sole reason for
    // the refusal.
    bytes[0] = 'M';
    bytes[1] = 'B';
    EXPECT_EQ(load_file_bytes(bytes), FILE_NAME_ERROR);
}

TEST_F(ImageAcquisition, ShortClipboardBlocks) {
    const Bitmap b = picture(8, 6, 4);  // 40 + 1024 + 4 x 8 bytes
    const Bytes whole = dib_bytes(b, false);
    ASSERT_EQ(whole.size(), 40u + 1024u + 32u);
    struct Case {
        std::size_t length;
        ReadStatus status;
    };
    // The lengths lie on the borders of the block's parts. Below 40 bytes there is no header and
    // so no picture. From 40 on the header is readable and the data falls short: 1063 lacks the
    // last byte of the table, 1064 has no rows and 1095 misses the last row byte.
    const Case cases[] = {{1, FILE_NAME_ERROR},
                          {39, FILE_NAME_ERROR},
                          {40, FILE_SIZE_OVER},
                          {1063, FILE_SIZE_OVER},
                          {1064, FILE_SIZE_OVER},
                          {1095, FILE_SIZE_OVER},
                          {1096, SUCCESS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(load_dib_bytes(
                      Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.length))),
                  c.status);
    }
    // A V5 header cut inside itself.
    const Bytes v5 = dib_bytes(with(b, [](Bitmap& x) { x.header_size = 124; }), false);
    // 100 bytes would hold a 40-byte header, but the declared size is 124. A header that is not
    // complete counts as no picture, not as missing data.
    EXPECT_EQ(load_dib_bytes(Bytes(v5.begin(), v5.begin() + 100)), FILE_NAME_ERROR);
}

// Random indices and colours (fixed seed) at every depth: widths around the
// 32-pixel steps of the 24-bit conversion and the 8- and 2-pixel bytes of 1
// and 4 bits, both row orders, full and short colour tables, both sources.
TEST_F(ImageAcquisition, RandomPixelsAtEveryDepthGiveTheirDarkness) {
    // std::mt19937 yields the same sequence on every platform for a given seed, so a failure can
    // be repeated.
    std::mt19937 random(20261218);
    for (const std::uint16_t bits : {1, 4, 8, 24}) {
        const std::uint32_t full = bits == 24 ? 0 : 1u << bits;
        // Keeps the values within the depth: 15 at 4 bits, 255 at 8 bits, and a whole colour at 24
        // bits.
        const std::uint32_t value_mask = bits == 24 ? 0xFFFFFF : full - 1;
        for (const std::int32_t width : {31, 32, 33, 63, 64, 65, 95, 97, 250, 1919, 1920}) {
            for (const std::int32_t height : {5, -5}) {
                for (const bool short_table : {false, true}) {
                    if (short_table && bits == 24) continue;
                    Bitmap b;
                    b.bit_count = bits;
                    b.width = width;
                    b.height = height;
                    for (std::uint32_t i = 0; i < full; ++i)
                        b.palette.push_back(random() & 0xFFFFFF);
                    if (short_table) {
                        // Between 1 and full - 1 entries, so the table is short in each case; at 1
                        // bit that leaves only 1. The pixel values still cover the full range,
                        // which brings in indices without an entry.
                        b.clr_used = 1 + static_cast<std::uint32_t>(random() % (full - 1));
                        b.palette.resize(b.clr_used);
                    }
                    std::vector<std::uint32_t> values(static_cast<std::size_t>(width) * 5);
                    for (std::uint32_t& v : values) v = random() & value_mask;
                    // The values are captured by copy, so the function does not depend on the
                    // vector outside it. They are indexed from the top row, as expected_plane and
                    // dib_bytes both ask for them.
                    b.pixel = [values, width](std::uint32_t x, std::uint32_t y) {
                        return values[static_cast<std::size_t>(y) * width + x];
                    };
                    SCOPED_TRACE(
                        std::to_string(bits) + " bits, width " + std::to_string(width) +
                        (height < 0 ? ", top-down" : ", bottom-up") +
                        (short_table ? ", " + std::to_string(b.clr_used) + " entries" : ""));
                    const Bytes expected = expected_plane(b);
                    ASSERT_EQ(load_file_bytes(file_bytes(b)), SUCCESS);
                    expect_plane(expected, width, 5, bits);
                    ASSERT_EQ(load_dib_bytes(dib_bytes(b, false)), SUCCESS);
                    expect_plane(expected, width, 5, bits);
                }
            }
        }
    }
}

// Every 24-bit colour, 2^20 of them at a time in a 1024 x 1024 picture on the
// clipboard: each pixel of the plane, and pixel_darkness of its colour, against
// the formula.
// The 24-bit rows convert with the widest vectors and with the portable ones
// alike, pixel for pixel as pixel_darkness says, at every width round the
// vector steps and at the widest.
TEST(PixelDarkness, WideAndPortableRowsAgree) {
    std::mt19937 random(15);
    std::vector<std::size_t> widths;
    // Width 0 belongs to the range: a row without pixels must leave the output untouched, and the
    // byte after its end shows it.
    for (std::size_t w = 0; w <= 160; ++w) widths.push_back(w);
    widths.push_back(1919);
    widths.push_back(1920);
    for (const std::size_t width : widths) {
        SCOPED_TRACE(width);
        // One byte more than the row needs, so the buffer is not empty at width 0 and data()
        // points at real storage.
        Bytes row(3 * width + 1);
        for (auto& b : row) b = static_cast<std::uint8_t>(random());
        // The two outputs start with different fillers. A pixel that both conversions left
        // unwritten would then differ and not look like agreement.
        Bytes wide(width + 1, 0xA5);
        Bytes portable(width + 1, 0x5A);
        convert_row_24(row.data(), wide.data(), width);
        // The last argument selects the portable conversion; the call above leaves it out and
        // takes the default.
        convert_row_24(row.data(), portable.data(), width, true);
        for (std::size_t x = 0; x < width; ++x) {
            ASSERT_EQ(wide[x], pixel_darkness(row[3 * x], row[3 * x + 1], row[3 * x + 2])) << x;
        }
        EXPECT_EQ(wide[width], 0xA5) << "nothing written past the row";
        // The byte after the row was filled differently in the two buffers. Setting it to the
        // value in `wide` lets the next line compare the vectors whole.
        portable[width] = 0xA5;
        EXPECT_EQ(wide, portable);
    }
}

TEST_F(ImageAcquisition, EveryColourAt24BitsGivesItsDarkness) {
    constexpr std::uint32_t SIDE = 1024;
    constexpr std::uint32_t PIXELS = SIDE * SIDE;
    // A row of 1024 pixels takes 3072 bytes, already a multiple of 4. There is no padding, so
    // pixel i lies at 3 * i from the end of the header straight through the picture.
    Bytes dib(INFO_HEADER_SIZE + 3 * PIXELS, 0);
    put_u32(&dib[BI_SIZE], INFO_HEADER_SIZE);
    put_i32(&dib[BI_WIDTH], SIDE);
    // Stored top row first, so pixel i of the block is also entry i of the plane and no row has to
    // be turned round.
    put_i32(&dib[BI_HEIGHT], -static_cast<std::int32_t>(SIDE));
    put_u16(&dib[BI_PLANES], 1);
    put_u16(&dib[BI_BIT_COUNT], 24);
    // 2^24 colours at 2^20 a picture make 16 rounds. The header stays as it is and the pixel bytes
    // are rewritten in each.
    for (std::uint32_t part = 0; part < (1u << 24) / PIXELS; ++part) {
        SCOPED_TRACE("colours from 0x" + std::to_string(part * PIXELS));
        for (std::uint32_t i = 0; i < PIXELS; ++i) {
            const std::uint32_t rgb = part * PIXELS + i;
            dib[INFO_HEADER_SIZE + 3 * i] = rgb & 0xFF;
            dib[INFO_HEADER_SIZE + 3 * i + 1] = (rgb >> 8) & 0xFF;
            dib[INFO_HEADER_SIZE + 3 * i + 2] = (rgb >> 16) & 0xFF;
        }
        ASSERT_EQ(load_dib_bytes(dib), SUCCESS);
        ASSERT_EQ(plane.width, SIDE);
        ASSERT_EQ(plane.height, SIDE);
        // Counted in the loop and checked once after it, because an assertion for each of the 16
        // million pixels would be slow and could flood the output.
        std::uint32_t wrong_pixels = 0;
        std::uint32_t wrong_colours = 0;
        for (std::uint32_t i = 0; i < PIXELS; ++i) {
            const std::uint32_t rgb = part * PIXELS + i;
            const std::uint8_t expected = darkness(rgb);
            if (plane.pixels[i] != expected) ++wrong_pixels;
            // Red needs no mask, since rgb stays below 2^24. The single-pixel function is checked
            // beside the plane, so a failure tells whether the formula or the row conversion is at
            // fault.
            if (pixel_darkness(rgb & 0xFF, (rgb >> 8) & 0xFF, rgb >> 16) != expected) {
                ++wrong_colours;
            }
        }
        EXPECT_EQ(wrong_pixels, 0u);
        EXPECT_EQ(wrong_colours, 0u);
    }
}

// ---- Bitmaps written by ImageMagick (tests/data/images/make_fixtures.sh) ----

struct Ppm {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes darkness;
};

// A plain (P3) PPM picture as darkness bytes.
Ppm read_ppm(const fs::path& path) {
    std::ifstream in(path);
    std::string magic;
    Ppm ppm;
    std::uint32_t maximum = 0;
    // Skips white space first and then lines that start with '#', so peek sees the start of a
    // token. It is called before the width and before the height, and comments elsewhere in the
    // file are not expected.
    auto skip_comments = [&in]() {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string line;
            std::getline(in, line);
            in >> std::ws;
        }
    };
    in >> magic;
    skip_comments();
    in >> ppm.width;
    skip_comments();
    in >> ppm.height >> maximum;
    // If the file cannot be opened both sizes stay 0 and the loop does not run. The empty magic
    // string then fails the check below, so a missing fixture does not pass as an empty picture.
    for (std::uint32_t i = 0; i < ppm.width * ppm.height; ++i) {
        std::uint32_t r = 0;
        std::uint32_t g = 0;
        std::uint32_t b = 0;
        in >> r >> g >> b;
        ppm.darkness.push_back(darkness(r << 16 | g << 8 | b));
    }
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(magic, "P3");
    EXPECT_EQ(maximum, 255u);
    return ppm;
}

Bytes read_bytes(const fs::path& path) {
    // A file that cannot be opened gives an empty vector and no error, so a caller has to check
    // the size before it indexes into the bytes.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const fs::path IMAGES = fs::path(GLIM_TEST_DATA) / "data" / "images";

TEST_F(ImageAcquisition, BitmapsWrittenByImageMagick) {
    struct Fixture {
        const char* picture;
        const char* prefix;
        std::uint16_t bit_count;
    };
    const Fixture fixtures[] = {
        {"mono.ppm", "mono1", 1},
        {"colour.ppm", "colour4", 4},
        {"grey.ppm", "grey8", 8},
        {"colour.ppm", "colour24", 24},
    };
    for (const Fixture& f : fixtures) {
        const Ppm ppm = read_ppm(IMAGES / f.picture);
        for (const std::uint32_t header : {40u, 108u, 124u}) {
            const std::string name = std::string(f.prefix) + "_" + std::to_string(header) + ".bmp";
            SCOPED_TRACE(name);
            const Bytes file = read_bytes(IMAGES / name);
            ASSERT_GT(file.size(), FILE_HEADER_SIZE + INFO_HEADER_SIZE);
            // Checks the fixture itself. If a file were written with another header size, the load
            // could still succeed and the case would quietly test the wrong layout.
            EXPECT_EQ(get_u32(&file[FILE_HEADER_SIZE + BI_SIZE]), header);
            EXPECT_EQ(get_u16(&file[FILE_HEADER_SIZE + BI_BIT_COUNT]), f.bit_count);
            ASSERT_EQ(load_bmp_file((IMAGES / name).c_str(), plane), SUCCESS);
            expect_plane(ppm.darkness, ppm.width, ppm.height, f.bit_count);
            // The same bitmap as a CF_DIB block: everything after the file header.
            ASSERT_EQ(load_dib_bytes(Bytes(file.begin() + FILE_HEADER_SIZE, file.end())), SUCCESS);
            expect_plane(ppm.darkness, ppm.width, ppm.height, f.bit_count);
        }
    }
    // The same 8-bit picture in RLE8 runs, from the file and as a DIB block.
    const Ppm grey = read_ppm(IMAGES / "grey.ppm");
    ASSERT_EQ(load_bmp_file((IMAGES / "grey8_rle.bmp").c_str(), plane), SUCCESS);
    expect_plane(grey.darkness, grey.width, grey.height, 8);
    const Bytes rle = read_bytes(IMAGES / "grey8_rle.bmp");
    // Expected from the same PPM picture as the uncompressed files, so the runs have to decode to
    // the same pixels from both sources.
    ASSERT_EQ(load_dib_bytes(Bytes(rle.begin() + FILE_HEADER_SIZE, rle.end())), SUCCESS);
    expect_plane(grey.darkness, grey.width, grey.height, 8);
}

// Freshly written by the installed ImageMagick, when there is one: a picture
// of more colours, odd width, every depth and header.
TEST_F(ImageAcquisition, BitmapsWrittenByTheInstalledConvert) {
    const fs::path convert = "/usr/bin/convert";
    // The shell reports the exit status of grep, the last command in the pipe. Another program of
    // the same name therefore counts as no ImageMagick and the test is skipped, not failed.
    const std::string probe = convert.string() + " -version 2>/dev/null | grep -q ImageMagick";
    if (!fs::exists(convert) || std::system(probe.c_str()) != 0) {
        GTEST_SKIP() << "no ImageMagick at /usr/bin/convert";
    }
    const fs::path source = IMAGES / "grey.ppm";
    const Ppm ppm = read_ppm(source);
    struct Variant {
        const char* options;
        const char* format;
        std::uint32_t header;
        std::uint16_t bit_count;
    };
    const Variant variants[] = {
        {"-type TrueColor -intent Perceptual", "BMP3:", 40, 24},
        {"-type TrueColor -intent Undefined", "BMP:", 108, 24},
        {"-type TrueColor -intent Perceptual", "BMP:", 124, 24},
        {"-type Palette -compress None -intent Undefined", "BMP:", 108, 8},
        {"-type Palette -compress None -intent Perceptual -flip -flip", "BMP:", 124, 8},
    };
    int index = 0;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.options);
        // The number gives each variant its own file, so one that writes nothing cannot be
        // mistaken for the output of the variant before.
        const fs::path out = folder_ / ("written" + std::to_string(index++) + ".bmp");
        const std::string command = convert.string() + " '" + source.string() + "' " + v.options +
                                    " " + v.format + "'" + out.string() + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const Bytes file = read_bytes(out);
        ASSERT_GT(file.size(), FILE_HEADER_SIZE + INFO_HEADER_SIZE);
        // Which header the program writes depends on the options above. This confirms that the
        // intended layout came out before the load is judged.
        EXPECT_EQ(get_u32(&file[FILE_HEADER_SIZE + BI_SIZE]), v.header);
        EXPECT_EQ(get_u16(&file[FILE_HEADER_SIZE + BI_BIT_COUNT]), v.bit_count);
        ASSERT_EQ(load_bmp_file(out.c_str(), plane), SUCCESS);
        expect_plane(ppm.darkness, ppm.width, ppm.height, v.bit_count);
    }
}

}  // namespace

// ---- The other bitmap layouts: runs, masks, the core header ----

namespace {

// A bitmap from its parts, the file header in front; rows or runs follow the
// masks and the colour table directly, so that the block after the file
// header is the same bitmap as a CF_DIB.
struct VariantFile {
    // The cases below fill this struct by position, so the order of the members is part of how
    // they are written. Moving one changes the meaning of those lists.
    std::uint32_t header_size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bit_count = 8;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> masks;    // after a 40-byte header, or at 40.. in a larger one
    std::vector<std::uint32_t> palette;  // 0xRRGGBB
    Bytes data;                          // rows or runs

    Bytes file() const {
        Bytes out(FILE_HEADER_SIZE + header_size, 0);
        out[0] = 'B';
        out[1] = 'M';
        // Points into the vector's storage and is valid until the vector grows. The header fields
        // are written through it here, before masks, palette and data are appended.
        std::uint8_t* info = &out[FILE_HEADER_SIZE];
        put_u32(info + BI_SIZE, header_size);
        // The core header is 12 bytes long, with 16-bit sizes at offsets 4 and 6. It has no place
        // for compression, image size or a colour count, so those members are not written for it.
        if (header_size == 12) {
            put_u16(info + 4, static_cast<std::uint16_t>(width));
            put_u16(info + 6, static_cast<std::uint16_t>(height));
            put_u16(info + 8, 1);
            put_u16(info + 10, bit_count);
        } else {
            put_i32(info + BI_WIDTH, width);
            put_i32(info + BI_HEIGHT, height);
            put_u16(info + BI_PLANES, 1);
            put_u16(info + BI_BIT_COUNT, bit_count);
            put_u32(info + BI_COMPRESSION, compression);
            put_u32(info + BI_SIZE_IMAGE, static_cast<std::uint32_t>(data.size()));
            // The number of entries really stored. The four-colour palettes used below are thus
            // declared as short tables and not as full ones.
            put_u32(info + BI_CLR_USED, static_cast<std::uint32_t>(palette.size()));
        }
        for (std::size_t i = 0; i < masks.size(); ++i) {
            // After a 40-byte header the masks are additional bytes, which push the palette and
            // the data back. A larger header has room for them inside, at offset 40 and on, so
            // there the existing zeros are overwritten.
            if (header_size == 40) {
                out.resize(out.size() + 4);
                put_u32(&out[out.size() - 4], masks[i]);
            } else {
                put_u32(&out[FILE_HEADER_SIZE + 40 + 4 * i], masks[i]);
            }
        }
        for (const std::uint32_t rgb : palette) {
            out.push_back(rgb & 0xFF);
            out.push_back((rgb >> 8) & 0xFF);
            out.push_back((rgb >> 16) & 0xFF);
            if (header_size != 12) out.push_back(0);
        }
        // Has to be written between the palette and the data, when the vector's length is exactly
        // the offset of the rows. The total size is set once the data has been added.
        put_u32(&out[BF_OFF_BITS], static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), data.begin(), data.end());
        put_u32(&out[BF_SIZE], static_cast<std::uint32_t>(out.size()));
        return out;
    }
};

std::uint8_t on_white(std::uint32_t channel, std::uint32_t alpha) {
    // The 127 rounds to the nearest value. Channel 192 at alpha 128 gives (24576 + 32385 + 127) /
    // 255 = 223. Alpha 255 returns the channel unchanged, and alpha 0 gives 255, white.
    return static_cast<std::uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Darkness of 0xAARRGGBB with its alpha composited on white.
std::uint8_t darkness_on_white(std::uint32_t argb) {
    const std::uint32_t alpha = argb >> 24;
    return darkness(static_cast<std::uint32_t>(on_white((argb >> 16) & 0xFF, alpha)) << 16 |
                    static_cast<std::uint32_t>(on_white((argb >> 8) & 0xFF, alpha)) << 8 |
                    on_white(argb & 0xFF, alpha));
}

struct VariantCase {
    std::string name;
    VariantFile bitmap;
    ReadStatus status;
    Bytes plane;  // top row first, on SUCCESS
};

std::vector<VariantCase> variant_cases() {
    // Four palette colours: index 0 black, 1 red, 2 grey, 3 white.
    const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x808080, 0xFFFFFF};
    // The values are 255 for black, 170 for red, 127 for grey and 0 for white. The letters let the
    // expected planes below be read as small pictures.
    const std::uint8_t K = darkness(0x000000), R = darkness(0xFF0000), G = darkness(0x808080), W = 0;
    std::vector<VariantCase> cases;

    // RLE8, 5 x 3, bottom row first: a run of 3 reds, an early row end, an
    // absolute run of 3 (padded to a word), a delta of (1, 1), a run of two
    // greys of which one fits the row, and the end.
    VariantFile rle8{40, 5, 3, 8, 1, {}, palette, {3, 1, 0, 0, 0, 3, 0, 2, 3, 0, 0, 2, 1, 1, 2, 2, 0, 1}};
    // Row 0 at the bottom gets the three reds. Row 1 gets indices 0, 2, 3 and leaves x at 3; the
    // delta moves to x = 4 in row 2, where one grey fits. Pixels that no run reaches are expected
    // white, although index 0 is black in this palette.
    cases.push_back({"RLE8 runs, absolute run, delta, a run cut at the row end", rle8, SUCCESS,
                     {W, W, W, W, G,  //
                      K, G, W, W, W,  //
                      R, R, R, W, W}});
    VariantFile cut = rle8;
    cut.data = {3, 1, 0, 0, 0, 3, 0, 2};  // the absolute run's bytes are missing
    cases.push_back({"RLE8 absolute run cut short", cut, FILE_SIZE_OVER, {}});
    // Data that stops early is reported as a size error. Data that is present but leads outside
    // the picture, as in the cases that follow, is reported as damaged.
    cut.data = {3, 1, 0, 0};  // rows 1 and 2 never come
    cases.push_back({"RLE8 without its last rows", cut, FILE_SIZE_OVER, {}});
    // The delta goes 6 columns to the right in a row of 5. The next case goes 4 rows up in a
    // picture of 3.
    cut.data = {0, 2, 6, 0, 0, 1};
    cases.push_back({"RLE8 delta beyond the row", cut, IMAGE_DATA_DAMAGED, {}});
    cut.data = {0, 2, 0, 4, 0, 1};
    cases.push_back({"RLE8 delta beyond the picture", cut, IMAGE_DATA_DAMAGED, {}});
    // Three row ends lead past rows 0, 1 and 2, so the run of one pixel that follows has no row to
    // go to.
    cut.data = {0, 0, 0, 0, 0, 0, 1, 1, 0, 1};
    cases.push_back({"RLE8 run below the last row", cut, IMAGE_DATA_DAMAGED, {}});

    // RLE4, 6 x 1: an encoded run alternating indices 1 and 2, then an
    // absolute run of three nibbles (3, 0, 2) in two bytes.
    VariantFile rle4{40, 6, 1, 4, 2, {}, palette, {3, 0x12, 0, 3, 0x30, 0x20, 0, 1}};
    // The byte 0x12 repeated over 3 pixels gives indices 1, 2, 1. The absolute run reads 3 and 0
    // from its first byte and 2 from the upper half of the second, whose lower half is padding.
    cases.push_back({"RLE4 alternating run and absolute run", rle4, SUCCESS, {R, G, R, W, K, G}});
    rle4.data = {3, 0x12, 0, 0, 1, 0x33, 0, 1};
    cases.push_back({"RLE4 run in a row beyond the last", rle4, IMAGE_DATA_DAMAGED, {}});

    // 16 bits: 5-5-5 without bit fields, 5-6-5 with them, top-down rows.
    const auto u16 = [](std::uint16_t v) { return Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; };
    const auto concat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // 555: red 31, green 16, blue 0 -> 255, 132, 0; pad to 4 bytes per row.
    cases.push_back({"16 bits, 5-5-5", {40, 2, 1, 16, 0, {}, {}, concat({u16(0x7E00), u16(0x001F)})},
                     SUCCESS,
                     {darkness(0xFF8400), darkness(0x0000FF)}});
    // 565: green 63 -> 255, green 32 -> 130; two rows stored top first.
    cases.push_back({"16 bits, 5-6-5 bit fields, top-down",
                     {40, 1, -2, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, concat({u16(0x07E0), u16(0), u16(0x0400), u16(0)})},
                     SUCCESS, {darkness(0x00FF00), darkness(0x008200)}});
    // 0xF801 covers bits 11 to 15 and bit 0. Blue gives up bit 0 in return, so no two masks
    // overlap and the gap is the one thing wrong.
    cases.push_back({"16 bits, a mask with a gap",
                     {40, 1, 1, 16, 3, {0xF801, 0x07E0, 0x001E}, {}, concat({u16(0), u16(0)})},
                     FILE_NAME_ERROR, {}});
    cases.push_back({"16 bits, no green mask",
                     {40, 1, 1, 16, 3, {0xF800, 0, 0x001F}, {}, concat({u16(0), u16(0)})},
                     FILE_NAME_ERROR, {}});

    // 32 bits: BI_RGB takes the fourth byte for padding; bit fields in a V5
    // header with an alpha mask composite on white.
    cases.push_back({"32 bits, no bit fields", {40, 2, 1, 32, 0, {}, {}, {0x10, 0x20, 0x30, 0x00, 0xFF, 0x00, 0x80, 0x00}},
                     SUCCESS, {darkness(0x302010), darkness(0x8000FF)}});
    // The pixels are opaque black, fully transparent, and half transparent 0xC08040. The last
    // becomes 223, 191, 159 on white and so has a darkness of 6400 / 100 = 64; the transparent one
    // counts as white.
    cases.push_back({"32 bits, bit fields with alpha, V5",
                     {124, 3, 1, 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {},
                      {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x40, 0x80, 0xC0, 0x80}},
                     SUCCESS, {darkness_on_white(0xFF000000), darkness_on_white(0x00000000),
                         darkness_on_white(0x80C08040)}});
    // The red mask takes the lowest byte, so 0x11 is red and 0x33 is blue. The fourth byte belongs
    // to no mask and must not affect the result.
    cases.push_back({"32 bits, bit fields in a 40-byte header, red and blue swapped",
                     {40, 1, 1, 32, 3, {0x000000FF, 0x0000FF00, 0x00FF0000}, {}, {0x11, 0x22, 0x33, 0x44}},
                     SUCCESS, {darkness(0x112233)}});
    // One of the three masks is there and then the file ends, which counts as missing data and not
    // as an unknown format.
    cases.push_back({"32 bits, bit fields cut off", {40, 1, 1, 32, 3, {0xFF0000}, {}, {}}, FILE_SIZE_OVER, {}});

    // The 12-byte core header: 16-bit sizes, 3-byte colour table entries.
    Bytes core_rows = {0x01, 0x23, 0, 0};  // 4 bits: indices 0 1 2 3
    VariantFile core{12, 4, 1, 4, 0, {}, {}, core_rows};
    core.palette = palette;
    // The core header cannot declare a short table, so 4 bits need the full 16 entries. With
    // fewer, the row bytes would be read as colours.
    core.palette.resize(16, 0xFFFFFF);
    cases.push_back({"core header, 4 bits", core, SUCCESS, {K, R, G, W}});
    core.width = 1921;
    cases.push_back({"core header, 1921 wide", core, FILE_SIZE_OVER, {}});
    return cases;
}

}  // namespace

// A BMP file glimsa opens is mapped and read where it lies; the same file read
// through its stream (as a pipe or a file that cannot be mapped is) gives the
// same status and plane, for every variant and for files cut short.
TEST_F(ImageAcquisition, MappedFileAndStreamAgree) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const VariantCase& c : variant_cases()) files.emplace_back(c.name, c.bitmap.file());
    const Bytes full = file_bytes(picture(24, 77, 9));
    // The cuts leave the headers alone, 6 bytes of the first row, and all but the last byte of the
    // last row.
    for (const std::size_t cut : {std::size_t{54}, std::size_t{60}, full.size() - 1}) {
        files.emplace_back("24 bits cut to " + std::to_string(cut),
                           Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    files.emplace_back("24 bits whole", full);
    const fs::path path = folder_ / "mapped.bmp";
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // The result of load_bmp_file serves as the reference, refusals included: load_image_file
        // has to give the same status and not merely fail as well.
        const ReadStatus streamed = load_bmp_file(path.c_str(), plane);
        const Bytes streamed_plane(plane.pixels.begin(),
                                   plane.pixels.begin() + std::ptrdiff_t{plane.width} * plane.height);
        // Wipes the pixels of the first load. Otherwise a second load that wrote nothing would
        // still match.
        plane.pixels.fill(0x5A);
        ASSERT_EQ(load_image_file(path.c_str(), plane), streamed);
        // After a refusal the pixels carry no promise, so the status is compared and nothing else.
        if (streamed != SUCCESS) continue;
        EXPECT_EQ(Bytes(plane.pixels.begin(),
                        plane.pixels.begin() + std::ptrdiff_t{plane.width} * plane.height),
                  streamed_plane);
    }
}

// Takes each variant through both loaders with one expected status. The block behind the file
// header has no offset to its rows, so the loader must find them by adding up header, masks and
// table.
TEST_F(ImageAcquisition, BmpVariants) {
    for (const VariantCase& c : variant_cases()) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.bitmap.file();
        const std::uint32_t width = static_cast<std::uint32_t>(c.bitmap.width);
        const std::uint32_t height = static_cast<std::uint32_t>(std::abs(c.bitmap.height));
        ASSERT_EQ(load_file_bytes(file), c.status) << "from a file";
        if (c.status == SUCCESS) {
            ASSERT_EQ(plane.width, width);
            ASSERT_EQ(plane.height, height);
            // `c.plane` is compared after the sizes have been confirmed, so equal bytes in a
            // picture of another shape do not pass.
            EXPECT_EQ(Bytes(plane.pixels.begin(), plane.pixels.begin() + width * height), c.plane);
        }
        ASSERT_EQ(load_dib_bytes(Bytes(file.begin() + FILE_HEADER_SIZE, file.end())), c.status)
            << "from the clipboard";
        if (c.status == SUCCESS) {
            EXPECT_EQ(Bytes(plane.pixels.begin(), plane.pixels.begin() + width * height), c.plane);
        }
    }
}
