// Loading the data text from the command line and from data files: the
// 256-byte rule, text-mode CR LF, the 128-byte file limit, NULs and read errors.
#include "glimko/data_input.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "encode/write_context.h"
#include "glimko/writer_support.h"

using namespace glim;

namespace {

using writer_test::TempDir;

// The text is filled in only when status is 0, so a failing case expects an empty one.
struct Loaded {
    std::uint16_t status;
    std::string text;
};

Loaded load(const std::string& argument) {
    std::array<unsigned char, TEXT_BUFFER_SIZE> buffer;
    // The filler is not zero, so a NUL found below must have been written by the loader. Leftover
    // stack bytes could otherwise hide a missing terminator.
    buffer.fill(0xEE);
    const std::uint16_t status = load_input_text(argument.c_str(), buffer.data());
    const auto* end =
        static_cast<const unsigned char*>(std::memchr(buffer.data(), 0, buffer.size()));
    std::string text;
    if (status == 0) {
        // A fatal ASSERT cannot be used in a function that returns a value, so the check goes on
        // after a failure and the next line guards against the null pointer.
        EXPECT_NE(end, nullptr) << "text without its NUL";
        if (end != nullptr)
            text.assign(reinterpret_cast<const char*>(buffer.data()), end - buffer.data());
    }
    return {status, text};
}

// Only the first star is the marker, so "**a b" keeps its second one. 255 characters plus their
// NUL make 256 bytes; one character more gives status 3.
TEST(LoadInputText, CommandLineTextAfterTheStar) {
    EXPECT_EQ(load("*01234").text, "01234");
    // The status is checked too, because a failed load would also show an empty text.
    const Loaded empty = load("*");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(load("**a b").text, "*a b");
    const Loaded most = load("*" + std::string(255, 'z'));
    EXPECT_EQ(most.status, 0);
    EXPECT_EQ(most.text, std::string(255, 'z'));
    EXPECT_EQ(load("*" + std::string(256, 'z')).status, 3);
    EXPECT_EQ(load("*" + std::string(1000, 'z')).status, 3);
}

// The limit of 128 counts characters after CR LF has become LF. With 127 letters, CR LF and
// "tail", the line end becomes character 128 and "tail" is dropped.
TEST(LoadInputText, DataFiles) {
    const struct {
        const char* title;
        std::string bytes;
        std::uint16_t status;
        std::string text;
    } cases[] = {
        {"plain", "Vesk", 0, "Vesk"},
        {"line end", "123\n", 0, "123\n"},
        {"CR LF reads as LF", "12\r\n34\r\n", 0, "12\n34\n"},
        {"a lone CR stays", "1\r2\r", 0, "1\r2\r"},
        {"CR CR LF", "\r\r\n", 0, "\r\n"},
        {"empty file", "", 0, ""},
        {"cut at 128 bytes", std::string(200, 'a'), 0, std::string(128, 'a')},
        {"128 bytes after CR LF became LF", std::string(127, 'a') + "\r\n" + "tail", 0,
         std::string(127, 'a') + "\n"},
        {"128 line ends from 256 file bytes",
         [] {
             // 130 pairs are 260 file bytes and would give 130 line ends, two past the limit, so
             // the cut is exercised as well.
             std::string s;
             for (int i = 0; i < 130; ++i) s += "\r\n";
             return s;
         }(),
         0, std::string(128, '\n')},
        {"CR as byte 128, LF beyond", std::string(127, 'a') + "\r\n", 0,
         std::string(127, 'a') + "\n"},
        {"a NUL is invalid data", std::string("ab\0cd", 5), 4, ""},
        {"a NUL beyond 128 bytes is never read", std::string(128, 'a') + std::string(1, '\0'), 0,
         std::string(128, 'a')},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        writer_test::write_file(dir.file("data.txt"), c.bytes);
        const Loaded loaded = load(dir.file("data.txt"));
        EXPECT_EQ(loaded.status, c.status);
        EXPECT_EQ(loaded.text, c.text);
    }
}

TEST(LoadInputText, UnreadableDataFilesAreFileNameErrors) {
    TempDir dir;
    EXPECT_EQ(load(dir.file("missing.txt")).status, 121);
    // On POSIX systems a folder can often be opened for reading, with the error appearing only at
    // the first read, so this reaches a different failure from the missing file.
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    EXPECT_EQ(load(dir.file("folder")).status, 121);
    // A read-only file is read, never written.
    writer_test::write_file(dir.file("ro.txt"), "01234");
    // Without write permission, an open that also asked for writing would fail for an ordinary
    // user.
    ASSERT_EQ(chmod(dir.file("ro.txt").c_str(), 0444), 0);
    EXPECT_EQ(load(dir.file("ro.txt")).text, "01234");
    EXPECT_EQ(writer_test::read_file(dir.file("ro.txt")).size(), 5u);
}

}  // namespace
