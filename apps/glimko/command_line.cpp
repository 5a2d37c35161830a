// The writer's driver: parses <mode>, <format>, <size> and the output name,
// loads the data text, encodes, prints the picture, renders the bitmap, writes
// it to a file or the clipboard and ends with one status line.
#include "glimko/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "common/atomic_file.h"
#include "common/clipboard_bitmap.h"
#include "common/console.h"
#include "common/file_cause.h"
#include "common/messages.h"
#include "glim/encode.h"
#include "glimko/console_picture.h"
#include "glimko/data_diagnosis.h"
#include "glimko/data_input.h"
#include "glimko/writer_options.h"

namespace glim {

namespace {

// These bounds hold for numeric arguments alone. A mode or format given by name, auto included, is
// taken by its word parser before parse_in_range is tried.
constexpr std::uint16_t MAX_MODE = 4;
constexpr std::uint16_t MAX_FORMAT = 7;
constexpr std::uint16_t DEFAULT_MODULE_PIXELS = 4;
// The --mm calculation in write_symbol accepts half a pixel beyond both bounds, because it rounds
// afterwards.
constexpr std::uint16_t MIN_MODULE_PIXELS = 3;
constexpr std::uint16_t MAX_MODULE_PIXELS = 22;
// Characters of an output name looked at, the NUL included.
constexpr std::size_t NAME_LIMIT = 256;

// The usage text, one line per string in the order printed.
constexpr std::array<std::string_view, 29> USAGE_TEXT{
    "\n",
    "        glimko <mode> <format> <data> <file> [<size>]\n\n",
    "        <mode>  : data mode(0=numeric\n",
    "                            1=alpha-numeric\n",
    "                            2=8bits-Byte\n",
    "                            3=kanji\n",
    "                            4=mixed)\n",
    "        <format>: format number(0=M1 noncorrect\n",
    "                                1=M2 L-level, 2=M2 M-level\n",
    "                                3=M3 L-level, 4=M3 M-level\n",
    "                                5=M4 L-level, 6=M4 M-level, 7=M4 Q-level)\n",
    "        <data>  : encode text data\n",
    "                  - * & encode text data (direct)\n",
    "                  - @cb (input from Clipboard)\n",
    "                  - other (input file name;include extension)\n",
    "        <file>  : output image data\n",
    "                  - @cb (output to Clipboard)\n",
    "                  - other (output image file name;include extension)\n",
    "                  generate 24bits DIB(Device Independent Bitmap) file\n",
    "                  need other bit count file\n",
    "                  - <outfilename>[/1 | /4 | /8 | /24(=default)]\n",
    "                    (continue with file name(not separate)\n",
    "        <size>  : pixel size/side of module(3~22,default=4)\n\n",
    "        [example-1]\n",
    "        >glimko 4 7 \"*text data\" symbol01.bmp 5\n\n",
    "        [example-2]\n",
    "        >glimko 4 7 infile.txt symbol01.bmp\n\n",
    "        [example-3]\n",
    "        >glimko 4 7 @cb @cb\n\n",
};

// The usage text under a Japanese UTF-8 locale, line for line.
constexpr std::array<std::string_view, 29> USAGE_TEXT_JAPANESE{
    "\n",
    "        glimko <モード> <形式> <データ> <ファイル> [<サイズ>]\n\n",
    "        <モード>  : データのモード(0=数字\n",
    "                            1=英数字\n",
    "                            2=8ビットのバイト\n",
    "                            3=漢字\n",
    "                            4=混在)\n",
    "        <形式>  : 形式番号(0=M1 誤り訂正なし\n",
    "                                1=M2 Lレベル, 2=M2 Mレベル\n",
    "                                3=M3 Lレベル, 4=M3 Mレベル\n",
    "                                5=M4 Lレベル, 6=M4 Mレベル, 7=M4 Qレベル)\n",
    "        <データ>  : 符号化するテキスト\n",
    "                  - * に続けて テキストそのもの\n",
    "                  - @cb (クリップボードから)\n",
    "                  - その他 (入力ファイル名;拡張子も)\n",
    "        <ファイル>  : 出力する画像\n",
    "                  - @cb (クリップボードへ)\n",
    "                  - その他 (出力する画像ファイル名;拡張子も)\n",
    "                  24ビットのDIB(デバイス独立ビットマップ)ファイルを作成\n",
    "                  他のビット数は\n",
    "                  - <出力ファイル名>[/1 | /4 | /8 | /24(=既定)]\n",
    "                    (ファイル名に空けずに続けて)\n",
    "        <サイズ>  : モジュール1辺の画素数(3～22,既定=4)\n\n",
    "        [例-1]\n",
    "        >glimko 4 7 \"*text data\" symbol01.bmp 5\n\n",
    "        [例-2]\n",
    "        >glimko 4 7 infile.txt symbol01.bmp\n\n",
    "        [例-3]\n",
    "        >glimko 4 7 @cb @cb\n\n",
};

// What --help adds after the usage text.
constexpr std::array<std::string_view, 51> OPTIONS_TEXT{
    "        options (before, between or after the arguments; -- ends them):\n",
    "          -h, --help     this text\n",
    "          -V, --version  the program's name and version\n",
    "              --plain    the symbol in its quiet zone alone, without the\n",
    "                         band and the watermark: for symbols that other\n",
    "                         readers will scan\n",
    "          -q, --quiet    nothing on standard output; on failure the line\n",
    "                         on standard error alone\n",
    "              --verbose  the segments, format, mask and sizes chosen\n",
    "              --mask N   data mask N (0..3) instead of the best one\n",
    "              --border N the quiet zone, N modules (0..100, default 4;\n",
    "                         below 2 a warning)\n",
    "              --fg C, --bg C  the dark and the light colour, #rrggbb\n",
    "                         or #rrggbbaa (alpha in PNG and SVG)\n",
    "              --dpi N    the resolution the file records (1..10000)\n",
    "              --mm X     the module size that makes the symbol X mm\n",
    "                         wide at the dpi (300 without --dpi)\n",
    "              --type T   the file written for <file> -: png (default),\n",
    "                         bmp, svg, eps or pdf\n\n",
    "        <mode> by name: numeric, alnum, byte, kanji, mixed (0..4), or\n",
    "                       auto: the segments of the shortest bit stream,\n",
    "                       so that with <format> auto the symbol is the\n",
    "                       smallest; mixed takes them too where its own\n",
    "                       segments fit no format asked for\n",
    "        <format> by name: M1, M2-L, M2-M, M3-L, M3-M, M4-L, M4-M, M4-Q\n",
    "                       (0..7, any letter case), or auto: the smallest\n",
    "                       symbol that holds the text in <mode>, at the\n",
    "                       highest error correction level it allows\n",
    "        <data> - : the text from standard input, as from a file\n",
    "        <file> ending in .png, .svg, .eps or .pdf (any case): that file\n",
    "                       of the same picture; other picture suffixes (.jpg,\n",
    "                       .gif, .tif, .webp) get a warning and a BMP file\n",
    "        <file> - : the file to standard output (see --type), the\n",
    "                       picture and status lines to standard error\n\n",
    "        A text from a file, standard input or the clipboard drops one\n",
    "        final line end (LF or CR LF) in modes 0, 1 and 3; modes 2, 4 and\n",
    "        auto keep it as data.\n\n",
    "        exit status: 0 on success, else the status code (1..151);\n",
    "                     255 when the image file could not be written whole\n",
    "        On failure, one line on standard error names the argument and\n",
    "        the cause.\n\n",
    "        Under a UTF-8 locale the text is UTF-8: mode 3 takes its\n",
    "        characters as Shift_JIS (code page 932), and modes 4 and auto\n",
    "        make kanji segments of them. Messages are Japanese under ja_*,\n",
    "        else English, and the picture is drawn in blocks. Other locales\n",
    "        (C, POSIX) keep the text's bytes and the code page 932 messages.\n\n",
    "        [example-4]\n",
    "        >printf 01234 | glimko 0 auto - symbol01.bmp\n\n",
    "        [example-5]\n",
    "        >glimko -q --plain auto auto '*HTTPS://EXAMPLE.COM' - > url.png\n",
    "\n",
};

// The same under a Japanese UTF-8 locale.
constexpr std::array<std::string_view, 36> OPTIONS_TEXT_JAPANESE{
    "        オプション (引数の前、間、後のどこにでも; -- で終わり):\n",
    "          -h, --help     この説明\n",
    "          -V, --version  プログラムの名前と版\n",
    "              --plain    クワイエットゾーンの中のシンボルだけ(帯とすかしなし):\n",
    "                         他の読み取り器で読むシンボルに\n",
    "          -q, --quiet    標準出力に何も出さない; 失敗のときは標準エラーの1行だけ\n",
    "              --verbose  選んだセグメント、形式、マスク、大きさを示す\n",
    "              --mask N   最良のマスクの代わりにマスク N (0..3)\n",
    "              --border N クワイエットゾーンを N モジュールに (0..100, 既定 4; 2 未満は警告)\n",
    "              --fg C, --bg C  暗い色と明るい色: #rrggbb か #rrggbbaa (PNG と SVG はアルファも)\n",
    "              --dpi N    ファイルに記録する解像度 (1..10000)\n",
    "              --mm X     その解像度でシンボルの幅を X mm にするモジュールの大きさ (--dpi なしは 300)\n",
    "              --type T   <ファイル> - で書く形式: png (既定), bmp, svg, eps, pdf\n\n",
    "        <モード> の名前: numeric, alnum, byte, kanji, mixed (0..4)、\n",
    "                     auto: 最も短いビット列のセグメント(<形式> auto で最小のシンボル)\n",
    "        <形式> の名前: M1, M2-L, M2-M, M3-L, M3-M, M4-L, M4-M, M4-Q (0..7)、\n",
    "                     auto: <モード>でテキストが入る最小のシンボル、\n",
    "                     その中で最も高い誤り訂正レベル\n",
    "        <データ> - : 標準入力からのテキスト(ファイルと同じ扱い)\n",
    "        <ファイル> - : 標準出力へ (--type の形式); 絵と状態の行は標準エラーへ\n",
    "        ファイル、標準入力、クリップボードからのテキストは、モード 0, 1, 3 では\n",
    "        最後の改行(LF または CR LF)を1つ除き、モード 2, 4, auto ではデータとして残す\n\n",
    "        終了ステータス: 成功は 0、それ以外はステータスコード (1..151)、\n",
    "                        画像ファイルを書き切れなかったときは 255\n",
    "        失敗すると標準エラーに1行、引数と原因を(英語で)示す\n\n",
    "        UTF-8 のロケールではテキストは UTF-8: モード 3 は文字を Shift_JIS\n",
    "        (コードページ 932) にして符号化し、モード 4 と auto "
    "は漢字の部分を漢字セグメントにする;\n",
    "        メッセージは ja_* で日本語、それ以外は英語; C などの他のロケールでは\n",
    "        テキストのバイトをそのまま使い、メッセージはコードページ 932\n\n",
    "        <ファイル> が .png, .svg, .eps, .pdf で終わるとき: その形式の画像ファイル;\n",
    "        ほかの画像の拡張子 (.jpg, .gif, .tif, .webp) は警告して BMP ファイル\n\n",
    "        [例-4]\n",
    "        >printf 01234 | glimko 0 auto - symbol01.bmp\n\n",
    "        [例-5]\n",
    "        >glimko -q --plain auto auto '*HTTPS://EXAMPLE.COM' - > url.png\n",
    "\n",
};

// The long options, one row each; the short letter is the value getopt gives.
constexpr std::array<option, 13> LONG_OPTIONS{{
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"plain", no_argument, nullptr, 'p'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"mask", required_argument, nullptr, 'm'},
    {"border", required_argument, nullptr, 'b'},
    {"type", required_argument, nullptr, 't'},
    {"fg", required_argument, nullptr, 'f'},
    {"bg", required_argument, nullptr, 'g'},
    {"dpi", required_argument, nullptr, 'd'},
    {"mm", required_argument, nullptr, 'w'},
    {nullptr, 0, nullptr, 0},
}};
// Options anywhere among the arguments (getopt permutes them); "--" ends
// them. ":" lets a missing option argument be told apart.
constexpr const char* SHORT_OPTIONS = ":hVq";

constexpr std::string_view PROGRAM = "glimko";

// The run's settings (--plain, --border, the size, the bit count) and its text.
BmpSettings settings;
// Holds the data text with a NUL at its end. write_symbol views it up to that NUL, and the view
// handed to data_cause on a failure points in here too.
std::array<unsigned char, INPUT_BUFFER_SIZE> text_buffer;

// What the options ask beyond the picture's settings.
struct RunChoices {
    bool quiet = false;
    bool verbose = false;
    // Goes to encode unchanged.
    EncodeOptions encoding;                    // --mask
    FileFormat stdout_type = FileFormat::PNG;  // --type, for the output "-"
    double width_mm = 0;                       // --mm: the symbol's width; 0 for none
    bool size_given = false;                   // <size> or --mm chose the module size
};
// Reset by run_writer_steps, filled by parse_options and read by write_symbol, so the options must
// be parsed before either the console target or the output is chosen.
RunChoices choices;

// Compares the first three characters only, so a longer word beginning with "@cb" counts as the
// clipboard as well. It serves both the data argument and the output argument.
bool is_clipboard_name(const char* name) {
    return std::strncmp(name, "@cb", 3) == 0;
}

// INVALID_NUMBER stands both for text that is no number and for a number out of range. With 3 to
// 22, "22" gives 22, while "23", "-3" and "4x" all give INVALID_NUMBER.
std::uint16_t parse_in_range(const char* argument, std::uint16_t min, std::uint16_t max) {
    const std::uint16_t value = parse_decimal(argument);
    if (value == INVALID_NUMBER || value < min || value > max) return INVALID_NUMBER;
    return value;
}

// Turns the file layer's result into a run status. The distinction matters later: FILE_NAME_ERROR
// makes write_symbol look for a cause, while OUTPUT_WRITE_FAILED has no message line and ends in
// exit status 255.
std::uint16_t write_bitmap_file(const char* name, std::span<const std::uint8_t> bitmap) {
    switch (write_output_file(name, bitmap)) {
        case OutputResult::WRITTEN:
            return 0;
        case OutputResult::NAME_REFUSED:
            return app::FILE_NAME_ERROR;
        case OutputResult::WRITE_FAILED:
            break;
    }
    return app::OUTPUT_WRITE_FAILED;
}

// Draws the symbol's file into a buffer of its size: 0 or the status.
std::uint16_t render_to(const Symbol& symbol, FileFormat format,
                        std::unique_ptr<std::uint8_t[]>& file, std::uint32_t& size) {
    // The first call offers an empty buffer to learn the size. OUTPUT_TOO_SHORT is therefore the
    // expected answer and leaves the needed byte count in `size`; another status is handed back as
    // it is.
    WriteStatus status = render_file(symbol, settings, format, {}, size);
    if (status != WriteStatus::OUTPUT_TOO_SHORT) return code(status);
    // Without std::nothrow, a lack of memory would throw past the status handling instead of
    // becoming SYSTEM_ERROR.
    file.reset(new (std::nothrow) std::uint8_t[size]);
    if (file == nullptr) return code(WriteStatus::SYSTEM_ERROR);
    status = render_file(symbol, settings, format, {file.get(), size}, size);
    return code(status);
}

// How a run failed: its status, the argument concerned (or none) and the
// cause for standard error (empty: the status's English text alone).
struct Failure {
    // 0 for a run that succeeded: write_symbol returns this type in both cases.
    std::uint16_t status;
    // Points at the caller's argument. For the output name, that is the text left once
    // parse_output_suffix has cut it.
    const char* subject;
    // A view that owns nothing, read after write_symbol has returned. It must refer to a string
    // literal or to failure_text, never to a local CauseText.
    std::string_view cause;
};

// The line of a failure, kept for the run's end.
char failure_text[512];

// A failure whose line is `lead` and, when one is known, ": " and the cause.
Failure failed_with(std::uint16_t status, const char* subject, std::string_view lead,
                    const CauseText& cause) {
    // `more` looks into the caller's CauseText, which may be a local or a temporary. Its bytes are
    // copied into failure_text before returning, so the Failure outlives it. There is one such
    // buffer, so a second call replaces the first call's line.
    const std::string_view more = cause.view();
    const int length = more.empty() ? std::snprintf(failure_text, sizeof failure_text, "%.*s",
                                                    static_cast<int>(lead.size()), lead.data())
                                    : std::snprintf(failure_text, sizeof failure_text, "%.*s: %.*s",
                                                    static_cast<int>(lead.size()), lead.data(),
                                                    static_cast<int>(more.size()), more.data());
    // snprintf returns the length the whole line would have had, so a line of 600 bytes is cut to
    // the 511 that were stored. An error gives an empty cause, for which run_writer_steps falls
    // back on the status's English text.
    const std::size_t size =
        length > 0 ? std::min(static_cast<std::size_t>(length), sizeof failure_text - 1) : 0;
    return {status, subject, std::string_view(failure_text, size)};
}

// The cause of a data text that could not be loaded.
Failure input_failure(std::uint16_t status, const char* argument) {
    // Stays empty for a status not handled below, such as FILE_SIZE_OVER or CLIPBOARD_ERROR. The
    // line is then the status's English text alone.
    CauseText cause;
    if (status == app::FILE_NAME_ERROR) {
        cause = missing_file_cause(argument);
    } else if (status == code(WriteStatus::DATA_TOO_LONG)) {
        set_cause(cause, "the text is over 255 bytes");
    } else if (status == code(WriteStatus::DATA_INVALID)) {
        set_cause(cause, is_clipboard_name(argument)
                             ? "the clipboard's text holds a NUL byte, which no mode encodes"
                             : "the data file holds a NUL byte, which no mode encodes");
    }
    return failed_with(status, argument, writer_english(status), cause);
}

// The data text as encode takes it: converted from UTF-8 under a UTF-8
// locale (kanji and mixed modes), else its bytes as they are.
WriteStatus prepare_text(std::string_view text, Mode mode, TextBytes& prepared) {
    // The caller encodes with prepared.mode, not with the mode it passed in, so both ways through
    // this function have to leave the bytes, the length and the mode set.
    if (own_texts_in_utf8()) return text_from_utf8(text, mode, prepared);
    // string_view::copy adds no NUL and knows nothing of the destination's size. The text must
    // already fit prepared.bytes, and `length` is what marks its end.
    text.copy(reinterpret_cast<char*>(prepared.bytes.data()), text.size());
    prepared.length = static_cast<std::uint16_t>(text.size());
    prepared.mode = mode;
    return WriteStatus::SUCCESS;
}

// "    create <name> file. " in the locale's form.
void put_create_line(const char* name) {
    // The Japanese line puts the name first and the verb after it, so the two forms cannot share
    // one pattern.
    if (own_form() == OwnForm::JAPANESE) {
        put_bytes("    ");
        put_bytes(name);
        put_bytes(
            " \xE3\x82\x92\xE4\xBD\x9C\xE6\x88\x90\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\n");  // を作成します
        return;
    }
    put_own_text("    create ");
    // The name is the user's own argument and goes out byte for byte. The words around it pass
    // through put_own_text, which takes code page 932 text and may convert it.
    put_bytes(name);
    put_own_text(" file. \n");
}

// One warning line on standard error: "glimko: warning: <subject>: <what>".
void warn(const char* subject, std::string_view what) {
    // Written straight to stderr, not through the console layer, so a warning appears under
    // --quiet too.
    std::fprintf(stderr, "%.*s: warning: %s: %.*s\n", static_cast<int>(PROGRAM.size()),
                 PROGRAM.data(), subject, static_cast<int>(what.size()), what.data());
}

// The picture file to standard output, whole: 0, or the write's failure.
std::uint16_t write_standard_output(std::span<const std::uint8_t> bytes) {
    // fwrite may do no more than fill the stdio buffer, and a full disk or a closed pipe then
    // shows at the flush. Both results are needed before the file counts as written.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    if (!written || std::fflush(stdout) != 0) return app::OUTPUT_WRITE_FAILED;
    return 0;
}

// --verbose: the segments, the format, the mask and the sizes.
void put_verbose_lines(const Symbol& symbol, std::span<const std::uint8_t> file) {
    // Used again for each piece of text. snprintf cuts a piece that would not fit, so no name can
    // run past the end.
    char line[160];
    put_bytes("    segments:");
    for (std::uint16_t i = 0; i < symbol.segment_count; ++i) {
        const WrittenSegment& segment = symbol.segments[i];
        const std::string_view word = mode_word(segment.mode);
        // The comma belongs to the segment after it, so the first gets none: "segments: alnum 5,
        // kanji 3". A kanji segment's length counts bytes, two to a character, so a length of 6 is
        // shown as 3; the other modes show their length unchanged.
        std::snprintf(line, sizeof line, "%s %.*s %u", i == 0 ? "" : ",",
                      static_cast<int>(word.size()), word.data(),
                      static_cast<unsigned>(segment.mode == Mode::KANJI ? segment.length / 2
                                                                        : segment.length));
        put_bytes(line);
    }
    put_bytes(symbol.segment_count == 0 ? " none" : "");
    put_bytes(symbol.shortest_split ? " (the shortest split: mixed mode's own fits no format)\n"
                                    : "\n");
    const std::string_view name = format_word(symbol.format);
    std::snprintf(
        line, sizeof line, "    format: %.*s, %ux%u modules, mask %u, %u of %u data bits\n",
        static_cast<int>(name.size()), name.data(), static_cast<unsigned>(symbol.side),
        static_cast<unsigned>(symbol.side), static_cast<unsigned>(symbol.mask),
        static_cast<unsigned>(symbol.data_bits), static_cast<unsigned>(symbol.capacity_bits));
    put_bytes(line);
    // The quiet zone lies on both sides. A symbol of 17 modules with a border of 4 at 4 pixels a
    // module gives (17 + 8) * 4 = 100 pixels.
    const unsigned pixels =
        static_cast<unsigned>((symbol.side + 2 * settings.border) * settings.module_pixels);
    std::snprintf(line, sizeof line,
                  "    picture: %u pixels wide, %u a module, border %u modules, %zu bytes\n",
                  pixels, static_cast<unsigned>(settings.module_pixels),
                  static_cast<unsigned>(settings.border), file.size());
    put_bytes(line);
}

// Runs one writing job and stops at the first failure: arguments, data text, encoding, console
// picture, module size, rendering, output. No output is touched before the symbol is fully
// rendered. The module size is settled after the picture is printed, so a bad <size> fails with
// the picture already on the console. The closing status lines are left to run_writer_steps.
Failure write_symbol(int count, char** args) {
    if (count != 4 && count != 5) {
        return {app::COMMAND_PARAMETER_ERROR, nullptr,
                "expected <mode> <format> <data> <file> [<size>] (see glimko --help)"};
    }
    // The word is tried first and the number second, so names and digits lead to the same value
    // from here on.
    const std::optional<Mode> mode_word = parse_mode_word(args[0]);
    const std::uint16_t mode =
        mode_word ? static_cast<std::uint16_t>(*mode_word) : parse_in_range(args[0], 0, MAX_MODE);
    if (mode == INVALID_NUMBER) {
        return {app::COMMAND_PARAMETER_ERROR, args[0], "the mode must be 0 to 4 or a mode's name"};
    }
    // AUTO_FORMAT carries auto through the numeric variable, so that it passes the INVALID_NUMBER
    // test below and is turned back into Format::AUTO before encoding.
    const std::optional<Format> format_choice = parse_format_word(args[1]);
    const std::uint16_t format = format_choice ? (*format_choice == Format::AUTO
                                                      ? AUTO_FORMAT
                                                      : static_cast<std::uint16_t>(*format_choice))
                                               : parse_in_range(args[1], 0, MAX_FORMAT);
    if (format == INVALID_NUMBER) {
        return {app::COMMAND_PARAMETER_ERROR, args[1],
                "the format must be 0 to 7, a format's name or auto"};
    }

    std::uint16_t status = load_input_text(args[2], text_buffer.data());
    if (status != 0) return input_failure(status, args[2]);
    // Must come before the view is made: the view takes its length from the NUL, so a line end
    // removed later would still be counted in it.
    drop_final_line_end(args[2], mode, text_buffer.data());

    // The length is found by searching for the NUL, so the buffer has to be terminated. A NUL
    // inside the data could not be represented here, which is why loading reports one as
    // DATA_INVALID.
    const std::string_view text(reinterpret_cast<const char*>(text_buffer.data()));
    const Mode data_mode = static_cast<Mode>(mode);
    const Format data_format = format == AUTO_FORMAT ? Format::AUTO : static_cast<Format>(format);
    TextBytes prepared{};
    Symbol symbol{};
    // `written` carries the result of the conversion or, when that succeeds, of encode. Text that
    // cannot be converted therefore reaches the same failure report as text that cannot be
    // encoded.
    WriteStatus written = prepare_text(text, data_mode, prepared);
    if (written == WriteStatus::SUCCESS) {
        written = encode(std::span<const std::uint8_t>(prepared.bytes.data(), prepared.length),
                         prepared.mode, data_format, choices.encoding, symbol);
    }
    if (written != WriteStatus::SUCCESS) {
        // The last three values describe the text as it stands now: whether it is UTF-8 under a
        // UTF-8 locale, whether a loaded text still ends in a line end, and whether it came from a
        // file or standard input. One line end may already be gone: "12\n\n" in mode 0 has lost
        // one and still sets the second flag.
        const DataText data{text,
                            &prepared,
                            data_mode,
                            data_format,
                            own_texts_in_utf8() && is_utf8(text),
                            args[2][0] != '*' && !text.empty() && text.back() == '\n',
                            args[2][0] != '*' && !is_clipboard_name(args[2])};
        return failed_with(code(written), args[2], writer_english(code(written)),
                           data_cause(data, written));
    }

    // The texts are the code page 932 form, the Japanese UTF-8 form and the English form. The
    // empty English one leaves the first in use, as for the success line in put_writer_message.
    put_own(
        {"    encoded. \n",
         "    "
         "\xE7\xAC\xA6\xE5\x8F\xB7\xE5\x8C\x96\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\n",
         {}});  // 符号化しました
    print_module_matrix(symbol);

    // The module size is settled in rising order of precedence: this default, then --mm, then
    // <size>. It waits until after encode because --mm needs the symbol's side.
    settings.module_pixels = DEFAULT_MODULE_PIXELS;
    if (choices.width_mm > 0) {
        // The module size that makes the symbol, quiet zone included, the
        // width asked for at the dpi (300 without --dpi), rounded.
        const double dpi = settings.dpi != 0 ? settings.dpi : 300.0;
        const double modules = symbol.side + 2.0 * settings.border;
        // An inch is 25.4 mm. For --mm 10 at 300 dpi with 17 modules and a border of 4: 10 / 25.4
        // * 300 is about 118.1 pixels, over 25 modules about 4.72 each. That rounds to 5, so the
        // picture is 125 pixels wide, about 10.6 mm: the width is met only as closely as whole
        // pixels allow.
        const double pixels = choices.width_mm / 25.4 * dpi / modules;
        // Accepts from 2.5 up to but not including 22.5, exactly the values that round to 3 to 22.
        // The conversion to 16 bits below thus stays in range.
        if (!(pixels >= MIN_MODULE_PIXELS - 0.5 && pixels < MAX_MODULE_PIXELS + 0.5)) {
            return {app::COMMAND_PARAMETER_ERROR, "--mm",
                    "the width needs a module size outside 3 to 22 pixels at this dpi"};
        }
        // The cast drops the fraction, so adding 0.5 first rounds to the nearest whole pixel.
        settings.module_pixels = static_cast<std::uint16_t>(pixels + 0.5);
        // The file has to record the resolution the width was worked out for; otherwise a program
        // that honours it could show the symbol at another width.
        if (settings.dpi == 0) settings.dpi = 300;
    }
    // An explicit <size> replaces the module size from --mm. That width must still have passed its
    // own check above, and a dpi of 300 set there stays in force.
    if (count == 5) {
        settings.module_pixels = parse_in_range(args[4], MIN_MODULE_PIXELS, MAX_MODULE_PIXELS);
        if (settings.module_pixels == INVALID_NUMBER) {
            return {app::COMMAND_PARAMETER_ERROR, args[4], "the module size must be 3 to 22"};
        }
    }
    // Not const, because parse_output_suffix cuts the name in place. It has to run before the
    // tests below: "a.png/8" must become "a.png" for its file suffix to be seen, and the create
    // line and any failure then show the shortened name.
    char* name = args[3];
    status = parse_output_suffix(name, settings);
    if (status != 0) return {status, name, "the file name is too long"};

    // The clipboard takes the bitmap, standard output what --type names, a
    // file what its suffix names.
    const bool clipboard = is_clipboard_name(name);
    const bool to_stdout = std::strcmp(name, "-") == 0;
    const FileFormat type = clipboard   ? FileFormat::BMP
                            : to_stdout ? choices.stdout_type
                                        : file_format_of_name(name);
    if (!clipboard && !to_stdout && has_foreign_picture_suffix(name)) {
        warn(name, "glimko writes BMP, PNG, SVG, EPS and PDF files: this is a BMP file");
    }
    std::unique_ptr<std::uint8_t[]> file;
    std::uint32_t size = 0;
    // Rendering into memory comes first, so a failure here leaves an existing output file and the
    // clipboard as they were.
    status = render_to(symbol, type, file, size);
    // Printed before the output is written, so the choices made are shown even when the write then
    // fails.
    if (status == 0 && choices.verbose) put_verbose_lines(symbol, {file.get(), size});
    if (status == 0) {
        put_create_line(name);
        // All three destinations report with the same kind of status, so a single check below
        // serves them. A status other than FILE_NAME_ERROR goes on with an empty cause and gets
        // its standard English text.
        status = clipboard   ? copy_bitmap_to_clipboard({file.get(), size})
                 : to_stdout ? write_standard_output({file.get(), size})
                             : write_bitmap_file(name, {file.get(), size});
    }
    if (status == app::FILE_NAME_ERROR) {
        CauseText cause;
        // A cause noted by the file layer at the moment of refusal is preferred. The name is
        // examined afterwards only when there is none, and may by then give no answer, which
        // leaves "cannot write the file" alone.
        if (output_refusal_cause()[0] != '\0') {
            set_cause(cause, output_refusal_cause());
        } else {
            cause = unwritable_cause(name);
        }
        return failed_with(status, name, "cannot write the file", cause);
    }
    // Reached on success as well, with status 0, and after a failed render or write that has no
    // cause of its own.
    return {status, name, {}};
}

// A process exit status keeps only eight bits, so 256 would arrive as 0 and look like success.
// Codes up to 254 pass unchanged; larger ones, OUTPUT_WRITE_FAILED among them, become 255.
int exit_status(std::uint16_t status) {
    return status < 255 ? status : 255;
}

void print_usage() {
    // The Japanese table is already UTF-8 and goes out as it is. Sending it through put_own_text
    // would treat its bytes as code page 932.
    if (own_form() == OwnForm::JAPANESE) {
        for (std::string_view line : USAGE_TEXT_JAPANESE) put_bytes(line);
        return;
    }
    for (std::string_view line : USAGE_TEXT) put_own_text(line);
}

void print_options() {
    if (own_form() == OwnForm::JAPANESE) {
        for (std::string_view line : OPTIONS_TEXT_JAPANESE) put_bytes(line);
        return;
    }
    for (std::string_view line : OPTIONS_TEXT) put_bytes(line);
}

}  // namespace

