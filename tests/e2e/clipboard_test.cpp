// Both programs through the clipboard, in a private clipboard folder: glimko
// puts the bitmap there, glimsa reads it and leaves the text in its place,
// glimko encodes that text again and glimsa reads the file it wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

using namespace glim;

namespace {

class ClipboardFolder {
public:
    ClipboardFolder() { setenv("GLIM_CLIPBOARD_DIR", dir_.file("clipboard").c_str(), 1); }
    ~ClipboardFolder() { unsetenv("GLIM_CLIPBOARD_DIR"); }
    ClipboardFolder(const ClipboardFolder&) = delete;
    ClipboardFolder& operator=(const ClipboardFolder&) = delete;
    [[nodiscard]] std::string file(const std::string& name) const { return dir_.file(name); }

private:
    e2e::TempDir dir_;
};

TEST(Clipboard, BitmapAndTextTravelBothWays) {
    const ClipboardFolder folder;
    const std::string text = "HELLO CLIPBOARD 42";
    for (const char* depth : {"", "/1", "/4", "/8", "/24"}) {
        SCOPED_TRACE(std::string("@cb") + depth);
        const e2e::RunResult put = e2e::run_program(GLIMKO_PATH, {"1", "5", "*" + text, std::string("@cb") + depth, "6"});
        ASSERT_NE(put.out.find("    create @cb file. \n    success!!\n"), std::string::npos) << put.out;

        // The reader takes the bitmap and replaces it with the text.
        EXPECT_EQ(e2e::run_program(GLIMSA_PATH, {"@cb", "@cb"}).out, text + "\n");
        EXPECT_EQ(e2e::run_program(GLIMSA_PATH, {"@cb"}).out, "?E131\n");

        // The writer encodes the clipboard's text again, into a file.
        const std::string bmp = folder.file("again.bmp");
        const e2e::RunResult again = e2e::run_program(GLIMKO_PATH, {"1", "5", "@cb", bmp});
        ASSERT_NE(again.out.find("    success!!\n"), std::string::npos) << again.out;
        EXPECT_EQ(e2e::run_program(GLIMSA_PATH, {bmp}).out, text + "\n");
    }
}

// A failed read in clipboard mode puts the three digits of the status there.
TEST(Clipboard, FailedReadLeavesItsStatus) {
    const ClipboardFolder folder;
    EXPECT_EQ(e2e::run_program(GLIMSA_PATH, {folder.file("missing.bmp"), "@cb"}).out, "?E121\n");
    const std::string bmp = folder.file("status.bmp");
    const e2e::RunResult written = e2e::run_program(GLIMKO_PATH, {"2", "3", "@cb", bmp});
    ASSERT_NE(written.out.find("    success!!\n"), std::string::npos) << written.out;
    EXPECT_EQ(e2e::run_program(GLIMSA_PATH, {bmp}).out, "121\n");
}

// One clipboard, many threads: glimsa --json -j 16 over 64 @cb reads the
// same bitmap 64 times, every record a success, in order.
TEST(Clipboard, SixteenThreadsReadItSixtyFourTimes) {
    const ClipboardFolder folder;
    const e2e::RunResult put = e2e::run_program(GLIMKO_PATH, {"0", "0", "*01234", "@cb"});
    ASSERT_EQ(put.exit_code, 0) << put.out;
    const std::vector<std::string> args = [] {
        std::vector<std::string> list = {"--json", "-j", "16"};
        list.insert(list.end(), 64, "@cb");
        return list;
    }();
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        const e2e::RunResult read = e2e::run_program(GLIMSA_PATH, args);
        EXPECT_EQ(read.exit_code, 0) << read.err;
        std::size_t records = 0;
        std::size_t read_well = 0;
        for (std::size_t at = read.out.find('\n'); at != std::string::npos;
             at = read.out.find('\n', at + 1)) {
            ++records;
        }
        for (std::size_t at = read.out.find("\"status\":0,\"text\":\"01234\"");
             at != std::string::npos;
             at = read.out.find("\"status\":0,\"text\":\"01234\"", at + 1)) {
            ++read_well;
        }
        EXPECT_EQ(records, 64u);
        EXPECT_EQ(read_well, 64u);
    }
}

}  // namespace
