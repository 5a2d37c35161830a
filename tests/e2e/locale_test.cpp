// The two programs in the user's own script and language, run for real in the
// C and POSIX locales, C.UTF-8, en_US.UTF-8 and ja_JP.UTF-8: kanji from every
// input to kanji and mixed mode and back as the same UTF-8, --raw as the C
// locale's bytes, --charset, the status lines' language, one standard-error
// line per failure cause, glimsa's text file, --batch one line an image, and
// a thousand random Japanese texts through both programs.
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/clipboard.h"
#include "common/messages.h"
#include "e2e/e2e_support.h"

using namespace glim;

namespace {

const char* const EVERY_LOCALE[] = {"C", "POSIX", "C.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8"};

// True when the C library has the locale; C, POSIX and C.UTF-8 it always has.
bool locale_installed(const std::string& name) {
    locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return false;
    freelocale(locale);
    return true;
}

bool is_utf8_locale(const std::string& name) {
    return name.find("UTF-8") != std::string::npos;
}

bool is_japanese_locale(const std::string& name) {
    return name.rfind("ja", 0) == 0;
}

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string to_hex(const std::string& bytes) {
    static const char HEX[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex.push_back(HEX[static_cast<unsigned char>(c) >> 4]);
        hex.push_back(HEX[static_cast<unsigned char>(c) & 0xF]);
    }
    return hex;
}

// The value of a string field of a one-line JSON object, as written.
std::string json_field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const std::size_t start = line.find(key);
    if (start == std::string::npos) return "(none)";
    const std::size_t from = start + key.size();
    return line.substr(from, line.find('"', from) - from);
}

// --batch's escapes undone: \n \r \t \\ and \xHH back to their bytes.
std::string unescape(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            bytes.push_back(text[i]);
            continue;
        }
        const char kind = text[++i];
        if (kind == 'n') {
            bytes.push_back('\n');
        } else if (kind == 'r') {
            bytes.push_back('\r');
        } else if (kind == 't') {
            bytes.push_back('\t');
        } else if (kind == 'x' && i + 2 < text.size()) {
            bytes.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            bytes.push_back(kind);
        }
    }
    return bytes;
}

// A folder the programs run in, its clipboard store beside.
class Folder {
  public:
    Folder() { mkdir(dir_.file("clipboard").c_str(), 0700); }
    [[nodiscard]] std::string file(const std::string& name) const { return dir_.file(name); }
    [[nodiscard]] RunResult run(const char* program, const std::vector<std::string>& args,
                                const std::string& locale, const std::string& input = "") const {
        RunOptions options;
        options.env = {"LC_ALL=" + locale, "GLIM_CLIPBOARD_DIR=" + file("clipboard")};
        options.input = input;
        options.cwd = file(".");
        return run_program(program, args, options);
    }
    void write(const std::string& name, const std::string& bytes) const {
        e2e::write_file(file(name), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    [[nodiscard]] std::string read(const std::string& name) const {
        const std::vector<std::uint8_t> bytes = e2e::read_file(file(name));
        return {bytes.begin(), bytes.end()};
    }
    [[nodiscard]] bool exists(const std::string& name) const {
        return access(file(name).c_str(), F_OK) == 0;
    }
    // Puts `text` on the clipboard as another program would, through the layer.
    void put_clipboard_text(const std::string& text) const {
        setenv("GLIM_CLIPBOARD_DIR", file("clipboard").c_str(), 1);
        MemoryBlock* block = alloc_block(static_cast<std::uint32_t>(text.size() + 1));
        ASSERT_NE(block, nullptr);
        std::copy(text.begin(), text.end(), lock_block(block));
        unlock_block(block);
        ASSERT_TRUE(open_clipboard());
        ASSERT_TRUE(empty_clipboard());
        ASSERT_TRUE(set_clipboard_data(CF_TEXT, block));
        close_clipboard();
        unsetenv("GLIM_CLIPBOARD_DIR");
    }
    // The clipboard's CF_TEXT, up to its NUL.
    [[nodiscard]] std::string clipboard_text() const {
        setenv("GLIM_CLIPBOARD_DIR", file("clipboard").c_str(), 1);
        std::string text = "(none)";
        if (open_clipboard()) {
            MemoryBlock* block = get_clipboard_data(CF_TEXT);
            if (block != nullptr) {
                text.assign(reinterpret_cast<const char*>(lock_block(block)), block_size(block));
                text = text.substr(0, text.find('\0'));
                unlock_block(block);
            }
            close_clipboard();
        }
        unsetenv("GLIM_CLIPBOARD_DIR");
        return text;
    }

  private:
    e2e::TempDir dir_;
};

// Every test of this file, once in each locale; skipped where the locale is
// not installed.
class InLocale : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (!locale_installed(locale())) {
            GTEST_SKIP() << locale() << " is not installed (scripts/setup test generates it)";
        }
    }
    [[nodiscard]] std::string locale() const { return GetParam(); }
    [[nodiscard]] bool utf8() const { return is_utf8_locale(locale()); }
    [[nodiscard]] bool japanese() const { return is_japanese_locale(locale()); }
    Folder folder_;
};