// Reads a number made of digits alone: signs, spaces and trailing letters are refused, leading
// zeros are allowed, and an empty text reads as 0. The NUL must come within ten characters, so at
// most nine digits are accepted.
std::uint16_t parse_decimal(const char* text) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        const char c = text[i];
        // The 16-bit limit is tested once, at the end: "65536" is added up in full and then
        // refused, instead of wrapping round to 0.
        if (c == '\0') return value <= 0xFFFF ? static_cast<std::uint16_t>(value) : INVALID_NUMBER;
        if (c < '0' || c > '9') return INVALID_NUMBER;
        // Nine digits give at most 999999999, and even a tenth would stay below 10000000000 only
        // in a wider type, so the digits accepted before a NUL fit 32 bits.
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return INVALID_NUMBER;  // ten characters without the end
}

// Splits the bit count off the output name and shortens the name where it stands: "out.bmp/8"
// leaves "out.bmp" and 8. An ending such as "/2" is not a bit count and stays part of the name.
std::uint16_t parse_output_suffix(char* name, BmpSettings& output) {
    // strnlen stops at the limit, so a result of 256 means that no NUL was found. Names of up to
    // 255 bytes pass, measured with the bit count suffix still on.
    const std::size_t length = strnlen(name, NAME_LIMIT);
    if (length == NAME_LIMIT) return app::FILE_NAME_ERROR;
    // Set before the early return, so that a short name or one without a suffix gets 24 bits too.
    output.bit_count = 24;
    // The shortest name with a suffix has three characters, as in "a/1". A bare "/1" is left
    // alone, since cutting it would leave an empty name; the length test for "/24" below does the
    // same.
    if (length < 3) return 0;
    const char last = name[length - 1];
    if (name[length - 2] == '/' && (last == '1' || last == '4' || last == '8')) {
        output.bit_count = static_cast<std::uint16_t>(last - '0');
        name[length - 2] = '\0';
    } else if (length > 3 && std::strcmp(name + length - 3, "/24") == 0) {
        // Only the name changes here, because the bit count is 24 already.
        name[length - 3] = '\0';
    }
    return 0;
}

