// The glimsa program as a user runs it: usage, argument counts, output modes,
// the ?E codes, the clipboard text, the exit status, the slice loop, and the
// verbose report byte for byte for symbols written by glimko.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/clipboard.h"
#include "glimsa/command_line.h"
#include "glimsa/result_report.h"
// The face's scoped names before the stages' constants of the same names.
#include "encode/symbol_matrix.h"
#include "encode/write_context.h"
#include "picture/image_acquisition.h"

using namespace glim;

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error. Tests that need the file to be
// there must check for that themselves.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The status stays -1 when the program was not started or did not end normally, so it cannot be
// mistaken for an exit status.
struct ProgramRun {
    std::string out;
    int status = -1;
};

// A scratch folder with a working folder for the program (so that a file it
// might create shows up there), the captured output, and a clipboard store.
class GlimsaTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the string must be writable and
        // afterwards holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "glimsa_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        work_ = root_ / "work";
        clipboard_ = root_ / "clipboard";
        fs::create_directory(work_);
        fs::create_directory(clipboard_);
        // Sets the owner's rights alone, whatever the umask left, because glimsa refuses a store
        // that others can write to. The test for status 131 opens the rights up again to provoke
        // that refusal.
        fs::permissions(clipboard_, fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override { fs::remove_all(root_); }

    static std::string quoted(const std::string& word) {
        // Inside single quotes the shell leaves spaces, `*` and backslashes as they are. The word
        // itself must not contain a single quote, since that would end the quoting early.
        std::string text(1, '\'');
        text.append(word);
        text.push_back('\'');
        return text;
    }

    ProgramRun run_glimsa(const std::vector<std::string>& args) const {
        // Both variables are set for this one command only. The C locale keeps the output bytes
        // independent of the tester's environment, and the folder keeps each test on its own
        // clipboard store.
        std::string command = "cd " + quoted(work_.string()) +
                              " && LC_ALL=C GLIM_CLIPBOARD_DIR=" + quoted(clipboard_.string()) + " " +
                              quoted(GLIMSA_PATH);
        for (const std::string& arg : args) {
            command += " " + quoted(arg);
        }
        // The capture file lies beside the work folder, not in it, so work_files() lists only what
        // the programs under test put there.
        const fs::path out = root_ / "stdout";
        command += " > " + quoted(out.string()) + " 2> /dev/null";
        // std::system returns a wait status, which has to be unpacked. The shell passes on the
        // status of its last command, so this is glimsa's own exit status, or 127 if it could not
        // be started.
        const int raw = std::system(command.c_str());
        ProgramRun run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = read_file(out);
        fs::remove(out);
        return run;
    }

    // glimsa with standard output a pseudo-terminal under a UTF-8 locale.
    ProgramRun run_glimsa_on_terminal(const std::vector<std::string>& args) const {
        ProgramRun run;
        std::fflush(stdout);
        int fd = -1;
        // The child sets up folder, environment, standard error and terminal mode before execv;
        // the parent goes on below to collect the output. This path uses no shell, so arguments
        // need no quoting.
        const pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
        if (pid == 0) {
            if (chdir(work_.c_str()) != 0) _exit(127);
            setenv("LC_ALL", "C.UTF-8", 1);
            setenv("GLIM_CLIPBOARD_DIR", clipboard_.c_str(), 1);
            // Standard output alone on the terminal: the line on standard
            // error is not what this compares.
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDERR_FILENO);
            // Raw output: the bytes arrive as written, without CR before LF.
            termios mode{};
            tcgetattr(STDOUT_FILENO, &mode);
            mode.c_oflag &= static_cast<tcflag_t>(~OPOST);
            tcsetattr(STDOUT_FILENO, TCSANOW, &mode);
            // The pointers refer to strings owned by `args`, which live until execv replaces the
            // process image.
            std::vector<char*> argv{const_cast<char*>(GLIMSA_PATH)};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(GLIMSA_PATH, argv.data());
            _exit(127);
        }
        if (pid < 0) return run;
        std::array<char, 4096> chunk{};
        for (;;) {
            // When the program has ended, Linux reports the closed terminal as a read error (EIO)
            // and not as end of file. Any result other than data or an interrupted call therefore
            // ends the loop as a normal finish.
            const ssize_t n = read(fd, chunk.data(), chunk.size());
            if (n > 0) {
                run.out.append(chunk.data(), static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        close(fd);
        // Waits only after the output has been read to its end, so a long report cannot leave the
        // child blocked on a full terminal buffer.
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // glimko <mode> <format> *<text> <file> [<size>], writing into the work folder.
    void run_glimko(const std::string& mode, const std::string& format, const std::string& text,
                    const std::string& file, const std::string& size = "") const {
        // Mode, format and size go into the command unquoted, so callers must pass plain words
        // such as digits. The text and the file name are quoted and may contain spaces.
        std::string command = "cd " + quoted(work_.string()) + " && " + quoted(GLIMKO_PATH) + " " +
                              mode + " " + format + " " + quoted("*" + text) + " " + quoted(file);
        if (!size.empty()) {
            command += " " + size;
        }
        command += " > /dev/null 2>&1";
        // A fatal assertion in a helper returns from the helper alone. The test that called it is
        // marked as failed but still runs on.
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Cuts off the bit-depth suffix to get the real file name: "sym.bmp/8" becomes "sym.bmp".
        // Without a slash, find gives npos and substr keeps the whole name.
        ASSERT_TRUE(fs::exists(work_ / file.substr(0, file.find('/')))) << file;
    }

    // A directory iterator gives no fixed order, so a test that expects more than one name has to
    // sort the result before comparing.
    std::vector<std::string> work_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // The CF_TEXT bytes of the clipboard store, or "(none)".
    std::string clipboard_text() const {
        // The store is read in the test process itself, so the variable that run_glimsa passes to
        // the program must be set here too.
        setenv("GLIM_CLIPBOARD_DIR", clipboard_.c_str(), 1);
        std::string text = "(none)";
        // A store that cannot be opened gives "(closed)", and an open one without text gives
        // "(none)", so a failed comparison tells the two cases apart.
        if (!open_clipboard()) {
            return "(closed)";
        }
        MemoryBlock* block = get_clipboard_data(CF_TEXT);
        if (block != nullptr) {
            const std::uint8_t* bytes = lock_block(block);
            const std::uint32_t size = block_size(block);
            // The bytes are copied while the block is locked, then cut at the first NUL, since the
            // block's size counts the terminator and anything after it.
            text.assign(reinterpret_cast<const char*>(bytes), size);
            text = text.substr(0, text.find('\0'));
            unlock_block(block);
        }
        close_clipboard();
        return text;
    }

    // The other two folders lie inside root_, so TearDown clears everything by removing this one.
    fs::path root_;
    fs::path work_;
    fs::path clipboard_;
};

// A bottom-up BMP of 1, 8 (grey palette) or 24 bits from a darkness function:
// 0 white .. 255 black.
void write_bmp(const fs::path& path, std::int32_t width, std::int32_t height, std::uint16_t bits,
               const std::function<std::uint8_t(std::int32_t, std::int32_t)>& darkness) {
    // Palette bytes at 4 per entry: 2 entries for 1 bit, 256 for 8 bits, none for 24.
    const std::uint32_t palette = bits == 1 ? 8 : bits == 8 ? 1024 : 0;
    // Rounds each row up to a multiple of 4 bytes. A row of 4 pixels at 24 bits has 96 bits, so
    // the stride is 127 / 32 * 4 = 12; at 5 pixels it is 151 / 32 * 4 = 16.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * bits + 31) / 32 * 4;
    // The zero fill matters: header fields not set below (compression among them), palette index 0
    // and the row padding all rely on it. The 54 bytes are the 14-byte file header and the 40-byte
    // info header.
    std::string bytes(54 + palette + stride * static_cast<std::uint32_t>(height), '\0');
    // Writes the lowest `count` bytes of the value, lowest byte first, as BMP fields are stored.
    auto put = [&](std::size_t at, std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The fields in order: file size, offset of the pixels, info header size, width, height,
    // planes and bits per pixel. The height is positive, which is what makes the rows bottom-up.
    put(2, static_cast<std::uint32_t>(bytes.size()), 4);
    put(10, 54 + palette, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, bits, 2);
    if (bits == 1) {
        put(54 + 4, 0xFFFFFF, 4);  // index 0 black, 1 white
    } else if (bits == 8) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            // Multiplying by 0x010101 copies one byte to blue, green and red: 0x40 gives 0x404040.
            // The fourth byte of the entry stays zero, and the palette index equals the grey
            // level.
            put(54 + 4 * i, i * 0x010101U, 4);
        }
    }
    for (std::int32_t y = 0; y < height; ++y) {
        // Row 0 of the picture is the last one in the file, hence height - 1 - y.
        const std::size_t row = 54 + palette + stride * static_cast<std::uint32_t>(height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x) {
            // Darkness is the inverse of the stored grey: 255 becomes 0 (black) and 0 becomes 255
            // (white).
            const std::uint8_t grey = static_cast<std::uint8_t>(255 - darkness(x, y));
            if (bits == 24) {
                put(row + 3 * static_cast<std::size_t>(x), grey * 0x010101U, 3);
            } else if (bits == 8) {
                bytes[row + static_cast<std::size_t>(x)] = static_cast<char>(grey);
            } else if (grey >= 128) {
                // The bits start as 0, which is black, so only light pixels need to be set. Grey
                // levels from 128 up count as white, and the leftmost pixel takes the highest bit.
                bytes[row + static_cast<std::size_t>(x) / 8] |= static_cast<char>(0x80 >> (x % 8));
            }
        }
    }
    write_file(path, bytes);
}

// Turns module (x, y) of a 24-bit glimko symbol (bottom-up rows, quiet zone
// of 4 modules) to the other colour, judged by its centre pixel.
void flip_module(const fs::path& path, std::int32_t pitch, std::int32_t x, std::int32_t y) {
    // Loads the whole file, repaints one module in memory and writes the file back. `pitch` is the
    // module's side in pixels and must be the size the symbol was written with, or the wrong
    // pixels are painted.
    std::string bytes = read_file(path);
    // Reads three bytes, lowest first. That covers offsets and sizes below 2^24, well above those
    // of the small symbols used here.
    auto get = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16;
    };
    const std::uint32_t offset = get(10);
    const auto width = static_cast<std::int32_t>(get(18));
    const auto height = static_cast<std::int32_t>(get(22));
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 24 + 31) / 32 * 4;
    auto row_of = [&](std::int32_t picture_row) {
        return offset + stride * static_cast<std::uint32_t>(height - 1 - picture_row);
    };
    // Byte offset of the module's left edge within a row, with the quiet zone's 4 modules
    // included. For x = 14 at pitch 6 this is 3 * 18 * 6 = 324, and the centre pixel lies 9 bytes
    // further on, in picture row 111 for y = 14.
    const std::size_t left = 3 * static_cast<std::size_t>((4 + x) * pitch);
    const std::size_t centre =
        row_of((4 + y) * pitch + pitch / 2) + left + 3 * static_cast<std::size_t>(pitch / 2);
    // The colour must be read before painting starts, since the loop overwrites the centre pixel
    // as well.
    const bool dark = static_cast<unsigned char>(bytes[centre]) < 128;
    for (std::int32_t j = 0; j < pitch; ++j) {
        const std::size_t row = row_of((4 + y) * pitch + j);
        // Covers 3 * pitch bytes, which is pitch pixels of three bytes each. Every channel gets
        // the same value, so the module becomes solid black or solid white.
        for (std::int32_t i = 0; i < 3 * pitch; ++i) {
            bytes[row + left + static_cast<std::size_t>(i)] = static_cast<char>(dark ? 0xFF : 0x00);
        }
    }
    write_file(path, bytes);
}

