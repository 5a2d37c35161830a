// Decodes symbol matrices given as text and prints each one's format and the
// bits of its segments, so that bench/writer_compare/run can weigh another
// writer's bit stream against glimko's. One symbol a line in, "<side> <hex>"
// with the hex of 17 rows of 3 bytes (bit 0x80 of a row's first byte is its
// first module); one line out: "<version> <level> <bits>", or "failed".
#include <array>
#include <cstdio>
#include <iostream>
#include <string>

#include "decode/decode_matrix.h"
#include "symbol/data_modes.h"

namespace {

// Bits of a segment: its header and its data, as the encoder writes them.
unsigned segment_bits(glim::Mode mode, unsigned length, std::uint16_t version) {
    unsigned data = 0;
    unsigned count = length;
    switch (mode) {
        case glim::Mode::NUMERIC:
            data = 10 * (length / 3) + (length % 3 == 2 ? 7 : length % 3 == 1 ? 4 : 0);
            break;
        case glim::Mode::ALPHANUMERIC:
            data = 11 * (length / 2) + 6 * (length % 2);
            break;
        case glim::Mode::BYTE:
            data = 8 * length;
            break;
        default:
            count = length / 2;
            data = 13 * count;
            break;
    }
    return glim::mode_indicator_bits(version) + glim::char_count_bits(mode, version) + data;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t space = line.find(' ');
        glim::ModuleMatrix matrix{};
        const std::string hex = space == std::string::npos ? "" : line.substr(space + 1);
        for (std::size_t i = 0; i + 1 < hex.size() && i / 2 < matrix.bytes.size(); i += 2) {
            matrix.bytes[i / 2] =
                static_cast<std::uint8_t>(hex_digit(hex[i]) * 16 + hex_digit(hex[i + 1]));
        }
        std::array<char, 256> text{};
        glim::SymbolInfo info{};
        if (glim::decode_matrix(matrix, text, info) != glim::ReadStatus::SUCCESS) {
            std::puts("failed");
            continue;
        }
        unsigned bits = 0;
        for (std::uint16_t i = 0; i < info.segments.count; ++i) {
            const glim::DataSegment& segment = info.segments.segments[i];
            bits += segment_bits(segment.mode, segment.length, info.version);
        }
        std::printf("%u %u %u\n", static_cast<unsigned>(info.version),
                    static_cast<unsigned>(info.ec_level), bits);
    }
    std::fflush(stdout);
    return 0;
}
