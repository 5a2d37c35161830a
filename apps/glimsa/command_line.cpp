// The reader's main procedure: arguments, the library's read of the image,
// and the outcome as the report, the text or its ?E code, the clipboard and
// the text file, in the locale's script.
#include "glimsa/command_line.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"
#include "common/clipboard_bitmap.h"
#include "common/console.h"
#include "common/file_cause.h"
#include "common/messages.h"
#include "glim/read.h"
#include "glimsa/batch_read.h"
#include "glimsa/grade_report.h"
#include "glimsa/json_report.h"
#include "glimsa/result_report.h"
#include "glimsa/text_output.h"

namespace glim {

namespace {

bool starts_with(const char* argument, const char* prefix) {
    return std::strncmp(argument, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

bool is_clipboard_source(const char* argument) {
    return starts_with(argument, "@cb");
}

std::optional<OutputMode> parse_output_mode(const char* argument) {
    if (starts_with(argument, "@cb")) {
        return OutputMode::CLIPBOARD;
    }
    if (starts_with(argument, "@ts")) {
        return OutputMode::MESSAGE_CONSOLE;
    }
    return std::nullopt;
}

namespace {

constexpr std::string_view PROGRAM = "glimsa";

// What --help adds after the usage text.
constexpr std::array<std::string_view, 46> OPTIONS_TEXT{
    "        glimsa [--json | --batch] [--jobs N] <image file>...\n",
    "        glimsa --grade [--json] [grade options] <image file>...\n\n",
    "        options (before the arguments; -- ends them):\n",
    "          -h, --help       this text\n",
    "          -V, --version    the program's name and version\n",
    "              --json       every argument an image: one JSON object per\n",
    "                           line, in the order given (file, status, text,\n",
    "                           bytes, version, level, corrected, used_percent,\n",
    "                           slice; pass and large when they apply; message\n",
    "                           on failure)\n",
    "              --batch      every argument an image: one line per image,\n",
    "                           \"file: text\" or \"file: ?Ennn\", the control\n",
    "                           characters of both escaped (\\n \\r \\t \\\\ \\xHH)\n",
    "              --all        every symbol on each image, a line (or record,\n",
    "                           with its index) each, in reading order\n",
    "              --annotate FILE.png\n",
    "                           (with --all) the first image, symbols read in\n",
    "                           green, finders not read in red with the status\n",
    "          -j, --jobs N     read on N threads, 1 to 256 (default: one per\n",
    "                           processor)\n",
    "              --raw        the text's bytes as the symbol holds them, in\n",
    "                           every locale\n",
    "              --charset NAME\n",
    "                           how a byte segment that is not UTF-8 is read\n",
    "                           under a UTF-8 locale: auto (the default:\n",
    "                           Shift_JIS when it all is, else ISO-8859-1),\n",
    "                           utf-8, shift_jis or iso-8859-1\n",
    // The grading options as one entry: every entry costs a start-up relocation.
    "              --grade      grade each image's print quality: one line per\n"
    "                           parameter (value, letter, numeric grade) and\n"
    "                           the overall grade; several images are scans of\n"
    "                           one symbol, whose grade is their mean\n"
    "              --white N, --black N\n"
    "                           the grey levels (0..255) taken as 100% and 0%\n"
    "              --aperture F the aperture's diameter, modules (default 0.8)\n"
    "              --grade-image FILE.png\n"
    "                           the picture with the grid and the grades drawn\n\n",
    "        <text file>: any second argument but @cb and @ts names a file\n",
    "        that receives the output line (the text, or ?E and the code),\n",
    "        replaced whole; the console shows the same line.\n\n",
    "        Under a UTF-8 locale the text is UTF-8 (kanji segments converted\n",
    "        from Shift_JIS), and messages are Japanese under ja_*, else\n",
    "        English. Other locales (C, POSIX) give the text's bytes and the\n",
    "        code page 932 messages.\n\n",
    "        exit status: 0 when every image was read, else the status of the\n",
    "                     first that failed (1..151); 124 when the text file\n",
    "                     could not be written; 131 when the clipboard did\n",
    "                     not take the text; 74 when standard output could\n",
    "                     not be written\n",
    "        On failure, one line on standard error names the image and the\n",
    "        cause.\n\n",
    "        [example]\n",
    "        >glimsa --json *.bmp\n",
    "        >glimsa IMG_1234.bmp READ_Text.txt\n",
    "\n",
};

// The same under a Japanese UTF-8 locale.
constexpr std::array<std::string_view, 36> OPTIONS_TEXT_JAPANESE{
    "        glimsa [--json | --batch] [--jobs N] <画像ファイル>...\n",
    "        glimsa --grade [--json] [格付けのオプション] <画像ファイル>...\n\n",
    "        オプション (引数の前に; -- で終わり):\n",
    "          -h, --help     この説明\n",
    "          -V, --version  プログラムの名前と版\n",
    "          --json         引数はすべて画像: 与えた順に1行に1つの JSON\n",
    "                         (file, status, text, bytes, version, level,\n",
    "                         corrected, used_percent, slice; 失敗では message)\n",
    "          --batch        引数はすべて画像: 1行に \"ファイル: テキスト\" か\n",
    "                         \"ファイル: ?Ennn\"、制御文字はエスケープ\n",
    "                         (\\n \\r \\t \\\\ \\xHH)\n",
    "          --all          画像ごとにすべてのシンボルを読み、読み取り順に1つ1行\n",
    "                         (--json では index 付きの1レコード)\n",
    "          --annotate FILE.png  (--all で) 最初の画像に、読んだシンボルを緑、\n",
    "                         読めなかったファインダを赤とステータスで描く\n",
    "          -j, --jobs N   N 個のスレッドで読む (既定: プロセッサごとに1つ)\n",
    "          --raw          テキストをシンボルのバイトのまま出す (どのロケールでも)\n",
    "          --charset NAME UTF-8 のロケールで、UTF-8 でないバイトセグメントの\n",
    "                         読み方: auto (既定: すべて Shift_JIS ならそれ、\n",
    "                         でなければ ISO-8859-1)、utf-8、shift_jis、iso-8859-1\n",
    "          --grade        画像ごとに印刷品質を格付け: パラメータごとに1行 (値、\n"
    "                         文字と数値の格) と総合の格; 複数の画像は同じシンボル\n"
    "                         の走査で、その格は平均\n"
    "          --white N, --black N  100% と 0% とみなす灰色の値 (0..255)\n"
    "          --aperture F   アパーチャの直径、モジュール単位 (既定 0.8)\n"
    "          --grade-image FILE.png  格子と格を描いた画像\n\n",
    "        <テキストファイル>: @cb と @ts 以外の2つめの引数は、出力行\n",
    "        (テキスト、または ?E とコード) を書き込むファイル (丸ごと置き換え);\n",
    "        コンソールにも同じ行を出す\n\n",
    "        UTF-8 のロケールではテキストは UTF-8 (漢字セグメントは Shift_JIS から\n",
    "        変換)、メッセージは ja_* で日本語、それ以外は英語; C などの他の\n",
    "        ロケールではテキストのバイトとコードページ 932 のメッセージ\n\n",
    "        終了ステータス: すべて読めたら 0、それ以外は最初に失敗した画像の\n",
    "                        ステータス (1..151); テキストファイルを書けなければ 124;\n",
    "                        クリップボードがテキストを受け取らなければ 131;\n",
    "                        標準出力に書けなければ 74\n",
    "        失敗すると標準エラーに1行、画像と原因を(英語で)示す\n\n",
    "        [例]\n",
    "        >glimsa --json *.bmp\n",
    "        >glimsa IMG_1234.bmp READ_Text.txt\n",
    "\n",
};

// Values of the long options without a letter.
constexpr int JSON_OPTION = 256;
constexpr int BATCH_OPTION = 257;
constexpr int RAW_OPTION = 258;
constexpr int CHARSET_OPTION = 259;
constexpr int GRADE_OPTION = 260;
constexpr int WHITE_OPTION = 261;
constexpr int BLACK_OPTION = 262;
constexpr int APERTURE_OPTION = 263;
constexpr int GRADE_IMAGE_OPTION = 264;
constexpr int ALL_OPTION = 265;
constexpr int ANNOTATE_OPTION = 266;

// The long options, one row each; the value is what getopt gives.
constexpr std::array<option, 15> LONG_OPTIONS{{
    {"all", no_argument, nullptr, ALL_OPTION},
    {"annotate", required_argument, nullptr, ANNOTATE_OPTION},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"json", no_argument, nullptr, JSON_OPTION},
    {"batch", no_argument, nullptr, BATCH_OPTION},
    {"jobs", required_argument, nullptr, 'j'},
    {"raw", no_argument, nullptr, RAW_OPTION},
    {"charset", required_argument, nullptr, CHARSET_OPTION},
    {"grade", no_argument, nullptr, GRADE_OPTION},
    {"white", required_argument, nullptr, WHITE_OPTION},
    {"black", required_argument, nullptr, BLACK_OPTION},
    {"aperture", required_argument, nullptr, APERTURE_OPTION},
    {"grade-image", required_argument, nullptr, GRADE_IMAGE_OPTION},
    {nullptr, 0, nullptr, 0},
}};
// "+": options end at the first argument that is not one, so every command
// line of image and output choice keeps its meaning; ":" tells a missing
// option argument apart.
constexpr const char* SHORT_OPTIONS = "+:hVj:";

// How the images of a run are reported.
enum class ListForm : std::uint8_t {
    SINGLE = 0,  // one image and the output choice, as without options
    JSON = 1,
    PLAIN = 2,
};

struct Options {
    ListForm form;
    std::uint16_t jobs;  // 0: one per processor
    bool raw;            // --raw: the text's bytes in every locale
    Charset charset;
    bool grade;  // --grade: each image graded
    GradeSettings grading;
    bool all;              // --all: every symbol on each image
    const char* annotate;  // --annotate FILE.png: the first image annotated (with --all)
};

// The run's text form, set once the options are read.
TextForm text_form;

// What a finished run still has to say on standard error: nothing for a
// success, else the argument concerned (or none) and the cause.
struct Diagnostic {
    std::uint16_t status;
    const char* subject;
    std::string_view cause;
};

// The run's outcome: its exit status and its lines for standard error, the
// read's and then the text file's.
struct RunOutcome {
    int exit_status;
    Diagnostic diagnostic;
    Diagnostic more{0, nullptr, {}};
};

// The lines of the two diagnostics, kept until the run's end.
char read_cause_text[512];
char file_cause_text[512];

// `lead` and, when one is known, ": " and the cause, into `buffer`.
std::string_view with_cause(char (&buffer)[512], std::string_view lead, const CauseText& cause) {
    if (cause.length == 0) return lead;
    const int length =
        std::snprintf(buffer, sizeof buffer, "%.*s: %.*s", static_cast<int>(lead.size()),
                      lead.data(), static_cast<int>(cause.length), cause.text.data());
    if (length <= 0) return lead;
    return {buffer, std::min(static_cast<std::size_t>(length), sizeof buffer - 1)};
}

// The line of a failed read: its English text, and for a picture file the
// library refused, what the file is.
Diagnostic read_failure(std::uint16_t status, const char* image) {
    const std::string_view english = reader_english(status);
    const bool file_refused = status == code(ReadStatus::FILE_NAME_ERROR) ||
                              status == code(ReadStatus::FILE_SIZE_OVER) ||
                              status == code(ReadStatus::IMAGE_DATA_DAMAGED);
    if (!file_refused || is_clipboard_source(image)) return {status, image, english};
    return {status, image, with_cause(read_cause_text, english, picture_cause(image, status))};
}

// --jobs N: 1..MAX_JOBS, else 0.
std::uint16_t parse_jobs(const char* text) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
        if (text[i] < '0' || text[i] > '9' || i >= 5) return 0;
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    return value <= MAX_JOBS ? static_cast<std::uint16_t>(value) : 0;
}

// --white and --black: a grey level 0..255; false for anything else.
bool parse_grey(const char* text, std::uint8_t& grey) {
    std::uint32_t value = 0;
    if (text[0] == '\0') return false;
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
        if (text[i] < '0' || text[i] > '9' || i >= 3) return false;
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    if (value > 255) return false;
    grey = static_cast<std::uint8_t>(value);
    return true;
}

// --aperture: a fraction of the module from 0.1 to 1.5.
bool parse_aperture(const char* text, double& aperture) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0.1 && value <= 1.5)) return false;
    aperture = value;
    return true;
}