std::string locale_name(const testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '.', '_');
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// ---------------------------------------------------------------------------
// Kanji from every input path, to kanji and mixed mode, and back.

struct KanjiCase {
    const char* text;      // UTF-8
    const char* modes;     // glimko's modes to write it in
    const char* sjis_hex;  // the bytes the symbol holds
    const char* version;   // the format auto gives in mode 4
};

// clang-format off
const KanjiCase KANJI_CASES[] = {
    // Kanji and kana: Shift_JIS pairs in one kanji segment, small enough for M3.
    {"漢字テスト",  "34", "8abf8e9a836583588367", "M3"},
    // Kanji segments between alphanumeric and numeric ones.
    {"ABC漢字123", "4",  "4142438abf8e9a313233", "M3"},
    // One kanji between byte-mode letters: carried in the byte segment.
    {"a漢b",       "4",  "618abf62", "M3"},
    // Characters kanji mode lacks keep the text UTF-8, in byte mode.
    {"café漢字",   "4",  "636166c3a9e6bca2e5ad97", "M4"},
    {"한국어",      "4",  "ed959ceab5adec96b4", "M3"},
    {"ｶﾀｶﾅ",      "4",  "efbdb6efbe80efbdb6efbe85", "M4"},
};
// clang-format on

// Where the data text comes from.
enum class Input { ARGUMENT, FILE, STANDARD_INPUT, CLIPBOARD };

TEST_P(InLocale, KanjiFromEveryInputReadsBackAsTheSameText) {
    if (!utf8()) {
        // Bytes as ever: kanji mode refuses UTF-8, mixed mode keeps its bytes.
        const RunResult kanji =
            folder_.run(GLIMKO_PATH, {"3", "auto", "*漢字テスト", "k.bmp"}, locale());
        EXPECT_EQ(kanji.exit_code, 4);
        ASSERT_EQ(folder_.run(GLIMKO_PATH, {"4", "auto", "*漢字", "m.bmp"}, locale()).exit_code, 0);
        EXPECT_EQ(json_field(folder_.run(GLIMSA_PATH, {"--json", "m.bmp"}, locale()).out, "bytes"),
                  "e6bca2e5ad97");
        return;
    }
    const char* const INPUT_NAMES[] = {"argument", "file", "standard input", "clipboard"};
    for (const KanjiCase& c : KANJI_CASES) {
        const std::string text = c.text;
        const std::string sjis = from_hex(c.sjis_hex);
        for (const char* mode = c.modes; *mode != '\0'; ++mode) {
            for (const Input input :
                 {Input::ARGUMENT, Input::FILE, Input::STANDARD_INPUT, Input::CLIPBOARD}) {
                SCOPED_TRACE(text + " in mode " + *mode + " from the " +
                             INPUT_NAMES[static_cast<int>(input)]);
                std::string data = "*" + text;
                std::string stdin_bytes;
                if (input == Input::FILE) {
                    folder_.write("data.txt", text);
                    data = "data.txt";
                } else if (input == Input::STANDARD_INPUT) {
                    data = "-";
                    stdin_bytes = text;
                } else if (input == Input::CLIPBOARD) {
                    folder_.put_clipboard_text(text);
                    data = "@cb";
                }
                const RunResult written =
                    folder_.run(GLIMKO_PATH, {std::string(1, *mode), "auto", data, "sym.png"},
                                locale(), stdin_bytes);
                ASSERT_EQ(written.exit_code, 0) << written.err;
                EXPECT_EQ(folder_.run(GLIMSA_PATH, {"sym.png"}, locale()).out, text + "\n");
                const RunResult json = folder_.run(GLIMSA_PATH, {"--json", "sym.png"}, locale());
                EXPECT_EQ(json_field(json.out, "bytes"), c.sjis_hex);
                if (*mode == '4') {
                    EXPECT_EQ(json_field(json.out, "version"), c.version);
                }
                EXPECT_EQ(folder_.run(GLIMSA_PATH, {"--raw", "sym.png"}, locale()).out,
                          sjis + "\n");
                // The clipboard and the text file get the console's text.
                EXPECT_EQ(folder_.run(GLIMSA_PATH, {"sym.png", "@cb"}, locale()).exit_code, 0);
                EXPECT_EQ(folder_.clipboard_text(), text);
                EXPECT_EQ(folder_.run(GLIMSA_PATH, {"sym.png", "out.txt"}, locale()).exit_code, 0);
                EXPECT_EQ(folder_.read("out.txt"), text + "\n");
                const RunResult report = folder_.run(GLIMSA_PATH, {"sym.png", "@ts"}, locale());
                EXPECT_NE(report.out.find(" = \"" + text + "\"\n"), std::string::npos)
                    << report.out;
            }
        }
    }
    // A data file's final line end: kanji mode drops it, mixed mode keeps it.
    folder_.write("data.txt", "漢字\n");
    ASSERT_EQ(folder_.run(GLIMKO_PATH, {"3", "auto", "data.txt", "k.bmp"}, locale()).exit_code, 0);
    EXPECT_EQ(folder_.run(GLIMSA_PATH, {"--raw", "k.bmp"}, locale()).out, "\x8a\xbf\x8e\x9a\n");
    ASSERT_EQ(folder_.run(GLIMKO_PATH, {"4", "auto", "data.txt", "m.bmp"}, locale()).exit_code, 0);
    EXPECT_EQ(folder_.run(GLIMSA_PATH, {"--raw", "m.bmp"}, locale()).out, "\x8a\xbf\x8e\x9a\n\n");
    // Bytes that are not UTF-8 are taken as they are, as in the C locale.
    ASSERT_EQ(
        folder_.run(GLIMKO_PATH, {"3", "auto", "*\x88\x9f\x88\xa0", "s.bmp"}, locale()).exit_code,
        0);
    EXPECT_EQ(folder_.run(GLIMSA_PATH, {"s.bmp"}, locale()).out, "亜唖\n");
}