const std::string USAGE =
    "\n"
    "        glimsa <image file> [<text file>]\n\n"
    "        <image file>  : input image file name(include extension)\n\n"
    "                       - @cb (input from Clipboard)\n\n"
    "        <text file>  : read text storage location\n\n"
    "                       - default(console out)\n\n"
    "                       - @cb (output to Clipboard)\n\n"
    "                       - @ts (message console out)\n\n"
    "        [example]\n"
    "        >glimsa IMG_1234.bmp READ_Text.txt\n\n";

// The report of a failed run: banner, Unsuccess and the CP932 message line.
std::string failure_report(const std::string& message_line) {
    return "  Tarvelle\n    Unsuccess!!\n" + message_line;
}
// The expected message lines are spelt as byte escapes, so the comparison does not depend on the
// encoding this source is compiled with.
const std::string MESSAGE_101 =
    "    "
    "101:"
    "\x83\x52\x83\x7d\x83\x93\x83\x68\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e\x83\x47\x83\x89\x81"
    "\x5b\n";
const std::string MESSAGE_121 =
    "    121:\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x83\x47\x83\x89\x81\x5b\n";
const std::string MESSAGE_43 =
    "    "
    "43:"
    "\x82\x51\x92\x6c\x89\xbb\x94\xcd\x88\xcd\x82\xaa\x8c\xb3\x82\xcc\x83\x43\x83\x81\x81\x5b\x83"
    "\x57"
    "\x93\xe0\x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n";
