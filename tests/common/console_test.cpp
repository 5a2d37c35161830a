// The console layer: own texts go out as CP932 bytes into a pipe or a
// non-UTF-8 terminal and as UTF-8 onto a UTF-8 terminal (a pseudo-terminal
// here); data bytes never change; the conversion table covers every own text
// of both programs and agrees with the C library's CP932 converter.
#include "common/console.h"

#include <iconv.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace glim;

namespace {

// Every text of the two programs with characters beyond ASCII: the writer's
// and the reader's message lines, the matrix characters and the maker line.
const char* const OWN_TEXTS_UTF8[] = {
    "    1:<MODE>が不正です\n",
    "    2:<format>が不正です\n",
    "    3:データが多すぎます\n",
    "    4:不正なデータがあります、型番により扱えない文字モ－ドがあります\n",
    "    11:生成イメージ形式の指定（０／１）が不正です\n",
    "    12:生成イメージ並びの指定（０／１）が不正です\n",
    "    13:生成イメージ濃度の指定（０／１）が不正です\n",
    "    14:画素のビット長（１／４／８／２４）が不正です\n",
    "    15:モジュールの画素サイズ（３～２２）が不正です\n",
    "    16:クワイエットゾーンのサイズ（０～１００）が不正です\n",
    "    101:コマンドパラメータエラー\n",
    "    121:ファイル名エラー\n",
    "    122:ファイルサイズオーバー\n",
    "    131:クリップボードアクセス不可\n",
    "    151:システムエラー\n",
    "    1:マークが見つかりません\n",
    "    2:マークが確定できません\n",
    "    3:角度補正が出来ません\n",
    "    4:向きが確定できません\n",
    "    11:形式情報エラー\n",
    "    21:データを修正できません\n",
    "    22:データエラー\n",
    "    31:コード化できません\n",
    "    41:イメージサイズが大きすぎます\n",
    "    42:スライス指定が範囲外です\n",
    "    43:２値化範囲が元のイメージ内にありません\n",
    "■",
    "　",
    "　　Ｖｅｓｋ\n",
};

// UTF-8 to CP932 by the C library, an oracle independent of our table.
std::string to_cp932(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string in = utf8;
    std::string out(in.size() * 2 + 8, '\0');
    char* src = in.data();
    char* dst = out.data();
    std::size_t src_left = in.size();
    std::size_t dst_left = out.size();
    const std::size_t done = iconv(cd, &src, &src_left, &dst, &dst_left);
    EXPECT_NE(done, static_cast<std::size_t>(-1)) << utf8;
    iconv_close(cd);
    out.resize(out.size() - dst_left);
    return out;
}

std::string to_utf8(const std::string& cp932) {
    std::string out(cp932.size() * 3 / 2 + 8, '\0');
    out.resize(convert_to_utf8(cp932, out.data(), out.size()));
    return out;
}

// Writes `own` through put_own_text and `data` through put_bytes in a child.
void write_texts(const std::string& own, const std::string& data) {
    put_own_text(own);
    put_bytes(data);
    put_own_text(own);
    std::fflush(stdout);
}

void set_locale_environment(const std::vector<std::pair<const char*, const char*>>& env) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANG"}) unsetenv(name);
    for (const auto& [name, value] : env) setenv(name, value, 1);
}

// What a child writes to standard output when that is a pipe.
std::string output_into_pipe(const std::string& own, const std::string& data,
                             const std::vector<std::pair<const char*, const char*>>& env) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        set_locale_environment(env);
        write_texts(own, data);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char chunk[1024];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0)
        out.append(chunk, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return out;
}