// ---------------------------------------------------------------------------
// --raw: the C locale's output in every locale.

TEST_P(InLocale, RawIsTheCLocaleOutput) {
    struct Symbol {
        const char* mode;
        const char* text;  // bytes, written in the C locale
    };
    const Symbol symbols[] = {
        {"3", "\x8a\xbf\x8e\x9a"},  // 漢字 in kanji mode
        {"4",
         "AB\x8a\xbf"
         "01234"},             // mixed, a kanji segment
        {"2", "caf\xe9"},      // ISO-8859-1
        {"2", "caf\xc3\xa9"},  // UTF-8
        {"2",
         "a\x83\x65"
         "b"},                     // Shift_JIS in a byte segment
        {"4", "\xb1\xb2\xb3 12"},  // half-width katakana bytes
    };
    std::vector<std::string> names = {"--batch"};
    for (std::size_t i = 0; i < std::size(symbols); ++i) {
        const std::string name = "s" + std::to_string(i) + ".bmp";
        SCOPED_TRACE(name);
        ASSERT_EQ(folder_
                      .run(GLIMKO_PATH,
                           {symbols[i].mode, "auto", std::string("*") + symbols[i].text, name}, "C")
                      .exit_code,
                  0);
        names.push_back(name);
        const RunResult c_locale = folder_.run(GLIMSA_PATH, {name}, "C");
        EXPECT_EQ(c_locale.out, std::string(symbols[i].text) + "\n");  // today's bytes
        EXPECT_EQ(folder_.run(GLIMSA_PATH, {"--raw", name}, locale()).out, c_locale.out);
        EXPECT_EQ(folder_.run(GLIMSA_PATH, {"--raw", name, "@cb"}, locale()).out, c_locale.out);
        EXPECT_EQ(folder_.clipboard_text(), symbols[i].text);
        EXPECT_EQ(folder_.run(GLIMSA_PATH, {"--raw", name, "raw.txt"}, locale()).exit_code, 0);
        EXPECT_EQ(folder_.read("raw.txt"), c_locale.out);
        if (!utf8()) {
            EXPECT_EQ(folder_.run(GLIMSA_PATH, {name}, locale()).out, c_locale.out);
        }
    }
    const RunResult batch = folder_.run(GLIMSA_PATH, names, "C");
    std::vector<std::string> raw = names;
    raw.insert(raw.begin(), "--raw");
    EXPECT_EQ(folder_.run(GLIMSA_PATH, raw, locale()).out, batch.out);
}

// ---------------------------------------------------------------------------
// --charset: how a byte segment that is not UTF-8 is read.