const std::string MESSAGE_1 =
    "    "
    "1:\x83\x7d\x81\x5b\x83\x4e\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n";

// Running without arguments counts as a request for help and not as an error, so the exit status
// is 0.
TEST_F(GlimsaTest, NoArgumentPrintsTheTenUsageLines) {
    const ProgramRun run = run_glimsa({});
    EXPECT_EQ(run.out, USAGE);
    EXPECT_EQ(run.status, 0);
}

TEST_F(GlimsaTest, MoreThanTwoArgumentsGiveTheParameterError) {
    // With a readable symbol in place, the first two lists can fail only because of their argument
    // count. The lists with names that do not exist still give 101 and not 121, so the count is
    // judged before any file is opened.
    run_glimko("0", "0", "01234", "sym.bmp");
    const std::vector<std::vector<std::string>> argument_lists = {{"sym.bmp", "@ts", "x"},
                                                                  {"sym.bmp", "out.txt", "more"},
                                                                  {"a", "b", "c", "d"},
                                                                  {"@cb", "@cb", "@cb"}};
    for (const auto& args : argument_lists) {
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        const ProgramRun run = run_glimsa(args);
        EXPECT_EQ(run.out, failure_report(MESSAGE_101));
        EXPECT_EQ(run.status, 101);
    }
    // A rejected command line must leave no trace: out.txt is not created, and the clipboard stays
    // empty even when @cb was among the arguments.
    EXPECT_EQ(work_files(), std::vector<std::string>{"sym.bmp"});
    EXPECT_EQ(clipboard_text(), "(none)");
}

