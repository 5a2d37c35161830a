// Our symbols against those of an independent encoder: zint, run with fixed
// argument lists (no shell), dumps its module matrix in hexadecimal rows. The
// texts use one mode that both encoders choose by themselves, in every format.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "encode/symbol_matrix.h"
#include "support/capacity.h"
#include "support/status_print.h"
#include "support/write_symbol.h"

using namespace glim;
using enum glim::Mode;

namespace {

bool zint_installed() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string paths = path;
    std::size_t start = 0;
    while (start <= paths.size()) {
        std::size_t end = paths.find(':', start);
        if (end == std::string::npos) end = paths.size();
        const std::string candidate = paths.substr(start, end - start) + "/zint";
        if (end > start && access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs zint with `arguments` and returns what it wrote to standard output;
// `exit_code` receives its exit status (-1 when it could not be run).
std::string run_zint(const std::vector<std::string>& arguments, int& exit_code) {
    exit_code = -1;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    std::vector<char*> argv;
    std::vector<std::string> owned = arguments;
    owned.insert(owned.begin(), "zint");
    for (std::string& argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return {};
    }
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        execvp("zint", argv.data());
        _exit(127);
    }
    close(pipe_ends[1]);
    std::string output;
    std::array<char, 512> chunk{};
    ssize_t got = 0;
    while ((got = read(pipe_ends[0], chunk.data(), chunk.size())) > 0)
        output.append(chunk.data(), static_cast<std::size_t>(got));
    close(pipe_ends[0]);
    int wait_status = 0;
    if (waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status))
        exit_code = WEXITSTATUS(wait_status);
    return output;
}

// zint's dump: one line per row, hexadecimal digits (grouped in pairs) of the
// row's modules from the left, a set bit dark. Returns # / . rows.
std::vector<std::string> dump_rows(const std::string& dump, std::size_t side) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < dump.size()) {
        std::size_t end = dump.find('\n', start);
        if (end == std::string::npos) end = dump.size();
        std::string row;
        for (std::size_t i = start; i < end; ++i) {
            const char c = dump[i];
            int nibble = -1;
            if (c >= '0' && c <= '9') nibble = c - '0';
            if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
            if (nibble < 0) continue;
            for (int bit = 3; bit >= 0; --bit) row += ((nibble >> bit) & 1) != 0 ? '#' : '.';
        }
        if (!row.empty()) rows.push_back(row.substr(0, side));
        start = end + 1;
    }
    return rows;
}

// Kanji characters as Shift_JIS (our input) and UTF-8 (zint's input, which it
// converts to Shift_JIS itself); the last lies in the second kanji range.
struct KanjiCharacter {
    const char* shift_jis;
    const char* utf8;
};
constexpr std::array<KanjiCharacter, 6> KANJI_TEXT{{
    {"\x88\x9F", "\xE4\xBA\x9C"},  // U+4E9C
    {"\x8A\xBF", "\xE6\xBC\xA2"},  // U+6F22
    {"\x8E\x9A", "\xE5\xAD\x97"},  // U+5B57
    {"\x82\xA0", "\xE3\x81\x82"},  // U+3042
    {"\x81\x40", "\xE3\x80\x80"},  // U+3000, the full-width space
    {"\xE0\x40", "\xE6\xBC\xBE"},  // U+6F3E
}};

const std::string DIGITS = "31415926535897932384626433832795028";
const std::string LETTERS = "THEQUICKBROWNFOXJUMPSOVERTHELAZYDOG";
const std::string LOWER = "thequickbrownfoxjumps";

constexpr std::array<const char*, 8> FORMAT_NAMES{"M1",   "M2-L", "M2-M", "M3-L",
                                                  "M3-M", "M4-L", "M4-M", "M4-Q"};

TEST(ZintInteropTest, MatricesAgreeInEveryFormatAndMode) {
    if (!zint_installed())
        GTEST_SKIP()
            << "zint is not installed (apt-get install zint); interoperability not checked";
    for (FormatNumber format = 0; format < FORMAT_COUNT; ++format) {
        const int version = format == 0 ? 1 : (format + 3) / 2;
        const int level =
            format == 0 ? 1 : (format <= 2 ? format : (format <= 4 ? format - 2 : format - 4));
        for (std::uint16_t m = 0; m < 4; ++m) {
            const Mode mode = static_cast<Mode>(m);  // NUMERIC..KANJI
            const int capacity = CAPACITY[format][m];
            // A short text, one of middling length and the largest that fits.
            for (const int length : {1, (capacity + 1) / 2, capacity}) {
                if (capacity == 0) continue;
                std::string ours;
                std::string theirs;
                for (int i = 0; i < length; ++i) {
                    switch (mode) {
                        case NUMERIC:
                            ours += DIGITS[i];
                            break;
                        case ALPHANUMERIC:
                            ours += LETTERS[i];
                            break;
                        case BYTE:
                            ours += LOWER[i];
                            break;
                        default:
                            ours += KANJI_TEXT[i % KANJI_TEXT.size()].shift_jis;
                            theirs += KANJI_TEXT[i % KANJI_TEXT.size()].utf8;
                    }
                }
                if (mode != KANJI) theirs = ours;
                SCOPED_TRACE(std::string(FORMAT_NAMES[format]) + " mode " + std::to_string(m) +
                             " length " + std::to_string(length));

                ModuleMatrix matrix{};
                std::uint16_t side = 0;
                ASSERT_EQ(test_support::write_symbol(matrix, ours, mode, format, &side),
                          WriteStatus::SUCCESS);

                int exit_code = 0;
                const std::string dump =
                    run_zint({"-b", "MICROQR", "--vers=" + std::to_string(version),
                              "--secure=" + std::to_string(level), "--dump", "--data=" + theirs},
                             exit_code);
                ASSERT_EQ(exit_code, 0) << dump;
                EXPECT_EQ(test_support::module_rows(matrix, side), dump_rows(dump, side)) << dump;
            }
        }
    }
}

}  // namespace
