// The malformed-bitmap corpus as one table run through the real glimsa: files
// cut at every header boundary, every bit count 0..32, compression values,
// zero, negative and oversized dimensions, lying biSizeImage and bfOffBits,
// colour tables of every length, and seeded random mutations of valid files.
// Each row names the console line glimsa must print (the text, or ?E and the
// status) and glimsa must end by itself with that status as its exit code:
// never a signal, never the time limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "encode/symbol_matrix.h"
#include "encode/write_context.h"
#include "robustness/robustness_support.h"
#include "support/status_print.h"
#include "support/write_symbol.h"

using namespace glim;
using enum glim::Mode;

namespace robustness {
namespace {

constexpr int TIME_LIMIT_SECONDS = 60;
const std::string TEXT = "01234";
const std::string READ = TEXT + "\n";

std::string code(int status) {
    char line[8];
    std::snprintf(line, sizeof line, "?E%03d\n", status);
    return line;
}

// Every line of a failed read: what rows taken for another layout may give.
std::set<std::string> failure_lines() {
    return {code(1),  code(2),  code(3),   code(4),   code(11),  code(21),
            code(22), code(31), code(41),  code(43),  code(121), code(122),
            code(123), code(151)};
}

// The symbol of TEXT (numeric, M1) drawn upright with 4-pixel modules.
Picture symbol_picture() {
    static const Picture picture = [] {
        ModuleMatrix matrix{};
        std::uint16_t side = 0;
        if (test_support::write_symbol(matrix, TEXT, NUMERIC, 0, &side) != WriteStatus::SUCCESS)
            std::abort();
        return draw_turned_symbol(matrix, side, 4, 0);
    }();
    return picture;
}

// A valid file of the symbol: black and white entries (the last one white)
// for 1 and 4 bits, a grey ramp for 8 bits, plain colours for 24 bits.
Bytes valid_file(std::uint16_t bit_count, BmpOptions options = {}) {
    options.bit_count = bit_count;
    Picture picture = symbol_picture();
    if (bit_count == 8 && options.palette.empty()) {
        for (std::uint32_t& value : picture.values) value = value == 0 ? 0 : 255;
    } else if (options.palette.empty()) {
        picture = coloured(picture, bit_count);
    }
    return make_bmp(picture, options);
}

Bytes with32(Bytes file, std::size_t at, std::uint32_t value) {
    put_le32(file, at, value);
    return file;
}

Bytes with16(Bytes file, std::size_t at, std::uint16_t value) {
    put_le16(file, at, value);
    return file;
}

Bytes cut(const Bytes& file, std::size_t length) {
    return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
}

struct Row {
    std::string name;
    Bytes file;
    std::set<std::string> expected;  // one line; two where the loader may choose
};

std::uint32_t stride_of(std::uint32_t width, std::uint32_t bit_count) {
    return (width * bit_count + 31) / 32 * 4;
}

std::vector<Row> header_rows() {
    std::vector<Row> rows;
    const Bytes b24 = valid_file(24);
    const Bytes b8 = valid_file(8);
    const std::uint32_t width = static_cast<std::uint32_t>(symbol_picture().width);
    const std::uint32_t height = static_cast<std::uint32_t>(symbol_picture().height);
    const std::uint32_t rows24 = stride_of(width, 24) * height;

    for (const std::uint16_t bits : {1, 4, 8, 24}) {
        rows.push_back({"valid " + std::to_string(bits) + " bits", valid_file(bits), {READ}});
        BmpOptions top_down;
        top_down.top_down = true;
        rows.push_back(
            {"top-down " + std::to_string(bits) + " bits", valid_file(bits, top_down), {READ}});
    }

    // Cut at every header boundary and inside the colour table and rows.
    for (const std::size_t length : {0, 1, 2, 13}) {
        rows.push_back({"cut at " + std::to_string(length), cut(b24, length), {code(121)}});
    }
    for (const std::size_t length : {14, 15, 18, 30, 53}) {
        rows.push_back({"cut inside the info header at " + std::to_string(length),
                        cut(b24, length),
                        {code(121)}});
    }
    rows.push_back({"headers only, 24 bits", cut(b24, 54), {code(122)}});
    rows.push_back({"cut inside the rows", cut(b24, 54 + rows24 / 2), {code(122)}});
    rows.push_back({"one byte short", cut(b24, b24.size() - 1), {code(122)}});
    rows.push_back({"cut inside the colour table", cut(b8, 54 + 512), {code(122)}});
    rows.push_back({"colour table only", cut(b8, 54 + 1024), {code(122)}});
    rows.push_back({"not BM", with16(b24, 0, 0x4142), {code(121)}});
    {
        BmpOptions v5;
        v5.info_size = 124;
        const Bytes file = valid_file(24, v5);
        // The loader may count a cut larger header as a short header or short data.
        rows.push_back({"124-byte header cut at 100", cut(file, 100), {code(121), code(122)}});
    }

    // Every bit count 0..32; the four accepted ones as real files of their
    // depth. 16 and 32 bits are read too, but the 24-bit rows of this file
    // are no picture in them.
    for (std::uint16_t bits = 0; bits <= 32; ++bits) {
        if (bits == 1 || bits == 4 || bits == 8 || bits == 24) continue;
        rows.push_back({"bit count " + std::to_string(bits), with16(b24, BI_BIT_COUNT_AT, bits),
                        bits == 16 || bits == 32 ? failure_lines() : std::set{code(121)}});
    }

    // Of the compressions only RLE8 goes with 8 bits per pixel, and plain
    // rows read as runs are no picture.
    rows.push_back({"compression 0", with32(b24, BI_COMPRESSION_AT, 0), {READ}});
    for (const std::uint32_t compression : {1u, 2u, 3u, 4u, 5u, 6u, 0x80000000u, 0xFFFFFFFFu}) {
        rows.push_back({"compression " + std::to_string(compression),
                        with32(b8, BI_COMPRESSION_AT, compression),
                        compression == 1 ? failure_lines() : std::set{code(121)}});
    }

    // Dimensions: zero loads empty (binarization 41), tiny ones leave no
    // region (43), a negative width is a damaged header (123), anything beyond
    // the limits is too large (122) on its full value.
    rows.push_back({"width 0", with32(b24, BI_WIDTH_AT, 0), {code(41)}});
    rows.push_back({"height 0", with32(b24, BI_HEIGHT_AT, 0), {code(41)}});
    rows.push_back({"width 3", with32(b24, BI_WIDTH_AT, 3), {code(43)}});
    rows.push_back({"width 4", with32(b24, BI_WIDTH_AT, 4), {code(43)}});
    rows.push_back({"height 4", with32(b24, BI_HEIGHT_AT, 4), {code(43)}});
    rows.push_back(
        {"width negative",
         with32(b24, BI_WIDTH_AT, static_cast<std::uint32_t>(-static_cast<std::int32_t>(width))),
         {code(123)}});
    rows.push_back({"width -1", with32(b24, BI_WIDTH_AT, 0xFFFFFFFFu), {code(123)}});
    rows.push_back({"width 1921", with32(b24, BI_WIDTH_AT, 1921), {code(122)}});
    rows.push_back({"width 65636", with32(b24, BI_WIDTH_AT, 65636), {code(122)}});
    rows.push_back({"width 65536 + width", with32(b24, BI_WIDTH_AT, 65536 + width), {code(122)}});
    rows.push_back({"width 2^31 - 1", with32(b24, BI_WIDTH_AT, 0x7FFFFFFFu), {code(122)}});
    rows.push_back({"height 1281", with32(b24, BI_HEIGHT_AT, 1281), {code(122)}});
    rows.push_back(
        {"height 65536 + height", with32(b24, BI_HEIGHT_AT, 65536 + height), {code(122)}});
    rows.push_back({"height -1281",
                    with32(b24, BI_HEIGHT_AT, static_cast<std::uint32_t>(-1281)),
                    {code(122)}});
    rows.push_back({"height -2^31", with32(b24, BI_HEIGHT_AT, 0x80000000u), {code(122)}});
    {
        Picture blank;
        blank.width = 1920;
        blank.height = 1280;
        blank.values.assign(1920u * 1280u, 1);
        BmpOptions one_bit;
        one_bit.bit_count = 1;
        rows.push_back({"1920 x 1280 blank, 1 bit", make_bmp(blank, one_bit), {code(1)}});
        Bytes larger = make_bmp(blank, one_bit);
        rows.push_back({"1921 x 1280, 1 bit", with32(larger, BI_WIDTH_AT, 1921), {code(122)}});
    }

    // biSizeImage: 0 and the exact size read; less than the rows need, or
    // more than the file holds, is 122 (without allocating what it claims).
    rows.push_back({"biSizeImage exact", with32(b24, BI_SIZE_IMAGE_AT, rows24), {READ}});
    rows.push_back(
        {"biSizeImage one short", with32(b24, BI_SIZE_IMAGE_AT, rows24 - 1), {code(122)}});
    rows.push_back({"biSizeImage 1", with32(b24, BI_SIZE_IMAGE_AT, 1), {code(122)}});
    rows.push_back({"biSizeImage one more than the file",
                    with32(b24, BI_SIZE_IMAGE_AT, rows24 + 1),
                    {code(122)}});
    rows.push_back(
        {"biSizeImage 2^31 - 1", with32(b24, BI_SIZE_IMAGE_AT, 0x7FFFFFFFu), {code(122)}});
    rows.push_back(
        {"biSizeImage 2^32 - 1", with32(b24, BI_SIZE_IMAGE_AT, 0xFFFFFFFFu), {code(122)}});

    // bfOffBits before the end of the colour table or past the end of the
    // file is not used: the rows follow the table.
    for (const std::uint32_t offset : {0u, 1u, 14u, 53u, 54u}) {
        rows.push_back(
            {"bfOffBits " + std::to_string(offset), with32(b24, BF_OFF_BITS_AT, offset), {READ}});
    }
    rows.push_back({"bfOffBits 1077 in an 8-bit file", with32(b8, BF_OFF_BITS_AT, 1077), {READ}});
    for (const std::uint32_t past : {1u, 1000u}) {
        rows.push_back({"bfOffBits " + std::to_string(past) + " past the end",
                        with32(b24, BF_OFF_BITS_AT, static_cast<std::uint32_t>(b24.size()) + past),
                        {READ}});
    }
    rows.push_back({"bfOffBits 2^32 - 1", with32(b24, BF_OFF_BITS_AT, 0xFFFFFFFFu), {READ}});
    rows.push_back({"bfOffBits into the rows", with32(b24, BF_OFF_BITS_AT, 58), {code(122)}});
    {
        BmpOptions gap;
        gap.gap = 32;
        rows.push_back({"rows 32 bytes after the table", valid_file(24, gap), {READ}});
        gap.bit_count = 8;
        rows.push_back({"8 bits, rows 32 bytes after the table", valid_file(8, gap), {READ}});
    }

    // biSize outside the info headers 40..124: not an accepted bitmap, or
    // (the field ignored) read as the 40-byte header it starts with.
    for (const std::uint32_t info_size : {0u, 12u, 39u, 125u, 0xFFFFFFFFu}) {
        rows.push_back({"biSize " + std::to_string(info_size),
                        with32(b24, BI_SIZE_AT, info_size),
                        {code(121), READ}});
    }

    // Larger info headers: the table follows biSize bytes of header.
    for (const std::uint32_t info_size : {108u, 124u}) {
        for (const std::uint16_t bits : {1, 8, 24}) {
            BmpOptions larger;
            larger.info_size = info_size;
            rows.push_back(
                {std::to_string(info_size) + "-byte header, " + std::to_string(bits) + " bits",
                 valid_file(bits, larger),
                 {READ}});
            larger.off_bits_set = true;  // a wrong offset: the rows follow the table
            rows.push_back({std::to_string(info_size) + "-byte header, " + std::to_string(bits) +
                                " bits, bfOffBits 0",
                            valid_file(bits, larger),
                            {READ}});
        }
    }
    return rows;
}

// Colour tables of every length: N entries with biClrUsed N (black, then
// white entries), the symbol drawn with indices 0 and 1; with a single entry
// index 1 lies beyond the table and reads black, so nothing is found. And the
// full grey ramp with biClrUsed cutting it: white (255) then reads black.
std::vector<Row> palette_rows() {
    std::vector<Row> rows;
    const Picture picture = symbol_picture();
    for (const std::uint16_t bits : {1, 4, 8}) {
        const std::uint32_t full = 1u << bits;
        for (std::uint32_t entries = 1; entries <= full; ++entries) {
            BmpOptions options;
            options.bit_count = bits;
            options.palette.assign(entries, 0xFFFFFF);
            options.palette[0] = 0x000000;
            options.clr_used = entries == full ? 0 : entries;
            rows.push_back({std::to_string(bits) + " bits, " + std::to_string(entries) + " colours",
                            make_bmp(picture, options),
                            {entries == 1 ? code(1) : READ}});
        }
    }
    const Bytes b8 = valid_file(8);
    for (const std::uint32_t clr_used : {1u, 2u, 100u, 255u, 256u, 257u, 0xFFFFFFFFu}) {
        rows.push_back({"grey ramp, biClrUsed " + std::to_string(clr_used),
                        with32(b8, BI_CLR_USED_AT, clr_used),
                        {clr_used < 256 ? code(1) : READ}});
    }
    {
        // A (white, black) table: the plane follows the table, not the bit.
        BmpOptions options;
        options.bit_count = 1;
        options.palette = {0xFFFFFF, 0x000000};
        Picture inverted = picture;
        for (std::uint32_t& value : inverted.values) value ^= 1;
        rows.push_back({"1 bit, table (white, black)", make_bmp(inverted, options), {READ}});
    }
    return rows;
}

class MalformedBmpTest : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = temp_dir(); }
    void TearDown() override {
        std::remove(path().c_str());
        rmdir(folder_.c_str());
    }
    [[nodiscard]] std::string path() const { return folder_ + "/input.bmp"; }