TEST_F(GlimsaTest, SecondArgumentSelectsTheOutputOnItsFirstThreeCharacters) {
    run_glimko("1", "3", "MODES 3", "sym.bmp");
    // The run without a second argument is the yardstick for the console output of the runs that
    // follow.
    const ProgramRun plain = run_glimsa({"sym.bmp"});
    EXPECT_EQ(plain.out, "MODES 3\n");
    EXPECT_EQ(plain.status, 0);
    // A file name, or a word that is not @ts or @cb, changes nothing on the
    // console and names the text file, which receives the same line; an
    // empty word names none.
    for (const std::string second : {"out.txt", "@CB", "@TS", "@t", "@c", "ts", ""}) {
        SCOPED_TRACE(second);
        const ProgramRun run = run_glimsa({"sym.bmp", second});
        EXPECT_EQ(run.out, plain.out);
        EXPECT_EQ(run.status, 0);
        if (!second.empty()) {
            // The word is used as the file name exactly as given, so "@CB" and "@t" become real
            // files in the work folder.
            EXPECT_EQ(read_file(work_ / second), plain.out);
        }
    }
    std::vector<std::string> files = work_files();
    // Sorting compares bytes, so upper case comes before lower case: "@CB" and "@TS" stand ahead
    // of "@c" and "@t".
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<std::string>{"@CB", "@TS", "@c", "@t", "out.txt", "sym.bmp", "ts"}));
    EXPECT_EQ(clipboard_text(), "(none)");

    // Only the start of the report is compared here, enough to show that the mode was chosen. The
    // golden file test compares whole reports.
    const std::string report =
        "  Tarvelle\n    Read data = \"MODES 3\"\n    Form type = M3\n    Error correct = L "
        "level\n";
    for (const std::string second : {"@ts", "@tsv", "@ts.txt"}) {
        const ProgramRun run = run_glimsa({"sym.bmp", second});
        EXPECT_EQ(run.out.substr(0, report.size()), report) << second;
        EXPECT_EQ(run.status, 0);
    }
    for (const std::string second : {"@cb", "@cbX"}) {
        // The store is made anew for each word. Otherwise the text left by "@cb" would satisfy the
        // check for "@cbX" even if that run stored nothing.
        fs::remove_all(clipboard_);
        fs::create_directory(clipboard_);
        fs::permissions(clipboard_, fs::perms::owner_all, fs::perm_options::replace);
        const ProgramRun run = run_glimsa({"sym.bmp", second});
        EXPECT_EQ(run.out, "MODES 3\n") << second;
        EXPECT_EQ(run.status, 0);
        // The clipboard receives the text without the line feed that ends it on the console.
        EXPECT_EQ(clipboard_text(), "MODES 3");
    }
}