TEST_P(InLocale, CharsetReadsByteSegmentsThatAreNotUtf8) {
    struct Case {
        const char* bytes;  // one byte segment
        const char* auto_text;
        const char* utf8_text;
        const char* shift_jis_text;
        const char* latin1_text;
    };
    // clang-format off
    const Case cases[] = {
        {"caf\xe9",                   "café",   "caf\uFFFD",  "caf\uFFFD",       "café"},
        {"\x83\x65\x83\x58\x83\x67",  "テスト", "\uFFFDe\uFFFDX\uFFFDg", "テスト", "\u0083e\u0083X\u0083g"},
        {"\xe9t\xe9",                 "été",    "\uFFFDt\uFFFD", "騁\uFFFD",      "été"},
        {"caf\xc3\xa9",               "café",   "café",       "café",            "café"},
        {"\xb1\xb2\xb3",              "ｱｲｳ",    "\uFFFD\uFFFD\uFFFD", "ｱｲｳ",     "±²³"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(to_hex(c.bytes));
        ASSERT_EQ(folder_.run(GLIMKO_PATH, {"2", "auto", std::string("*") + c.bytes, "b.bmp"}, "C")
                      .exit_code,
                  0);
        const std::pair<const char*, const char*> charsets[] = {
            {"auto", c.auto_text},           {"utf-8", c.utf8_text},
            {"shift_jis", c.shift_jis_text}, {"iso-8859-1", c.latin1_text},
            {"SJIS", c.shift_jis_text},      {"latin1", c.latin1_text}};
        for (const auto& [charset, text] : charsets) {
            SCOPED_TRACE(charset);
            const RunResult run =
                folder_.run(GLIMSA_PATH, {"--charset", charset, "b.bmp"}, locale());
            // Other locales give the bytes whatever the character set.
            EXPECT_EQ(run.out, std::string(utf8() ? text : c.bytes) + "\n");
        }
        EXPECT_EQ(folder_.run(GLIMSA_PATH, {"b.bmp"}, locale()).out,
                  std::string(utf8() ? c.auto_text : c.bytes) + "\n");
    }
    // --json reads byte segments by auto in every locale, a Shift_JIS one too.
    ASSERT_EQ(folder_.run(GLIMKO_PATH, {"2", "auto", "*\x83\x65\x83\x58\x83\x67", "b.bmp"}, "C").exit_code, 0);
    EXPECT_EQ(json_field(folder_.run(GLIMSA_PATH, {"--json", "--charset", "iso-8859-1", "b.bmp"}, locale()).out,
                         "text"),
              "テスト");
    const RunResult refused = folder_.run(GLIMSA_PATH, {"--charset", "ebcdic", "b.bmp"}, locale());
    EXPECT_EQ(refused.exit_code, 101);
    EXPECT_EQ(
        refused.err,
        "glimsa: ebcdic: --charset takes auto, utf-8, shift_jis or iso-8859-1 (status 101)\n");
}

// ---------------------------------------------------------------------------
// The programs' own lines in the locale's language.

TEST_P(InLocale, StatusLinesReportsAndUsageInTheLocalesLanguage) {
    ASSERT_EQ(folder_.run(GLIMKO_PATH, {"0", "0", "*01234", "m1.bmp"}, "C").exit_code, 0);
    struct Case {
        const char* title;
        const char* program;
        std::vector<std::string> args;
        std::uint16_t code;         // its status line's code, 0 for none
        const char* japanese_tail;  // the end of the output in Japanese
        const char* english_tail;   // in English
        bool anywhere = false;      // a line of the output, not its end
    };
    // clang-format off
    const Case cases[] = {
        {"glimko success", GLIMKO_PATH, {"0", "0", "*01234", "a.bmp"}, 0,
         "    a.bmp を作成します\n    成功!!\n", "    create a.bmp file. \n    success!!\n"},
        {"glimko too much data", GLIMKO_PATH, {"0", "0", "*0123456789", "a.bmp"}, 3,
         "  Tarvomo\n    失敗!!\n    3:データが多すぎます\n",
         "  Tarvomo\n    Unsuccess!!\n    3:too much data for the format\n"},
        {"glimko bad size", GLIMKO_PATH, {"0", "0", "*1", "a.bmp", "2"}, 101,
         "    失敗!!\n    101:コマンドパラメータエラー\n",
         "    Unsuccess!!\n    101:the command line is not valid (see glimko --help)\n"},
        {"glimsa missing image", GLIMSA_PATH, {"nosuch.bmp", "@ts"}, 121,
         "  Tarvelle\n    失敗!!\n    121:ファイル名エラー\n",
         "  Tarvelle\n    Unsuccess!!\n    121:cannot open the image\n"},
        {"glimsa report", GLIMSA_PATH, {"m1.bmp", "@ts"}, 0,
         "  Tarvelle\n    読み取りデータ = \"01234\"\n    型番 = M1\n    誤り訂正 = T レベル\n"
         "    使用率 = 67%\n    正常に読み取りました\n",
         "  Tarvelle\n    Read data = \"01234\"\n    Form type = M1\n    Error correct = T level\n"
         "    Used size = 67%\n    Normal symbol read\n"},
        {"glimsa usage", GLIMSA_PATH, {}, 0,
         "        <テキストファイル>  : 出力行を書き込むファイル\n\n",
         "        <text file>  : a file that receives the output line as well\n\n", true},
        {"glimko usage", GLIMKO_PATH, {}, 0,
         "        <サイズ>  : モジュール1辺の画素数(3～22,既定=4)\n\n",
         "        <size>  : pixel size/side of module(3~22,default=4)\n\n", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const RunResult run = folder_.run(c.program, c.args, locale());
        if (!utf8()) {
            // Code page 932 as ever: the message line is the table's bytes.
            const RunResult c_locale = folder_.run(c.program, c.args, "C");
            EXPECT_EQ(run.out, c_locale.out);
            if (c.code != 0) {
                const std::string_view line = std::string(c.program) == GLIMKO_PATH
                                                  ? writer_message(c.code)
                                                  : reader_message(c.code);
                EXPECT_EQ(run.out.substr(run.out.size() - line.size()), line);
            }
            continue;
        }
        const std::string tail = japanese() ? c.japanese_tail : c.english_tail;
        if (c.anywhere) {
            EXPECT_NE(run.out.find(tail), std::string::npos) << run.out;
            continue;
        }
        ASSERT_GE(run.out.size(), tail.size()) << run.out;
        EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << run.out;
    }
}

// ---------------------------------------------------------------------------
// One line on standard error per failure cause, in English in every locale,
// with the status as it has always been.

struct CauseCase {
    const char* title;
    const char* program;
    std::vector<std::string> args;
    int status;
    const char* err;
    bool needs_unprivileged = false;  // a permission a root user does not meet
};

// clang-format off
const CauseCase CAUSE_CASES[] = {
    {"glimko data file missing, no star", GLIMKO_PATH, {"2", "auto", "hello", "o.png"}, 121,
     "glimko: hello: cannot open the file: no such file; to encode the text itself, write '*hello' (status 121)\n"},
    {"glimko data file a folder", GLIMKO_PATH, {"2", "auto", "folder", "o.png"}, 121,
     "glimko: folder: cannot open the file: it is a folder (status 121)\n"},
    {"glimko data file without permission", GLIMKO_PATH, {"2", "auto", "secret.txt", "o.png"}, 121,
     "glimko: secret.txt: cannot open the file: no permission to read it (status 121)\n", true},
    {"glimko one byte too many, a final line end counted", GLIMKO_PATH, {"2", "5", "fifteen.txt", "o.png"}, 3,
     "glimko: fifteen.txt: too much data for the format: the text is 16 bytes; M4-L holds 15 in byte mode; "
     "its final line end counts, as modes 2 and 4 keep it as data (status 3)\n"},
    {"glimko kanji beyond M3-M", GLIMKO_PATH, {"3", "4", "*\x88\x9f\x88\x9f\x88\x9f\x88\x9f\x88\x9f", "o.png"}, 3,
     "glimko: *\x88\x9f\x88\x9f\x88\x9f\x88\x9f\x88\x9f: too much data for the format: the text is 5 kanji "
     "characters; M3-M holds 4 in kanji mode (status 3)\n"},
    {"glimko mixed beyond every format", GLIMKO_PATH, {"4", "auto", "*" + std::string(16, 'a'), "o.png"}, 3,
     "glimko: *aaaaaaaaaaaaaaaa: too much data for the format: the text is 16 bytes (16 characters); no format "
     "holds it: M4-L, the largest, holds 35 digits, 21 alphanumeric characters, 15 bytes or 9 kanji "
     "characters in mixed mode (status 3)\n"},
    {"glimko a letter in numeric mode", GLIMKO_PATH, {"0", "auto", "*12a4", "o.png"}, 4,
     "glimko: *12a4: the data holds a character that the mode or the format cannot encode: 'a' (character 3) "
     "is not a digit, which numeric mode takes alone (status 4)\n"},
    {"glimko lower case in alphanumeric mode", GLIMKO_PATH, {"1", "auto", "*ABc", "o.png"}, 4,
     "glimko: *ABc: the data holds a character that the mode or the format cannot encode: 'c' (character 3) "
     "is not one of the alphanumeric mode's 0-9, A-Z, space and $%*+-./: (status 4)\n"},
    {"glimko byte mode in M2", GLIMKO_PATH, {"2", "2", "*ab", "o.png"}, 4,
     "glimko: *ab: the data holds a character that the mode or the format cannot encode: byte mode needs M3 "
     "or larger (status 4)\n"},
    {"glimko output folder missing", GLIMKO_PATH, {"0", "0", "*1", "nowhere/o.png"}, 121,
     "glimko: nowhere/o.png: cannot write the file: no such folder (status 121)\n"},
    {"glimko output a folder", GLIMKO_PATH, {"0", "0", "*1", "folder"}, 121,
     "glimko: folder: cannot write the file: it is a folder (status 121)\n"},
    {"glimsa no such file", GLIMSA_PATH, {"nosuch.bmp"}, 121,
     "glimsa: nosuch.bmp: cannot open the image: no such file (status 121)\n"},
    {"glimsa a folder", GLIMSA_PATH, {"folder"}, 121,
     "glimsa: folder: cannot open the image: it is a folder (status 121)\n"},
    {"glimsa no permission", GLIMSA_PATH, {"secret.bmp"}, 121,
     "glimsa: secret.bmp: cannot open the image: no permission to read it (status 121)\n", true},
    {"glimsa an empty file", GLIMSA_PATH, {"empty.bmp"}, 121,
     "glimsa: empty.bmp: cannot open the image: the file is empty (status 121)\n"},
    {"glimsa a text file", GLIMSA_PATH, {"notes.txt"}, 121,
     "glimsa: notes.txt: cannot open the image: a text file, not a picture (status 121)\n"},
    {"glimsa a GIF", GLIMSA_PATH, {"photo.gif"}, 121,
     "glimsa: photo.gif: cannot open the image: a GIF picture, which glimsa does not read (it reads BMP, "
     "PNG, JPEG, WebP, PGM and PPM) (status 121)\n"},
    {"glimsa a TIFF", GLIMSA_PATH, {"scan.tif"}, 121,
     "glimsa: scan.tif: cannot open the image: a TIFF picture, which glimsa does not read (it reads BMP, "
     "PNG, JPEG, WebP, PGM and PPM) (status 121)\n"},
    {"glimsa glimko's own SVG", GLIMSA_PATH, {"symbol.svg"}, 121,
     "glimsa: symbol.svg: cannot open the image: an SVG drawing, which glimsa does not read (it reads BMP, "
     "PNG, JPEG, WebP, PGM and PPM; glimko writes the same symbol as PNG or BMP) (status 121)\n"},
    {"glimsa a PDF", GLIMSA_PATH, {"page.pdf"}, 121,
     "glimsa: page.pdf: cannot open the image: a PDF document, which glimsa does not read (it reads BMP, "
     "PNG, JPEG, WebP, PGM and PPM) (status 121)\n"},
    {"glimsa a HEIC", GLIMSA_PATH, {"phone.heic"}, 121,
     "glimsa: phone.heic: cannot open the image: a HEIC picture, which glimsa does not read (it reads BMP, "
     "PNG, JPEG, WebP, PGM and PPM) (status 121)\n"},
    {"glimsa a BMP cut short", GLIMSA_PATH, {"cut.bmp"}, 122,
     "glimsa: cut.bmp: the image is too large or its data too short: the file is cut short: 2000 bytes of "
     "the 19662 its rows need (status 122)\n"},
    {"glimsa a text file it cannot write", GLIMSA_PATH, {"sym.bmp", "nowhere/out.txt"}, 124,
     "glimsa: nowhere/out.txt: cannot write the text file: no such folder (status 124)\n"},
};
// clang-format on

TEST_P(InLocale, OneMessageLinePerFailureCause) {
    mkdir(folder_.file("folder").c_str(), 0700);
    folder_.write("secret.txt", "01234");
    chmod(folder_.file("secret.txt").c_str(), 0);
    folder_.write("fifteen.txt", "fifteen bytes!!\n");
    folder_.write("notes.txt", "not a picture\n");
    folder_.write("empty.bmp", "");
    folder_.write("photo.gif", "GIF89a\x10\x00\x10\x00\x80\x00\x00");
    folder_.write("scan.tif", std::string("II*\0\x08\0\0\0", 8));
    folder_.write("page.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    folder_.write("phone.heic", std::string("\0\0\0\x18"
                                            "ftypheic\0\0\0\0mif1heic",
                                            24));
    ASSERT_EQ(folder_.run(GLIMKO_PATH, {"0", "0", "*1", "symbol.svg"}, "C").exit_code, 0);
    ASSERT_EQ(folder_.run(GLIMKO_PATH, {"0", "0", "*01234", "sym.bmp"}, "C").exit_code, 0);
    folder_.write("cut.bmp", folder_.read("sym.bmp").substr(0, 2000));
    folder_.write("secret.bmp", folder_.read("sym.bmp"));
    chmod(folder_.file("secret.bmp").c_str(), 0);
    for (const CauseCase& c : CAUSE_CASES) {
        SCOPED_TRACE(c.title);
        if (c.needs_unprivileged && geteuid() == 0) continue;  // root reads every file
        const RunResult run = folder_.run(c.program, c.args, locale());
        EXPECT_EQ(run.exit_code, c.status);
        EXPECT_EQ(run.err, c.err);
    }
}

// ---------------------------------------------------------------------------
// glimsa's text file.

TEST_P(InLocale, TextFileReceivesTheOutputLine) {
    ASSERT_EQ(folder_.run(GLIMKO_PATH, {"3", "auto", "*\x8a\xbf\x8e\x9a", "k.bmp"}, "C").exit_code,
              0);
    folder_.write("blank.bmp", folder_.read("k.bmp").substr(0, 54));
    const std::string text = utf8() ? "漢字\n" : "\x8a\xbf\x8e\x9a\n";

    // The text; the same line as the console; an old file replaced whole.
    folder_.write("out.txt", "an older and much longer text\n");
    RunResult run = folder_.run(GLIMSA_PATH, {"k.bmp", "out.txt"}, locale());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, text);
    EXPECT_EQ(folder_.read("out.txt"), text);
    EXPECT_EQ(run.err, "");

    // A failed read: ?E and the code.
    run = folder_.run(GLIMSA_PATH, {"nosuch.bmp", "out.txt"}, locale());
    EXPECT_EQ(run.exit_code, 121);
    EXPECT_EQ(run.out, "?E121\n");
    EXPECT_EQ(folder_.read("out.txt"), "?E121\n");

    // A file that cannot be written: its own status and line, the console as ever.
    run = folder_.run(GLIMSA_PATH, {"k.bmp", "nowhere/out.txt"}, locale());
    EXPECT_EQ(run.exit_code, app::TEXT_FILE_ERROR);
    EXPECT_EQ(run.out, text);
    EXPECT_EQ(run.err,
              "glimsa: nowhere/out.txt: cannot write the text file: no such folder (status 124)\n");
    // Both lines when the read failed too.
    run = folder_.run(GLIMSA_PATH, {"nosuch.bmp", "nowhere/out.txt"}, locale());
    EXPECT_EQ(run.exit_code, 124);
    EXPECT_EQ(run.err,
              "glimsa: nosuch.bmp: cannot open the image: no such file (status 121)\n"
              "glimsa: nowhere/out.txt: cannot write the text file: no such folder (status 124)\n");

    // Never the image itself, nor another picture.
    const std::string image = folder_.read("k.bmp");
    run = folder_.run(GLIMSA_PATH, {"k.bmp", "k.bmp"}, locale());
    EXPECT_EQ(run.exit_code, 124);
    EXPECT_EQ(
        run.err,
        "glimsa: k.bmp: cannot write the text file: it is the image file itself (status 124)\n");
    EXPECT_EQ(folder_.read("k.bmp"), image);
    run = folder_.run(GLIMSA_PATH, {"k.bmp", "blank.bmp"}, locale());
    EXPECT_EQ(run.exit_code, 124);
    EXPECT_EQ(folder_.read("blank.bmp"), image.substr(0, 54));

    // @ts and @cb name no file; "-" is the console alone.
    for (const char* second : {"@ts", "@cb", "-"}) {
        SCOPED_TRACE(second);
        EXPECT_EQ(folder_.run(GLIMSA_PATH, {"k.bmp", second}, locale()).exit_code, 0);
        EXPECT_FALSE(folder_.exists(second));
    }
}

