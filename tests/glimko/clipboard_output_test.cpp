// glimko and the clipboard, through the folder store in a temporary folder
// (GLIM_CLIPBOARD_DIR): CF_TEXT in, CF_DIB out, both in one run, and the
// failures that give 131: a held lock, a refused folder, a failed write.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/clipboard.h"
#include "common/clipboard_text.h"
#include "glimko/writer_support.h"

using namespace glim;

namespace {

using writer_test::Picture;
using writer_test::RunResult;
using writer_test::TempDir;

using writer_test::golden_text;

class ClipboardRun : public ::testing::Test {
  protected:
    void SetUp() override {
        store = dir.file("clipboard");
        ASSERT_EQ(mkdir(store.c_str(), 0700), 0);
        worked = writer_test::read_file(writer_test::golden_path("worked_example.bmp"));
        ASSERT_EQ(worked.size(), 19662u);
    }

    RunResult run(const std::vector<std::string>& args, long file_size_limit = -1) const {
        writer_test::RunOptions options;
        options.env = {"GLIM_CLIPBOARD_DIR=" + store};
        options.file_size_limit = file_size_limit;
        return writer_test::run_glimko(args, dir.path(), options);
    }

    void put_text(const std::string& text) const { test_support::put_clipboard_text(store, text); }

    // The CF_DIB block on the clipboard, empty when there is none.
    std::vector<std::uint8_t> clipboard_bitmap() const {
        setenv("GLIM_CLIPBOARD_DIR", store.c_str(), 1);
        std::vector<std::uint8_t> bytes;
        if (open_clipboard()) {
            MemoryBlock* block = get_clipboard_data(CF_DIB);
            const std::uint8_t* data = block != nullptr ? lock_block(block) : nullptr;
            if (data != nullptr) {
                bytes.assign(data, data + block_size(block));
                unlock_block(block);
            }
            close_clipboard();
        }
        unsetenv("GLIM_CLIPBOARD_DIR");
        return bytes;
    }

    bool clipboard_has_text() const {
        setenv("GLIM_CLIPBOARD_DIR", store.c_str(), 1);
        bool has = false;
        if (open_clipboard()) {
            has = get_clipboard_data(CF_TEXT) != nullptr;
            close_clipboard();
        }
        unsetenv("GLIM_CLIPBOARD_DIR");
        return has;
    }

    // The worked example's packed DIB: the file without its 14-byte header,
    // and the one zero byte more that the block carries.
    std::vector<std::uint8_t> worked_dib() const {
        std::vector<std::uint8_t> dib(worked.begin() + 14, worked.end());
        dib.push_back(0);
        return dib;
    }

    TempDir dir;
    std::string store;
    std::vector<std::uint8_t> worked;
};

TEST_F(ClipboardRun, TextComesFromTheClipboard) {
    for (const char* source : {"@cb", "@cbanything"}) {
        SCOPED_TRACE(source);
        put_text("01234");
        const RunResult result = run({"0", "0", source, "sym.bmp"});
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out, golden_text("create_sym"));
        EXPECT_EQ(writer_test::read_file(dir.file("sym.bmp")), worked);
    }
}

TEST_F(ClipboardRun, ClipboardTextOf256BytesIsTooMuch) {
    put_text(std::string(256, '7'));
    EXPECT_EQ(run({"0", "0", "@cb", "sym.bmp"}).out, golden_text("data_too_long"));
}

TEST_F(ClipboardRun, NoTextOnTheClipboardIs131) {
    const RunResult result = run({"0", "0", "@cb", "sym.bmp"});
    EXPECT_EQ(result.out, golden_text("clipboard_error"));
    EXPECT_FALSE(writer_test::file_exists(dir.file("sym.bmp")));
}

TEST_F(ClipboardRun, BitmapGoesToTheClipboardAsPackedDib) {
    const RunResult result = run({"0", "0", "*01234", "@cb"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, golden_text("create_clipboard"));
    EXPECT_EQ(clipboard_bitmap(), worked_dib());
    EXPECT_FALSE(writer_test::file_exists(dir.file("@cb")));
}

TEST_F(ClipboardRun, SuffixSetsTheClipboardBitmapsDepth) {
    ASSERT_EQ(run({"0", "0", "*01234", "sym.bmp/8"}).out, golden_text("create_sym"));
    const std::vector<std::uint8_t> file = writer_test::read_file(dir.file("sym.bmp"));
    ASSERT_EQ(file.size(), 7614u);
    std::vector<std::uint8_t> expected(file.begin() + 14, file.end());
    expected.push_back(0);

    EXPECT_EQ(run({"0", "0", "*01234", "@cb/8"}).out, golden_text("create_clipboard"));
    const std::vector<std::uint8_t> dib = clipboard_bitmap();
    EXPECT_EQ(dib, expected);
    Picture picture;
    ASSERT_TRUE(writer_test::decode_dib(dib.data(), dib.size(), false, picture));
    EXPECT_EQ(picture.bit_count, 8);
}

TEST_F(ClipboardRun, TextInAndBitmapOutInOneRun) {
    put_text("01234");
    const RunResult result = run({"0", "0", "@cb", "@cb"});
    EXPECT_EQ(result.out, golden_text("create_clipboard"));
    EXPECT_EQ(clipboard_bitmap(), worked_dib());
    EXPECT_FALSE(clipboard_has_text());  // the bitmap replaced the clipboard's contents
}

TEST_F(ClipboardRun, HeldLockIs131) {
    setenv("GLIM_CLIPBOARD_DIR", store.c_str(), 1);
    ASSERT_TRUE(open_clipboard());  // this process holds the clipboard meanwhile
    const RunResult input = run({"0", "0", "@cb", "sym.bmp"});
    const RunResult output = run({"0", "0", "*01234", "@cb"});
    close_clipboard();
    unsetenv("GLIM_CLIPBOARD_DIR");
    EXPECT_EQ(input.out, golden_text("clipboard_error"));
    EXPECT_EQ(output.out, golden_text("create_clipboard_failed"));
    EXPECT_TRUE(clipboard_bitmap().empty());
    // Released, the clipboard works again: the failed runs closed it behind them.
    EXPECT_EQ(run({"0", "0", "*01234", "@cb"}).out, golden_text("create_clipboard"));
}

TEST_F(ClipboardRun, RefusedFolderIs131) {
    put_text("01234");
    ASSERT_EQ(chmod(store.c_str(), 0777), 0);  // writable by others
    EXPECT_EQ(run({"0", "0", "@cb", "sym.bmp"}).out, golden_text("clipboard_error"));
    EXPECT_EQ(run({"0", "0", "*01234", "@cb"}).out, golden_text("create_clipboard_failed"));
    ASSERT_EQ(chmod(store.c_str(), 0700), 0);
    EXPECT_TRUE(clipboard_bitmap().empty());
}

// The store cannot write the block whole: the hand-over fails and the writer
// reports 131 and frees its block (under the sanitizer a leak would end the
// run with a non-zero exit status). What the clipboard held stays whole.
TEST_F(ClipboardRun, FailedWriteIs131AndKeepsTheOldContent) {
    put_text("01234");
    const RunResult result = run({"0", "0", "*01234", "@cb"}, 1000);
    EXPECT_EQ(result.exit_code, 131);
    EXPECT_EQ(result.out, golden_text("create_clipboard_failed"));
    EXPECT_TRUE(clipboard_bitmap().empty());
    EXPECT_TRUE(clipboard_has_text());
}

}  // namespace