TEST_F(GlimsaTest, MissingFileGivesCode121InEveryMode) {
    const ProgramRun console = run_glimsa({"missing.bmp"});
    EXPECT_EQ(console.out, "?E121\n");
    EXPECT_EQ(console.status, 121);

    const ProgramRun report = run_glimsa({"missing.bmp", "@ts"});
    EXPECT_EQ(report.out, failure_report(MESSAGE_121));
    EXPECT_EQ(report.status, 121);

    const ProgramRun clipboard = run_glimsa({"missing.bmp", "@cb"});
    EXPECT_EQ(clipboard.out, "?E121\n");
    EXPECT_EQ(clipboard.status, 121);
    // The clipboard gets the bare digits, without the "?E" that marks a code on the console.
    EXPECT_EQ(clipboard_text(), "121");
}

TEST_F(GlimsaTest, UpperCaseCbIsAFileName) {
    // The clipboard holds a text, not a bitmap: "@cbX" reads the clipboard
    // and fails there (131); "@CB" is a file that does not exist (121).
    const ProgramRun from_clipboard = run_glimsa({"@cbX"});
    EXPECT_EQ(from_clipboard.out, "?E131\n");
    const ProgramRun no_file = run_glimsa({"@CB"});
    EXPECT_EQ(no_file.out, "?E121\n");
    // Once a file of that name exists, the command that just failed with 121 reads it, which shows
    // that "@CB" is taken as a file name and not as the clipboard.
    run_glimko("0", "1", "424242", "@CB");
    const ProgramRun file = run_glimsa({"@CB"});
    EXPECT_EQ(file.out, "424242\n");
}

