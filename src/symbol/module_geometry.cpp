// The module geometry shared by the encoder and the decoder (ISO/IEC 18004,
// 6.7.3 for the placement, 6.8 for the masks, 6.9 for the format information
// of Micro QR symbols).
#include "symbol/module_geometry.h"

namespace glim {

// Steps through a symbol's data modules and masks them. A walk starts at the bottom-right corner
// and is advanced until it returns false, its cursor carrying position and direction between
// calls. Walk and mask both pass over function modules by the same test.
DataModuleWalk start_data_walk(std::uint16_t width, std::uint16_t height) {
    return {width - 1, height - 1, true, width, height};
}

bool next_data_module(DataModuleWalk& w) {
    do {
        if (w.x % 2 == 0) {
            --w.x;
        } else if (w.upward) {
            if (w.y > 0) {
                ++w.x;
                --w.y;
            } else {
                // At the top edge the step left from an odd x lands on the next pair's right
                // module, same row: (9, 0) to (8, 0).
                --w.x;
                w.upward = false;
            }
        } else {
            if (w.y < w.height - 1) {
                ++w.x;
                ++w.y;
            } else {
                --w.x;
                w.upward = true;
            }
        }
    } while (w.x >= 0 &&
             is_function_module(static_cast<std::uint16_t>(w.x), static_cast<std::uint16_t>(w.y)));
    return w.x >= 0;
}

std::uint16_t half_codeword_index(const SymbolLayout& layout) {
    // M1 has 20 data bits: 20 % 8 = 4, so index 2 of its 3 codewords is the half one.
    const bool has_half = layout.data_bit_count % 8 != 0;
    return has_half ? static_cast<std::uint16_t>(layout.data_codewords - 1)
                    : layout.total_codewords;
}

void apply_data_mask(ModuleMatrix& modules, std::uint16_t mask, std::uint16_t side) {
    ModuleMatrix pattern{};
    for (std::uint16_t y = 0; y < side; ++y) {
        for (std::uint16_t x = 0; x < side; ++x) {
            if (!is_function_module(x, y) && mask_condition(mask, x, y)) set_module(pattern, x, y);
        }
    }
    // Bytes the pattern never set are zero, so XOR leaves them unchanged.
    for (std::size_t i = 0; i < pattern.bytes.size(); ++i) {
        modules.bytes[i] = static_cast<std::uint8_t>(modules.bytes[i] ^ pattern.bytes[i]);
    }
}

}  // namespace glim