    // Runs glimsa on the file; checks it ended by itself, printed one line and
    // exited with the status of that line. Returns the line.
    std::string run(const Bytes& file) {
        write_file(path(), file);
        return run_on(path());
    }
    std::string run_on(const std::string& name) {
        const RunResult result = run_program(GLIMSA_PATH, {name}, TIME_LIMIT_SECONDS);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.signal, 0);
        EXPECT_TRUE(result.exited);
        if (result.out.size() == 6 && result.out.compare(0, 2, "?E") == 0) {
            EXPECT_EQ(result.exit_code, std::stoi(result.out.substr(2, 3)));
        } else {
            EXPECT_EQ(result.exit_code, 0) << result.out;
        }
        return result.out;
    }

    void run_rows(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const std::string line = run(row.file);
            EXPECT_TRUE(row.expected.count(line) == 1) << "printed \"" << line << "\"";
        }
    }

    std::string folder_;
};

TEST_F(MalformedBmpTest, HeaderFieldsAndBoundaries) {
    run_rows(header_rows());
}

TEST_F(MalformedBmpTest, ColourTablesOfEveryLength) {
    run_rows(palette_rows());
}

TEST_F(MalformedBmpTest, NotAFile) {
    EXPECT_EQ(run_on(folder_ + "/missing.bmp"), code(121));
    mkdir(path().c_str(), 0700);
    EXPECT_EQ(run_on(path()), code(121));  // a folder named like a bitmap
    rmdir(path().c_str());
}

