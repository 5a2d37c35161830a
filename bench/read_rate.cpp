// The read rate of the real programs: glimko writes each symbol of the sample
// at 1, 4, 8 and 24 bits, glimsa reads it back, and the table shows by module
// size and depth how many came back with their text.
//
// Sample: 30 format/mode pairs (every format with every mode it allows; mixed
// mode from M3 on, where it can differ from a single mode) at each module size
// 3..22: 600 symbols, the same 600 at each depth. Texts are drawn with a fixed
// seed per pair and size, between half and all of the mode's capacity.
//
// usage: read_rate [-v] [-k <folder>] [<glimko> <glimsa>]
//   -v lists every miss; -k keeps the BMP of every miss in <folder>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/program_run.h"
namespace {

constexpr std::array<const char*, 8> FORMAT_NAMES = {"M1", "M2-L", "M2-M", "M3-L", "M3-M", "M4-L", "M4-M", "M4-Q"};
constexpr std::array<const char*, 5> MODE_NAMES = {"numeric", "alphanumeric", "byte", "kanji", "mixed"};

// Characters per format and mode (ISO/IEC 18004 Table 7); 0 where the mode is not allowed.
// Mixed mode starts from the byte capacity and shortens until the symbol takes the text.
constexpr std::array<std::array<int, 5>, 8> CAPACITY = {{
    {5, 0, 0, 0, 0},
    {10, 6, 0, 0, 0},
    {8, 5, 0, 0, 0},
    {23, 14, 9, 6, 12},
    {18, 11, 7, 4, 10},
    {35, 21, 15, 9, 20},
    {30, 18, 13, 8, 17},
    {21, 13, 9, 5, 12},
}};

const char* const ALNUM = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

std::string make_text(int mode, int length, std::mt19937& rng) {
    std::string text;
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int i = 0; i < length; ++i) {
        switch (mode) {
            case 0: text += static_cast<char>('0' + pick(10)); break;
            case 1: text += ALNUM[pick(45)]; break;
            case 2: text += static_cast<char>(0x21 + pick(0x5E)); break;
            case 3: {
                // JIS level 1 kanji rows 0x89..0x97, both halves of the trail range.
                const int trail = pick(188);
                text += static_cast<char>(0x89 + pick(15));
                text += static_cast<char>(trail < 63 ? 0x40 + trail : 0x80 + trail - 63);
                break;
            }
            default: {
                // Runs of digits, capitals and small letters.
                const int kind = (i / 4) % 3;
                text += kind == 0 ? static_cast<char>('0' + pick(10))
                                  : kind == 1 ? static_cast<char>('A' + pick(26)) : static_cast<char>('a' + pick(26));
                break;
            }
        }
    }
    return text;
}

