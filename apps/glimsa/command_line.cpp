// The reader's main procedure: arguments, the library's read of the image,
// and the outcome as the report, the text or its ?E code, and the clipboard.
#include "glimsa/command_line.h"

#include <getopt.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/clipboard_bitmap.h"
#include "common/console.h"
#include "common/messages.h"
#include "glim/read.h"
#include "glimsa/batch_read.h"
#include "glimsa/json_report.h"
#include "glimsa/result_report.h"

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
constexpr std::array<std::string_view, 19> OPTIONS_TEXT{
    "        glimsa [--json | --batch] [--jobs N] <image file>...\n\n",
    "        options (before the arguments; -- ends them):\n",
    "          -h, --help     this text\n",
    "          -V, --version  the program's name and version\n",
    "          --json         every argument an image: one JSON object a line,\n",
    "                         in the order given (file, status, text, bytes,\n",
    "                         version, level, corrected, used_percent, slice;\n",
    "                         message on failure)\n",
    "          --batch        every argument an image: \"file: text\" or\n",
    "                         \"file: ?Ennn\" a line\n",
    "          -j, --jobs N   read on N threads (default: one per processor)\n\n",
    "        exit status: 0 when every image read, else the status of the\n",
    "                     first that failed (1..151); 74 when standard output\n",
    "                     could not be written\n",
    "        on failure one line on standard error names the image and the\n",
    "        cause; messages are UTF-8 under a UTF-8 locale, else code page 932\n\n",
    "        [example]\n",
    "        >glimsa --json *.bmp\n",
    "\n",
};

// Values of the long options without a letter.
constexpr int JSON_OPTION = 256;
constexpr int BATCH_OPTION = 257;

// The long options, one row each; the value is what getopt gives.
constexpr std::array<option, 6> LONG_OPTIONS{{
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"json", no_argument, nullptr, JSON_OPTION},
    {"batch", no_argument, nullptr, BATCH_OPTION},
    {"jobs", required_argument, nullptr, 'j'},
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
};

// What a finished run still has to say on standard error: nothing for a
// success, else the argument concerned (or none) and the cause.
struct Diagnostic {
    std::uint16_t status;
    const char* subject;
    std::string_view cause;
};

// The run's outcome: its exit status and its line for standard error.
struct RunOutcome {
    int exit_status;
    Diagnostic diagnostic;
};

// --jobs N: 1..MAX_JOBS, else 0.
std::uint16_t parse_jobs(const char* text) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
        if (text[i] < '0' || text[i] > '9' || i >= 5) return 0;
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    return value <= MAX_JOBS ? static_cast<std::uint16_t>(value) : 0;
}

// The run as it has always been: the image, then the output choice.
RunOutcome read_single(int count, const char* const* args) {
    if (count > 2) {
        print_report(app::COMMAND_PARAMETER_ERROR, ReadResult{});
        return {app::COMMAND_PARAMETER_ERROR,
                {app::COMMAND_PARAMETER_ERROR, nullptr,
                 "expected <image file> [<text file>] (see glimsa --help)"}};
    }
    OutputMode mode = OutputMode::CONSOLE;
    if (count == 2) {
        // Any other second argument, a file name for example, is accepted and
        // changes nothing: no file is created.
        mode = parse_output_mode(args[1]).value_or(OutputMode::CONSOLE);
    }

    const WorkspacePtr workspace = make_workspace();
    const std::uint16_t no_memory = code(ReadStatus::SYSTEM_ERROR);
    if (!workspace) {
        print_report(no_memory, ReadResult{});
        return {no_memory, {no_memory, args[0], {}}};
    }
    ReadResult result{};
    const std::uint16_t status = read_argument(*workspace, args[0], result);
    const Diagnostic failed{status, args[0], reader_english(status)};

    if (mode == OutputMode::MESSAGE_CONSOLE) {
        print_report(status, result);
        return {status, failed};
    }
    std::uint16_t copied = 0;
    if (status == 0) {
        if (mode == OutputMode::CLIPBOARD) {
            copied = copy_text_to_clipboard(result.text.data());
        }
        put_bytes(result.text.data());
        put_bytes("\n");
    } else {
        const std::array<char, 4> digits = status_digits(status);
        put_bytes("?E");
        put_bytes(digits.data());
        put_bytes("\n");
        if (mode == OutputMode::CLIPBOARD) {
            copied = copy_text_to_clipboard(digits.data());
        }
    }
    if (copied != 0) {
        return {app::CLIPBOARD_ERROR, {app::CLIPBOARD_ERROR, args[1], "cannot put the text on the clipboard"}};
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
        state.first_failure = {outcome.status, image, reader_english(outcome.status)};
    }
    if (state.form == ListForm::JSON) {
        put_json_outcome(image, outcome);
        return;
    }
    put_bytes(image);
    put_bytes(": ");
    if (outcome.status == 0) {
        put_bytes(outcome.result.text.data());
    } else {
        const std::array<char, 4> digits = status_digits(outcome.status);
        put_bytes("?E");
        put_bytes(digits.data());
    }
    put_bytes("\n");
}

// --json or --batch over every argument.
RunOutcome read_list(int count, const char* const* args, const Options& options) {
    if (count == 0) {
        return {app::COMMAND_PARAMETER_ERROR, {app::COMMAND_PARAMETER_ERROR, nullptr, "no image given"}};
    }
    ListState state{options.form, {0, nullptr, {}}};
    const std::uint16_t jobs = options.jobs != 0 ? options.jobs : available_processors();
    const std::uint16_t status =
        read_images(args, static_cast<std::size_t>(count), jobs, read_argument, deliver, &state);
    if (status != 0) return {status, {status, nullptr, reader_english(status)}};
    return {state.first_failure.status, state.first_failure};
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
                for (std::string_view line : OPTIONS_TEXT) put_bytes(line);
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
                // A bad long option has no letter; getopt has passed its word.
                word[0] = '-';
                word[1] = static_cast<char>(optopt);
                word[2] = '\0';
                refused = {app::COMMAND_PARAMETER_ERROR,
                           {app::COMMAND_PARAMETER_ERROR,
                            optopt != 0 ? word : argv[optind - 1], "unknown option"}};
                return false;
            }
        }
    }
}

}  // namespace

std::uint16_t read_argument(Workspace& workspace, const char* argument, ReadResult& result) {
    if (is_clipboard_source(argument)) return read_clipboard_bitmap(workspace, result);
    return code(read_file(workspace, argument, result));
}

int run_reader(int argc, char** argv) {
    Options options{ListForm::SINGLE, 0};
    RunOutcome outcome{0, {0, nullptr, {}}};
    bool finished = false;
    char word[3] = {};
    if (!parse_options(argc, argv, options, outcome, finished, word)) {
        put_error_line(PROGRAM, outcome.diagnostic.subject, outcome.diagnostic.cause,
                       outcome.diagnostic.status);
        return outcome.exit_status;
    }
    const int count = argc - optind;
    const char* const* args = argv + optind;
    if (finished) {
        outcome = {0, {0, nullptr, {}}};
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
    if (outcome.diagnostic.status != 0) {
        put_error_line(PROGRAM, outcome.diagnostic.subject, outcome.diagnostic.cause,
                       outcome.diagnostic.status);
    }
    return outcome.exit_status;
}

}  // namespace glim
