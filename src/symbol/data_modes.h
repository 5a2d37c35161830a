// The four data modes of Micro QR symbols (the public face's Mode) and the
// widths of their segment headers (ISO/IEC 18004, Table 2 and Table 3 for M1
// to M4), which the encoder writes and the decoder reads.
#pragma once

#include <cstdint>

#include "glim/encode.h"

namespace glim {

// Mode::NUMERIC 0, ALPHANUMERIC 1, BYTE 2, KANJI 3 are also the mode
// indicator values the encoder writes and the decoder reads; Mode::MIXED is
// the writer's own segmentation and has no indicator.

// The mode indicator has v - 1 bits in version v (1..4); M1 has none and is
// always numeric.
constexpr std::uint16_t mode_indicator_bits(std::uint16_t version) {
    return version > 0 ? static_cast<std::uint16_t>(version - 1) : 0;
}

// Character count indicator width by mode and version v (1..4): numeric
// v + 2, alphanumeric and byte v + 1, kanji v.
constexpr std::uint16_t char_count_bits(Mode mode, std::uint16_t version) {
    switch (mode) {
        case Mode::NUMERIC:
            return static_cast<std::uint16_t>(version + 2);
        case Mode::ALPHANUMERIC:
        case Mode::BYTE:
            return static_cast<std::uint16_t>(version + 1);
        default:
            return version;
    }
}

}  // namespace glim