// Bitmaps written by another program (ImageMagick's convert, when it is
// installed): its 40-byte and 124-byte headers at every depth it chooses
// read, and so does its OS/2 header of 12 bytes.
TEST_F(MalformedBmpTest, FilesOfAnotherProgram) {
    const std::string convert = "/usr/bin/convert";
    if (access(convert.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << convert;
    const std::string source = folder_ + "/source.bmp";
    const std::string converted = folder_ + "/converted.bmp";
    write_file(source, valid_file(24));
    struct Conversion {
        std::vector<std::string> options;
        std::string format;
        std::string expected;
    };
    const Conversion conversions[] = {
        {{"-type", "TrueColor"}, "BMP3", READ}, {{"-type", "TrueColor"}, "BMP", READ},
        {{"-type", "Palette"}, "BMP3", READ},   {{"-type", "Palette"}, "BMP", READ},
        {{"-type", "Bilevel"}, "BMP3", READ},   {{"-type", "Bilevel"}, "BMP", READ},
        {{"-colors", "16"}, "BMP", READ},       {{"-type", "TrueColor"}, "BMP2", READ},
    };
    for (const Conversion& conversion : conversions) {
        std::vector<std::string> args = {source};
        args.insert(args.end(), conversion.options.begin(), conversion.options.end());
        args.push_back(conversion.format + ":" + converted);
        SCOPED_TRACE(conversion.format + " " + conversion.options[1]);
        const RunResult made = run_program(convert, args, TIME_LIMIT_SECONDS);
        ASSERT_TRUE(made.exited && made.exit_code == 0);
        EXPECT_EQ(run_on(converted), conversion.expected);
    }
    std::remove(source.c_str());
    std::remove(converted.c_str());
}

// Seeded mutations of valid files of every depth: some bytes of the headers
// and colour table, or anywhere, set to random or boundary values. Whatever
// comes out must be one of the reader's own lines, and never garbage text.
TEST_F(MalformedBmpTest, RandomMutationsOfValidFiles) {
    const std::set<std::string> allowed = {READ,      code(1),   code(2),  code(3),  code(4),
                                           code(11),  code(21),  code(22), code(41), code(43),
                                           code(121), code(122), code(123), code(151)};
    constexpr std::uint8_t BOUNDARY[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE};
    Random random(0x5EED0003);
    std::array<Bytes, 4> bases = {valid_file(1), valid_file(4), valid_file(8), valid_file(24)};
    BmpOptions v5;
    v5.info_size = 124;
    for (int round = 0; round < 240; ++round) {
        Bytes file = bases[random.below(4)];
        if (round % 8 == 0)
            file = valid_file(static_cast<std::uint16_t>(round % 16 == 0 ? 8 : 24), v5);
        const int changes = random.between(1, 6);
        std::string what;
        for (int c = 0; c < changes; ++c) {
            // Mostly the headers and colour table, sometimes anywhere.
            const std::size_t limit =
                random.below(4) == 0 ? file.size() : std::min<std::size_t>(file.size(), 160);
            const std::size_t at = random.below(static_cast<std::uint32_t>(limit));
            file[at] = random.below(2) == 0 ? BOUNDARY[random.below(6)]
                                            : static_cast<std::uint8_t>(random.below(256));
            what += " " + std::to_string(at);
        }
        if (random.below(8) == 0)
            file.resize(random.below(static_cast<std::uint32_t>(file.size())));
        SCOPED_TRACE("round " + std::to_string(round) + ", bytes changed at" + what);
        const std::string line = run(file);
        EXPECT_TRUE(allowed.count(line) == 1) << "printed \"" << line << "\"";
    }
}

}  // namespace
}  // namespace robustness
