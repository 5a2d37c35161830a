// The writer's driver: parses <mode>, <format>, <size> and the output name,
// loads the data text, encodes, prints the picture, renders the bitmap, writes
// it to a file or the clipboard and ends with one status line.
#include "glimko/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cstdio>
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

namespace glim {

namespace {

constexpr std::uint16_t MAX_MODE = 4;
constexpr std::uint16_t MAX_FORMAT = 7;
constexpr std::uint16_t DEFAULT_MODULE_PIXELS = 4;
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
constexpr std::array<std::string_view, 26> OPTIONS_TEXT{
    "        options (before <mode>; -- ends them):\n",
    "          -h, --help     this text\n",
    "          -V, --version  the program's name and version\n",
    "              --plain    the symbol in its quiet zone alone, without the\n",
    "                         band and the watermark: for symbols that other\n",
    "                         readers will scan\n\n",
    "        <format> auto: the smallest symbol that holds the text in <mode>,\n",
    "                       at the highest error correction level it allows\n",
    "        <data> - : the text from standard input, as from a file\n",
    "        <file> ending in .png or .svg (any case): a PNG or SVG file of\n",
    "                       the same picture\n\n",
    "        A text from a file, standard input or the clipboard drops one\n",
    "        final line end (LF or CR LF) in modes 0, 1 and 3; modes 2 and 4\n",
    "        keep it as data.\n\n",
    "        exit status: 0 on success, else the status code (1..151);\n",
    "                     255 when the image file could not be written whole\n",
    "        On failure, one line on standard error names the argument and\n",
    "        the cause.\n\n",
    "        Under a UTF-8 locale the text is UTF-8: mode 3 takes its\n",
    "        characters as Shift_JIS (code page 932), and mode 4 makes kanji\n",
    "        segments of them. Messages are Japanese under ja_*, else English,\n",
    "        and the picture is drawn in blocks. Other locales (C, POSIX) keep\n",
    "        the text's bytes and the code page 932 messages.\n\n",
    "        [example-4]\n",
    "        >printf 01234 | glimko 0 auto - symbol01.bmp\n",
    "\n",
};

// The same under a Japanese UTF-8 locale.
constexpr std::array<std::string_view, 21> OPTIONS_TEXT_JAPANESE{
    "        オプション (<モード>の前に; -- で終わり):\n",
    "          -h, --help     この説明\n",
    "          -V, --version  プログラムの名前と版\n",
    "              --plain    クワイエットゾーンの中のシンボルだけ(帯とすかしなし):\n",
    "                         他の読み取り器で読むシンボルに\n\n",
    "        <形式> auto: <モード>でテキストが入る最小のシンボル、\n",
    "                     その中で最も高い誤り訂正レベル\n",
    "        <データ> - : 標準入力からのテキスト(ファイルと同じ扱い)\n",
    "        ファイル、標準入力、クリップボードからのテキストは、モード 0, 1, 3 では\n",
    "        最後の改行(LF または CR LF)を1つ除き、モード 2, 4 ではデータとして残す\n\n",
    "        終了ステータス: 成功は 0、それ以外はステータスコード (1..151)、\n",
    "                        画像ファイルを書き切れなかったときは 255\n",
    "        失敗すると標準エラーに1行、引数と原因を(英語で)示す\n\n",
    "        UTF-8 のロケールではテキストは UTF-8: モード 3 は文字を Shift_JIS\n",
    "        (コードページ 932) にして符号化し、モード 4 は漢字の部分を漢字セグメントにする;\n",
    "        メッセージは ja_* で日本語、それ以外は英語; C などの他のロケールでは\n",
    "        テキストのバイトをそのまま使い、メッセージはコードページ 932\n\n",
    "        <ファイル> が .png か .svg で終わるとき: その形式の画像ファイル\n\n",
    "        [例-4]\n",
    "        >printf 01234 | glimko 0 auto - symbol01.bmp\n",
    "\n",
};

// The long options, one row each; the short letter is the value getopt gives.
constexpr std::array<option, 4> LONG_OPTIONS{{
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"plain", no_argument, nullptr, 'p'},
    {nullptr, 0, nullptr, 0},
}};
// "+": options end at the first argument that is not one, so "0 0 *-1 x.bmp"
// keeps its meaning; ":" lets a missing option argument be told apart.
constexpr const char* SHORT_OPTIONS = "+:hV";

constexpr std::string_view PROGRAM = "glimko";

// The run's settings (--plain, the size, the bit count) and its text.
BmpSettings settings;
std::array<unsigned char, INPUT_BUFFER_SIZE> text_buffer;

bool is_clipboard_name(const char* name) {
    return std::strncmp(name, "@cb", 3) == 0;
}

std::uint16_t parse_in_range(const char* argument, std::uint16_t min, std::uint16_t max) {
    const std::uint16_t value = parse_decimal(argument);
    if (value == INVALID_NUMBER || value < min || value > max) return INVALID_NUMBER;
    return value;
}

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

bool has_extension(const char* name, const char* suffix) {
    const std::size_t length = std::strlen(name);
    if (length < 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = name[length - 4 + i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != suffix[i]) return false;
    }
    return true;
}

// The file the name's suffix asks for: PNG, SVG, else BMP.
FileFormat file_format_of(const char* name) {
    if (has_extension(name, ".png")) return FileFormat::PNG;
    if (has_extension(name, ".svg")) return FileFormat::SVG;
    return FileFormat::BMP;
}

// Draws the symbol's file into a buffer of its size: 0 or the status.
std::uint16_t render_to(const Symbol& symbol, FileFormat format,
                        std::unique_ptr<std::uint8_t[]>& file, std::uint32_t& size) {
    WriteStatus status = render_file(symbol, settings, format, {}, size);
    if (status != WriteStatus::OUTPUT_TOO_SHORT) return code(status);
    file.reset(new (std::nothrow) std::uint8_t[size]);
    if (file == nullptr) return code(WriteStatus::SYSTEM_ERROR);
    status = render_file(symbol, settings, format, {file.get(), size}, size);
    return code(status);
}

// How a run failed: its status, the argument concerned (or none) and the
// cause for standard error (empty: the status's English text alone).
struct Failure {
    std::uint16_t status;
    const char* subject;
    std::string_view cause;
};

// The line of a failure, kept for the run's end.
char failure_text[512];

// A failure whose line is `lead` and, when one is known, ": " and the cause.
Failure failed_with(std::uint16_t status, const char* subject, std::string_view lead,
                    const CauseText& cause) {
    const std::string_view more = cause.view();
    const int length = more.empty() ? std::snprintf(failure_text, sizeof failure_text, "%.*s",
                                                    static_cast<int>(lead.size()), lead.data())
                                    : std::snprintf(failure_text, sizeof failure_text, "%.*s: %.*s",
                                                    static_cast<int>(lead.size()), lead.data(),
                                                    static_cast<int>(more.size()), more.data());
    const std::size_t size =
        length > 0 ? std::min(static_cast<std::size_t>(length), sizeof failure_text - 1) : 0;
    return {status, subject, std::string_view(failure_text, size)};
}

// The cause of a data text that could not be loaded.
Failure input_failure(std::uint16_t status, const char* argument) {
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
    if (own_texts_in_utf8()) return text_from_utf8(text, mode, prepared);
    text.copy(reinterpret_cast<char*>(prepared.bytes.data()), text.size());
    prepared.length = static_cast<std::uint16_t>(text.size());
    prepared.mode = mode;
    return WriteStatus::SUCCESS;
}

// "    create <name> file. " in the locale's form.
void put_create_line(const char* name) {
    if (own_form() == OwnForm::JAPANESE) {
        put_bytes("    ");
        put_bytes(name);
        put_bytes(
            " \xE3\x82\x92\xE4\xBD\x9C\xE6\x88\x90\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\n");  // を作成します
        return;
    }
    put_own_text("    create ");
    put_bytes(name);
    put_own_text(" file. \n");
}

Failure write_symbol(int count, char** args) {
    if (count != 4 && count != 5) {
        return {app::COMMAND_PARAMETER_ERROR, nullptr,
                "expected <mode> <format> <data> <file> [<size>] (see glimko --help)"};
    }
    const std::uint16_t mode = parse_in_range(args[0], 0, MAX_MODE);
    if (mode == INVALID_NUMBER) {
        return {app::COMMAND_PARAMETER_ERROR, args[0], "the mode must be 0 to 4"};
    }
    const std::uint16_t format = std::strcmp(args[1], "auto") == 0
                                     ? AUTO_FORMAT
                                     : parse_in_range(args[1], 0, MAX_FORMAT);
    if (format == INVALID_NUMBER) {
        return {app::COMMAND_PARAMETER_ERROR, args[1], "the format must be 0 to 7 or auto"};
    }

    std::uint16_t status = load_input_text(args[2], text_buffer.data());
    if (status != 0) return input_failure(status, args[2]);
    drop_final_line_end(args[2], mode, text_buffer.data());

    const std::string_view text(reinterpret_cast<const char*>(text_buffer.data()));
    const Mode data_mode = static_cast<Mode>(mode);
    const Format data_format = format == AUTO_FORMAT ? Format::AUTO : static_cast<Format>(format);
    TextBytes prepared{};
    Symbol symbol{};
    WriteStatus written = prepare_text(text, data_mode, prepared);
    if (written == WriteStatus::SUCCESS) {
        written = encode(std::span<const std::uint8_t>(prepared.bytes.data(), prepared.length),
                         prepared.mode, data_format, symbol);
    }
    if (written != WriteStatus::SUCCESS) {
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

    put_own(
        {"    encoded. \n",
         "    "
         "\xE7\xAC\xA6\xE5\x8F\xB7\xE5\x8C\x96\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\n",
         {}});  // 符号化しました
    print_module_matrix(symbol);

    settings.module_pixels = DEFAULT_MODULE_PIXELS;
    if (count == 5) {
        settings.module_pixels = parse_in_range(args[4], MIN_MODULE_PIXELS, MAX_MODULE_PIXELS);
        if (settings.module_pixels == INVALID_NUMBER) {
            return {app::COMMAND_PARAMETER_ERROR, args[4], "the module size must be 3 to 22"};
        }
    }
    char* name = args[3];
    status = parse_output_suffix(name, settings);
    if (status != 0) return {status, name, "the file name is too long"};

    // The clipboard takes the bitmap; a file takes what its suffix names.
    const bool clipboard = is_clipboard_name(name);
    std::unique_ptr<std::uint8_t[]> file;
    std::uint32_t size = 0;
    status = render_to(symbol, clipboard ? FileFormat::BMP : file_format_of(name), file, size);
    if (status == 0) {
        put_create_line(name);
        status = clipboard ? copy_bitmap_to_clipboard({file.get(), size})
                           : write_bitmap_file(name, {file.get(), size});
    }
    if (status == app::FILE_NAME_ERROR) {
        return failed_with(status, name, "cannot write the file", unwritable_cause(name));
    }
    return {status, name, {}};
}

int exit_status(std::uint16_t status) {
    return status < 255 ? status : 255;
}

void print_usage() {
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

std::uint16_t parse_decimal(const char* text) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        const char c = text[i];
        if (c == '\0') return static_cast<std::uint16_t>(value);
        if (c < '0' || c > '9') return INVALID_NUMBER;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return INVALID_NUMBER;  // ten characters without the end
}

std::uint16_t parse_output_suffix(char* name, BmpSettings& output) {
    const std::size_t length = strnlen(name, NAME_LIMIT);
    if (length == NAME_LIMIT) return app::FILE_NAME_ERROR;
    output.bit_count = 24;
    if (length < 3) return 0;
    const char last = name[length - 1];
    if (name[length - 2] == '/' && (last == '1' || last == '4' || last == '8')) {
        output.bit_count = static_cast<std::uint16_t>(last - '0');
        name[length - 2] = '\0';
    } else if (length > 3 && std::strcmp(name + length - 3, "/24") == 0) {
        name[length - 3] = '\0';
    }
    return 0;
}

int run_writer(int argc, char** argv) {
    opterr = 0;  // the run writes its own line for a bad option
    optind = 1;
    for (;;) {
        const int option = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS.data(), nullptr);
        if (option == -1) break;
        switch (option) {
            case 'h':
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
            default: {
                char word[3] = {'-', static_cast<char>(optopt), '\0'};
                // A bad long option has no letter; getopt has passed its word.
                put_error_line(PROGRAM, optopt != 0 ? word : argv[optind - 1], "unknown option",
                               app::COMMAND_PARAMETER_ERROR);
                return app::COMMAND_PARAMETER_ERROR;
            }
        }
    }
    const int count = argc - optind;
    if (count == 0) {
        print_usage();
        std::fflush(stdout);
        return 0;
    }
    put_own_text("  Tarvomo\n");
    const Failure failure = write_symbol(count, argv + optind);
    if (failure.status != 0)
        put_own({"    Unsuccess!!\n", "    \xE5\xA4\xB1\xE6\x95\x97!!\n", {}});  // 失敗!!
    put_writer_message(failure.status);
    std::fflush(stdout);
    if (failure.status != 0) {
        const std::string_view line =
            failure.cause.empty() ? writer_english(failure.status) : failure.cause;
        put_error_line(PROGRAM, failure.subject, line, failure.status);
    }
    return exit_status(failure.status);
}

}  // namespace glim