// What a child writes to standard output when that is a pseudo-terminal (no
// output processing, so the bytes arrive as written).
std::string output_onto_terminal(const std::string& own, const std::string& data,
                                 const std::vector<std::pair<const char*, const char*>>& env) {
    int master = -1;
    std::fflush(stdout);
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        termios mode{};
        tcgetattr(STDOUT_FILENO, &mode);
        mode.c_oflag &= static_cast<tcflag_t>(~OPOST);
        tcsetattr(STDOUT_FILENO, TCSANOW, &mode);
        set_locale_environment(env);
        write_texts(own, data);
        _exit(0);
    }
    EXPECT_GT(pid, 0);
    std::string out;
    char chunk[1024];
    for (;;) {
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n > 0) {
            out.append(chunk, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the child has gone
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return out;
}

const std::string MESSAGE_UTF8 = "    15:モジュールの画素サイズ（３～２２）が不正です\n";
// Data bytes that happen to look like CP932 (あ) and like UTF-8 (é): never converted.
const std::string DATA = "\x82\xA0|\xC3\xA9\n";

// The locale alone decides, wherever the output goes: a pipe under a UTF-8
// locale gets UTF-8 as a terminal does, and the C locale the CP932 bytes.
TEST(Console, PipeFollowsTheLocale) {
    const std::string own_utf8 = MESSAGE_UTF8 + "　　■　■\n";
    const std::string own = to_cp932(own_utf8);
    EXPECT_EQ(output_into_pipe(own, DATA, {{"LC_ALL", "C"}}), own + DATA + own);
    EXPECT_EQ(output_into_pipe(own, DATA, {{"LC_ALL", "C.UTF-8"}}), own_utf8 + DATA + own_utf8);
    EXPECT_EQ(output_into_pipe(own, DATA, {}), own + DATA + own);
}

TEST(Console, Utf8TerminalGetsUtf8AndDataUnchanged) {
    const std::string own_utf8 = MESSAGE_UTF8 + "　　■　■\n";
    const std::string own = to_cp932(own_utf8);
    const struct {
        const char* title;
        std::vector<std::pair<const char*, const char*>> env;
        bool utf8;
    } cases[] = {
        {"LC_ALL=C.UTF-8", {{"LC_ALL", "C.UTF-8"}}, true},
        {"LANG=C.UTF-8", {{"LANG", "C.UTF-8"}}, true},
        {"LC_CTYPE wins over LANG", {{"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}}, true},
        {"LC_ALL wins over LC_CTYPE", {{"LC_ALL", "C"}, {"LC_CTYPE", "C.UTF-8"}}, false},
        {"LC_ALL=C", {{"LC_ALL", "C"}}, false},
        {"no locale at all", {}, false},
        // A locale the C library lacks: its name tells the character set.
        {"uninstalled xx_XX.UTF-8", {{"LC_ALL", "xx_XX.UTF-8"}}, true},
        {"uninstalled xx_XX.utf8", {{"LANG", "xx_XX.utf8"}}, true},
        {"uninstalled xx_XX.eucJP", {{"LANG", "xx_XX.eucJP"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string expected = c.utf8 ? own_utf8 : own;
        EXPECT_EQ(output_onto_terminal(own, DATA, c.env), expected + DATA + expected);
    }
}

// The character set and the language of the messages choose the form of an
// own line: CP932 bytes outside UTF-8, Japanese under ja_*, else English.
TEST(Console, OwnFormFollowsTheCharacterSetAndTheLanguage) {
    const std::string cp932 = to_cp932(MESSAGE_UTF8);
    const OwnText line{cp932, "    15:japanese\n", "    15:english\n"};
    const struct {
        const char* title;
        std::vector<std::pair<const char*, const char*>> env;
        OwnForm form;
    } cases[] = {
        {"LC_ALL=C", {{"LC_ALL", "C"}}, OwnForm::CP932},
        {"LC_ALL=POSIX", {{"LC_ALL", "POSIX"}}, OwnForm::CP932},
        {"no locale at all", {}, OwnForm::CP932},
        {"LC_ALL=C.UTF-8", {{"LC_ALL", "C.UTF-8"}}, OwnForm::ENGLISH},
        {"LANG=en_US.UTF-8", {{"LANG", "en_US.UTF-8"}}, OwnForm::ENGLISH},
        {"LANG=ja_JP.UTF-8", {{"LANG", "ja_JP.UTF-8"}}, OwnForm::JAPANESE},
        {"LC_MESSAGES wins over LANG",
         {{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "C"}},
         OwnForm::ENGLISH},
        {"Japanese messages, UTF-8 characters",
         {{"LC_CTYPE", "C.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}},
         OwnForm::JAPANESE},
        {"LC_ALL wins over both",
         {{"LC_ALL", "C.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}},
         OwnForm::ENGLISH},
        // Japanese in another character set keeps the code page 932 bytes.
        {"uninstalled ja_JP.eucJP", {{"LC_ALL", "ja_JP.eucJP"}}, OwnForm::CP932},
        // A locale the C library lacks: its name tells.
        {"uninstalled ja_XX.UTF-8", {{"LC_ALL", "ja_XX.UTF-8"}}, OwnForm::JAPANESE},
        {"uninstalled jam_XX.UTF-8", {{"LC_ALL", "jam_XX.UTF-8"}}, OwnForm::ENGLISH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            set_locale_environment(c.env);
            put_own(line);
            put_bytes(own_form() == c.form ? "" : "(another form)");
            std::fflush(stdout);
            _exit(0);
        }
        close(fds[1]);
        std::string out;
        char chunk[256];
        for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
            out.append(chunk, static_cast<std::size_t>(n));
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        const std::string expected = c.form == OwnForm::CP932      ? cp932
                                     : c.form == OwnForm::JAPANESE ? "    15:japanese\n"
                                                                   : "    15:english\n";
        EXPECT_EQ(out, expected);
    }
}

TEST(Console, LongTextsConvertWholeOnATerminal) {
    // Longer than one conversion piece, with the double-byte characters at odd
    // offsets so that a piece boundary would split one if it could.
    std::string utf8 = "x";
    for (int i = 0; i < 200; ++i) utf8 += "■";
    utf8 += "\n";
    EXPECT_EQ(output_onto_terminal(to_cp932(utf8), "", {{"LC_ALL", "C.UTF-8"}}), utf8 + utf8);
}

// The table holds exactly the characters of the own texts, each as the C
// library's CP932 converter has it, so every own text round-trips.
TEST(Console, TableRoundTripsEveryOwnText) {
    std::set<std::string> characters;
    for (const char* text : OWN_TEXTS_UTF8) {
        SCOPED_TRACE(text);
        const std::string cp932 = to_cp932(text);
        EXPECT_EQ(to_utf8(cp932), text);
        for (std::size_t i = 0; i < cp932.size(); ++i) {
            if (static_cast<unsigned char>(cp932[i]) >= 0x80)
                characters.insert(cp932.substr(i++, 2));
        }
    }
    // CP932, not strict Shift_JIS: － and ～ are 81 7C and 81 60.
    EXPECT_EQ(to_cp932("－～■　"), "\x81\x7C\x81\x60\x81\xA1\x81\x40");

    int converted = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            if (to_utf8(pair) != pair) {
                ++converted;
                EXPECT_EQ(characters.count(pair), 1u) << std::hex << lead << ' ' << trail;
            }
        }
    }
    EXPECT_EQ(converted, static_cast<int>(characters.size()));
}

TEST(Console, ConversionStopsBeforeACharacterThatDoesNotFit) {
    const std::string cp932 = to_cp932("a■b");
    char out[8];
    EXPECT_EQ(convert_to_utf8(cp932, out, 3), 1u);  // "a", then ■ needs 3 more
    EXPECT_EQ(convert_to_utf8(cp932, out, 4), 4u);
    EXPECT_EQ(convert_to_utf8(cp932, out, sizeof out), 5u);
    EXPECT_EQ(std::string(out, 5), "a■b");
    // A lone lead byte at the end is copied as it is.
    EXPECT_EQ(to_utf8("a\x81"), "a\x81");
}

}  // namespace
