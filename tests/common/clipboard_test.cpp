// The clipboard layer: memory blocks, the folder store (round trips, the lock,
// refused folders, failed writes, concurrent transfers), the choice of backend,
// and the desktop store driven through stand-in helper programs on PATH.
#include "common/clipboard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "symbol/bmp_layout.h"
#include "common/clipboard_bitmap.h"
#include "common/clipboard_helper.h"
#include "common/messages.h"

using namespace glim;

namespace {

namespace fs = std::filesystem;

// The variables that tests change and the fixture puts back. saved_ and saved_set_ follow this
// order by index, so a variable that a new test sets belongs here, or the test has to clean it up
// itself as DesktopClipboardTest does with FAKE_CLIPBOARD.
constexpr std::array<const char*, 6> SAVED_VARIABLES = {"GLIM_CLIPBOARD_DIR", "DISPLAY", "WAYLAND_DISPLAY",
                                                         "XDG_RUNTIME_DIR",    "HOME",    "PATH"};

// A file that is missing or cannot be opened reads as an empty string, so a comparison with
// non-empty bytes fails without a separate check.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content but keeps the mode of a file that already exists. The parent folder
// must be there, and a failed write is not reported.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Uses lstat so that a symbolic link would be described itself, not its target. The mask drops the
// file type bits, which lets tests compare the result directly with values such as 0700.
mode_t mode_of(const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// One whole transfer that puts `bytes` on the clipboard as `format`, in the
// order the programs use: alloc, lock, copy, unlock, open, empty, set, close.
bool put_on_clipboard(ClipboardFormat format, const std::string& bytes) {
    MemoryBlock* block = alloc_block(static_cast<std::uint32_t>(bytes.size()));
    if (block == nullptr) {
        return false;
    }
    // The block is filled before the clipboard is opened, so the opening is held no longer than
    // the transfer needs.
    std::uint8_t* data = lock_block(block);
    std::memcpy(data, bytes.data(), bytes.size());
    unlock_block(block);
    if (!open_clipboard()) {
        // Until set_clipboard_data succeeds the block belongs to the caller, so each way out
        // before that point frees it.
        free_block(block);
        return false;
    }
    if (!empty_clipboard()) {
        close_clipboard();
        free_block(block);
        return false;
    }
    if (!set_clipboard_data(format, block)) {
        close_clipboard();
        free_block(block);
        return false;
    }
    // The clipboard owns the block from here on, so it is not freed even if closing fails. The
    // result of closing decides the result of the whole transfer.
    return close_clipboard();
}

// The clipboard's data of `format` as a string of exactly block_size bytes.
bool take_from_clipboard(ClipboardFormat format, std::string& bytes) {
    // Cleared first, so after a failed take the caller finds an empty string and not the bytes of
    // an earlier take.
    bytes.clear();
    if (!open_clipboard()) {
        return false;
    }
    MemoryBlock* block = get_clipboard_data(format);
    // A format that is not there gives a null block, and locking null gives null, so the one test
    // of data below covers both cases.
    const std::uint8_t* data = lock_block(block);
    if (data != nullptr) {
        // The bytes are copied while the clipboard is still open, because the block is the
        // clipboard's. The length comes from block_size, so NUL bytes inside or at the end are
        // kept.
        bytes.assign(reinterpret_cast<const char*>(data), block_size(block));
        unlock_block(block);
    }
    close_clipboard();
    // The pointer is only compared with null here; its bytes are no longer read once the clipboard
    // is closed.
    return data != nullptr;
}

// A packed 8-bit DIB, bottom-up, with one spare zero byte at the end as the
// writer's blocks have: 40-byte header, 256 palette entries, rows of `width` bytes padded to 4.
std::string packed_dib(std::int32_t width, std::int32_t height, std::uint8_t seed) {
    // Rounds the row up to a multiple of 4: a width of 75 gives 78 / 4 * 4 = 76, a width of 40
    // stays 40.
    std::uint32_t stride = (static_cast<std::uint32_t>(width) + 3) / 4 * 4;
    // For 75 x 31 pixels this is 40 + 1024 + 76 * 31 + 1 = 3421 bytes. Header fields that are not
    // set below stay zero.
    std::string dib(INFO_HEADER_SIZE + 1024 + stride * static_cast<std::uint32_t>(height) + 1, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(dib.data());
    put_u32(bytes + BI_SIZE, INFO_HEADER_SIZE);
    put_i32(bytes + BI_WIDTH, width);
    put_i32(bytes + BI_HEIGHT, height);
    put_u16(bytes + BI_PLANES, 1);
    put_u16(bytes + BI_BIT_COUNT, 8);
    // Fills palette, pixels and row padding with a pattern that depends on the position, so
    // shifted or lost bytes show up in a comparison. With seed 3, byte 40 becomes 283 mod 256 =
    // 27. The condition i + 1 < size leaves the spare last byte at zero.
    for (std::uint32_t i = INFO_HEADER_SIZE; i + 1 < dib.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    }
    return dib;
}

// Gives each test its own temporary folder and an environment that leads to the folder store:
// GLIM_CLIPBOARD_DIR points into that folder and no display is set. Tests may change the saved
// variables freely, since TearDown restores them and removes the folder with all its content.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::size_t i = 0; i < SAVED_VARIABLES.size(); ++i) {
            const char* value = std::getenv(SAVED_VARIABLES[i]);
            // Whether the variable was set is kept apart from its value, because an unset variable
            // and an empty one are different states to restore. The value is copied, as a later
            // setenv may invalidate the pointer from getenv.
            saved_set_[i] = value != nullptr;
            saved_[i] = value != nullptr ? value : "";
        }
        std::string pattern = (fs::temp_directory_path() / "glim-clipboard-test-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so root_ may take the
        // string only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The store folder is only named, not created: the first opening of the clipboard has to
        // make it, and a test checks the mode it gets.
        store_ = root_ / "store";
        setenv("GLIM_CLIPBOARD_DIR", store_.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }

    void TearDown() override {
        for (std::size_t i = 0; i < SAVED_VARIABLES.size(); ++i) {
            if (saved_set_[i]) {
                setenv(SAVED_VARIABLES[i], saved_[i].c_str(), 1);
            } else {
                unsetenv(SAVED_VARIABLES[i]);
            }
        }
        std::error_code ignored;
        // Gives the owner full rights on the root again so that its entries can be deleted. Errors
        // go into a variable here and below, so a failed cleanup does not throw out of TearDown.
        fs::permissions(root_, fs::perms::owner_all, ignored);
        fs::remove_all(root_, ignored);
    }

    // A folder of stand-in helpers, put first on PATH: each name gets `script` as its body.
    // With `alone`, PATH holds that folder only, so the system's own helpers stay out of sight.
    void install_helpers(std::initializer_list<const char*> names, const std::string& script, bool alone = false) {
        fs::path bin = root_ / "bin";
        fs::create_directories(bin);
        for (const char* name : names) {
            // Every name gets the same body, so a script that serves several helpers has to look
            // at $0 to learn which one was called.
            write_file(bin / name, "#!/bin/sh\n" + script);
            // The owner's execute bit is what makes the file usable as a program on PATH.
            fs::permissions(bin / name, fs::perms::owner_all);
        }
        setenv("PATH", (alone ? bin.string() : bin.string() + ":/usr/bin:/bin").c_str(), 1);
    }

    std::array<std::string, SAVED_VARIABLES.size()> saved_;
    // Starts as all false, so a variable counts as set only once SetUp has seen it.
    std::array<bool, SAVED_VARIABLES.size()> saved_set_{};
    fs::path root_;
    fs::path store_;
};

// ---------------------------------------------------------------- memory blocks

TEST_F(ClipboardTest, BlocksAreZeroFilledAndLockNests) {
    MemoryBlock* block = alloc_block(300);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block_size(block), 300u);
    std::uint8_t* first = lock_block(block);
    std::uint8_t* second = lock_block(block);
    ASSERT_NE(first, nullptr);
    // A second lock hands out the same address and only adds to the nesting, so two unlocks are
    // needed to balance it.
    EXPECT_EQ(first, second);
    for (std::uint32_t i = 0; i < 300; ++i) {
        ASSERT_EQ(first[i], 0) << i;
    }
    unlock_block(block);
    unlock_block(block);
    unlock_block(block);  // one unlock too many is harmless
    free_block(block);

    // Null is a valid argument for all four calls. take_from_clipboard relies on this when it
    // locks the result of a get without checking it.
    EXPECT_EQ(block_size(nullptr), 0u);
    EXPECT_EQ(lock_block(nullptr), nullptr);
    unlock_block(nullptr);
    free_block(nullptr);
    // The largest 32-bit size is refused with null, which callers have to expect from alloc_block.
    EXPECT_EQ(alloc_block(0xFFFFFFFFu), nullptr);
}

// Checks the precondition of each call twice: first with no transfer open, then with one open but
// with arguments that are not accepted. Refused calls leave the open transfer usable, so the close
// still succeeds.
TEST_F(ClipboardTest, EveryCallNeedsAnOpenClipboard) {
    MemoryBlock* block = alloc_block(4);
    EXPECT_FALSE(empty_clipboard());
    EXPECT_FALSE(set_clipboard_data(CF_TEXT, block));
    EXPECT_EQ(get_clipboard_data(CF_TEXT), nullptr);
    EXPECT_FALSE(close_clipboard());

    ASSERT_TRUE(open_clipboard());
    EXPECT_FALSE(open_clipboard());  // one transfer per opening
    EXPECT_FALSE(set_clipboard_data(CF_TEXT, nullptr));
    EXPECT_FALSE(set_clipboard_data(2, block));  // a format the clipboard does not keep
    EXPECT_EQ(get_clipboard_data(2), nullptr);
    EXPECT_TRUE(close_clipboard());
    EXPECT_FALSE(close_clipboard());
    // Every set above was refused, so the block never changed hands and is freed here.
    free_block(block);
}

// ---------------------------------------------------------------- folder store

TEST_F(ClipboardTest, TextAndBitmapComeBackWholeWithTheirLength) {
    // The length is given explicitly because the ending NUL is part of the data: five digits and
    // the NUL make 6 bytes.
    const std::string text("01234\0", 6);
    // A width of 75 needs one padding byte per row, so the round trip covers padding as well as
    // pixels.
    const std::string dib = packed_dib(75, 31, 3);
    ASSERT_TRUE(put_on_clipboard(CF_TEXT, text));
    std::string taken;
    ASSERT_TRUE(take_from_clipboard(CF_TEXT, taken));
    EXPECT_EQ(taken, text);

    // Emptying removes both formats: the bitmap replaces the text.
    ASSERT_TRUE(put_on_clipboard(CF_DIB, dib));
    ASSERT_TRUE(take_from_clipboard(CF_DIB, taken));
    EXPECT_EQ(taken, dib);
    EXPECT_FALSE(take_from_clipboard(CF_TEXT, taken));

    // The folder and its files are private.
    EXPECT_EQ(mode_of(store_), 0700u);
    // The file is readable and writable by its owner alone, whatever umask the test runs under.
    EXPECT_EQ(mode_of(store_ / ".glim-clipboard-dib"), 0600u);
    EXPECT_FALSE(fs::exists(store_ / ".glim-clipboard-text"));
}

TEST_F(ClipboardTest, OneTransferKeepsBothFormatsAndOwnsItsBlocks) {
    ASSERT_TRUE(open_clipboard());
    ASSERT_TRUE(empty_clipboard());
    MemoryBlock* text = alloc_block(3);
    // Blocks start zero-filled, so setting one byte gives the three bytes 'A', 0, 0, which already
    // end with NUL.
    lock_block(text)[0] = 'A';
    unlock_block(text);
    // One hundred zero bytes are no real bitmap. The folder store keeps them as they are, whereas
    // the desktop store refuses a DIB with its rows cut short.
    MemoryBlock* dib = alloc_block(100);
    ASSERT_TRUE(set_clipboard_data(CF_TEXT, text));
    ASSERT_TRUE(set_clipboard_data(CF_DIB, dib));
    // The clipboard's blocks: a caller's free is ignored, the same block comes back.
    free_block(text);
    EXPECT_EQ(get_clipboard_data(CF_TEXT), text);
    ASSERT_TRUE(close_clipboard());

    // A new opening has to find both formats in the store, not just in the blocks handed over by
    // the first one.
    ASSERT_TRUE(open_clipboard());
    MemoryBlock* got = get_clipboard_data(CF_TEXT);
    ASSERT_NE(got, nullptr);
    // Within one opening, asking again for a format gives the same block and not a second copy.
    EXPECT_EQ(get_clipboard_data(CF_TEXT), got);
    EXPECT_EQ(block_size(got), 3u);
    EXPECT_EQ(lock_block(got)[0], 'A');
    unlock_block(got);
    EXPECT_EQ(block_size(get_clipboard_data(CF_DIB)), 100u);
    // After emptying, a get in the same opening finds nothing, although no new block has been set
    // yet.
    ASSERT_TRUE(empty_clipboard());
    EXPECT_EQ(get_clipboard_data(CF_TEXT), nullptr);
    ASSERT_TRUE(close_clipboard());
}

TEST_F(ClipboardTest, TextFromAnotherWriterIsEndedWithNul) {
    // This put serves to create the store folder with the mode that the clipboard accepts; the
    // file in it is then overwritten from outside.
    ASSERT_TRUE(put_on_clipboard(CF_TEXT, std::string("x\0", 2)));
    write_file(store_ / ".glim-clipboard-text", "no terminator");
    std::string taken;
    ASSERT_TRUE(take_from_clipboard(CF_TEXT, taken));
    // The 13 characters came without a NUL, so one is added and the block has 14 bytes.
    EXPECT_EQ(taken, std::string("no terminator\0", 14));
}

TEST_F(ClipboardTest, LockHeldByAnotherProcessRefusesTheOpen) {
    // One pipe for each direction: the child reports that it holds the clipboard, and the parent
    // later tells it to let go. Without this exchange the parent might try before the child has
    // the lock.
    int to_parent[2];
    int to_child[2];
    ASSERT_EQ(pipe(to_parent), 0);
    ASSERT_EQ(pipe(to_child), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char signal_byte = open_clipboard() ? 'y' : 'n';
        (void)!write(to_parent[1], &signal_byte, 1);
        (void)!read(to_child[0], &signal_byte, 1);
        close_clipboard();
        // _exit leaves at once without running the fixture's TearDown, which would delete the
        // folder that the parent is still using.
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(to_parent[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    EXPECT_FALSE(open_clipboard());
    // The put fails at its own opening and frees its block, so nothing reaches the store.
    EXPECT_FALSE(put_on_clipboard(CF_TEXT, "held"));

    ASSERT_EQ(write(to_child[1], "x", 1), 1);
    int status = 0;
    // Waiting for the child to end makes sure the lock is released before the next opening is
    // tried.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(open_clipboard());
    EXPECT_TRUE(close_clipboard());
    for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) {
        close(fd);
    }
}

TEST_F(ClipboardTest, UnsafeFoldersAreRefused) {
    // `mode` is given to the real folder; `symbolic_link` makes the clipboard reach that folder
    // through a link. Each case has one thing wrong, so a refusal can be traced to it.
    struct Case {
        const char* name;
        mode_t mode;
        bool symbolic_link;
        bool other_owner;
    };
    const Case cases[] = {
        {"symbolic link to a private folder", 0700, true, false},
        {"mode 0777", 0777, false, false},
        {"writable by others", 0703, false, false},
        {"writable by the group", 0730, false, false},
        {"belonging to another user", 0700, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.other_owner && geteuid() != 0) {
            continue;  // only root can give a folder away
        }
        fs::path real = root_ / "real";
        fs::path used = c.symbolic_link ? root_ / "link" : real;
        fs::create_directory(real);
        // The mode is set with chmod because the umask would remove bits from the mode given at
        // creation, and 0777 could turn into 0755.
        ASSERT_EQ(chmod(real.c_str(), c.mode), 0);
        if (c.symbolic_link) {
            fs::create_directory_symlink(real, used);
        }
        if (c.other_owner) {
            // Any id other than that of the running root user will do here.
            ASSERT_EQ(chown(real.c_str(), 65534, 65534), 0);
        }
        setenv("GLIM_CLIPBOARD_DIR", used.c_str(), 1);
        EXPECT_FALSE(open_clipboard());
        EXPECT_FALSE(put_on_clipboard(CF_TEXT, std::string("t\0", 2)));
        // Refusing must come before writing: the folder behind the path stays without a clipboard
        // file.
        EXPECT_FALSE(fs::exists(real / ".glim-clipboard-text"));
        // Removing a link leaves its target, so the real folder needs its own removal. When both
        // paths are the same, the second call finds nothing and does no harm.
        fs::remove_all(used);
        fs::remove_all(real);
    }
    // A folder whose parent is missing is not made.
    setenv("GLIM_CLIPBOARD_DIR", (root_ / "missing" / "store").c_str(), 1);
    EXPECT_FALSE(open_clipboard());
}

TEST_F(ClipboardTest, FailedWriteKeepsTheOldBlockAndTheCallersBlock) {
    const std::string old_text("old text\0", 9);
    ASSERT_TRUE(put_on_clipboard(CF_TEXT, old_text));

    // A file size limit makes the write itself fail (root is not spared).
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the file size limit raises a signal that ends the process by default.
        // Ignored, it lets the write return an error, which is the case to be tested. The limit is
        // set in a child so that the test process keeps its own.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        MemoryBlock* block = alloc_block(4096);
        bool opened = open_clipboard();
        // The clipboard is not emptied first, so this looks at the failed set alone. The 4096-byte
        // block cannot fit under the limit of 64 bytes.
        bool taken = opened && set_clipboard_data(CF_TEXT, block);
        close_clipboard();
        if (!taken) {
            free_block(block);  // still the caller's
        }
        // Exit status 0 means that the clipboard opened and the set was refused. A failed opening
        // counts as an error, since the write would then never have been tried.
        _exit(opened && !taken ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string taken;
    ASSERT_TRUE(take_from_clipboard(CF_TEXT, taken));
    EXPECT_EQ(taken, old_text);
    // New data goes to this name first and is then renamed over the old file, which is why the old
    // text survives. A failed write must not leave the partial file behind.
    EXPECT_FALSE(fs::exists(store_ / ".glim-clipboard-text.new"));

    // A folder where the bitmap's file belongs: the rename fails.
    fs::create_directory(store_ / ".glim-clipboard-dib");
    // The entry inside keeps the folder from being removed by a plain remove, so it stays in the
    // way.
    write_file(store_ / ".glim-clipboard-dib" / "keep", "x");
    EXPECT_FALSE(put_on_clipboard(CF_DIB, packed_dib(8, 8, 1)));
    // The put above could have failed at any of its steps. Opening and setting without emptying
    // shows that the set itself fails, and that closing still works afterwards.
    ASSERT_TRUE(open_clipboard());
    MemoryBlock* block = alloc_block(10);
    EXPECT_FALSE(set_clipboard_data(CF_DIB, block));
    EXPECT_TRUE(close_clipboard());
    // The refused block is still the test's own.
    free_block(block);
}

// A store that cannot take the new block (a file size limit stands for a
// full disk): the emptied clipboard keeps every format it held, until a new
// block is in place; then the block set replaces them all.
TEST_F(ClipboardTest, FailedWriteAfterEmptyKeepsEveryFormat) {
    const std::string text("kept text\0", 10);
    const std::string dib = packed_dib(8, 8, 3);
    ASSERT_TRUE(put_on_clipboard(CF_TEXT, text));
    ASSERT_TRUE(put_on_clipboard(CF_DIB, dib));
    // put_on_clipboard empties first: the text went with the bitmap's put.
    ASSERT_TRUE(put_on_clipboard(CF_TEXT, text));
    // This transfer adds the bitmap without emptying first, so the store now holds text and bitmap
    // together.
    ASSERT_TRUE(open_clipboard());
    MemoryBlock* both = alloc_block(static_cast<std::uint32_t>(dib.size()));
    std::memcpy(lock_block(both), dib.data(), dib.size());
    unlock_block(both);
    ASSERT_TRUE(set_clipboard_data(CF_DIB, both));
    ASSERT_TRUE(close_clipboard());

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The put reports failure with exit status 0. The bitmap has 40 + 1024 + 1600 + 1 = 2665
        // bytes, far above the limit of 64.
        _exit(put_on_clipboard(CF_DIB, packed_dib(40, 40, 9)) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the put did not fail";
    std::string taken;
    // Both formats are still there although the child went through the emptying step: emptying
    // takes nothing from the store until a new block has been written.
    ASSERT_TRUE(take_from_clipboard(CF_TEXT, taken));
    EXPECT_EQ(taken, text);
    ASSERT_TRUE(take_from_clipboard(CF_DIB, taken));
    EXPECT_EQ(taken, dib);

    const std::string fresh = packed_dib(12, 4, 5);
    // With no limit in place the same sequence succeeds, and now the emptying counts: the text
    // goes and only the new bitmap remains.
    ASSERT_TRUE(put_on_clipboard(CF_DIB, fresh));
    ASSERT_TRUE(take_from_clipboard(CF_DIB, taken));
    EXPECT_EQ(taken, fresh);
    EXPECT_FALSE(take_from_clipboard(CF_TEXT, taken));
}

// Many threads of one process at the clipboard at once (glimsa -j 16 @cb):
// every transfer waits its turn, none fails, none sees another's block.
// The tsan preset runs this test under the thread sanitizer.
TEST_F(ClipboardTest, ThreadsTakeTurnsAtTheClipboard) {
    const std::string dib = packed_dib(64, 48, 7);
    ASSERT_TRUE(put_on_clipboard(CF_DIB, dib));
    constexpr int THREADS = 16;
    constexpr int READS = 64;
    // Hands out the reads to all threads together, so there are 64 in total and not 64 per thread.
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            // fetch_add returns the value before the addition, so the values 0 to 63 each give one
            // read. A thread that gets 64 or more stops.
            while (next.fetch_add(1) < READS) {
                std::string taken;
                if (!take_from_clipboard(CF_DIB, taken)) {
                    // Refusals and wrong bytes are counted apart, so a failure tells whether a
                    // thread was turned away or saw mixed data.
                    ++failed;
                } else if (taken != dib) {
                    ++wrong;
                }
            }
        });
    }
    // And a writer among them, putting the same bitmap again.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(put_on_clipboard(CF_DIB, dib));
    // The threads use the local variables by reference, so they have to end before the counters
    // are judged and the variables go away.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    // A thread's own transfer cannot be opened twice, nor used by another.
    ASSERT_TRUE(open_clipboard());
    EXPECT_FALSE(open_clipboard());
    // Starts as true so that the check below passes only if the other thread has really run and
    // set it to false.
    bool other_got = true;
    std::thread([&] {
        // The close is tried only when the get found nothing, so other_got becomes false only if
        // both calls were refused.
        other_got = get_clipboard_data(CF_DIB) != nullptr || close_clipboard();
    }).join();
    EXPECT_FALSE(other_got);
    // The other thread's attempt to close has not ended this thread's transfer.
    EXPECT_TRUE(close_clipboard());
}

TEST_F(ClipboardTest, ConcurrentTransfersNeverSeeATornBlock) {
    // Two bitmaps of different sizes and bytes; every read must be one of them, whole.
    const std::string first = packed_dib(300, 200, 11);
    // The first bitmap has 40 + 1024 + 60000 + 1 = 61065 bytes, this one with rows of 20 bytes has
    // 1245. A mix of the two would show in the length or in the pattern.
    const std::string second = packed_dib(17, 9, 200);
    ASSERT_TRUE(put_on_clipboard(CF_DIB, first));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Two processes compete for the lock, and an opening is refused while the other one holds
        // it, so some failed puts are normal. Fewer than 100 of the 200 are accepted.
        int failures = 0;
        for (int i = 0; i < 200; ++i) {
            failures += put_on_clipboard(CF_DIB, i % 2 == 0 ? second : first) ? 0 : 1;
            usleep(500);
        }
        _exit(failures < 100 ? 0 : 1);
    }
    int reads = 0;
    int torn = 0;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child is running, so the parent keeps reading for
    // as long as the child writes. The call that ends the loop also fills status.
    while (waitpid(child, &status, WNOHANG) == 0) {
        std::string taken;
        // A refused read says nothing about torn data and is skipped without being counted.
        if (take_from_clipboard(CF_DIB, taken)) {
            ++reads;
            torn += taken == first || taken == second ? 0 : 1;
        }
        usleep(300);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Without a single successful read the check for torn blocks would pass without having tested
    // anything.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
}

TEST_F(ClipboardTest, FolderComesFromTheRuntimeFolderElseHome) {
    unsetenv("GLIM_CLIPBOARD_DIR");
    // With no display and no helper to be found, the folder store is the only choice left,
    // whatever is installed on the machine.
    setenv("PATH", "/nonexistent", 1);
    fs::path runtime = root_ / "run";
    fs::create_directory(runtime);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ASSERT_TRUE(put_on_clipboard(CF_TEXT, std::string("run\0", 4)));
    // The file is read directly, because a take through the clipboard would succeed wherever the
    // folder was.
    EXPECT_EQ(read_file(runtime / "glim-clipboard" / ".glim-clipboard-text"), std::string("run\0", 4));
    EXPECT_EQ(mode_of(runtime / "glim-clipboard"), 0700u);

    unsetenv("XDG_RUNTIME_DIR");
    fs::path home = root_ / "home";
    fs::create_directory(home);
    setenv("HOME", home.c_str(), 1);
    ASSERT_TRUE(put_on_clipboard(CF_TEXT, std::string("home\0", 5)));
    // The .cache folder did not exist in this new home, so it is created on the way. A path from
    // GLIM_CLIPBOARD_DIR is treated differently: there a missing parent is an error.
    EXPECT_EQ(read_file(home / ".cache" / "glim-clipboard" / ".glim-clipboard-text"), std::string("home\0", 5));
}

// ---------------------------------------------------------------- the bitmap read

// The reader's view of the clipboard: 131 when it holds no bitmap or another
// transfer holds it, else the read's own status, a short block's 122 among them.
TEST_F(ClipboardTest, BitmapIsReadThroughTheLibrary) {
    const glim::WorkspacePtr workspace = glim::make_workspace();
    ASSERT_TRUE(workspace);
    glim::ReadResult result{};
    ASSERT_TRUE(put_on_clipboard(CF_TEXT, std::string("text only\0", 10)));
    EXPECT_EQ(read_clipboard_bitmap(*workspace, result), app::CLIPBOARD_ERROR);

    const std::string dib = packed_dib(40, 30, 5);
    ASSERT_TRUE(put_on_clipboard(CF_DIB, dib));
    ASSERT_TRUE(open_clipboard());
    // This thread already has a transfer open, so the read cannot open its own and reports the
    // clipboard error, even though a bitmap is there.
    EXPECT_EQ(read_clipboard_bitmap(*workspace, result), app::CLIPBOARD_ERROR);
    close_clipboard();
    // Noise of 40 x 30 pixels: read, and no symbol found.
    EXPECT_EQ(read_clipboard_bitmap(*workspace, result),
              code(glim::ReadStatus::FINDER_NOT_FOUND));

    // The whole block has 2265 bytes. Taking 200 away leaves the header and palette complete but
    // cuts into the rows, so the bitmap reader judges it and gives its own status.
    ASSERT_TRUE(put_on_clipboard(CF_DIB, dib.substr(0, dib.size() - 200)));
    EXPECT_EQ(read_clipboard_bitmap(*workspace, result), code(glim::ReadStatus::FILE_SIZE_OVER));
    // Twenty bytes are less than the 40-byte header, so there is nothing to read as a bitmap and
    // the status is the clipboard's.
    ASSERT_TRUE(put_on_clipboard(CF_DIB, dib.substr(0, 20)));
    EXPECT_EQ(read_clipboard_bitmap(*workspace, result), app::CLIPBOARD_ERROR);
}

// ---------------------------------------------------------------- choice of backend

TEST_F(ClipboardTest, BackendFollowsTheSessionAndTheHelpers) {
    // A null display or wayland means that the variable is unset. forced_folder keeps
    // GLIM_CLIPBOARD_DIR set, which must win over any desktop.
    struct Case {
        const char* name;
        bool forced_folder;
        const char* display;
        const char* wayland;
        std::initializer_list<const char*> helpers;
        ClipboardBackend expected;
    };
    const Case cases[] = {
        {"no display", false, nullptr, nullptr, {"xclip", "wl-copy", "wl-paste"}, ClipboardBackend::FOLDER_STORE},
        {"display and xclip", false, ":5", nullptr, {"xclip"}, ClipboardBackend::X11_DESKTOP},
        {"display without xclip", false, ":5", nullptr, {"wl-copy"}, ClipboardBackend::FOLDER_STORE},
        {"wayland and wl-clipboard", false, ":5", "wayland-0", {"xclip", "wl-copy", "wl-paste"},
         ClipboardBackend::WAYLAND_DESKTOP},
        {"wayland without wl-paste", false, nullptr, "wayland-0", {"wl-copy"}, ClipboardBackend::FOLDER_STORE},
        {"wayland without wl-clipboard, display", false, ":5", "wayland-0", {"xclip"},
         ClipboardBackend::X11_DESKTOP},
        {"GLIM_CLIPBOARD_DIR set", true, ":5", "wayland-0", {"xclip", "wl-copy", "wl-paste"},
         ClipboardBackend::FOLDER_STORE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Helpers of the case before would otherwise still be found and change the choice.
        fs::remove_all(root_ / "bin");
        // The helpers would fail if they were run. The desktop backends are expected all the same,
        // so the choice depends on a helper being present and not on its working.
        install_helpers(c.helpers, "exit 1\n", true);
        if (!c.forced_folder) {
            unsetenv("GLIM_CLIPBOARD_DIR");
        }
        c.display != nullptr ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
        c.wayland != nullptr ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
        EXPECT_EQ(clipboard_backend(), c.expected);
        // Sets the variable again for the next case. The last case needs this, since the six
        // before it unset it and it expects the folder store to be forced.
        setenv("GLIM_CLIPBOARD_DIR", store_.c_str(), 1);
    }
}

// ---------------------------------------------------------------- desktop store

// Stand-in helpers that keep one offer (its target and bytes) in files under
// $FAKE_CLIPBOARD and log their arguments, as xclip and wl-clipboard would be called.
const char* const FAKE_XCLIP =
    "echo \"$*\" >> \"$FAKE_CLIPBOARD.args\"\n"
    "case \"$3\" in\n"
    "-i) cat > \"$FAKE_CLIPBOARD.data\" && printf '%s' \"$5\" > \"$FAKE_CLIPBOARD.target\" ;;\n"
    "-o) [ -f \"$FAKE_CLIPBOARD.target\" ] || exit 1\n"
    "    if [ \"$5\" = TARGETS ]; then printf 'TARGETS\\n%s\\n' \"$(cat \"$FAKE_CLIPBOARD.target\")\"\n"
    "    elif [ \"$5\" = \"$(cat \"$FAKE_CLIPBOARD.target\")\" ]; then cat \"$FAKE_CLIPBOARD.data\"\n"
    "    else exit 1; fi ;;\n"
    "esac\n";

const char* const FAKE_WL_CLIPBOARD =
    "echo \"${0##*/} $*\" >> \"$FAKE_CLIPBOARD.args\"\n"
    "case \"${0##*/} $1\" in\n"
    "'wl-copy --type') cat > \"$FAKE_CLIPBOARD.data\" && printf '%s' \"$2\" > \"$FAKE_CLIPBOARD.target\" ;;\n"
    "'wl-copy --clear') rm -f \"$FAKE_CLIPBOARD.data\" \"$FAKE_CLIPBOARD.target\" ;;\n"
    "'wl-paste --list-types') [ -f \"$FAKE_CLIPBOARD.target\" ] && cat \"$FAKE_CLIPBOARD.target\" && echo ;;\n"
    "'wl-paste --no-newline') [ \"$3\" = \"$(cat \"$FAKE_CLIPBOARD.target\")\" ] && cat \"$FAKE_CLIPBOARD.data\" ;;\n"
    "*) exit 1 ;;\n"
    "esac\n";

// Moves the base fixture from the folder store to the desktop store: the forced folder is unset
// and a display is named. Each test still has to install its helpers, because without them the
// choice falls back to the folder store.
class DesktopClipboardTest : public ClipboardTest {
protected:
    void SetUp() override {
        // The base goes first, as it creates root_ and sets the variable that is unset here.
        ClipboardTest::SetUp();
        unsetenv("GLIM_CLIPBOARD_DIR");
        setenv("DISPLAY", ":5", 1);
        fake_ = root_ / "fake";
        // This is the start of a path, not a folder: the scripts add .data, .target and .args to
        // it.
        setenv("FAKE_CLIPBOARD", fake_.c_str(), 1);
    }
    void TearDown() override {
        // FAKE_CLIPBOARD is not among the saved variables, so it is removed here.
        unsetenv("FAKE_CLIPBOARD");
        ClipboardTest::TearDown();
    }
    // Plays another program's copy by writing the files directly. No helper runs, so the argument
    // log does not change.
    void offer(const std::string& target, const std::string& bytes) {
        write_file(fake_.string() + ".target", target);
        write_file(fake_.string() + ".data", bytes);
    }
    std::string offered() { return read_file(fake_.string() + ".data"); }
    std::string target() { return read_file(fake_.string() + ".target"); }
    std::string arguments() { return read_file(fake_.string() + ".args"); }

    fs::path fake_;
};

TEST_F(DesktopClipboardTest, TextTravelsAsPlainTextWithoutItsNul) {
    install_helpers({"xclip"}, FAKE_XCLIP);
    ASSERT_EQ(clipboard_backend(), ClipboardBackend::X11_DESKTOP);
    // Ten characters and two NULs make 12 bytes. Both NULs are dropped on the way out, since other
    // programs expect plain text.
    ASSERT_TRUE(put_on_clipboard(CF_TEXT, std::string("Vesk 01234\0\0", 12)));
    EXPECT_EQ(offered(), "Vesk 01234");
    EXPECT_EQ(target(), "text/plain");
    // The log holds a single call, so emptying the clipboard before the set did not start a helper
    // of its own.
    EXPECT_EQ(arguments(), "-selection clipboard -i -t text/plain\n");

    std::string taken;
    ASSERT_TRUE(take_from_clipboard(CF_TEXT, taken));
    // One NUL is added on the way back, whatever number was sent: 12 bytes went out and 11 return.
    EXPECT_EQ(taken, std::string("Vesk 01234\0", 11));

    // A NUL inside the text is one of its bytes; only the ending ones go.
    ASSERT_TRUE(put_on_clipboard(CF_TEXT, std::string("A\0B\0", 4)));
    EXPECT_EQ(offered(), std::string("A\0B", 3));

    // Text copied by other programs under the X11 names is taken too.
    offer("UTF8_STRING", "copied");
    ASSERT_TRUE(take_from_clipboard(CF_TEXT, taken));
    EXPECT_EQ(taken, std::string("copied\0", 7));
}

TEST_F(DesktopClipboardTest, BitmapTravelsAsBmpFileAndComesBackPacked) {
    install_helpers({"xclip"}, FAKE_XCLIP);
    const std::string dib = packed_dib(75, 31, 5);  // ends in one spare byte
    ASSERT_TRUE(put_on_clipboard(CF_DIB, dib));
    const std::string file = offered();
    EXPECT_EQ(target(), "image/bmp");
    // The length is worked out from the bitmap's own size, so the spare byte is not sent: 3421 - 1
    // bytes follow the file header.
    ASSERT_EQ(file.size(), FILE_HEADER_SIZE + dib.size() - 1);
    const auto* header = reinterpret_cast<const std::uint8_t*>(file.data());
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(get_u32(header + BF_SIZE), file.size());
    // The rows start after both headers and the palette of 256 entries of 4 bytes: 14 + 40 + 1024
    // = 1078.
    EXPECT_EQ(get_u32(header + BF_OFF_BITS), FILE_HEADER_SIZE + INFO_HEADER_SIZE + 1024);
    EXPECT_EQ(file.substr(FILE_HEADER_SIZE), dib.substr(0, dib.size() - 1));

    std::string taken;
    ASSERT_TRUE(take_from_clipboard(CF_DIB, taken));
    // Reading strips the file header again. The spare byte does not come back, as it was never in
    // the file.
    EXPECT_EQ(taken, dib.substr(0, dib.size() - 1));
}

TEST_F(DesktopClipboardTest, BmpFilesOfOtherProgramsAreRepacked) {
    install_helpers({"xclip"}, FAKE_XCLIP);
    // A 4-bit file with two colour entries, a gap before its rows, and a
    // 24-bit file with a 124-byte header: both become 40-byte packed DIBs.
    std::string four(FILE_HEADER_SIZE + INFO_HEADER_SIZE + 8 + 6 + 8, '\0');
    auto* f = reinterpret_cast<std::uint8_t*>(four.data());
    f[0] = 'B';
    f[1] = 'M';
    // Counts the gap of 6 bytes after the palette, so a reader that takes the rows to follow the
    // colours directly would start too early.
    put_u32(f + BF_OFF_BITS, FILE_HEADER_SIZE + INFO_HEADER_SIZE + 8 + 6);
    put_u32(f + FILE_HEADER_SIZE + BI_SIZE, INFO_HEADER_SIZE);
    // Three pixels of 4 bits need 12 bits, padded to a row of 4 bytes, so two rows make the 8
    // bytes at the end of the file.
    put_i32(f + FILE_HEADER_SIZE + BI_WIDTH, 3);
    // A negative height marks rows stored from the top down. The sign has to survive the
    // repacking, or the picture would be turned over.
    put_i32(f + FILE_HEADER_SIZE + BI_HEIGHT, -2);
    put_u16(f + FILE_HEADER_SIZE + BI_BIT_COUNT, 4);
    put_u32(f + FILE_HEADER_SIZE + BI_CLR_USED, 2);
    const std::string colours("\x01\x02\x03\x00\xFF\xFE\xFD\x00", 8);
    const std::string rows("\x10\x10\x00\x00\x01\x01\x00\x00", 8);
    four.replace(FILE_HEADER_SIZE + INFO_HEADER_SIZE, 8, colours);
    four.replace(four.size() - 8, 8, rows);
    offer("image/bmp", four);
    std::string taken;
    ASSERT_TRUE(take_from_clipboard(CF_DIB, taken));
    // The palette is filled up to the 16 entries that 4 bits can address: 40 + 16 * 4 + 8 = 112
    // bytes, with the gap left out.
    ASSERT_EQ(taken.size(), INFO_HEADER_SIZE + 64 + 8);
    const auto* t = reinterpret_cast<const std::uint8_t*>(taken.data());
    EXPECT_EQ(get_u32(t + BI_SIZE), INFO_HEADER_SIZE);
    // Zero means a full palette for the bit depth, which agrees with the 16 entries now present.
    EXPECT_EQ(get_u32(t + BI_CLR_USED), 0u);
    EXPECT_EQ(get_i32(t + BI_HEIGHT), -2);
    EXPECT_EQ(taken.substr(INFO_HEADER_SIZE, 8), colours);
    // The 14 entries that the file did not have are zero: 14 * 4 = 56 bytes.
    EXPECT_EQ(taken.substr(INFO_HEADER_SIZE + 8, 56), std::string(56, '\0'));
    EXPECT_EQ(taken.substr(INFO_HEADER_SIZE + 64), rows);

    // Two pixels of 3 bytes take 6 bytes, padded to 8, and a 24-bit bitmap has no palette, so the
    // rows follow the long header directly.
    std::string wide(FILE_HEADER_SIZE + 124 + 8, '\0');
    auto* w = reinterpret_cast<std::uint8_t*>(wide.data());
    w[0] = 'B';
    w[1] = 'M';
    put_u32(w + BF_OFF_BITS, FILE_HEADER_SIZE + 124);
    put_u32(w + FILE_HEADER_SIZE + BI_SIZE, 124);
    put_i32(w + FILE_HEADER_SIZE + BI_WIDTH, 2);
    put_i32(w + FILE_HEADER_SIZE + BI_HEIGHT, 1);
    put_u16(w + FILE_HEADER_SIZE + BI_BIT_COUNT, 24);
    wide.replace(wide.size() - 8, 8, std::string("\x11\x22\x33\x44\x55\x66\x00\x00", 8));
    offer("image/bmp", wide);
    ASSERT_TRUE(take_from_clipboard(CF_DIB, taken));
    // Only the first 40 bytes of the long header are kept, with the size field changed to match,
    // and the 8 bytes of the row follow.
    ASSERT_EQ(taken.size(), INFO_HEADER_SIZE + 8);
    EXPECT_EQ(get_u32(reinterpret_cast<const std::uint8_t*>(taken.data()) + BI_SIZE), INFO_HEADER_SIZE);
    EXPECT_EQ(taken.substr(INFO_HEADER_SIZE), wide.substr(wide.size() - 8));
}

TEST_F(DesktopClipboardTest, WhatIsNotAWholeBitmapIsAFailure) {
    install_helpers({"xclip"}, FAKE_XCLIP);
    std::string taken;
    EXPECT_FALSE(take_from_clipboard(CF_DIB, taken));  // nothing offered at all
    // A picture type that is neither BMP nor PNG is not taken, even though there is something on
    // the clipboard.
    offer("image/gif", "GIF89a");
    EXPECT_FALSE(take_from_clipboard(CF_DIB, taken));
    // A PNG offer is handed over as the file, for the loader to decode.
    offer("image/png", "\x89PNG\r\n\x1a\n");
    ASSERT_TRUE(take_from_clipboard(CF_DIB, taken));
    EXPECT_EQ(taken, "\x89PNG\r\n\x1a\n");
    offer("image/bmp", "BM short");
    // The two letters of a BMP file are there, but 8 bytes do not even hold its file header.
    EXPECT_FALSE(take_from_clipboard(CF_DIB, taken));
    // A DIB whose rows are cut short is not offered, and the offer before stays.
    offer("text/plain", "before");
    std::string cut = packed_dib(40, 40, 1);
    // The bitmap has 2665 bytes before the cut and 2465 after it, while its header still promises
    // 40 full rows.
    cut.resize(cut.size() - 200);
    MemoryBlock* block = alloc_block(static_cast<std::uint32_t>(cut.size()));
    std::memcpy(lock_block(block), cut.data(), cut.size());
    unlock_block(block);
    ASSERT_TRUE(open_clipboard());
    // The set fails before the helper is given anything, and the block stays with the test, which
    // frees it below.
    EXPECT_FALSE(set_clipboard_data(CF_DIB, block));
    EXPECT_TRUE(close_clipboard());
    free_block(block);
    EXPECT_EQ(offered(), "before");
    // Emptied, the set failing, and closed: the old offer stays, not half
    // written and not cleared.
    EXPECT_FALSE(put_on_clipboard(CF_DIB, cut));
    EXPECT_EQ(offered(), "before");
    // offer() does not write to the log, so a text/plain input call here could only come from the
    // store replacing the old offer while closing.
    EXPECT_EQ(arguments().find("-i -t text/plain"), std::string::npos) << arguments();
    EXPECT_FALSE(take_from_clipboard(CF_DIB, taken));
}

TEST_F(DesktopClipboardTest, WaylandHelpersAreUsedAndAnEmptyClipboardIsCleared) {
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    install_helpers({"wl-copy", "wl-paste"}, FAKE_WL_CLIPBOARD);
    ASSERT_EQ(clipboard_backend(), ClipboardBackend::WAYLAND_DESKTOP);
    ASSERT_TRUE(put_on_clipboard(CF_TEXT, std::string("wayland\0", 8)));
    EXPECT_EQ(target(), "text/plain");
    std::string taken;
    ASSERT_TRUE(take_from_clipboard(CF_TEXT, taken));
    EXPECT_EQ(taken, std::string("wayland\0", 8));
    const std::string dib = packed_dib(5, 5, 9);
    ASSERT_TRUE(put_on_clipboard(CF_DIB, dib));
    ASSERT_TRUE(take_from_clipboard(CF_DIB, taken));
    // The repacked bitmap lacks the spare byte here as well, just as with xclip.
    EXPECT_EQ(taken, dib.substr(0, dib.size() - 1));

    // Emptied and closed with nothing set: the desktop clipboard is cleared.
    ASSERT_TRUE(open_clipboard());
    ASSERT_TRUE(empty_clipboard());
    EXPECT_TRUE(close_clipboard());
    EXPECT_FALSE(fs::exists(fake_.string() + ".target"));
    // The log shows the full order of calls: each put is one wl-copy, and each take lists the
    // types before it pastes one. The clear appears once, for the transfer that set nothing, so
    // emptying before a set does not clear the desktop.
    EXPECT_EQ(arguments(),
              "wl-copy --type text/plain\n"
              "wl-paste --list-types\n"
              "wl-paste --no-newline --type text/plain\n"
              "wl-copy --type image/bmp\n"
              "wl-paste --list-types\n"
              "wl-paste --no-newline --type image/bmp\n"
              "wl-copy --clear\n");
}

TEST_F(DesktopClipboardTest, HelpersThatFailHangOrVanishAreClipboardFailures) {
    struct Case {
        const char* name;
        const char* script;
    };
    // The hanging script uses exec so that sleep replaces the shell and stopping the helper stops
    // the sleep too. A null script marks the case where the file cannot be run at all.
    const Case cases[] = {
        {"fails", "exit 1\n"},
        {"hangs", "exec sleep 30\n"},
        {"takes part of the data and leaves", "head -c 10 >/dev/null\n"},
        {"cannot be started", nullptr},
    };
    // With 241065 bytes, the sender is still writing when a helper leaves after 10 bytes. The
    // broken pipe has to come back as a failed put and must not end the test program by a signal.
    const std::string dib = packed_dib(600, 400, 2);  // larger than a pipe holds
    // A hanging helper is given up after a quarter second here, not three.
    set_helper_timeout_ms(250);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ / "bin");
        install_helpers({"xclip"}, c.script != nullptr ? c.script : "");
        if (c.script == nullptr) {
            // The file keeps its execute bit when it is overwritten, so it is still found on PATH,
            // but starting it fails because its interpreter does not exist.
            write_file(root_ / "bin" / "xclip", "#!/nonexistent/interpreter\n");
        }
        // The choice of backend stays with the desktop, so the failures below come from the helper
        // and there is no silent change to the folder store.
        ASSERT_EQ(clipboard_backend(), ClipboardBackend::X11_DESKTOP);
        EXPECT_FALSE(put_on_clipboard(CF_DIB, dib));
        std::string taken;
        EXPECT_FALSE(take_from_clipboard(CF_TEXT, taken));
        EXPECT_FALSE(take_from_clipboard(CF_DIB, taken));
    }
    // Puts the normal limit back, so tests that run later in the same process do not give up on
    // slow helpers too early.
    set_helper_timeout_ms(HELPER_TIMEOUT_MS);
}

}  // namespace