// True when `name` is the image file itself, which the text must not replace
// (nor may any other picture).
bool same_file(const char* image, const char* name) {
    struct stat a {};
    struct stat b {};
    return stat(image, &a) == 0 && stat(name, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Writes the output line to the text file: 0, or the diagnostic's status.
Diagnostic write_text_file(const char* image, const char* name, std::string_view line) {
    CauseText cause;
    const std::string_view picture = picture_kind(name);
    if (same_file(image, name)) {
        set_cause(cause, "it is the image file itself");
    } else if (!picture.empty()) {
        // A second image given by mistake for --batch must not be lost.
        char words[128];
        const int length = std::snprintf(
            words, sizeof words, "it is a picture (%.*s); to read several images, use --batch",
            static_cast<int>(picture.size()), picture.data());
        set_cause(cause,
                  std::string_view(words, length > 0 ? static_cast<std::size_t>(length) : 0));
    } else {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
        switch (write_output_file(name, {bytes, line.size()})) {
            case OutputResult::WRITTEN:
                return {0, nullptr, {}};
            case OutputResult::NAME_REFUSED:
                if (output_refusal_cause()[0] != '\0') {
                    set_cause(cause, output_refusal_cause());
                } else {
                    cause = unwritable_cause(name);
                }
                break;
            case OutputResult::WRITE_FAILED:
                set_cause(cause, "the file could not be written whole");
                break;
        }
    }
    return {app::TEXT_FILE_ERROR, name,
            with_cause(file_cause_text, reader_english(app::TEXT_FILE_ERROR), cause)};
}

// The run as it has always been: the image, then the output choice; any
// second argument but @cb and @ts names the text file.
RunOutcome read_single(int count, const char* const* args) {
    if (count > 2) {
        print_report(app::COMMAND_PARAMETER_ERROR, ReadResult{}, {});
        return {app::COMMAND_PARAMETER_ERROR,
                {app::COMMAND_PARAMETER_ERROR, nullptr,
                 "expected <image file> [<text file>] (see glimsa --help)"}};
    }
    OutputMode mode = OutputMode::CONSOLE;
    const char* text_file = nullptr;
    if (count == 2) {
        const std::optional<OutputMode> chosen = parse_output_mode(args[1]);
        mode = chosen.value_or(OutputMode::CONSOLE);
        if (!chosen && args[1][0] != '\0' && std::strcmp(args[1], "-") != 0) text_file = args[1];
    }

    const WorkspacePtr workspace = make_workspace();
    const std::uint16_t no_memory = code(ReadStatus::SYSTEM_ERROR);
    if (!workspace) {
        print_report(no_memory, ReadResult{}, {});
        return {no_memory, {no_memory, args[0], reader_english(no_memory)}};
    }
    ReadResult result{};
    const std::uint16_t status = read_argument(*workspace, args[0], result);
    const Diagnostic failed =
        status != 0 ? read_failure(status, args[0]) : Diagnostic{0, nullptr, {}};
    PrintedText text;
    if (status == 0) print_text(result, text_form, text);

    if (mode == OutputMode::MESSAGE_CONSOLE) {
        print_report(status, result, text.view());
        return {status, failed};
    }
    // The output line: the text, or ?E and the three digits.
    char line[UTF8_TEXT_SIZE + 8];
    std::size_t length = 0;
    std::array<char, 4> digits = status_digits(status);
    if (status == 0) {
        std::memcpy(line, text.c_str(), text.length);
        length = text.length;
    } else {
        std::memcpy(line, "?E", 2);
        std::memcpy(line + 2, digits.data(), 3);
        length = 5;
    }
    line[length++] = '\n';
    std::uint16_t copied = 0;
    if (mode == OutputMode::CLIPBOARD) {
        copied =
            copy_text_to_clipboard(status == 0 ? text.view() : std::string_view(digits.data(), 3));
    }
    put_bytes(std::string_view(line, length));
    if (copied != 0) {
        return {app::CLIPBOARD_ERROR, {app::CLIPBOARD_ERROR, args[1], "cannot put the text on the clipboard"}};
    }
    if (text_file != nullptr) {
        const Diagnostic written =
            write_text_file(args[0], text_file, std::string_view(line, length));
        if (written.status != 0) return {app::TEXT_FILE_ERROR, failed, written};
    }
    return {status, failed};
}

// The first failure of a list run, which gives its exit status.
struct ListState {
    ListForm form;
    Diagnostic first_failure;
};

void deliver(void* user, const char* image, const ImageOutcome& outcome) {
    ListState& state = *static_cast<ListState*>(user);
    if (outcome.status != 0 && state.first_failure.status == 0) {
        state.first_failure = read_failure(outcome.status, image);
    }
    if (state.form == ListForm::JSON) {
        put_json_outcome(image, outcome);
        return;
    }
    // One line an image: the name's and the text's control characters escaped.
    put_escaped(image);
    put_bytes(": ");
    if (outcome.status == 0) {
        PrintedText text;
        print_text(outcome.result, text_form, text);
        put_escaped(text.view());
    } else {
        const std::array<char, 4> digits = status_digits(outcome.status);
        put_bytes("?E");
        put_bytes(digits.data());
    }
    put_bytes("\n");
}

// The memory the threads of a list share for large pictures, while it is
// read; null for a single image.
MemoryBudget* list_budget = nullptr;

// GLIM_MEMORY_BUDGET: the budget in MiB (1 and up), else the library's
// default for `threads` threads.
std::uint64_t memory_budget_bytes(std::uint16_t threads) {
    const char* value = std::getenv("GLIM_MEMORY_BUDGET");
    if (value != nullptr && *value != '\0') {
        char* end = nullptr;
        errno = 0;
        const unsigned long long mebibytes = std::strtoull(value, &end, 10);
        if (errno == 0 && *end == '\0' && value[0] != '-' && mebibytes > 0 &&
            mebibytes < (1ull << 40)) {
            return mebibytes << 20;
        }
    }
    return default_memory_budget(threads);
}

// --json or --batch over every argument.
RunOutcome read_list(int count, const char* const* args, const Options& options) {
    if (count == 0) {
        return {app::COMMAND_PARAMETER_ERROR, {app::COMMAND_PARAMETER_ERROR, nullptr, "no image given"}};
    }
    ListState state{options.form, {0, nullptr, {}}};
    const std::uint16_t jobs = options.jobs != 0 ? options.jobs : available_processors();
    const auto threads =
        static_cast<std::uint16_t>(std::min<std::size_t>(jobs, static_cast<std::size_t>(count)));
    MemoryBudget budget(memory_budget_bytes(threads));
    list_budget = &budget;
    const std::uint16_t status =
        read_images(args, static_cast<std::size_t>(count), jobs, read_argument, deliver, &state);
    list_budget = nullptr;
    if (status != 0) return {status, {status, nullptr, reader_english(status)}};
    return {state.first_failure.status, state.first_failure};
}

// The most symbols --all reports on one image.
constexpr std::size_t ALL_SYMBOLS = 64;

// One image's outcome under --all: its symbols, the finders located where
// none read (for the annotated picture), and for the first image when asked
// the annotated picture's PNG bytes.
struct EveryOutcome {
    std::array<ReadResult, ALL_SYMBOLS> results;
    std::array<LocatedFinder, 16> candidates;
    std::uint16_t found;
    std::uint16_t candidate_count;
    std::uint16_t status;  // 0 when a symbol was read, else the first result's
    WriteStatus drawn;
    float scale;  // the annotated picture's, -1 without one
    std::vector<std::uint8_t> png;
};

struct EveryRun {
    const char* const* images;
    const Options* options;
    std::size_t window;
    std::unique_ptr<EveryOutcome[]> slots;  // image i's in slot i % window
    ListState state;
    RunOutcome annotated;
};

// Reads every symbol of one image into its slot, on a reading thread.
void read_every_item(void* user, Workspace* workspace, std::size_t index) {
    EveryRun& run = *static_cast<EveryRun*>(user);
    EveryOutcome& out = run.slots[index % run.window];
    const char* image = run.images[index];
    out.found = 0;
    out.candidate_count = 0;
    out.drawn = WriteStatus::SUCCESS;
    out.scale = -1;
    out.png.clear();
    if (workspace == nullptr) {
        out.status = code(ReadStatus::SYSTEM_ERROR);
        out.results[0] = ReadResult{};
        out.results[0].status = ReadStatus::SYSTEM_ERROR;
        return;
    }
    if (is_clipboard_source(image)) {
        out.status = read_clipboard_bitmap_all(*workspace, out.results, out.found);
    } else {
        out.found =
            read_file_all(*workspace, image, out.results, out.candidates, out.candidate_count);
        out.status = out.found > 0 ? 0 : code(out.results[0].status);
    }
    // The first image annotated, when asked and it is a picture that loads.
    if (index != 0 || run.options->annotate == nullptr) return;
    if (is_clipboard_source(image)) {
        out.drawn = WriteStatus::SYSTEM_ERROR;
        return;
    }
    std::uint32_t size = 0;
    out.png.resize(1u << 20);
    const std::span<const ReadResult> read(out.results.data(), out.found);
    const std::span<const LocatedFinder> unread(out.candidates.data(), out.candidate_count);
    out.drawn = annotate_png(*workspace, image, read, unread, out.png, size, out.scale);
    if (out.drawn == WriteStatus::OUTPUT_TOO_SHORT) {
        out.png.resize(size);
        out.drawn = annotate_png(*workspace, image, read, unread, out.png, size, out.scale);
    }
    out.png.resize(out.drawn == WriteStatus::SUCCESS ? size : 0);
}

// Writes one image's lines (and its annotated picture), in order, on the
// calling thread.
void deliver_every_item(void* user, std::size_t index) {
    EveryRun& run = *static_cast<EveryRun*>(user);
    EveryOutcome& out = run.slots[index % run.window];
    const Options& options = *run.options;
    const char* image = run.images[index];
    float scale = -1;
    if (index == 0 && options.annotate != nullptr) {
        if (out.drawn == WriteStatus::SUCCESS &&
            write_output_file(options.annotate, {out.png.data(), out.png.size()}) ==
                OutputResult::WRITTEN) {
            scale = out.scale;
        } else {
            run.annotated = {app::TEXT_FILE_ERROR,
                             {app::TEXT_FILE_ERROR, options.annotate,
                              "the annotated picture could not be written"}};
        }
    }
    if (out.found == 0) {
        const std::uint16_t status = out.status;
        if (run.state.first_failure.status == 0)
            run.state.first_failure = read_failure(status, image);
        if (options.form == ListForm::JSON) {
            put_json_outcome(image, ImageOutcome{status, out.results[0]}, -1, scale);
        } else if (options.form == ListForm::PLAIN) {
            put_escaped(image);
            put_bytes(": ?E");
            put_bytes(status_digits(status).data());
            put_bytes("\n");
        } else {
            put_bytes("?E");
            put_bytes(status_digits(status).data());
            put_bytes("\n");
        }
        return;
    }
    for (std::uint16_t k = 0; k < out.found; ++k) {
        const ReadResult& result = out.results[k];
        if (options.form == ListForm::JSON) {
            put_json_outcome(image, ImageOutcome{0, result}, k, scale);
            continue;
        }
        if (options.form == ListForm::PLAIN) {
            put_escaped(image);
            put_bytes(": ");
        }
        PrintedText text;
        print_text(result, text_form, text);
        put_escaped(text.view());
        put_bytes("\n");
    }
}

// --all: every symbol on each image, one line (plain: the text; --batch:
// "file: text"; --json: its record with its index) a symbol in reading
// order, or the image's failure, the images read on the --jobs threads and
// given in the order named. The exit status is 0 when every image gave a
// symbol, else the first failure's.
RunOutcome read_every_symbol(int count, const char* const* args, const Options& options) {
    if (count == 0) {
        return {app::COMMAND_PARAMETER_ERROR,
                {app::COMMAND_PARAMETER_ERROR, nullptr, "no image given"}};
    }
    const std::uint16_t jobs = options.jobs != 0 ? options.jobs : available_processors();
    const auto images = static_cast<std::size_t>(count);
    const std::size_t threads = std::min<std::size_t>(jobs, images);
    // Two slots a thread: each may read its next image while the last waits
    // to be written.
    EveryRun run{args,
                 &options,
                 std::min<std::size_t>(images, 2 * threads),
                 nullptr,
                 ListState{options.form, {0, nullptr, {}}},
                 RunOutcome{0, {0, nullptr, {}}}};
    run.slots.reset(new (std::nothrow) EveryOutcome[run.window]());
    std::uint16_t status = code(ReadStatus::SYSTEM_ERROR);
    if (run.slots) {
        status = run_items(images, static_cast<std::uint16_t>(threads), run.window, read_every_item,
                           deliver_every_item, &run);
    }
    if (status != 0) return {status, {status, nullptr, reader_english(status)}};
    if (run.state.first_failure.status == 0 && run.annotated.exit_status != 0) return run.annotated;
    return {run.state.first_failure.status, run.state.first_failure};
}

void print_options() {
    if (own_form() == OwnForm::JAPANESE) {
        for (std::string_view line : OPTIONS_TEXT_JAPANESE) put_bytes(line);
        return;
    }
    for (std::string_view line : OPTIONS_TEXT) put_bytes(line);
}

// The diagnostic of an option getopt refused: a long option given a value it
// takes none of ("--json=1"), by its word; a bad long option, by its word; a
// bad letter, spelt into `word`.
Diagnostic bad_option(const char* argument, int letter, char (&word)[3]) {
    const bool long_option = std::strncmp(argument, "--", 2) == 0;
    if (long_option && letter != 0 && std::strchr(argument, '=') != nullptr) {
        return {app::COMMAND_PARAMETER_ERROR, argument, "the option takes no value"};
    }
    if (long_option || letter <= 0 || letter > 0x7F) {
        return {app::COMMAND_PARAMETER_ERROR, argument, "unknown option"};
    }
    word[0] = '-';
    word[1] = static_cast<char>(letter);
    word[2] = '\0';
    return {app::COMMAND_PARAMETER_ERROR, word, "unknown option"};
}

// The options; false with the run's outcome in `refused` for a bad one, or
// `finished` set for --help and --version, which end the run at once. A bad
// short option is spelt into `word` for the diagnostic.
bool parse_options(int argc, char* const* argv, Options& options, RunOutcome& refused,
                   bool& finished, char (&word)[3]) {
    opterr = 0;  // the run writes its own line for a bad option
    optind = 1;
    for (;;) {
        const int option = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS.data(), nullptr);
        if (option == -1) return true;
        switch (option) {
            case 'h':
                print_usage();
                print_options();
                finished = true;
                return true;
            case 'V':
                put_bytes("glimsa " GLIM_VERSION "\n");
                finished = true;
                return true;
            case JSON_OPTION:
                options.form = ListForm::JSON;
                break;
            case BATCH_OPTION:
                options.form = ListForm::PLAIN;
                break;
            case RAW_OPTION:
                options.raw = true;
                break;
            case CHARSET_OPTION:
                if (!parse_charset(optarg, options.charset)) {
                    refused = {app::COMMAND_PARAMETER_ERROR,
                               {app::COMMAND_PARAMETER_ERROR, optarg,
                                "--charset takes auto, utf-8, shift_jis or iso-8859-1"}};
                    return false;
                }
                break;
            case GRADE_OPTION:
                options.grade = true;
                break;
            case ALL_OPTION:
                options.all = true;
                break;
            case ANNOTATE_OPTION:
                options.annotate = optarg;
                options.all = true;
                break;
            case WHITE_OPTION:
            case BLACK_OPTION:
                if (!parse_grey(optarg, option == WHITE_OPTION ? options.grading.options.white
                                                               : options.grading.options.black)) {
                    refused = {app::COMMAND_PARAMETER_ERROR,
                               {app::COMMAND_PARAMETER_ERROR, optarg,
                                "--white and --black take a grey level from 0 to 255"}};
                    return false;
                }
                break;
            case APERTURE_OPTION:
                if (!parse_aperture(optarg, options.grading.options.aperture)) {
                    refused = {app::COMMAND_PARAMETER_ERROR,
                               {app::COMMAND_PARAMETER_ERROR, optarg,
                                "--aperture takes a fraction of the module from 0.1 to 1.5"}};
                    return false;
                }
                break;
            case GRADE_IMAGE_OPTION:
                options.grading.picture = optarg;
                break;
            case 'j':
                options.jobs = parse_jobs(optarg);
                if (options.jobs == 0) {
                    refused = {app::COMMAND_PARAMETER_ERROR,
                               {app::COMMAND_PARAMETER_ERROR, optarg,
                                "--jobs takes a number of threads from 1 to 256"}};
                    return false;
                }
                break;
            case ':':
                refused = {app::COMMAND_PARAMETER_ERROR,
                           {app::COMMAND_PARAMETER_ERROR, argv[optind - 1],
                            "the option needs a value"}};
                return false;
            default: {
                refused = {app::COMMAND_PARAMETER_ERROR,
                           bad_option(argv[optind - 1], optopt, word)};
                return false;
            }
        }
    }
}

void put_diagnostic(const Diagnostic& diagnostic) {
    if (diagnostic.status != 0) {
        // Never a line without its cause: the status's own text at least.
        const std::string_view cause =
            diagnostic.cause.empty() ? reader_english(diagnostic.status) : diagnostic.cause;
        put_error_line(PROGRAM, diagnostic.subject, cause, diagnostic.status);
    }
}

}  // namespace