// The text with bytes outside printable ASCII written as \xHH.
std::string printable(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b < 0x7F && b != '\\' && b != '"') {
            out += ch;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    std::string keep;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0) verbose = true;
        else if (std::strcmp(argv[i], "-k") == 0 && i + 1 < argc) keep = argv[++i];
        else paths.emplace_back(argv[i]);
    }
    const std::string glimko = paths.size() == 2 ? paths[0] : GLIMKO_PATH;
    const std::string glimsa = paths.size() == 2 ? paths[1] : GLIMSA_PATH;
    char folder[] = "/tmp/glim_read_rate_XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string bmp = std::string(folder) + "/symbol.bmp";

    constexpr std::array<int, 4> DEPTHS = {1, 4, 8, 24};
    std::array<std::array<int, 4>, 23> read_by_size{};
    std::array<int, 4> read_total{};
    std::array<std::array<int, 4>, 8> read_by_format{};
    int samples_per_size = 0;
    std::vector<std::string> misses;
    for (int size = 3; size <= 22; ++size) {
        samples_per_size = 0;
        for (int format = 0; format < 8; ++format) {
            for (int mode = 0; mode < 5; ++mode) {
                if (CAPACITY[static_cast<std::size_t>(format)][static_cast<std::size_t>(mode)] == 0) continue;
                ++samples_per_size;
                std::mt19937 rng(static_cast<unsigned>(1000 * size + 10 * format + mode));
                const int cap = CAPACITY[static_cast<std::size_t>(format)][static_cast<std::size_t>(mode)];
                int length = cap / 2 + static_cast<int>(rng() % static_cast<unsigned>(cap - cap / 2 + 1));
                if (length == 0) length = 1;
                const std::string text = make_text(mode, length, rng);
                for (std::size_t d = 0; d < DEPTHS.size(); ++d) {
                    std::string written_text = text;
                    RunResult written{};
                    for (;;) {
                        written = run_program(glimko, {std::to_string(mode), std::to_string(format), "*" + written_text,
                                                       bmp + "/" + std::to_string(DEPTHS[d]), std::to_string(size)});
                        if (written.out.find("    3:") == std::string::npos || written_text.size() <= 1) break;
                        written_text.pop_back();
                    }
                    if (written.out.find("    success!!\n") == std::string::npos) {
                        std::printf("glimko refused %s %s \"%s\":\n%s", FORMAT_NAMES[static_cast<std::size_t>(format)],
                                    MODE_NAMES[static_cast<std::size_t>(mode)], written_text.c_str(), written.out.c_str());
                        continue;
                    }
                    const RunResult read = run_program(glimsa, {bmp});
                    if (read.out == written_text + "\n") {
                        ++read_by_size[static_cast<std::size_t>(size)][d];
                        ++read_total[d];
                        ++read_by_format[static_cast<std::size_t>(format)][d];
                    } else {
                        if (!keep.empty()) {
                            const std::string kept = keep + "/miss_" + std::to_string(DEPTHS[d]) + "bit_" +
                                                     std::to_string(size) + "px_" +
                                                     FORMAT_NAMES[static_cast<std::size_t>(format)] + "_" +
                                                     MODE_NAMES[static_cast<std::size_t>(mode)] + ".bmp";
                            std::rename(bmp.c_str(), kept.c_str());
                        }
                        std::string out = read.out;
                        if (!out.empty() && out.back() == '\n') out.pop_back();
                        misses.push_back(std::to_string(DEPTHS[d]) + " bits, " + std::to_string(size) + " px, " +
                                         FORMAT_NAMES[static_cast<std::size_t>(format)] + " " +
                                         MODE_NAMES[static_cast<std::size_t>(mode)] + " \"" + printable(written_text) +
                                         "\": " +
                                         (out.rfind("?E", 0) == 0 ? out : "WRONG TEXT " + out));
                    }
                }
            }
        }
    }
    const int total = samples_per_size * 20;
    std::printf("Read back by glimsa, of %d symbols per size (%d per depth)\n\n", samples_per_size, total);
    std::printf("size    1 bit  4 bits  8 bits  24 bits\n");
    for (int size = 3; size <= 22; ++size) {
        std::printf("%4d", size);
        for (std::size_t d = 0; d < DEPTHS.size(); ++d) std::printf("  %6d", read_by_size[static_cast<std::size_t>(size)][d]);
        std::printf("\n");
    }
    std::printf("\nformat  1 bit  4 bits  8 bits  24 bits\n");
    for (std::size_t f = 0; f < 8; ++f) {
        std::printf("%-5s", FORMAT_NAMES[f]);
        for (std::size_t d = 0; d < DEPTHS.size(); ++d) std::printf("  %6d", read_by_format[f][d]);
        std::printf("\n");
    }
    std::printf("\ntotal");
    int all = 0;
    for (std::size_t d = 0; d < DEPTHS.size(); ++d) {
        std::printf("  %3d/%d", read_total[d], total);
        all += read_total[d];
    }
    std::printf("\nall depths: %d of %d read (%.1f%%)\n", all, 4 * total, 100.0 * all / (4 * total));
    std::printf("misses: %zu\n", misses.size());
    if (verbose) {
        for (const std::string& m : misses) std::printf("  %s\n", m.c_str());
    }
    std::string cleanup = std::string(folder);
    std::remove(bmp.c_str());
    rmdir(cleanup.c_str());
    return 0;
}
