// Damaged symbols through the real programs: modules flipped in a BMP that
// glimko wrote. Up to the reader's correction limit (0, 1, 2, 2, 3, 3, 4, 6
// codewords for M1 .. M4-Q) the text comes back and the report counts the
// repaired codewords; one codeword more ends with status 21 or 22.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_samples.h"
#include "e2e/e2e_support.h"
#include "symbol/bmp_layout.h"

using namespace glim;

namespace {

// The index is the FormatNumber, in the order of e2e::FORMAT_NAMES. The 0 for M1 leaves only the
// undamaged pass in the within-limit test, and a single damaged codeword must already fail in the
// other.
constexpr std::array<int, 8> READER_LIMIT = {0, 1, 2, 2, 3, 3, 4, 6};
// This is also the module size handed to glimko on its command line. flip_module computes pixel
// positions from it, so both must use the same value or the flips land on the wrong modules.
constexpr int MODULE_PIXELS = 6;
constexpr int QUIET = 4;

// Inverts module (x, y) of a 24-bit BMP that glimko wrote (rows bottom up,
// a quiet zone of 4 modules, the 10-pixel band at the bottom).
void flip_module(std::vector<std::uint8_t>& bmp, int x, int y) {
    const std::uint8_t* info = bmp.data() + FILE_HEADER_SIZE;
    const int width = get_i32(info + BI_WIDTH);
    const int height = get_i32(info + BI_HEIGHT);
    // Rows are padded to a multiple of 4 bytes: a width of 114 pixels needs 342 bytes, and (2736 +
    // 31) / 32 * 4 gives 344.
    const std::size_t stride = static_cast<std::size_t>((width * 24 + 31) / 32) * 4;
    const std::size_t data_at = get_u32(bmp.data() + BF_OFF_BITS);
    for (int j = 0; j < MODULE_PIXELS; ++j) {
        const int picture_row = (QUIET + y) * MODULE_PIXELS + j;
        // picture_row counts from the top while the file stores the bottom row first, hence the
        // reversal. Counting from the top also means that the band below the symbol needs no
        // offset: module row 0 starts at picture row 24, which is file row height - 25.
        std::uint8_t* row = bmp.data() + data_at + stride * static_cast<std::size_t>(height - 1 - picture_row);
        // Sample the module's centre pixel to learn its colour, then paint the other one.
        const int centre = (QUIET + x) * MODULE_PIXELS + MODULE_PIXELS / 2;
        // Only the blue byte is tested, which is enough for black and white modules. Each pixel
        // row is sampled before it is painted, so no row depends on the one painted before it.
        const std::uint8_t flipped = row[3 * centre] >= 128 ? 0 : 255;
        for (int i = 0; i < MODULE_PIXELS; ++i) {
            const std::size_t at = 3 * static_cast<std::size_t>((QUIET + x) * MODULE_PIXELS + i);
            row[at] = row[at + 1] = row[at + 2] = flipped;
        }
    }
}

// Flips one module in each of `count` distinct codewords, chosen with `rng`.
void damage_codewords(std::vector<std::uint8_t>& bmp, FormatNumber format, int count, std::mt19937& rng) {
    // placement_order and codeword_bits must describe the same bit stream: position n in the order
    // is the module that holds bit n. Error correction codewords are in the list too, so they can
    // be damaged like data codewords.
    const std::vector<std::pair<int, int>> order = e2e::placement_order(e2e::symbol_side(format));
    const std::vector<int> bits = e2e::codeword_bits(format);
    std::vector<int> first_bit(bits.size(), 0);
    // Running sums turn codeword lengths into start positions. For M1 the lengths 8, 8, 4, 8, 8
    // give the starts 0, 8, 16, 20, 28, so the short codeword shifts those after it by only 4.
    for (std::size_t i = 1; i < bits.size(); ++i) first_bit[i] = first_bit[i - 1] + bits[i - 1];
    std::vector<std::size_t> codewords(bits.size());
    for (std::size_t i = 0; i < codewords.size(); ++i) codewords[i] = i;
    // Taking the first `count` entries of a shuffled list keeps the codewords distinct, so the
    // number of wrong codewords is exactly `count`. Nothing checks the range: `count` must not
    // exceed the number of codewords.
    std::shuffle(codewords.begin(), codewords.end(), rng);
    for (int k = 0; k < count; ++k) {
        const std::size_t cw = codewords[static_cast<std::size_t>(k)];
        // The remainder by the codeword's own length keeps the flip inside it. In M1's codeword 2
        // only bits 16 to 19 can be hit; a fixed 8 could spill into codeword 3 and damage the
        // wrong one.
        const int bit = first_bit[cw] + static_cast<int>(rng() % static_cast<unsigned>(bits[cw]));
        const auto [x, y] = order[static_cast<std::size_t>(bit)];
        flip_module(bmp, x, y);
    }
}

// The report has three wordings, and the singular one carries no number, so each count must be
// matched with its own form.
std::string correction_line(int count) {
    if (count == 0) return "    Normal symbol read\n";
    if (count == 1) return "    Correct a Symbol\n";
    return "    Correct " + std::to_string(count) + " Symbols\n";
}

// One sample of each format, the longest texts so that every codeword carries data.
constexpr std::array<std::size_t, 8> SAMPLE_OF_FORMAT = {0, 2, 5, 8, 13, 18, 23, 28};

// glimko writes sample `s` as format `format` into `bmp`, 6 pixels a module.
testing::AssertionResult write_sample(const e2e::Sample& s, FormatNumber format,
                                      const std::string& bmp) {
    const e2e::RunResult written = e2e::run_program(
        GLIMKO_PATH, {std::to_string(static_cast<int>(s.mode)), std::to_string(format),
                      std::string("*") + s.text, bmp, std::to_string(MODULE_PIXELS)});
    if (written.out.find("    success!!\n") == std::string::npos) {
        return testing::AssertionFailure() << written.out;
    }
    return testing::AssertionSuccess();
}

// For each format, `rounds` copies of its sample with each count of damaged
// codewords in counts(limit) (first and last, the format's reader limit
// given), read by glimsa with `options`; `check` sees the sample, the count
// and glimsa's run.
template <typename Counts, typename Check>
void read_damaged_samples(std::uint32_t seed, Counts counts, int rounds,
                          const std::vector<std::string>& options, Check check) {
    const e2e::TempDir dir;
    std::mt19937 rng(seed);
    for (FormatNumber f = 0; f < 8; ++f) {
        const e2e::Sample& s = e2e::SAMPLES[SAMPLE_OF_FORMAT[f]];
        const std::string clean = dir.file("clean" + std::to_string(f) + ".bmp");
        ASSERT_TRUE(write_sample(s, f, clean));
        const auto [first, last] = counts(READER_LIMIT[f]);
        for (int count = first; count <= last; ++count) {
            for (int round = 0; round < rounds; ++round) {
                SCOPED_TRACE(std::string(e2e::FORMAT_NAMES[f]) + ", " + std::to_string(count) + " codewords, round " +
                             std::to_string(round));
                std::vector<std::uint8_t> bmp = e2e::read_file(clean);
                damage_codewords(bmp, f, count, rng);
                const std::string damaged = dir.file("damaged.bmp");
                e2e::write_file(damaged, bmp);
                std::vector<std::string> arguments = {damaged};
                arguments.insert(arguments.end(), options.begin(), options.end());
                check(s, count, e2e::run_program(GLIMSA_PATH, arguments));
            }
        }
    }
}

// damage_codewords indexes the placement order with bit numbers derived from the codeword lengths.
// Equal totals show that no bit number can run past the order's end and that no data module is out
// of reach.
TEST(Damage, PlacementCoversEveryDataModule) {
    constexpr std::array<std::size_t, 4> DATA_MODULES = {36, 80, 132, 192};
    // One format for each symbol side is enough for the module count; the side then selects the
    // expected value, 11 giving index 0 and 17 giving index 3.
    for (FormatNumber f : {0, 1, 3, 5}) {
        const std::vector<int> bits = e2e::codeword_bits(f);
        int total = 0;
        for (int b : bits) total += b;
        const std::size_t v = static_cast<std::size_t>(e2e::symbol_side(f) - 11) / 2;
        EXPECT_EQ(e2e::placement_order(e2e::symbol_side(f)).size(), DATA_MODULES[v]);
        EXPECT_EQ(static_cast<std::size_t>(total), DATA_MODULES[v]);
    }
}

TEST(Damage, WithinLimitCorrectedAndCounted) {
    read_damaged_samples(
        20261218,
        [](int limit) {
            return std::pair{0, limit};
        },
        2, {"@ts"},
        [](const e2e::Sample& s, int count, const e2e::RunResult& read) {
            EXPECT_NE(read.out.find("    Read data = \"" + std::string(s.text) + "\"\n"),
                      std::string::npos)
                << read.out;
            EXPECT_NE(read.out.find(correction_line(count)), std::string::npos) << read.out;
        });
}

TEST(Damage, BeyondLimitFails) {
    read_damaged_samples(
        4242,
        [](int limit) {
            return std::pair{limit + 1, limit + 2};
        },
        3, {},
        [](const e2e::Sample&, int, const e2e::RunResult& read) {
            EXPECT_TRUE(read.out == "?E021\n" || read.out == "?E022\n") << read.out;
        });
}

// The counted repairs in the report, byte for byte.
TEST(Damage, CorrectedReportMatchesGolden) {
    struct Golden {
        const char* name;
        std::size_t sample;
        int count;
    };
    static constexpr std::array<Golden, 2> CASES = {{
        {"report_m2l_correct_1", 2, 1},
        {"report_m4q_correct_3", 28, 3},
    }};
    const e2e::TempDir dir;
    std::mt19937 rng(7);
    for (const Golden& g : CASES) {
        SCOPED_TRACE(g.name);
        const e2e::Sample& s = e2e::SAMPLES[g.sample];
        const std::string bmp = dir.file(std::string(g.name) + ".bmp");
        ASSERT_TRUE(write_sample(s, s.format, bmp));
        std::vector<std::uint8_t> bytes = e2e::read_file(bmp);
        damage_codewords(bytes, s.format, g.count, rng);
        e2e::write_file(bmp, bytes);
        const e2e::RunResult read = e2e::run_program(GLIMSA_PATH, {bmp, "@ts"});
        const std::string expected = e2e::golden_report(g.name);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(read.out, expected);
    }
}

}  // namespace
