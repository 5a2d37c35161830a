// Sample texts of the end-to-end tests: one for every format and every data
// mode the format allows, some at the format's full capacity.
#pragma once

#include <array>
#include <cstdint>

#include "symbol/symbol_parameters.h"
#include "encode/write_context.h"

using namespace glim;
using enum glim::Mode;

namespace e2e {

struct Sample {
    FormatNumber format;
    Mode mode;
    const char* text;  // kanji as Shift_JIS bytes
};

// Kanji as Shift_JIS: 漢 8ABF, 字 8E9A, 日 93FA, 本 967B, 語 8CEA, 点 935F, 茗 E4AA.
// clang-format off
inline constexpr std::array<Sample, 33> SAMPLES = {{
    {0, NUMERIC,      "01234"},
    {0, MIXED,        "98765"},
    {1, NUMERIC,      "0123456789"},
    {1, ALPHANUMERIC, "AC-42"},
    {1, MIXED,        "4A1"},
    {2, NUMERIC,      "31415926"},
    {2, ALPHANUMERIC, "HI $%"},
    {2, MIXED,        "9Z"},
    {3, NUMERIC,      "12345678901234567890123"},
    {3, ALPHANUMERIC, "HELLO WORLD 42"},
    {3, BYTE,         "mixed.Cas"},
    {3, KANJI,        "\x8A\xBF\x8E\x9A\x93\xFA\x96\x7B\x8C\xEA\x93\x5F"},
    {3, MIXED,        "Ab12"},
    {4, NUMERIC,      "987654321098765432"},
    {4, ALPHANUMERIC, "MICRO-QR.M3"},
    {4, BYTE,         "Byte!7x"},
    {4, KANJI,        "\x8A\xBF\x8E\x9A\x96\x7B\x8C\xEA"},
    {4, MIXED,        "ab123"},
    {5, NUMERIC,      "31415926535897932384626433832795028"},
    {5, ALPHANUMERIC, "THE QUICK BROWN FOX 1"},
    {5, BYTE,         "lower case 15by"},
    {5, KANJI,        "\x8A\xBF\x8E\x9A\x93\xFA\x96\x7B\x8C\xEA\x93\x5F\xE4\xAA\x8A\xBF\x8E\x9A"},
    {5, MIXED,        "Vesk 2026 M4L"},
    {6, NUMERIC,      "271828182845904523536028747135"},
    {6, ALPHANUMERIC, "HTTP://A.B/C+D*E"},
    {6, BYTE,         "\xE9t\xE9 Caf\xE9 42!"},
    {6, KANJI,        "\x93\xFA\x96\x7B\x8C\xEA\x93\x5F\xE4\xAA\x8A\xBF\x8E\x9A\x93\xFA"},
    {6, MIXED,        "Tel 0123456789"},
    {7, NUMERIC,      "141421356237309504880"},
    {7, ALPHANUMERIC, "M4-Q $/%:+.*"},
    {7, BYTE,         "#q level"},
    {7, KANJI,        "\xE4\xAA\x93\x5F\x8C\xEA\x96\x7B\x93\xFA"},
    {7, MIXED,        "Q7 12345"},
}};
// clang-format on

inline constexpr std::array<const char*, 8> FORMAT_NAMES = {"M1",   "M2-L", "M2-M", "M3-L",
                                                            "M3-M", "M4-L", "M4-M", "M4-Q"};

}  // namespace e2e
