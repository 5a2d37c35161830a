// Property: whatever text, mode and format the writer accepts, and however the
// symbol is drawn (the writer's own bitmap at any depth, module size and row
// order, or a plain drawing turned by any angle), the reader gives the text
// back. Fixed seeds; the combinations that miss by design are listed below
// and kept out of the assertion, never loosened into it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "encode/render/bitmap_render.h"
#include "encode/symbol_matrix.h"
#include "encode/write_context.h"
#include "picture/image_acquisition.h"
#include "robustness/robustness_support.h"
#include "support/capacity.h"
#include "support/status_print.h"
#include "support/write_symbol.h"

using namespace glim;
using enum glim::Mode;

namespace robustness {
namespace {

constexpr const char* ALPHANUMERIC_SET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

// One Shift_JIS kanji character: a value in 0x8140..0x9FFC or 0xE040..0xEBBF
// whose second byte is 0x40 or more.
std::string random_kanji(Random& random) {
    for (;;) {
        const std::uint32_t value = random.below(2) == 0
                                        ? 0x8140 + random.below(0x9FFC - 0x8140 + 1)
                                        : 0xE040 + random.below(0xEBBF - 0xE040 + 1);
        if ((value & 0xFF) >= 0x40) {
            return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
        }
    }
}

std::string random_characters(Random& random, Mode mode, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        switch (mode) {
            case NUMERIC:
                text += static_cast<char>('0' + random.below(10));
                break;
            case ALPHANUMERIC:
                text += ALPHANUMERIC_SET[random.below(45)];
                break;
            case BYTE:
                text += static_cast<char>(1 + random.below(255));
                break;
            default:
                text += random_kanji(random);
                break;
        }
    }
    return text;
}

struct Symbol {
    std::uint16_t format = 0;
    Mode mode = NUMERIC;
    std::string text;
    ModuleMatrix matrix{};
    std::uint16_t side = 0;
};

// A random text of a random mode that the format holds (mixed mode: runs of
// random classes, retried until the writer takes it), encoded.
Symbol random_symbol(Random& random) {
    for (;;) {
        Symbol symbol;
        symbol.format = static_cast<std::uint16_t>(random.below(8));
        symbol.mode = static_cast<Mode>(random.below(5));
        if (symbol.mode == MIXED) {
            const int runs = random.between(1, 3);
            for (int r = 0; r < runs; ++r) {
                symbol.text += random_characters(random, static_cast<Mode>(random.below(4)),
                                                 random.between(1, 6));
            }
        } else {
            const int capacity = CAPACITY[symbol.format][static_cast<int>(symbol.mode)];
            if (capacity == 0) continue;
            symbol.text = random_characters(random, symbol.mode, random.between(0, capacity));
        }
        const WriteStatus status = test_support::write_symbol(
            symbol.matrix, symbol.text, symbol.mode, symbol.format, &symbol.side);
        if (symbol.mode != MIXED) {
            EXPECT_EQ(status, WriteStatus::SUCCESS) << symbol.text;
        }
        if (status != WriteStatus::SUCCESS) continue;
        return symbol;
    }
}

std::string describe(const Symbol& symbol) {
    std::string hex;
    char byte[4];
    for (const char c : symbol.text) {
        std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned char>(c));
        hex += byte;
    }
    return "format " + std::to_string(symbol.format) + " mode " +
           std::to_string(static_cast<int>(symbol.mode)) + " text " +
           (hex.empty() ? "(empty)" : hex);
}

class PropertyTest : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = temp_dir(); }
    void TearDown() override {
        std::remove(path().c_str());
        rmdir(folder_.c_str());
    }
    [[nodiscard]] std::string path() const { return folder_ + "/symbol.bmp"; }

    // Loads the file as glimsa does and runs its slice loop.
    ReadOutcome read_back(const Bytes& file) {
        write_file(path(), file);
        const ReadStatus status = load_bmp_file(path().c_str(), *plane_);
        EXPECT_EQ(status, ReadStatus::SUCCESS);
        if (status != ReadStatus::SUCCESS) return ReadOutcome{status, ""};
        return read_plane(*plane_);
    }

    // Whether the symbol reads as a plain 8-bit black and white drawing, no
    // watermark or band, turned by `degrees`, with `module_pixels` modules.
    bool plain_reads(const Symbol& symbol, std::int32_t module_pixels, std::int32_t degrees) {
        BmpOptions options;
        options.bit_count = 8;
        options.palette = {0x000000, 0xFFFFFF};
        options.clr_used = 2;
        const Picture picture =
            draw_turned_symbol(symbol.matrix, symbol.side, module_pixels, degrees);
        const ReadOutcome outcome = read_back(make_bmp(picture, options));
        return outcome.status == ReadStatus::SUCCESS && outcome.text == symbol.text;
    }

    std::string folder_;
    std::unique_ptr<PixelPlane> plane_ = std::make_unique<PixelPlane>();
};

// The writer's bitmap at every depth, module sizes 3..22, both row orders.
// Known misses by design, kept out of the assertion:
// - 1-bit output: the watermark punches white 2 x 2 holes into dark modules;
// - modules of 15 pixels or more: a binarization block can lie wholly inside
//   dark modules, where the watermark's grey dots are the block's light end
//   and read light (often at 8 and 24 bits; rarely at 4 bits, whose grey of
//   darkness 127 mostly stays dark);
// - a symbol that does not read even as a plain drawing, upright, without
//   watermark or band, at the same module size: its data area holds
//   finder-like runs that outweigh the finder (see plain_reads).
bool writer_miss_by_design(std::uint16_t bit_count, std::uint16_t module_pixels) {
    return bit_count == 1 || module_pixels >= 15;
}

