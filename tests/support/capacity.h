// The largest text that fits each symbol, in characters, by format (M1 ..
// M4-Q) and mode (numeric, alphanumeric, byte, kanji); 0 where the mode is not
// allowed in the format (ISO/IEC 18004, Table 7). Used to draw test texts;
// the encoder's own capacity test keeps its expected values apart.
#pragma once

#include <array>

using namespace glim;

constexpr std::array<std::array<int, 4>, 8> CAPACITY{{
    {5, 0, 0, 0},
    {10, 6, 0, 0},
    {8, 5, 0, 0},
    {23, 14, 9, 6},
    {18, 11, 7, 4},
    {35, 21, 15, 9},
    {30, 18, 13, 8},
    {21, 13, 9, 5},
}};
