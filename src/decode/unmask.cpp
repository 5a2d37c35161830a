// Removing the data mask from a sampled symbol and reading its data modules,
// in the two-module-wide zigzag from the bottom-right corner, into codewords
// (ISO/IEC 18004, 7.7.3 and 7.8 for Micro QR Code symbols).
#include "decode/unmask.h"

#include "symbol/module_geometry.h"

namespace glim {

namespace {

std::uint16_t symbol_side(std::uint16_t side) {
    return side < MAX_SIDE ? side : MAX_SIDE;
}

}  // namespace

void unmask_modules(const SymbolLayout& layout, ModuleMatrix& modules) {
    apply_data_mask(modules, layout.mask_pattern, symbol_side(layout.symbol_width));
}

void extract_codewords(CodewordBuffer& codewords, const SymbolLayout& layout) {
    codewords.count = 0;
    const std::uint16_t width = symbol_side(layout.symbol_width);
    const std::uint16_t height = symbol_side(layout.symbol_height);
    if (width == 0 || height == 0 || layout.modules == nullptr) return;
    const std::uint16_t half_index = half_codeword_index(layout);

    DataModuleWalk walk = start_data_walk(width, height);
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
    do {
        if (module_at(*layout.modules, static_cast<std::uint16_t>(walk.x),
                      static_cast<std::uint16_t>(walk.y)) == 1) {
            accumulator |= 1 << bit;
        }
        --bit;
        // The half codeword ends after its bit 4.
        if (bit < 0 || (bit == 3 && codewords.count == half_index)) store();
    } while (next_data_module(walk));
    if (bit != 7) store();
}

}  // namespace glim
