// End-to-end runs of the real glimko: whole standard output byte for byte
// against tests/golden/writer/*.out, and the files each run leaves behind.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/console.h"
#include "glimko/writer_support.h"

using namespace glim;

namespace {

using writer_test::Picture;
using writer_test::RunResult;
using writer_test::TempDir;

using writer_test::golden_text;

// The exit status that goes with each golden output: the status its last
// line reports (255 for the short write, whose 0xFFFF does not fit).
int golden_exit_status(const std::string& name) {
    const struct {
        const char* golden;
        int exit_status;
    } statuses[] = {
        {"parameter_error", 101}, {"size_error", 101},      {"data_too_long", 3},
        {"data_invalid", 4},      {"file_name_error", 121}, {"create_failed", 121},
        {"long_name", 121},       {"short_write", 255},
    };
    for (const auto& s : statuses) {
        if (name == s.golden) return s.exit_status;
    }
    return 0;
}

struct DataFile {
    std::string name;
    std::string bytes;
    mode_t mode;
};

struct GlimkoCase {
    const char* title;
    std::vector<std::string> args;
    std::vector<DataFile> files;       // made in the run's folder first
    std::vector<std::string> folders;  // likewise
    const char* golden;                // expected standard output
    const char* bitmap;                // file the run must write, or nullptr
    int bit_count;                     // its depth
    bool worked_example;               // its bytes equal the golden worked example
};

const std::string DIGITS_255(255, '1');
const std::string LONG_NAME(256, 'n');

// clang-format off
const std::vector<GlimkoCase> CASES = {
    {"usage text", {}, {}, {}, "usage", nullptr, 0, false},
    {"worked example", {"0", "0", "*01234", "sym.bmp"}, {}, {}, "create_sym", "sym.bmp", 24, true},
    {"three arguments", {"0", "0", "*01234"}, {}, {}, "parameter_error", nullptr, 0, false},
    {"six arguments", {"0", "0", "*01234", "sym.bmp", "4", "4"}, {}, {},
     "parameter_error", nullptr, 0, false},
    {"mode 5", {"5", "0", "*01234", "sym.bmp"}, {}, {}, "parameter_error", nullptr, 0, false},
    {"mode x", {"x", "0", "*01234", "sym.bmp"}, {}, {}, "parameter_error", nullptr, 0, false},
    {"mode of ten digits", {"1234567890", "0", "*01234", "sym.bmp"}, {}, {},
     "parameter_error", nullptr, 0, false},
    {"empty mode reads as numeric", {"", "0", "*01234", "sym.bmp"}, {}, {},
     "create_sym", "sym.bmp", 24, true},
    {"mode 65540 is refused, never wrapped to 4", {"65540", "0", "*01234", "sym.bmp"}, {}, {},
     "parameter_error", nullptr, 0, false},
    {"format 65536 is refused, never wrapped to 0", {"0", "65536", "*01234", "sym.bmp"}, {}, {},
     "parameter_error", nullptr, 0, false},
    {"size 65558 is refused, never wrapped to 22", {"0", "0", "*01234", "sym.bmp", "65558"}, {},
     {}, "size_error", nullptr, 0, false},
    {"format 8", {"0", "8", "*01234", "sym.bmp"}, {}, {}, "parameter_error", nullptr, 0, false},
    {"size 2", {"0", "0", "*01234", "sym.bmp", "2"}, {}, {}, "size_error", nullptr, 0, false},
    {"size 23", {"0", "0", "*01234", "sym.bmp", "23"}, {}, {}, "size_error", nullptr, 0, false},
    {"size of ten digits", {"0", "0", "*01234", "sym.bmp", "4000000000"}, {}, {},
     "size_error", nullptr, 0, false},
    {"suffix /4", {"0", "0", "*01234", "out.bmp/4"}, {}, {}, "create_out", "out.bmp", 4, false},
    {"suffix /2 is part of the name", {"0", "0", "*01234", "out.bmp/2"}, {}, {"out.bmp"},
     "create_out_2", "out.bmp/2", 24, true},
    {"suffix /16 is part of the name", {"0", "0", "*01234", "out.bmp/16"}, {}, {"out.bmp"},
     "create_out_16", "out.bmp/16", 24, true},
    {"a/1", {"0", "0", "*01234", "a/1"}, {}, {}, "create_a", "a", 1, false},
    {"suffix /24", {"0", "0", "*01234", "d.bmp/24"}, {}, {}, "create_d", "d.bmp", 24, true},
    {"suffix /8 and size 4", {"0", "0", "*01234", "sym.bmp/8", "4"}, {}, {},
     "create_sym", "sym.bmp", 8, false},
    {"missing data file", {"0", "0", "missing.txt", "sym.bmp"}, {}, {},
     "file_name_error", nullptr, 0, false},
    {"read-only data file", {"0", "0", "digits.txt", "sym.bmp"}, {{"digits.txt", "01234", 0444}}, {},
     "create_sym", "sym.bmp", 24, true},
    // Only a final line end is dropped: one inside the text is still invalid.
    {"data file with CR LF", {"0", "0", "digits.txt", "sym.bmp"}, {{"digits.txt", "12\r\n3\r\n", 0644}}, {},
     "data_invalid", nullptr, 0, false},
    {"data file with a NUL", {"2", "3", "nul.txt", "sym.bmp"},
     {{"nul.txt", std::string("ab\0cd", 5), 0644}}, {}, "data_invalid", nullptr, 0, false},
    {"folder as data file", {"0", "0", "folder", "sym.bmp"}, {}, {"folder"},
     "file_name_error", nullptr, 0, false},
    {"too much data", {"0", "0", "*0123456789", "sym.bmp"}, {}, {},
     "data_too_long", nullptr, 0, false},
    {"255 characters", {"0", "0", "*" + DIGITS_255, "sym.bmp"}, {}, {},
     "data_too_long", nullptr, 0, false},
    {"256 characters", {"0", "0", "*" + DIGITS_255 + "1", "sym.bmp"}, {}, {},
     "data_too_long", nullptr, 0, false},
    {"output cannot be created", {"0", "0", "*01234", "missing/sym.bmp"}, {}, {},
     "create_failed", nullptr, 0, false},
    {"output name of 256 characters", {"0", "0", "*01234", LONG_NAME}, {}, {},
     "long_name", nullptr, 0, false},
};
// clang-format on

TEST(Glimko, RunsPrintTheirGoldenOutputAndWriteTheirFiles) {
    const std::vector<std::uint8_t> worked =
        writer_test::read_file(writer_test::golden_path("worked_example.bmp"));
    ASSERT_EQ(worked.size(), 19662u);
    for (const GlimkoCase& c : CASES) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        for (const std::string& folder : c.folders) mkdir(dir.file(folder).c_str(), 0755);
        for (const DataFile& f : c.files) {
            writer_test::write_file(dir.file(f.name), f.bytes);
            chmod(dir.file(f.name).c_str(), f.mode);
        }
        const RunResult run = writer_test::run_glimko(c.args, dir.path());
        EXPECT_EQ(run.exit_code, golden_exit_status(c.golden));
        EXPECT_EQ(run.out, golden_text(c.golden));
        if (c.bitmap == nullptr) {
            EXPECT_FALSE(writer_test::file_exists(dir.file("sym.bmp")));
            continue;
        }
        const std::vector<std::uint8_t> bytes = writer_test::read_file(dir.file(c.bitmap));
        Picture picture;
        ASSERT_TRUE(writer_test::decode_dib(bytes.data(), bytes.size(), true, picture));
        EXPECT_EQ(picture.bit_count, c.bit_count);
        if (c.worked_example) {
            EXPECT_EQ(bytes, worked);
        }
    }
}

}  // namespace

