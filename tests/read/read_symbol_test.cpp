// Whole read attempts on one slice's BinaryImage through the reader core:
// drawn symbols in every quarter turn, damaged, stretched or holding no text.
#include "read/read_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encode/rs_encoder.h"
#include "locate/drawn_symbol.h"
#include "support/status_print.h"
#include "support/workspace.h"

using namespace glim;
using enum glim::ReadStatus;
using enum glim::Mode;

namespace {

// One attempt on a BinaryImage that covers the whole image as its region.
struct Attempt {
    std::array<char, READ_TEXT_SIZE> text{};
    SymbolInfo info{};
    ReadStatus status = SUCCESS;
};

Attempt attempt_on(BitImage& image) {
    Attempt attempt;
    ReadContext context{};
    context.image_width = image.width;
    context.image_height = image.height;
    context.region_width = image.width;
    context.region_height = image.height;
    context.binary_image = image.bytes.data();
    context.finder_scratch = &test_support::finder_scratch();
    attempt.status = read_symbol(context, attempt.text, attempt.info);
    return attempt;
}

TEST(ReadSymbol, InvalidContextLeavesTheSummaryAlone) {
    BitImage image(100, 100);
    std::array<char, READ_TEXT_SIZE> text{};
    SymbolInfo info{7, 7, 7, 7, 7, {}};
    ReadContext context{};
    context.image_width = 100;
    context.image_height = 100;
    context.region_width = 0;
    context.region_height = 100;
    context.binary_image = image.bytes.data();
    context.finder_scratch = &test_support::finder_scratch();
    EXPECT_EQ(read_symbol(context, text, info), REGION_INVALID);
    EXPECT_EQ(info.version, 7);
    EXPECT_EQ(info.corrected, 7);
    context.image_width = 0;
    EXPECT_EQ(read_symbol(context, text, info), IMAGE_SIZE_INVALID);
    EXPECT_EQ(info.used_percent, 7);
}

TEST(ReadSymbol, LocatorFailureLeavesTheSummaryZero) {
    BitImage blank(200, 150);
    Attempt attempt = attempt_on(blank);
    EXPECT_EQ(attempt.status, FINDER_NOT_FOUND);
    EXPECT_EQ(attempt.info.version, 0);
    EXPECT_EQ(attempt.info.ec_level, 0);
    EXPECT_EQ(attempt.info.corrected, 0);
    EXPECT_EQ(attempt.info.used_percent, 0);
}

struct SymbolCase {
    std::uint16_t format;
    Mode mode;
    const char* text;
    std::uint16_t version;
    std::uint16_t ec_level;
};

const SymbolCase SYMBOLS[] = {
    {0, NUMERIC, "01234", 1, 99},      {1, ALPHANUMERIC, "AB-12", 2, 0},
    {2, NUMERIC, "1234567", 2, 1},     {3, BYTE, "attempt", 3, 0},
    {4, ALPHANUMERIC, "READ 4", 3, 1}, {5, BYTE, "fifteen bytes!", 4, 0},
    {6, NUMERIC, "20261218", 4, 1},    {7, ALPHANUMERIC, "M4-Q", 4, 2},
};

// Drawn symbols that the design does not read: with the finder at the
// bottom or on the right, data runs on the same rows or columns come first on
// the line and look like a finder (only the first hit of a line counts), so
// the finder's own band is cut short or a false pattern is taken.
struct KnownMiss {
    std::uint16_t format;
    std::int32_t quarter_turns;
    std::int32_t pitch;
    ReadStatus status;
};
const KnownMiss KNOWN_MISSES[] = {
    {4, 2, 4,
     FINDER_UNCONFIRMED},  // M3-M "READ 4", finder bottom right: its columns hit data first
    {4, 2, 9, FINDER_UNCONFIRMED},
    {5, 1, 9,
     ANGLE_UNCORRECTABLE},  // M4-L, finder top right: a row hit spans data, separator and ring
    {6, 2, 9, FINDER_UNCONFIRMED},  // M4-M, finder bottom right
};

TEST(ReadSymbol, ReadsDrawnSymbolsInEveryQuarterTurn) {
    for (const SymbolCase& c : SYMBOLS) {
        const EncodedSymbol symbol = encode_test_symbol(c.format, c.mode, c.text);
        ASSERT_EQ(symbol.status, WriteStatus::SUCCESS) << c.text;
        for (std::int32_t k = 0; k < 4; ++k) {
            for (const std::int32_t pitch : {4, 9}) {
                SCOPED_TRACE(testing::Message() << c.text << " turns " << k << " pitch " << pitch);
                BitImage image(240, 220);
                draw_symbol(image, symbol,
                            Placement{3 * pitch + 5, 2 * pitch + 7, pitch, pitch, k});
                const Attempt attempt = attempt_on(image);
                const KnownMiss* miss = nullptr;
                for (const KnownMiss& m : KNOWN_MISSES) {
                    if (m.format == c.format && m.quarter_turns == k && m.pitch == pitch) {
                        miss = &m;
                    }
                }
                if (miss != nullptr) {
                    EXPECT_EQ(attempt.status, miss->status) << "known miss";
                    continue;
                }
                ASSERT_EQ(attempt.status, SUCCESS);
                EXPECT_STREQ(attempt.text.data(), c.text);
                EXPECT_EQ(attempt.info.version, c.version);
                EXPECT_EQ(attempt.info.ec_level, c.ec_level);
                EXPECT_EQ(attempt.info.corrected, 0);
                EXPECT_GT(attempt.info.used_percent, 0);
            }
        }
    }
}

// Paints module (x, y) of an upright drawn symbol light or dark.
void paint_module(BitImage& image, const Placement& at, std::int32_t x, std::int32_t y, bool dark) {
    image.fill_rect(at.left + x * at.pitch_x, at.top + y * at.pitch_y, at.pitch_x, at.pitch_y,
                    dark);
}

TEST(ReadSymbol, DamageIsCorrectedOrReported) {
    const EncodedSymbol symbol = encode_test_symbol(5, BYTE, "fifteen bytes!");
    ASSERT_EQ(symbol.status, WriteStatus::SUCCESS);
    const Placement at{30, 30, 8, 8, 0};
    auto flip = [&](BitImage& image, std::int32_t x, std::int32_t y) {
        paint_module(image, at, x, y,
                     module_at(symbol.matrix, static_cast<std::uint16_t>(x),
                               static_cast<std::uint16_t>(y)) == 0);
    };

    {
        SCOPED_TRACE("one module of the first codeword");
        BitImage image(220, 220);
        draw_symbol(image, symbol, at);
        flip(image, 16, 16);
        const Attempt attempt = attempt_on(image);
        ASSERT_EQ(attempt.status, SUCCESS);
        EXPECT_STREQ(attempt.text.data(), "fifteen bytes!");
        EXPECT_EQ(attempt.info.corrected, 1);
    }
    {
        SCOPED_TRACE("four format modules");
        BitImage image(220, 220);
        draw_symbol(image, symbol, at);
        for (std::int32_t y = 1; y <= 4; ++y) {
            flip(image, 8, y);
        }
        EXPECT_EQ(attempt_on(image).status, FORMAT_UNCORRECTABLE);
    }
    {
        SCOPED_TRACE("a blot over many codewords");
        BitImage image(220, 220);
        draw_symbol(image, symbol, at);
        for (std::int32_t y = 10; y < 17; ++y) {
            for (std::int32_t x = 9; x < 17; ++x) {
                flip(image, x, y);
            }
        }
        const ReadStatus status = attempt_on(image).status;
        EXPECT_TRUE(status == DATA_UNCORRECTABLE || status == DATA_ERROR) << code(status);
    }
}

TEST(ReadSymbol, StretchedSymbolReads) {
    const EncodedSymbol symbol = encode_test_symbol(6, ALPHANUMERIC, "WIDER 10");
    ASSERT_EQ(symbol.status, WriteStatus::SUCCESS);
    struct Case {
        Placement at;
        ReadStatus status;
    };
    // 10 % and 12.5 % wider read; at 20 % the ring down the finder is no
    // longer within a tenth of the width measured across it, and no band
    // sees the ring on the left.
    const Case cases[] = {{{40, 30, 11, 10, 0}, SUCCESS},
                          {{40, 30, 9, 8, 0}, SUCCESS},
                          {{40, 30, 6, 5, 0}, ORIENTATION_UNKNOWN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.at.pitch_x << " x " << c.at.pitch_y);
        BitImage image(280, 240);
        draw_symbol(image, symbol, c.at);
        const Attempt attempt = attempt_on(image);
        ASSERT_EQ(attempt.status, c.status);
        if (c.status == SUCCESS) {
            EXPECT_STREQ(attempt.text.data(), "WIDER 10");
        }
    }
}

TEST(ReadSymbol, BitStreamThatIsNoTextIsADataError) {
    // An M4-L symbol with valid Reed-Solomon codewords whose first mode
    // indicator is 7, which no M4 segment has: the decoder's 31 is reported
    // as 22 by every try.
    EncodedSymbol symbol;
    symbol.side = 17;
    SymbolLayout layout{};
    load_symbol_parameters(layout, 5);
    layout.modules = &symbol.matrix;
    layout.matrix_width = MAX_SIDE;
    layout.matrix_height = MAX_SIDE;
    symbol.matrix.bytes = FUNCTION_TEMPLATE;
    std::array<std::uint8_t, 24> data{};  // M4: 24 codewords
    data[0] = 0xE0;
    std::array<std::uint8_t, 24> codewords{};
    rs_encode(codewords, data, layout.data_codewords, layout.ec_codewords);
    place_codewords(codewords, layout);
    select_mask(layout);
    write_format_info(layout, static_cast<std::uint16_t>(5 * 4 + layout.mask_pattern));

    BitImage image(220, 220);
    draw_symbol(image, symbol, Placement{30, 30, 8, 8, 0});
    const Attempt attempt = attempt_on(image);
    EXPECT_EQ(attempt.status, DATA_ERROR);
    EXPECT_EQ(attempt.info.version, 4);
    EXPECT_EQ(attempt.info.ec_level, 0);
}

}  // namespace
