// The two programs as Linux tools, run for real in the C and POSIX locales,
// C.UTF-8, en_US.UTF-8 and ja_JP.UTF-8: options, exit statuses and the line
// on standard error, the own texts' character set and language wherever the
// output goes, the UTF-8 picture, final line ends, auto formats, data from
// standard input, and glimsa's --json and --batch over many images on one or
// many threads.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <locale.h>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "common/clipboard.h"
#include "common/clipboard_text.h"
#include "common/console.h"
#include "common/messages.h"
#include "e2e/e2e_support.h"

using namespace glim;

namespace {

const std::string GOLDEN = std::string(GLIM_TEST_DATA) + "/golden/writer/";
const char* const LOCALES[] = {"C", "POSIX", "C.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8"};

// True when the C library has the locale; C, POSIX and C.UTF-8 it always has.
bool locale_installed(const char* name) {
    locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return false;
    freelocale(locale);
    return true;
}

std::string read_text(const std::string& path) {
    const std::vector<std::uint8_t> bytes = e2e::read_file(path);
    return {bytes.begin(), bytes.end()};
}

void write_text(const std::string& path, const std::string& text) {
    e2e::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string utf8_of(const std::string& cp932) {
    std::string out(cp932.size() * 2 + 1, '\0');
    out.resize(convert_to_utf8(cp932, out.data(), out.size()));
    return out;
}

// The last line of a text that ends in a line end, with its line end.
std::string last_line(const std::string& text) {
    if (text.size() < 2) return text;
    const std::size_t start = text.rfind('\n', text.size() - 2);
    return start == std::string::npos ? text : text.substr(start + 1);
}

// A folder for one test: the programs run in it, its clipboard store beside.
class Folder {
public:
    Folder() { mkdir(dir_.file("clipboard").c_str(), 0700); }
    [[nodiscard]] std::string file(const std::string& name) const { return dir_.file(name); }
    [[nodiscard]] RunResult run(const char* program, const std::vector<std::string>& args,
                                const std::string& locale = "C",
                                const std::string& input = "") const {
        RunOptions options;
        options.env = {"LC_ALL=" + locale, "GLIM_CLIPBOARD_DIR=" + file("clipboard")};
        options.input = input;
        options.cwd = file(".");
        return run_program(program, args, options);
    }
    // Puts `text` on the clipboard as another program would: through the layer.
    void put_clipboard_text(const std::string& text) const {
        test_support::put_clipboard_text(file("clipboard"), text);
    }
    // Writes a symbol with glimko; false when it did not succeed.
    bool write_symbol(const std::string& mode, const std::string& format,
                      const std::string& text, const std::string& name) const {
        return run(GLIMKO_PATH, {mode, format, "*" + text, name}).exit_code == 0;
    }

private:
    e2e::TempDir dir_;
};

// ---------------------------------------------------------------------------
// Options, failures and their lines, in both locales.

struct ToolCase {
    const char* title;
    const char* program;
    std::vector<std::string> args;
    int exit_status;
    std::string err;     // the whole of standard error
    const char* golden;  // glimko's standard output in the C locale, or nullptr
    std::string out;     // else the exact output ("" for none), or its start with `prefix`
    bool prefix;
};

// clang-format off
const std::vector<ToolCase> TOOL_CASES = {
    {"glimko --help", GLIMKO_PATH, {"--help"}, 0, "", nullptr,
     "\n        glimko <mode> <format> <data> <file> [<size>]\n", true},
    {"glimko -h", GLIMKO_PATH, {"-h"}, 0, "", nullptr,
     "\n        glimko <mode> <format> <data> <file> [<size>]\n", true},
    {"glimsa --help", GLIMSA_PATH, {"--help"}, 0, "", nullptr,
     "\n        glimsa <image file> [<text file>]\n", true},
    {"glimko --version", GLIMKO_PATH, {"--version"}, 0, "", nullptr, "glimko " GLIM_VERSION "\n", false},
    {"glimsa -V", GLIMSA_PATH, {"-V"}, 0, "", nullptr, "glimsa " GLIM_VERSION "\n", false},
    {"glimko unknown option", GLIMKO_PATH, {"--frobnicate", "0", "0", "*1", "x.bmp"}, 101,
     "glimko: --frobnicate: unknown option (status 101)\n", nullptr, "", false},
    {"glimsa unknown short option", GLIMSA_PATH, {"-q", "x.bmp"}, 101,
     "glimsa: -q: unknown option (status 101)\n", nullptr, "", false},
    {"glimko long option given a value", GLIMKO_PATH, {"--plain=1", "0", "0", "*1", "x.bmp"}, 101,
     "glimko: --plain=1: the option takes no value (status 101)\n", nullptr, "", false},
    {"glimsa long option given a value", GLIMSA_PATH, {"--json=1", "x.bmp"}, 101,
     "glimsa: --json=1: the option takes no value (status 101)\n", nullptr, "", false},
    {"glimsa long option of glimko", GLIMSA_PATH, {"--plain=1", "x.bmp"}, 101,
     "glimsa: --plain=1: unknown option (status 101)\n", nullptr, "", false},
    {"glimko mode out of range, never wrapped", GLIMKO_PATH, {"65540", "0", "*01234", "sym.bmp"}, 101,
     "glimko: 65540: the mode must be 0 to 4 or a mode's name (status 101)\n", "parameter_error", "", false},
    {"glimko size out of range, never wrapped", GLIMKO_PATH, {"0", "0", "*01234", "sym.bmp", "65558"},
     101, "glimko: 65558: the module size must be 3 to 22 (status 101)\n", "size_error", "", false},
    {"glimsa a name with a line end is one line of diagnostic", GLIMSA_PATH, {"x\nm1.bmp: 01234"}, 121,
     "glimsa: x\\nm1.bmp: 01234: cannot open the image: no such file (status 121)\n", nullptr,
     "?E121\n", false},
    {"glimsa --jobs without a number", GLIMSA_PATH, {"--batch", "--jobs", "many", "x.bmp"}, 101,
     "glimsa: many: --jobs takes a number of threads from 1 to 256 (status 101)\n", nullptr, "", false},
    {"an image whose name starts with a dash is an option", GLIMSA_PATH, {"-sym.bmp"}, 101,
     "glimsa: -s: unknown option (status 101)\n", nullptr, "", false},
    {"-- ends the options: the image -sym.bmp", GLIMSA_PATH, {"--", "-sym.bmp"}, 0, "", nullptr,
     "01234\n", false},
    {"-- ends the options: the data file -data.txt", GLIMKO_PATH, {"--", "0", "0", "-data.txt", "sym.bmp"},
     0, "", "create_sym", "", false},
    {"a first argument that is not an option keeps its meaning", GLIMKO_PATH,
     {"0", "0", "*--help", "sym.bmp"}, 4,
     "glimko: *--help: the data holds a character that the mode or the format cannot encode: '-' "
     "(character 1) is not a digit, which numeric mode takes alone (status 4)\n",
     "data_invalid", "", false},
    {"glimko three arguments", GLIMKO_PATH, {"0", "0", "*01234"}, 101,
     "glimko: expected <mode> <format> <data> <file> [<size>] (see glimko --help) (status 101)\n",
     "parameter_error", "", false},
    {"glimko mode 5", GLIMKO_PATH, {"5", "0", "*01234", "sym.bmp"}, 101,
     "glimko: 5: the mode must be 0 to 4 or a mode's name (status 101)\n", "parameter_error", "", false},
    {"glimko format 8", GLIMKO_PATH, {"0", "8", "*01234", "sym.bmp"}, 101,
     "glimko: 8: the format must be 0 to 7, a format's name or auto (status 101)\n", "parameter_error", "", false},
    {"glimko size 23", GLIMKO_PATH, {"0", "0", "*01234", "sym.bmp", "23"}, 101,
     "glimko: 23: the module size must be 3 to 22 (status 101)\n", "size_error", "", false},
    {"glimko too much data", GLIMKO_PATH, {"0", "0", "*0123456789", "sym.bmp"}, 3,
     "glimko: *0123456789: too much data for the format: the text is 10 characters; M1 holds 5 in "
     "numeric mode (status 3)\n", "data_too_long", "", false},
    {"glimko missing data file", GLIMKO_PATH, {"0", "0", "missing.txt", "sym.bmp"}, 121,
     "glimko: missing.txt: cannot open the file: no such file; to encode the text itself, write "
     "'*missing.txt' (status 121)\n", "file_name_error", "", false},
    {"glimko output cannot be created", GLIMKO_PATH, {"0", "0", "*01234", "missing/sym.bmp"}, 121,
     "glimko: missing/sym.bmp: cannot write the file: no such folder (status 121)\n", "create_failed", "", false},
    {"glimko empty clipboard", GLIMKO_PATH, {"0", "0", "@cb", "sym.bmp"}, 131,
     "glimko: @cb: cannot use the clipboard (status 131)\n", "clipboard_error", "", false},
    {"glimsa missing image", GLIMSA_PATH, {"nosuch.bmp"}, 121,
     "glimsa: nosuch.bmp: cannot open the image: no such file (status 121)\n", nullptr, "?E121\n", false},
    {"glimsa a file that is no image", GLIMSA_PATH, {"notes.txt", "@ts"}, 121,
     "glimsa: notes.txt: cannot open the image: a text file, not a picture (status 121)\n", nullptr,
     "  Tarvelle\n    Unsuccess!!\n    121:\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x83\x47\x83\x89\x81\x5b\n", false},
    {"glimsa a page without a symbol", GLIMSA_PATH, {"blank.bmp"}, 1,
     "glimsa: blank.bmp: no finder pattern found (status 1)\n", nullptr, "?E001\n", false},
    {"glimsa a second image is the text file, which never replaces a picture", GLIMSA_PATH,
     {"sym.bmp", "blank.bmp"}, 124,
     "glimsa: blank.bmp: cannot write the text file: it is a picture (BMP); to read several images, "
     "use --batch (status 124)\n", nullptr, "01234\n", false},
    {"glimsa three arguments", GLIMSA_PATH, {"sym.bmp", "sym.bmp", "sym.bmp"}, 101,
     "glimsa: expected <image file> [<text file>] (see glimsa --help) (status 101)\n", nullptr,
     "  Tarvelle\n    Unsuccess!!\n    101:\x83\x52\x83\x7d\x83\x93\x83\x68\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e\x83\x47\x83\x89\x81\x5b\n",
     false},
    {"glimsa --batch without images", GLIMSA_PATH, {"--batch"}, 101,
     "glimsa: no image given (status 101)\n", nullptr, "", false},
};
// clang-format on

// The last line of a run's output in a UTF-8 locale's form, from the C
// locale's: a status line "    N:..." in English, or the same in Japanese
// UTF-8; any other line the same, but success!! in Japanese.
std::string last_line_in(const std::string& locale, const char* program,
                         const std::string& c_line) {
    const bool japanese = locale.rfind("ja", 0) == 0;
    if (japanese) return c_line == "    success!!\n" ? "    成功!!\n" : utf8_of(c_line);
    const std::size_t colon = c_line.find(':');
    if (c_line.rfind("    ", 0) != 0 || colon == std::string::npos || colon < 5) return c_line;
    const std::string digits = c_line.substr(4, colon - 4);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return c_line;
    const auto code = static_cast<std::uint16_t>(std::stoi(digits));
    const std::string_view english =
        std::string(program) == GLIMKO_PATH ? writer_english(code) : reader_english(code);
    return "    " + digits + ":" + std::string(english) + "\n";
}

TEST(Options, EveryCaseInEveryLocale) {
    const Folder folder;
    ASSERT_TRUE(folder.write_symbol("0", "0", "01234", "sym.bmp"));
    ASSERT_EQ(rename(folder.file("sym.bmp").c_str(), folder.file("-sym.bmp").c_str()), 0);
    ASSERT_TRUE(folder.write_symbol("0", "0", "01234", "sym.bmp"));
    write_text(folder.file("-data.txt"), "01234");
    write_text(folder.file("notes.txt"), "not an image");
    e2e::GreyImage blank{200, 200, std::vector<std::uint8_t>(200 * 200, 255)};
    e2e::write_file(folder.file("blank.bmp"), e2e::encode_bmp(blank, 8, false));
    std::string missing;
    for (const char* locale : LOCALES) {
        if (!locale_installed(locale)) {
            missing += std::string(" ") + locale;
            continue;
        }
        for (const ToolCase& c : TOOL_CASES) {
            SCOPED_TRACE(std::string(c.title) + " in " + locale);
            const RunResult run = folder.run(c.program, c.args, locale);
            EXPECT_EQ(run.exit_code, c.exit_status);
            EXPECT_EQ(run.err, c.err);  // English in every locale
            const std::string c_locale_out = c.golden != nullptr ? read_text(GOLDEN + c.golden + ".out") : c.out;
            const bool utf8 = std::string(locale).find("UTF-8") != std::string::npos;
            const bool japanese = std::string(locale).rfind("ja", 0) == 0;
            if (c.prefix && japanese) {
                // The usage in Japanese: its second line names the program.
                const std::string program =
                    std::string(c.program).substr(std::string(c.program).rfind('/') + 1);
                EXPECT_EQ(run.out.rfind("\n        " + program + " <", 0), 0u) << run.out;
            } else if (c.prefix) {
                EXPECT_EQ(run.out.rfind(c_locale_out, 0), 0u) << run.out;
            } else if (!utf8) {
                EXPECT_EQ(run.out, c_locale_out);  // today's bytes, to the last
            } else {
                // Through a pipe as well: the status line in the locale's language.
                EXPECT_EQ(last_line(run.out),
                          last_line_in(locale, c.program, last_line(c_locale_out)));
            }
        }
    }
    if (!missing.empty())
        GTEST_SKIP() << "locales not installed (scripts/setup test makes them):" << missing;
}

// ---------------------------------------------------------------------------
// The picture under a UTF-8 locale: two columns a module on every row.

TEST(Options, Utf8PictureRowsAreAllOneWidth) {
    const Folder folder;
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (const char* format : {"0", "2", "4", "7"}) {
        SCOPED_TRACE(format);
        const RunResult run = folder.run(GLIMKO_PATH, {"0", format, "*01234", "sym.bmp"}, "C.UTF-8");
        ASSERT_EQ(run.exit_code, 0) << run.err;
        std::vector<int> widths;
        std::size_t start = run.out.find("encoded. \n\n");
        ASSERT_NE(start, std::string::npos);
        start += 11;
        for (std::size_t end; (end = run.out.find('\n', start)) != start; start = end + 1) {
            const std::string row = run.out.substr(start, end - start);
            std::wstring wide(row.size() + 1, L'\0');
            const std::size_t count = std::mbstowcs(wide.data(), row.c_str(), wide.size());
            ASSERT_NE(count, static_cast<std::size_t>(-1)) << row;
            EXPECT_EQ(row.find("\xE2\x96\xA0"), std::string::npos);  // no ■ of ambiguous width
            widths.push_back(wcswidth(wide.c_str(), count));
        }
        ASSERT_GE(widths.size(), 11u);
        // Indent of two columns and two columns a module.
        for (const int width : widths) EXPECT_EQ(width, 2 + 2 * static_cast<int>(widths.size()));
    }
    std::setlocale(LC_CTYPE, "C");
}

// ---------------------------------------------------------------------------
// Final line ends, from a data file and from the clipboard.

TEST(Options, OneFinalLineEndIsDroppedWhereTheModeCannotHoldIt) {
    const struct {
        const char* mode;
        std::string text;
        int exit_status;
        std::string read;  // what glimsa reads back on success
    } cases[] = {
        {"0", "01234\n", 0, "01234"},
        {"0", "01234\r\n", 0, "01234"},
        {"0", "01234\n\n", 4, ""},   // one line end only
        {"0", "012\n34", 4, ""},     // none inside the text
        {"1", "HELLO\n", 0, "HELLO"},
        {"3", "\x88\x9f\x88\xa0\r\n", 0, "\x88\x9f\x88\xa0"},
        {"2", "ab\n", 0, "ab\n"},    // byte mode keeps it as data
        {"4", "AB12\r\n", 0, "AB12\n"},  // mixed too (the file's CR LF reads as LF)
    };
    const Folder folder;
    for (const auto& c : cases) {
        for (const bool clipboard : {false, true}) {
            SCOPED_TRACE(std::string("mode ") + c.mode + (clipboard ? " clipboard" : " file"));
            std::string source = "data.txt";
            std::string expected = c.read;
            if (clipboard) {
                folder.put_clipboard_text(c.text);
                source = "@cb";
                // The clipboard's text is taken as it is: CR LF stays CR LF.
                if (std::string(c.mode) == "4") expected = "AB12\r\n";
            } else {
                write_text(folder.file("data.txt"), c.text);
            }
            const RunResult run = folder.run(GLIMKO_PATH, {c.mode, "auto", source, "sym.bmp"});
            EXPECT_EQ(run.exit_code, c.exit_status) << run.err;
            if (c.exit_status != 0) continue;
            EXPECT_EQ(folder.run(GLIMSA_PATH, {"sym.bmp"}).out, expected + "\n");
        }
    }
}

// ---------------------------------------------------------------------------
// --json, parsed by python3's json module; each object as "key=value" lines
// with the values in JSON again (strings with \u escapes for non-ASCII).

// One map a line of output; an empty list when python3 is missing or a line
// is not JSON (the test then fails on what it expected).
std::vector<std::map<std::string, std::string>> parse_json_lines(const std::string& out) {
    const std::string python = e2e::find_tool("python3");
    if (python.empty()) return {};
    const std::string script =
        "import json, sys\n"
        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
        "    for key, value in json.loads(line).items():\n"
        "        print(key + '=' + json.dumps(value))\n"
        "    print('-')\n";
    const RunResult parsed = run_program(python, {"-c", script}, {{}, out, ""});
    std::vector<std::map<std::string, std::string>> objects(1);
    std::size_t start = 0;
    for (std::size_t end; (end = parsed.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = parsed.out.substr(start, end - start);
        if (line == "-") {
            objects.emplace_back();
            continue;
        }
        const std::size_t equals = line.find('=');
        objects.back()[line.substr(0, equals)] = line.substr(equals + 1);
    }
    objects.pop_back();
    if (parsed.exit_code != 0) return {};
    return objects;
}

TEST(Options, AutoTakesTheSmallestVersionAndItsHighestLevel) {
    if (e2e::find_tool("python3").empty()) GTEST_SKIP() << "python3 is not installed";
    const struct {
        const char* mode;
        std::string text;
        const char* version;
        const char* level;
    } cases[] = {
        {"0", "12345", "\"M1\"", "null"},
        {"0", "123456", "\"M2\"", "\"M\""},
        {"0", "1234567890", "\"M2\"", "\"L\""},
        {"1", "AB", "\"M2\"", "\"M\""},
        {"1", "HELLO WORLD", "\"M3\"", "\"M\""},
        {"2", "abc", "\"M3\"", "\"M\""},
        {"3", "\x88\x9f", "\"M3\"", "\"M\""},
        {"0", "12345678901234567890", "\"M3\"", "\"L\""},
        {"0", "12345678901234567890123", "\"M3\"", "\"L\""},
        {"0", "123456789012345678901234", "\"M4\"", "\"M\""},
        {"0", std::string(35, '7'), "\"M4\"", "\"L\""},
        {"4", "ABC123abc", "\"M3\"", "\"L\""},
    };
    const Folder folder;
    std::vector<std::string> images = {"--json"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        images.push_back(std::to_string(i) + ".bmp");
        ASSERT_TRUE(folder.write_symbol(cases[i].mode, "auto", cases[i].text, images.back()))
            << cases[i].text;
    }
    const RunResult read = folder.run(GLIMSA_PATH, images);
    EXPECT_EQ(read.exit_code, 0) << read.err;
    const auto objects = parse_json_lines(read.out);
    ASSERT_EQ(objects.size(), std::size(cases)) << read.out;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(objects[i].at("version"), cases[i].version);
        EXPECT_EQ(objects[i].at("level"), cases[i].level);
    }
    // More than any format holds: M4-L's answer, too much data.
    const RunResult too_long =
        folder.run(GLIMKO_PATH, {"0", "auto", "*" + std::string(36, '7'), "sym.bmp"});
    EXPECT_EQ(too_long.exit_code, 3);
}

TEST(Options, JsonOnGoodMissingAndUnreadableImages) {
    if (e2e::find_tool("python3").empty()) GTEST_SKIP() << "python3 is not installed";
    const Folder folder;
    ASSERT_TRUE(folder.write_symbol("0", "0", "01234", "m1.bmp"));
    // 亜 and 唖 as kanji; byte mode with a quote, a backslash, a line end, é
    // in UTF-8 and a lone byte that is neither UTF-8 nor kanji.
    ASSERT_TRUE(folder.write_symbol("3", "5", "\x88\x9f\x88\xa0", "kanji.bmp"));
    ASSERT_TRUE(folder.write_symbol("2", "5", "a\"\\\n\xC3\xA9\xFF", "bytes.bmp"));
    write_text(folder.file("notes.txt"), "not an image");
    const std::vector<std::string> args = {"--json", "m1.bmp", "nosuch.bmp", "kanji.bmp", "notes.txt",
                                           "bytes.bmp"};
    const RunResult read = folder.run(GLIMSA_PATH, args);
    EXPECT_EQ(read.exit_code, 121);
    EXPECT_EQ(read.err, "glimsa: nosuch.bmp: cannot open the image: no such file (status 121)\n");
    const auto objects = parse_json_lines(read.out);
    ASSERT_EQ(objects.size(), 5u) << read.out;
    // A read's record says where the symbol lies: glimko's modules of 4
    // pixels after a quiet zone of 4 modules, measured from the modules'
    // edges, which the grey marks glimko draws in its dark modules move by
    // hundredths of a pixel.
    const std::vector<std::map<std::string, std::string>> expected = {
        {{"file", "\"m1.bmp\""}, {"status", "0"}, {"text", "\"01234\""}, {"bytes", "\"3031323334\""},
         {"version", "\"M1\""}, {"level", "null"}, {"corrected", "0"}, {"used_percent", "67"},
         {"slice", "0"}, {"pass", "\"slices\""},
         {"corners", "[[16.0, 15.99], [59.98, 15.97], [59.98, 59.96], [16.01, 59.99]]"},
         {"angle", "359.97"}, {"module_px", "4.0"}, {"mirrored", "false"}, {"inverted", "false"},
         {"mask", "1"}},
        {{"file", "\"nosuch.bmp\""}, {"status", "121"}, {"message", "\"cannot open the image\""}},
        {{"file", "\"kanji.bmp\""}, {"status", "0"}, {"text", "\"\\u4e9c\\u5516\""},
         {"bytes", "\"889f88a0\""}, {"version", "\"M4\""}, {"level", "\"L\""}, {"corrected", "0"},
         {"used_percent", "31"}, {"slice", "0"}, {"pass", "\"slices\""},
         {"corners", "[[15.99, 15.99], [84.0, 15.98], [84.02, 83.98], [16.0, 83.98]]"},
         {"angle", "0.0"}, {"module_px", "4.0"}, {"mirrored", "false"}, {"inverted", "false"},
         {"mask", "3"}},
        {{"file", "\"notes.txt\""}, {"status", "121"}, {"message", "\"cannot open the image\""}},
        {{"file", "\"bytes.bmp\""}, {"status", "0"}, {"text", "\"a\\\"\\\\\\n\\u00e9\\u00ff\""},
         {"bytes", "\"61225c0ac3a9ff\""}, {"version", "\"M4\""}, {"level", "\"L\""},
         {"corrected", "0"}, {"used_percent", "56"}, {"slice", "0"}, {"pass", "\"slices\""},
         {"corners", "[[15.99, 15.99], [84.0, 15.98], [84.02, 83.98], [16.0, 83.98]]"},
         {"angle", "0.0"}, {"module_px", "4.0"}, {"mirrored", "false"}, {"inverted", "false"},
         {"mask", "0"}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(args[i + 1]);
        EXPECT_EQ(objects[i], expected[i]);
    }
    // The plain form of the same run: a text's backslash and line end escaped.
    std::vector<std::string> batch = args;
    batch[0] = "--batch";
    const RunResult plain = folder.run(GLIMSA_PATH, batch);
    EXPECT_EQ(plain.exit_code, 121);
    EXPECT_EQ(plain.out,
              "m1.bmp: 01234\nnosuch.bmp: ?E121\nkanji.bmp: \x88\x9f\x88\xa0\n"
              "notes.txt: ?E121\nbytes.bmp: a\"\\\\\\n\xC3\xA9\xFF\n");
}

// Many images on many threads: the same lines, in the same order, as one.
TEST(Options, JobsGiveTheOutputOfOneThread) {
    const Folder folder;
    std::vector<std::string> images;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "sym" + std::to_string(i) + ".bmp";
        if (i % 7 == 3) {
            images.push_back("missing" + std::to_string(i) + ".bmp");
            continue;
        }
        ASSERT_TRUE(folder.write_symbol("0", std::to_string(i % 8), std::to_string(10000 + i), name));
        images.push_back(name);
    }
    for (const char* form : {"--json", "--batch"}) {
        SCOPED_TRACE(form);
        std::vector<std::string> one = {form, "--jobs", "1"};
        one.insert(one.end(), images.begin(), images.end());
        const RunResult single = folder.run(GLIMSA_PATH, one);
        EXPECT_EQ(single.exit_code, 121);
        EXPECT_EQ(std::count(single.out.begin(), single.out.end(), '\n'), 40);
        for (const char* jobs : {"8", "40"}) {
            std::vector<std::string> many = {form, "-j", jobs};
            many.insert(many.end(), images.begin(), images.end());
            const RunResult run = folder.run(GLIMSA_PATH, many);
            EXPECT_EQ(run.out, single.out);
            EXPECT_EQ(run.err, single.err);
            EXPECT_EQ(run.exit_code, single.exit_code);
        }
        std::vector<std::string> all = {form};
        all.insert(all.end(), images.begin(), images.end());
        EXPECT_EQ(folder.run(GLIMSA_PATH, all).out, single.out);  // one per processor
    }
}

// ---------------------------------------------------------------------------
// Data from standard input: the rules of a data file.

TEST(Options, DataFromStandardInput) {
    const Folder folder;
    const std::string create_sym = read_text(GOLDEN + "create_sym.out");
    const RunResult run = folder.run(GLIMKO_PATH, {"0", "0", "-", "sym.bmp"}, "C", "01234\r\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, create_sym);
    EXPECT_EQ(e2e::read_file(folder.file("sym.bmp")), e2e::read_file(GOLDEN + "worked_example.bmp"));

    // 128 bytes at most, as from a file: 200 digits are cut, and too many.
    const RunResult cut = folder.run(GLIMKO_PATH, {"2", "auto", "-", "sym.bmp"}, "C", std::string(200, '1'));
    EXPECT_EQ(cut.exit_code, 3);
    EXPECT_EQ(cut.err,
              "glimko: -: too much data for the format: the text is 128 bytes; no format holds it: "
              "M4-L, the largest, holds 15 in byte mode; a data file gives its first 128 bytes "
              "at most (status 3)\n");
    // A NUL is invalid, as in a file; an empty input is an empty text.
    EXPECT_EQ(folder.run(GLIMKO_PATH, {"2", "5", "-", "sym.bmp"}, "C", std::string("a\0b", 3)).exit_code, 4);
    EXPECT_EQ(folder.run(GLIMKO_PATH, {"2", "5", "-", "sym.bmp"}, "C", "").exit_code, 0);
}

}  // namespace