namespace {

// The value of an option's argument from `min` to `max`, or INVALID_NUMBER.
std::uint16_t option_number(std::uint16_t min, std::uint16_t max) {
    // optarg belongs to the option getopt_long returned last, so this is for options that require
    // an argument.
    return parse_in_range(optarg, min, max);
}

// A refused option argument: its line, and the status.
int option_failure(const char* argument, std::string_view what) {
    put_error_line(PROGRAM, argument, what, app::COMMAND_PARAMETER_ERROR);
    // Becomes the exit status directly. A refused option gets its line on standard error, but none
    // of the console lines that write_symbol's failures get.
    return app::COMMAND_PARAMETER_ERROR;
}

// The options of one run, in any place among the arguments: -1 to go on with
// the arguments, else the exit status of a run that ends here.
int parse_options(int argc, char** argv) {
    opterr = 0;  // the run writes its own line for a bad option
    // Starts getopt's scan afresh, so a second run in the same process reads its own arguments
    // from the beginning.
    optind = 1;
    for (;;) {
        const int option = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS.data(), nullptr);
        // getopt has by now moved the plain arguments behind the options, so they are those from
        // argv[optind] onwards.
        if (option == -1) return -1;
        switch (option) {
            case 'h':
                // Ends the run at once: options after this one are not read, while a bad option
                // before it has already ended the run with its own error.
                print_usage();
                print_options();
                std::fflush(stdout);
                return 0;
            case 'V':
                put_bytes("glimko " GLIM_VERSION "\n");
                std::fflush(stdout);
                return 0;
            case 'p':
                // The symbol in its quiet zone alone: no band, no watermark.
                settings.plain = true;
                break;
            case 'q':
                choices.quiet = true;
                break;
            case 'v':
                choices.verbose = true;
                break;
            case 'm': {
                const std::uint16_t mask = option_number(0, 3);
                if (mask == INVALID_NUMBER) return option_failure(optarg, "--mask takes 0 to 3");
                choices.encoding.mask = mask;
                break;
            }
            case 'b': {
                const std::uint16_t border = option_number(0, 100);
                if (border == INVALID_NUMBER)
                    return option_failure(optarg, "--border takes 0 to 100 modules");
                settings.border = border;
                break;
            }
            case 't': {
                const std::optional<FileFormat> type = parse_file_type(optarg);
                if (!type) return option_failure(optarg, "--type takes bmp, png, svg, eps or pdf");
                // Takes effect only when the output name is "-"; other outputs choose their format
                // from the name.
                choices.stdout_type = *type;
                break;
            }
            case 'f':
            case 'g': {
                // Both colours share one parser, and a repeated option replaces the earlier value.
                const std::optional<Colour> colour = parse_colour(optarg);
                if (!colour) return option_failure(optarg, "a colour is #rrggbb or #rrggbbaa");
                (option == 'f' ? settings.dark : settings.light) = *colour;
                break;
            }
            case 'd': {
                const std::uint16_t dpi = option_number(1, 10000);
                if (dpi == INVALID_NUMBER) return option_failure(optarg, "--dpi takes 1 to 10000");
                settings.dpi = dpi;
                break;
            }
            case 'w': {
                char* end = nullptr;
                const double mm = std::strtod(optarg, &end);
                // The whole word must be a number, so "30mm" is refused for what follows the
                // digits. strtod also accepts "nan" and "inf"; writing the range as a negated test
                // refuses NaN, for which every comparison is false.
                if (end == optarg || *end != '\0' || !(mm > 0 && mm <= 1000))
                    return option_failure(optarg, "--mm takes a width in millimetres, above 0");
                choices.width_mm = mm;
                break;
            }
            case ':':
                // getopt has already stepped past the option that lacks its value, so the element
                // before optind is that option.
                return option_failure(argv[optind - 1], "the option needs a value");
            default: {
                // A bad short option may sit inside a group such as "-qx", so its own word, "-x",
                // is built from optopt instead of showing the whole group.
                char word[3] = {'-', static_cast<char>(optopt), '\0'};
                // A long option has its word: a bad one, or one given a value
                // it takes none of ("--plain=1"); getopt has passed it.
                const char* argument = argv[optind - 1];
                const bool long_option = std::strncmp(argument, "--", 2) == 0;
                // For an unknown long option optopt is 0, while a known one given an unwanted
                // value leaves its letter there. So "--plain=1" is reported as taking no value,
                // and "--other=1" as unknown.
                const bool given_value =
                    long_option && optopt != 0 && std::strchr(argument, '=') != nullptr;
                return option_failure(long_option || optopt == 0 ? argument : word,
                                      given_value ? "the option takes no value" : "unknown option");
            }
        }
    }
}