TEST_F(GlimsaTest, ImageFourPixelsWideGivesCode43) {
    // Rows alternate between black and white, so the picture has full contrast and still fails
    // with 43 at this width.
    write_bmp(work_ / "narrow.bmp", 4, 50, 24, [](std::int32_t, std::int32_t y) {
        return static_cast<std::uint8_t>(y % 2 == 0 ? 255 : 0);
    });
    const ProgramRun console = run_glimsa({"narrow.bmp"});
    // The console code is padded to three digits, while the exit status and the message line carry
    // the plain number 43.
    EXPECT_EQ(console.out, "?E043\n");
    EXPECT_EQ(console.status, 43);
    const ProgramRun report = run_glimsa({"narrow.bmp", "@ts"});
    EXPECT_EQ(report.out, failure_report(MESSAGE_43));
}

TEST_F(GlimsaTest, ImageWithoutSymbolReportsTheLastAttempt) {
    // The darkness stays between 0 and 39, so the grey levels run from 216 to 255: a faint texture
    // with no dark module anywhere in it.
    write_bmp(work_ / "blank.bmp", 120, 90, 8, [](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint8_t>((x * 7 + y * 3) % 40);
    });
    const ProgramRun console = run_glimsa({"blank.bmp"});
    EXPECT_EQ(console.out, "?E001\n");
    EXPECT_EQ(console.status, 1);
    EXPECT_EQ(run_glimsa({"blank.bmp", "@ts"}).out, failure_report(MESSAGE_1));
}

TEST_F(GlimsaTest, ClipboardThatCannotBeUsedGivesExitStatus131) {
    run_glimko("0", "0", "98765", "sym.bmp");
    // A store writable by others is refused: the text still goes to the console.
    fs::permissions(clipboard_, fs::perms::all, fs::perm_options::replace);
    const ProgramRun read = run_glimsa({"sym.bmp", "@cb"});
    EXPECT_EQ(read.out, "98765\n");
    // The text was read and printed, yet the status is 131, so the exit status is the only sign on
    // this run that the clipboard copy failed.
    EXPECT_EQ(read.status, 131);
    const ProgramRun failed = run_glimsa({"missing.bmp", "@cb"});
    EXPECT_EQ(failed.out, "?E121\n");
    // Two things fail here. The console names the first, the missing image, while the exit status
    // reports the clipboard, so a clipboard failure takes precedence in the status.
    EXPECT_EQ(failed.status, 131);
}

TEST_F(GlimsaTest, AUtf8TerminalShowsTheOwnTextsAndTheDecodedTextInUtf8) {
    // C.UTF-8 speaks English; the Japanese lines are for a ja_* locale.
    const ProgramRun missing = run_glimsa_on_terminal({"missing.bmp", "@ts"});
    // The banner and the "Unsuccess" line are the same as in the C locale; the message after the
    // number is in English instead of CP932 Japanese.
    EXPECT_EQ(missing.out, "  Tarvelle\n    Unsuccess!!\n    121:cannot open the image\n");
    EXPECT_EQ(missing.status, 121);

    // The kanji text comes out in UTF-8, and as the symbol's Shift_JIS bytes
    // with --raw.
    const std::string kanji = "\x8a\xbf\x8e\x9a";
    run_glimko("3", "5", kanji, "kanji.bmp");
    const ProgramRun text = run_glimsa_on_terminal({"kanji.bmp"});
    EXPECT_EQ(text.out, "漢字\n");
    EXPECT_EQ(run_glimsa_on_terminal({"--raw", "kanji.bmp"}).out, kanji + "\n");
    const ProgramRun report = run_glimsa_on_terminal({"kanji.bmp", "@ts"});
    EXPECT_NE(report.out.find("    Read data = \"漢字\"\n"), std::string::npos) << report.out;
}

// The verbose reports of symbols written by glimko, against golden files.
struct GoldenCase {
    // Also the stem of the expected report's file, <name>.out in the golden reader folder.
    const char* name;
    const char* mode;
    const char* format;
    const char* text;
    const char* file;  // with the bit-depth suffix
    // Module size in pixels, passed to glimko as text and to flip_module as the pitch, so the two
    // always agree.
    const char* size;
    // Positions count from 0 at the symbol's top left corner, without the quiet zone. flip_module
    // handles 24-bit files only, so a case with entries here must not ask for another depth.
    std::vector<std::pair<int, int>> damaged;  // modules turned to the other colour
};