// ---------------------------------------------------------------------------
// --batch: one line an image, whatever its text holds.

TEST_P(InLocale, BatchPutsEveryImageOnOneLineAndTheEscapesUndoToTheBytes) {
    // Every control byte but NUL (which no text holds) and the backslash,
    // eleven to a symbol, between letters.
    std::string specials;
    for (int byte = 1; byte < 0x20; ++byte) specials.push_back(static_cast<char>(byte));
    specials += "\x7f\\";
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < specials.size(); i += 11)
        texts.push_back("a" + specials.substr(i, 11) + "z");
    texts.push_back("\\n is two bytes");
    texts.push_back("\x8a\xbf\n\x8e\x9a");  // kanji around a line end, in a byte segment
    std::vector<std::string> args = {"--batch"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string name = "c" + std::to_string(i) + ".bmp";
        ASSERT_EQ(folder_.run(GLIMKO_PATH, {"2", "auto", "*" + texts[i], name}, "C").exit_code, 0)
            << i;
        args.push_back(name);
    }
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "--raw" : "as the locale has it");
        std::vector<std::string> run_args = args;
        if (raw) run_args.insert(run_args.begin(), "--raw");
        const RunResult run = folder_.run(GLIMSA_PATH, run_args, locale());
        ASSERT_EQ(run.exit_code, 0) << run.err;
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos;
             start = end + 1) {
            lines.push_back(run.out.substr(start, end - start));
        }
        ASSERT_EQ(lines.size(), texts.size()) << run.out;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(i);
            const std::string prefix = args[i + 1] + ": ";
            ASSERT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
            const std::string escaped = lines[i].substr(prefix.size());
            for (const char c : escaped)
                EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f);
            // The Shift_JIS text converts under a UTF-8 locale; the rest are bytes as written.
            const bool converted = utf8() && !raw && i + 1 == texts.size();
            EXPECT_EQ(unescape(escaped), converted ? "漢\n字" : texts[i]);
        }
    }
    // The name's control characters too.
    ASSERT_EQ(rename(folder_.file("c0.bmp").c_str(), folder_.file("line\nend.bmp").c_str()), 0);
    EXPECT_EQ(folder_.run(GLIMSA_PATH, {"--batch", "line\nend.bmp"}, locale())
                  .out.rfind("line\\nend.bmp: a", 0),
              0u);
}