// Carries out one run: settings reset, options, console target, the job itself, then the status
// lines. The target must be chosen before the first console text, or that text could end up mixed
// into a file sent to standard output.
int run_writer_steps(int argc, char** argv) {
    // These are globals, so the reset keeps one run's options from reaching the next.
    settings = BmpSettings{};
    settings.plain = false;  // glimko's own look unless --plain
    choices = RunChoices{};
    const int ended = parse_options(argc, argv);
    // Help and version give 0 and a bad option gives 101, so both end here; only -1 goes on.
    if (ended >= 0) return ended;
    const int count = argc - optind;
    if (count == 0) {
        print_usage();
        std::fflush(stdout);
        return 0;
    }
    char** const args = argv + optind;
    // Standard output carries the file itself when the output is "-".
    const bool file_to_stdout = count >= 4 && std::strcmp(args[3], "-") == 0;
    // Quiet comes first, so with "-" as the output the console text is dropped rather than sent to
    // standard error. The picture file still comes out, since write_standard_output does not use
    // the console layer.
    if (choices.quiet) {
        set_console_target(ConsoleTarget::NONE);
    } else if (file_to_stdout) {
        set_console_target(ConsoleTarget::STANDARD_ERROR);
    }
    if (settings.border < 2) {
        warn("--border", "a quiet zone below 2 modules is narrower than readers expect");
    }
    put_own_text("  Tarvomo\n");
    const Failure failure = write_symbol(count, args);
    // For OUTPUT_WRITE_FAILED this line stands alone, as put_writer_message prints nothing for a
    // code whose message is empty.
    if (failure.status != 0)
        put_own({"    Unsuccess!!\n", "    \xE5\xA4\xB1\xE6\x95\x97!!\n", {}});  // 失敗!!
    put_writer_message(failure.status);
    // Pushes out the buffered console text first, so that the error line follows it when both go
    // to the same terminal.
    std::fflush(stdout);
    std::fflush(stderr);
    if (failure.status != 0) {
        const std::string_view line =
            failure.cause.empty() ? writer_english(failure.status) : failure.cause;
        // The subject is null when the number of arguments was wrong, so put_error_line must cope
        // with having no argument to name.
        put_error_line(PROGRAM, failure.subject, line, failure.status);
    }
    // Undoes the redirection, so that later console text in the same process goes to standard
    // output again.
    set_console_target(ConsoleTarget::STANDARD_OUTPUT);
    return exit_status(failure.status);
}

}  // namespace

// Wraps the run with a last check of the console output, which covers help and version text as
// well. The check comes after all printing, and a loss found there replaces the run's own status,
// success or failure, with 74.
int run_writer(int argc, char** argv) {
    const int status = run_writer_steps(argc, argv);
    // The console text is the run's record: when it is lost, so is the run,
    // whatever became of the bitmap; the one line says so.
    if (!finish_console_output()) {
        std::fputs("glimko: the result could not be written to standard output\n", stderr);
        return app::CONSOLE_LOST;
    }
    return status;
}

}  // namespace glim
