// The symbols glimko writes are real: every format at every depth, written by
// the program to a BMP file, is read back by sampling each module and must
// give the encoder's matrix; the console picture of the same run must show it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encode/symbol_matrix.h"
#include "glimko/writer_support.h"
#include "support/status_print.h"
#include "support/write_symbol.h"

using namespace glim;
using enum glim::Mode;

namespace {

using writer_test::Picture;
using writer_test::TempDir;

struct Sample {
    FormatNumber format;
    Mode mode;
    std::string text;
};

const Sample SAMPLES[] = {
    {0, NUMERIC, "01234"},     {1, ALPHANUMERIC, "ABC12"},
    {2, MIXED, "12345"},       {3, BYTE, "Vesk!"},
    {4, MIXED, "HELLO"},       {5, KANJI, "\x93\xFA\x96\x7B\x8C\xEA"},  // three kanji in Shift_JIS
    {6, MIXED, "M4-M 123456"}, {7, BYTE, "Q level"},
};

bool is_dark(std::uint32_t bgr) {
    const std::uint32_t sum = (bgr >> 16 & 0xFF) + (bgr >> 8 & 0xFF) + (bgr & 0xFF);
    return sum < 3 * 128;
}

// Module (x, y) by majority over its p x p pixels: a watermark dot covers at
// most 4 of any 9 pixels, so it never outvotes the module.
int sample_module(const Picture& picture, int x, int y, int p, int q) {
    int dark = 0;
    for (int dy = 0; dy < p; ++dy) {
        for (int dx = 0; dx < p; ++dx)
            dark += is_dark(picture.colour((q + x) * p + dx, (q + y) * p + dy));
    }
    return 2 * dark > p * p ? 1 : 0;
}

// The console picture's rows as 0/1 strings: "　　" then ■ (81 A1) or 　 (81 40).
std::vector<std::string> console_rows(const std::string& out) {
    std::vector<std::string> rows;
    std::size_t at = 0;
    while ((at = out.find("\n\x81\x40\x81\x40", at)) != std::string::npos) {
        at += 5;
        std::string row;
        while (at + 1 < out.size() && out[at] == '\x81' &&
               (out[at + 1] == '\xA1' || out[at + 1] == '\x40')) {
            row += out[at + 1] == '\xA1' ? '1' : '0';
            at += 2;
        }
        if (!row.empty() && out[at] == '\n') rows.push_back(row);
        --at;
    }
    return rows;
}

TEST(SymbolReadback, EveryFormatAtEveryDepthReadsBackAsTheEncodersMatrix) {
    const int pixel_sizes[] = {3, 4, 5, 7, 11, 16, 22};
    int run = 0;
    for (const Sample& sample : SAMPLES) {
        ModuleMatrix matrix{};
        std::uint16_t written = 0;
        ASSERT_EQ(
            test_support::write_symbol(matrix, sample.text, sample.mode, sample.format, &written),
            WriteStatus::SUCCESS)
            << sample.format;
        const int side = written;

        for (int bits : {1, 4, 8, 24}) {
            const int p = pixel_sizes[run++ % 7];
            SCOPED_TRACE("format " + std::to_string(sample.format) + ", " + std::to_string(bits) +
                         " bits, p = " + std::to_string(p));
            TempDir dir;
            const writer_test::RunResult out = writer_test::run_glimko(
                {std::to_string(static_cast<int>(sample.mode)), std::to_string(sample.format),
                 "*" + sample.text, "s.bmp/" + std::to_string(bits), std::to_string(p)},
                dir.path());
            ASSERT_NE(out.out.find("    success!!\n"), std::string::npos);

            const std::vector<std::uint8_t> file = writer_test::read_file(dir.file("s.bmp"));
            Picture picture;
            ASSERT_TRUE(writer_test::decode_dib(file.data(), file.size(), true, picture));
            ASSERT_EQ(picture.bit_count, bits);
            ASSERT_EQ(picture.width, (side + 8) * p);

            const std::vector<std::string> rows = console_rows(out.out);
            ASSERT_EQ(rows.size(), static_cast<std::size_t>(side));
            for (int y = 0; y < side + 8; ++y) {
                std::string sampled, expected;
                for (int x = 0; x < side + 8; ++x) {
                    const int mx = x - 4, my = y - 4;
                    const bool inside = mx >= 0 && my >= 0 && mx < side && my < side;
                    sampled += static_cast<char>('0' + sample_module(picture, mx, my, p, 4));
                    expected += inside ? static_cast<char>('0' + module_at(matrix, mx, my)) : '0';
                }
                EXPECT_EQ(sampled, expected) << "module row " << y - 4;
                if (y >= 4 && y < side + 4) {
                    EXPECT_EQ(rows[y - 4], expected.substr(4, side)) << "console row " << y - 4;
                }
            }
        }
    }
}

}  // namespace