INSTANTIATE_TEST_SUITE_P(Locales, InLocale, testing::ValuesIn(EVERY_LOCALE), locale_name);

// ---------------------------------------------------------------------------
// A thousand random Japanese texts through glimko and glimsa.

// Characters of the texts: hiragana, katakana, kanji of JIS level 1 (each
// with one code page 932 code, so that it comes back as it went), ASCII.
const std::vector<std::string>& japanese_characters() {
    static const std::vector<std::string> characters = [] {
        std::vector<std::string> out;
        const std::string kana_and_kanji =
            "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろ"
            "わをんがぎぐ"
            "げござじずぜぞだでどばびぶべぼぱぴぷぺぽゃゅょっ"
            "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロ"
            "ワヲンガギグ"
            "ゲゴザジズゼゾダデドバビブベボパピプペポャュョッー"
            "日本語漢字東京大阪山川田中林森花鳥風月雨雪空海島国人名前時間年月週曜朝昼夜今先後上下左"
            "右北南西"
            "金銀銅鉄石水火木土天気電車駅道町村市県都府会社学校生先読書話聞見行来出入食飲買売安高新"
            "古長短白黒"
            "赤青黄緑色音楽映画写真手紙文字番号記録読取符号化";
        for (std::size_t i = 0; i < kana_and_kanji.size(); i += 3)
            out.push_back(kana_and_kanji.substr(i, 3));
        return out;
    }();
    return characters;
}

