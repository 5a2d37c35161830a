// The reader core in this process: the slice loop over planes drawn here.
#include "read/read_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "encode/symbol_matrix.h"
#include "encode/write_context.h"
#include "support/status_print.h"

using namespace glim;
using enum glim::ReadStatus;
using enum glim::Mode;

namespace {

// Rows are packed at the plane's own width, so pixel (x, y) lies at y * width + x. The size isn't
// checked against the plane's capacity, and a zero side leaves the pixels untouched. Darkness is
// one byte a pixel whatever bits says: bits is only recorded as bit_count.
std::unique_ptr<PixelPlane> make_plane(
    std::uint16_t width, std::uint16_t height, std::uint16_t bits,
    const std::function<std::uint8_t(std::int32_t, std::int32_t)>& darkness) {
    auto plane = std::make_unique<PixelPlane>();
    plane->width = width;
    plane->height = height;
    plane->bit_count = bits;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            plane->pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] =
                darkness(x, y);
        }
    }
    return plane;
}

TEST(SliceLoop, RunsAllSlicesOnlyForImagesOfMoreThanTwoLevels) {
    const auto workspace = allocate_zeroed<ReadWorkspace>();
    std::array<char, READ_TEXT_SIZE> text{};
    SymbolInfo info{};
    // Since 31 and 17 both leave 3 modulo 7, this blackens the pixels where x + y is a multiple of
    // 7, such as (3, 4): diagonal lines one pixel wide.
    const auto noise = [](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint8_t>((x * 31 + y * 17) % 7 == 0 ? 255 : 0);
    };
    struct Case {
        const char* name;
        std::uint16_t width, height, bits;
        ReadStatus status;
        std::uint16_t slices;
    };
    // Only a missing finder sends the loop on through 17 slices, and only above 1 bit; the size
    // and region errors end it after the first slice, which still counts as 1.
    const Case cases[] = {
        {"8-bit without symbol", 160, 120, 8, FINDER_NOT_FOUND, 17},
        {"24-bit without symbol", 160, 120, 24, FINDER_NOT_FOUND, 17},
        {"1-bit without symbol", 160, 120, 1, FINDER_NOT_FOUND, 1},
        {"4 pixels wide", 4, 120, 8, REGION_INVALID, 1},
        {"3 pixels high", 160, 3, 8, REGION_INVALID, 1},
        {"empty", 0, 0, 24, IMAGE_SIZE_INVALID, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plane = make_plane(c.width, c.height, c.bits, noise);
        const SliceOutcome outcome = read_plane(*workspace, view_of(*plane), text, info);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.slices, c.slices);
    }
}

TEST(SliceLoop, StopsAtTheFirstSliceThatReads) {
    const auto workspace = allocate_zeroed<ReadWorkspace>();
    ModuleMatrix matrix{};
    EncodeResult result{};
    WriteContext writer{};
    // The writer keeps bare pointers to matrix and result, so both must outlive the encoding. The
    // planes below are drawn from what it leaves there.
    writer.format = 0;
    writer.mode = NUMERIC;
    writer.text = reinterpret_cast<const unsigned char*>("01234");
    writer.matrix = &matrix;
    writer.result = &result;
    ASSERT_EQ(encode_symbol(writer), WriteStatus::SUCCESS);

    // The symbol in grey (darkness 100) on white, with one black pixel in
    // every 32-pixel block: up to 41 percent of the block range the threshold
    // lies at or above 100, so slices 0 to 11 see no symbol and slice 12
    // (38 percent, threshold 97) reads it. The black pixels are removed as specks.
    const std::int32_t pitch = 6;
    const std::int32_t quiet = 24;
    const auto symbol_plane = [&](std::uint8_t dark_level, bool specks) {
        // Level, specks and result.size are copied because the returned function outlives this
        // call; the matrix is only referenced. The symbol must therefore be encoded first.
        return [=, &matrix](std::int32_t x, std::int32_t y) -> std::uint8_t {
            if (specks && x % 32 == 5 && y % 32 == 5) {
                return 255;
            }
            // Without this test the division would round towards zero: x = 20 gives (20 - 24) / 6
            // = 0, smearing module 0 into the margin.
            if (x < quiet || y < quiet) {
                return 0;
            }
            const auto mx = static_cast<std::uint16_t>((x - quiet) / pitch);
            const auto my = static_cast<std::uint16_t>((y - quiet) / pitch);
            return mx < result.size && my < result.size && module_at(matrix, mx, my) == 1
                       ? dark_level
                       : 0;
        };
    };
    std::array<char, READ_TEXT_SIZE> text{};
    SymbolInfo info{};
    const auto full = make_plane(120, 120, 8, symbol_plane(255, false));
    const SliceOutcome clean = read_plane(*workspace, view_of(*full), text, info);
    EXPECT_EQ(clean.status, SUCCESS);
    EXPECT_EQ(clean.slices, 1);
    EXPECT_STREQ(text.data(), "01234");

    // Clears the text of the read above, which would otherwise satisfy the same comparison below.
    text.fill('\0');
    const auto grey = make_plane(120, 120, 8, symbol_plane(100, true));
    const SliceOutcome late = read_plane(*workspace, view_of(*grey), text, info);
    EXPECT_EQ(late.status, SUCCESS);
    // Slices are numbered from 0, so stopping at slice 12 makes thirteen.
    EXPECT_EQ(late.slices, 13);
    EXPECT_STREQ(text.data(), "01234");
    EXPECT_EQ(info.version, 1);

    // The same grey symbol as a two-level image gets one slice only, and that
    // one sees nothing.
    const auto two_level = make_plane(120, 120, 1, symbol_plane(100, true));
    // The pixels equal those of the grey plane, so bit_count alone makes the difference between 13
    // slices and 1.
    const SliceOutcome once = read_plane(*workspace, view_of(*two_level), text, info);
    EXPECT_EQ(once.status, FINDER_NOT_FOUND);
    EXPECT_EQ(once.slices, 1);
}

}  // namespace
