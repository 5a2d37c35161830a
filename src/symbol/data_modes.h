// The four data modes of Micro QR symbols and the widths of their segment
// headers (ISO/IEC 18004, Table 2 and Table 3 for M1 to M4), which the
// encoder writes and the decoder reads.
#pragma once

#include <cstdint>

namespace glim {

// 0 NUMERIC, 1 ALPHANUMERIC, 2 BYTE, 3 KANJI: also the mode indicator values.
using DataMode = std::uint16_t;
constexpr DataMode NUMERIC = 0;
constexpr DataMode ALPHANUMERIC = 1;
constexpr DataMode BYTE = 2;
constexpr DataMode KANJI = 3;

// The mode indicator has v - 1 bits in version v (1..4); M1 has none and is
// always numeric.
constexpr std::uint16_t mode_indicator_bits(std::uint16_t version) {
    return version > 0 ? static_cast<std::uint16_t>(version - 1) : 0;
}

// Character count indicator width by mode and version v (1..4): numeric
// v + 2, alphanumeric and byte v + 1, kanji v.
constexpr std::uint16_t char_count_bits(DataMode mode, std::uint16_t version) {
    switch (mode) {
        case NUMERIC:
            return static_cast<std::uint16_t>(version + 2);
        case ALPHANUMERIC:
        case BYTE:
            return static_cast<std::uint16_t>(version + 1);
        default:
            return version;
    }
}

}  // namespace glim