namespace {

// A bitmap file that cannot be written whole is a failure without a message
// line, never a success: here the file size limit stops it after 1000 bytes.
TEST(Glimko, ShortWriteOfTheBitmapFileFails) {
    TempDir dir;
    writer_test::RunOptions options;
    options.file_size_limit = 1000;
    const RunResult run =
        writer_test::run_glimko({"0", "0", "*01234", "sym.bmp"}, dir.path(), options);
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_EQ(run.out, golden_text("short_write"));
}

}  // namespace

namespace {

// The golden output as a UTF-8 locale shows it: the own texts converted, and
// the picture's rows (lines of ■ and 　 alone) drawn with "██" and "  " after
// an indent of two spaces in place of two ideographic ones.
std::string as_utf8_run(const std::string& golden) {
    std::string converted(golden.size() * 2, '\0');
    converted.resize(convert_to_utf8(golden, converted.data(), converted.size()));
    std::string out;
    std::size_t start = 0;
    while (start < converted.size()) {
        const std::size_t end = converted.find('\n', start);
        std::string line = converted.substr(start, end - start);
        start = end == std::string::npos ? converted.size() : end + 1;
        std::string drawn = "  ";
        bool picture = line.size() > 6 && line.compare(0, 6, "　　") == 0;
        for (std::size_t i = 6; i < line.size() && picture; i += 3) {
            const std::string glyph = line.substr(i, 3);
            if (glyph == "■") {
                drawn += "██";
            } else if (glyph == "　") {
                drawn += "  ";
            } else {
                picture = false;
            }
        }
        out += (picture ? drawn : line) + (end == std::string::npos ? "" : "\n");
    }
    return out;
}

// On a terminal under a UTF-8 locale a person reads the same run in UTF-8:
// the golden bytes converted, the picture in blocks, the file name untouched
// (a ja_* locale's messages are Japanese whether it is installed or not).
TEST(Glimko, Utf8TerminalShowsTheRunInUtf8) {
    TempDir dir;
    writer_test::RunOptions options;
    options.terminal = true;
    options.env = {"LC_ALL=C.UTF-8"};
    // The output name's bytes look like CP932 (あ) and must stay as they are.
    const std::string name = "\x82\xA0.bmp";
    const RunResult run = writer_test::run_glimko({"0", "0", "*01234", name}, dir.path(), options);
    const std::string golden = golden_text("create_sym");
    std::string expected = as_utf8_run(golden);
    expected.replace(expected.find("sym.bmp"), 7, name);
    EXPECT_EQ(run.out, expected);
    EXPECT_NE(run.out.find("\n  ██████████████  ██  ██\n"), std::string::npos);
    EXPECT_EQ(writer_test::read_file(dir.file(name)).size(), 19662u);

    // Its status lines are English there, and Japanese under a Japanese locale.
    options.env = {"LC_ALL=C.UTF-8"};
    const RunResult failed =
        writer_test::run_glimko({"0", "0", "*01234", "sym.bmp", "23"}, dir.path(), options);
    EXPECT_NE(failed.out.find(
                  "    Unsuccess!!\n    101:the command line is not valid (see glimko --help)\n"),
              std::string::npos)
        << failed.out;
    options.env = {"LC_ALL=ja_JP.UTF-8"};
    const RunResult japanese =
        writer_test::run_glimko({"0", "0", "*01234", "sym.bmp", "23"}, dir.path(), options);
    EXPECT_NE(japanese.out.find("    失敗!!\n    101:コマンドパラメータエラー\n"),
              std::string::npos)
        << japanese.out;

    // A terminal under another locale gets the CP932 bytes.
    options.env = {"LC_ALL=C"};
    EXPECT_EQ(writer_test::run_glimko({"0", "0", "*01234", "sym.bmp"}, dir.path(), options).out,
              golden);
}

}  // namespace