std::uint16_t read_argument(Workspace& workspace, const char* argument, ReadResult& result) {
    if (is_clipboard_source(argument)) return read_clipboard_bitmap(workspace, result);
    ReaderOptions options;
    options.memory = list_budget;
    return code(read_file(workspace, argument, result, options));
}

int run_reader(int argc, char** argv) {
    Options options{ListForm::SINGLE, 0, false, Charset::AUTO, false, {}, false, nullptr};
    RunOutcome outcome{0, {0, nullptr, {}}};
    bool finished = false;
    char word[3] = {};
    if (!parse_options(argc, argv, options, outcome, finished, word)) {
        put_diagnostic(outcome.diagnostic);
        return outcome.exit_status;
    }
    text_form = {own_texts_in_utf8() && !options.raw, options.charset};
    const int count = argc - optind;
    const char* const* args = argv + optind;
    if (finished) {
        outcome = {0, {0, nullptr, {}}};
    } else if (options.grade) {
        options.grading.json = options.form == ListForm::JSON;
        const GradeRun run = run_grade(args, count, options.grading);
        outcome = {run.exit_status, {run.status, run.subject, run.cause}};
    } else if (options.all) {
        outcome = read_every_symbol(count, args, options);
    } else if (options.form != ListForm::SINGLE) {
        outcome = read_list(count, args, options);
    } else if (count == 0) {
        print_usage();
    } else {
        outcome = read_single(count, args);
    }
    // The console result is the run's answer: when it is lost, so is the run,
    // whatever the read and the clipboard gave; the one line says so.
    if (!finish_console_output()) {
        std::fputs("glimsa: the result could not be written to standard output\n", stderr);
        return OUTPUT_LOST;
    }
    put_diagnostic(outcome.diagnostic);
    put_diagnostic(outcome.more);
    return outcome.exit_status;
}

}  // namespace glim
