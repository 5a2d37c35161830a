// Removing the data mask from a sampled symbol and reading its data modules,
// in the two-module-wide zigzag from the bottom-right corner, into codewords
// (ISO/IEC 18004, 7.7.3 and 7.8 for Micro QR Code symbols).
#include "decoder/unmask.h"

namespace {

// Index of the 4-bit codeword (the last data codeword of M1, M3-L and M3-M),
// or MAX_CODEWORDS when the format has none.
std::uint16_t half_codeword_index(std::uint16_t format_number) {
    switch (format_number) {
        case 0:
            return 2;
        case 3:
            return 10;
        case 4:
            return 8;
        default:
            return MAX_CODEWORDS;
    }
}

std::uint16_t symbol_side(std::uint16_t side) {
    return side < MATRIX_SIDE ? side : MATRIX_SIDE;
}

}  // namespace

void unmask_modules(const SymbolLayout& layout, ModuleMatrix& modules) {
    const std::uint16_t side = symbol_side(layout.symbol_width);
    // The mask pattern as a bit matrix of the ModuleMatrix layout, then applied.
    ModuleMatrix pattern{};
    for (std::uint16_t row = 0; row < side; ++row) {
        for (std::uint16_t column = 0; column < side; ++column) {
            if (is_function_module(column, row)) continue;
            if (mask_condition(layout.mask_pattern, column, row)) set_module(pattern, column, row);
        }
    }
    for (std::uint16_t row = 0; row < side; ++row) {
        for (std::uint16_t column = 0; column < side; ++column) {
            if (module_at(pattern, column, row) == 1) invert_module(modules, column, row);
        }
    }
}

void extract_codewords(CodewordBuffer& codewords, const SymbolLayout& layout) {
    codewords.count = 0;
    const int width = symbol_side(layout.symbol_width);
    const int height = symbol_side(layout.symbol_height);
    if (width == 0 || height == 0 || layout.modules == nullptr) return;
    const std::uint16_t half_index = half_codeword_index(layout.format_number);

    int column = width - 1;
    int row = height - 1;
    bool upward = true;
    int bit = 7;
    int accumulator = 0;
    const auto store = [&]() {
        if (codewords.count < MAX_CODEWORDS) {
            codewords.bytes[codewords.count] = static_cast<std::uint8_t>(accumulator);
            ++codewords.count;
        }
        accumulator = 0;
        bit = 7;
    };

    while (true) {
        if (module_at(*layout.modules, static_cast<std::uint16_t>(column),
                      static_cast<std::uint16_t>(row)) == 1) {
            accumulator |= 1 << bit;
        }
        --bit;
        if (bit < 0 || (bit == 3 && codewords.count == half_index)) store();

        // Next data module: right and left of each column pair in turn, the
        // pairs walked upward and downward alternately.
        do {
            if (column % 2 == 0) {
                --column;
            } else if (upward) {
                if (row > 0) {
                    ++column;
                    --row;
                } else {
                    --column;
                    upward = false;
                }
            } else {
                if (row < height - 1) {
                    ++column;
                    ++row;
                } else {
                    --column;
                    upward = true;
                }
            }
        } while (column >= 0 && is_function_module(static_cast<std::uint16_t>(column),
                                                   static_cast<std::uint16_t>(row)));
        if (column < 0) break;
    }
    if (bit != 7) store();
}