TEST_F(GlimsaTest, ReportsMatchTheGoldenFiles) {
    const GoldenCase cases[] = {
        {"m1_numeric_1bit", "0", "0", "31415", "sym.bmp/1", "6", {}},
        {"m2m_numeric", "0", "2", "0123456", "sym.bmp/8", "5", {}},
        {"m3l_byte", "2", "3", "Reader!", "sym.bmp", "4", {}},
        {"m4l_alphanumeric", "1", "5", "GLIMSA 42", "sym.bmp/4", "7", {}},
        {"m4m_kanji", "3", "6", "\x8a\xbf\x8e\x9a\x93\xc7\x8e\xe6", "sym.bmp", "8", {}},
        {"m3m_correct_1", "1", "4", "CORRECT", "sym.bmp", "6", {{14, 14}}},
        {"m3m_correct_2", "1", "4", "CORRECT", "sym.bmp", "6", {{14, 14}, {10, 5}}},
        {"m4l_correct_3", "2", "5", "three fixed", "sym.bmp", "6", {{16, 16}, {10, 9}, {13, 3}}},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        run_glimko(c.mode, c.format, c.text, c.file, c.size);
        const std::string file = std::string(c.file).substr(0, std::string(c.file).find('/'));
        for (const auto& [x, y] : c.damaged) {
            // The damage is done between writing and reading, so glimsa has to correct these
            // modules to give the text back. Listing a module twice would turn it back to its
            // first colour.
            flip_module(work_ / file, std::atoi(c.size), x, y);
        }
        const ProgramRun run = run_glimsa({file, "@ts"});
        const std::string golden = read_file(fs::path(GLIM_TEST_DATA) / "golden" / "reader" /
                                             (std::string(c.name) + ".out"));
        // read_file gives an empty string for a missing golden file, so this stops with a clear
        // failure before the reports are compared.
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(run.out, golden);
        EXPECT_EQ(run.status, 0);
        // Every case uses the same file name. Removing the file makes the existence check in
        // run_glimko prove that the next symbol was really written.
        fs::remove(work_ / file);
    }
}

TEST(ResultReport, StatusDigitsAreExactlyThree) {
    const std::pair<std::uint16_t, const char*> cases[] = {{1, "001"}, {43, "043"}, {151, "151"},
                                                           {0, "000"}, {22, "022"}, {999, "999"}};
    for (const auto& [status, digits] : cases) {
        // Compared as a C string, so the digits must be followed by a terminating NUL; a missing
        // leading zero or a fourth digit would fail.
        EXPECT_STREQ(status_digits(status).data(), digits);
    }
}

TEST(ResultReport, OutputModeFollowsTheFirstThreeCharacters) {
    EXPECT_TRUE(is_clipboard_source("@cb"));
    EXPECT_TRUE(is_clipboard_source("@cbX"));
    EXPECT_FALSE(is_clipboard_source("@CB"));
    // A word shorter than three characters is no match, even when it is the beginning of the
    // prefix.
    EXPECT_FALSE(is_clipboard_source("@c"));
    EXPECT_FALSE(is_clipboard_source(""));
    EXPECT_EQ(parse_output_mode("@cb.txt"), OutputMode::CLIPBOARD);
    EXPECT_EQ(parse_output_mode("@ts"), OutputMode::MESSAGE_CONSOLE);
    // The comparison respects case. An empty result means that no mode was selected, and the
    // program then takes the word as the name of the text file.
    EXPECT_EQ(parse_output_mode("@tS"), std::nullopt);
    EXPECT_EQ(parse_output_mode("out.txt"), std::nullopt);
    EXPECT_EQ(parse_output_mode("@"), std::nullopt);
}

}  // namespace