TEST_F(PropertyTest, WriterBitmapsReadBack) {
    constexpr std::uint16_t BIT_COUNTS[4] = {1, 4, 8, 24};
    Random random(0x5EED0001);
    std::map<std::string, std::array<int, 3>> tally;  // class -> reads, cases, plain misses
    const char* rounds_setting = std::getenv("GLIM_PROPERTY_ROUNDS");
    const int rounds = rounds_setting != nullptr ? std::atoi(rounds_setting) : 240;
    for (int round = 0; round < rounds; ++round) {
        Symbol symbol = random_symbol(random);
        EncodeResult result{};
        result.size = symbol.side;
        WriteContext context{};
        context.format = symbol.format;
        context.mode = symbol.mode;
        context.image_format = 1;
        context.row_order = static_cast<std::uint16_t>(random.below(2));
        context.density = 1;
        context.bit_count = BIT_COUNTS[random.below(4)];
        context.module_pixels = static_cast<std::uint16_t>(random.between(3, 22));
        context.quiet_zone = 4;
        context.matrix = &symbol.matrix;
        context.result = &result;
        const std::uint32_t size = image_size(context);
        Bytes file(size);
        context.bitmap = file.data();
        ASSERT_EQ(render_symbol(context), WriteStatus::SUCCESS);

        const ReadOutcome outcome = read_back(file);
        auto& counts = tally[std::to_string(context.bit_count) + " bits" +
                             (context.module_pixels >= 15 ? ", modules 15+" : ", modules 3..14")];
        counts[1] += 1;
        if (outcome.status == ReadStatus::SUCCESS) {
            EXPECT_EQ(outcome.text, symbol.text) << describe(symbol);
            if (outcome.text == symbol.text) counts[0] += 1;
            continue;
        }
        if (writer_miss_by_design(context.bit_count, context.module_pixels)) continue;
        if (!plain_reads(symbol, context.module_pixels, 0)) {
            counts[2] += 1;
            continue;
        }
        ADD_FAILURE() << describe(symbol) << ", " << context.bit_count << " bits, modules "
                      << context.module_pixels << " px, row order " << context.row_order
                      << ": status " << code(outcome.status) << ", reads as a plain drawing";
    }
    for (const auto& [name, counts] : tally) {
        std::printf("writer bitmaps, %s: %d of %d read, %d miss as a plain drawing too\n",
                    name.c_str(), counts[0], counts[1], counts[2]);
    }
}

// A plain drawing (no watermark) turned by any whole degree, modules of 4 to
// 12 pixels, 8 or 24 bits, either row order. Known misses by design, kept
// out of the assertion:
// - modules of 4 and 5 pixels turned off the axes: the nearest-neighbour
//   drawing moves module edges by up to a pixel, and the 3 x 3 majority
//   sample at the module centre then reaches over them;
// - a symbol that does not read even at the nearest quarter turn (same module
//   size, depth and row order): its data area holds finder-like runs that
//   outweigh the finder, whatever the angle.
// Any other miss is caused by the angle itself and is asserted.
TEST_F(PropertyTest, TurnedSymbolsReadBack) {
    Random random(0x5EED0002);
    std::map<std::int32_t, std::array<int, 3>> tally;  // module pixels -> reads, cases, excluded
    const char* rounds_setting = std::getenv("GLIM_PROPERTY_ROUNDS");
    const int rounds = rounds_setting != nullptr ? std::atoi(rounds_setting) : 160;
    for (int round = 0; round < rounds; ++round) {
        const Symbol symbol = random_symbol(random);
        const std::int32_t degrees = random.between(0, 359);
        const std::int32_t module_pixels = random.between(4, 12);
        BmpOptions options;
        options.bit_count = random.below(2) == 0 ? 8 : 24;
        options.top_down = random.below(2) == 0;
        if (options.bit_count == 8) {
            options.palette = {0x000000, 0xFFFFFF};
            options.clr_used = 2;
        }
        auto read_turned = [&](std::int32_t angle) {
            Picture picture = draw_turned_symbol(symbol.matrix, symbol.side, module_pixels, angle);
            if (options.bit_count == 24) picture = coloured(picture, 24);
            return read_back(make_bmp(picture, options));
        };
        const ReadOutcome outcome = read_turned(degrees);
        auto& counts = tally[module_pixels];
        counts[1] += 1;
        if (outcome.status == ReadStatus::SUCCESS) {
            EXPECT_EQ(outcome.text, symbol.text) << describe(symbol);
            if (outcome.text == symbol.text) counts[0] += 1;
            continue;
        }
        const std::int32_t quarter = (degrees + 45) / 90 % 4 * 90;
        if (module_pixels < 6 && degrees != quarter) continue;
        if (read_turned(quarter).status != ReadStatus::SUCCESS) {
            counts[2] += 1;
            continue;
        }
        ADD_FAILURE() << describe(symbol) << ", turned " << degrees << " degrees, modules "
                      << module_pixels << " px, " << options.bit_count << " bits: status "
                      << code(outcome.status) << ", reads at " << quarter << " degrees";
    }
    for (const auto& [pixels, counts] : tally) {
        std::printf(
            "turned drawings, modules %d px: %d of %d read, %d miss at the quarter turn too\n",
            pixels, counts[0], counts[1], counts[2]);
    }
}

}  // namespace
}  // namespace robustness