TEST(LocaleRoundTrip, AThousandJapaneseTextsThroughGlimkoAndGlimsa) {
    const std::string locale = locale_installed("ja_JP.UTF-8") ? "ja_JP.UTF-8" : "C.UTF-8";
    const Folder folder;
    const std::vector<std::string>& japanese = japanese_characters();
    const std::string ascii = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -./:";
    std::mt19937 random(24);
    std::vector<std::string> texts;
    std::vector<std::string> args = {"--batch"};
    int kanji_mode = 0;
    while (texts.size() < 1000) {
        // One in three all Japanese, for kanji mode; the others mixed.
        const bool kanji_only = random() % 3 == 0;
        const std::size_t length = 1 + random() % 7;
        std::string text;
        for (std::size_t k = 0; k < length; ++k) {
            if (!kanji_only && random() % 3 == 0) {
                text.push_back(ascii[random() % ascii.size()]);
            } else {
                text += japanese[random() % japanese.size()];
            }
        }
        const std::string name = "t" + std::to_string(texts.size()) + ".bmp";
        const RunResult written = folder.run(
            GLIMKO_PATH, {kanji_only ? "3" : "4", "auto", "*" + text, name, "3"}, locale);
        if (written.exit_code == 3) continue;  // more than M4 holds: another text
        ASSERT_EQ(written.exit_code, 0) << text << "\n" << written.err;
        kanji_mode += kanji_only ? 1 : 0;
        texts.push_back(text);
        args.push_back(name);
    }
    EXPECT_GT(kanji_mode, 200);
    const RunResult read = folder.run(GLIMSA_PATH, args, locale);
    ASSERT_EQ(read.exit_code, 0) << read.err;
    std::size_t start = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::size_t end = read.out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(read.out.substr(start, end - start), args[i + 1] + ": " + texts[i]);
        start = end + 1;
    }
    EXPECT_EQ(start, read.out.size());
}

}  // namespace
