// Helpers of the decoder tests: writer symbols (test_support::write_symbol)
// re-masked at will, and decoded through the decoder's face.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "decode/decode_matrix.h"
#include "decode/unmask.h"
#include "encode/symbol_matrix.h"
#include "encode/write_context.h"
#include "support/write_symbol.h"

using namespace glim;
using enum glim::ReadStatus;

// Replaces the writer's chosen mask of a symbol of `format` by `mask` (0..3),
// with the format information to match.
inline void remask_symbol(ModuleMatrix& matrix, FormatNumber format, std::uint16_t mask) {
    SymbolLayout layout{};
    load_symbol_parameters(layout, format);
    layout.modules = &matrix;
    layout.matrix_width = MAX_SIDE;
    layout.matrix_height = MAX_SIDE;
    FormatBits bits{};
    (void)decode_format_info(matrix, bits, MAX_SIDE);
    layout.mask_pattern = static_cast<std::uint16_t>(bits.bits[0] + 2 * bits.bits[1]);
    apply_mask(layout);
    layout.mask_pattern = mask;
    apply_mask(layout);
    // Clear the 15 format modules, then write the new information.
    for (std::uint16_t i = 1; i <= 8; ++i) {
        if (module_at(matrix, 8, i) == 1) invert_module(matrix, 8, i);
        if (module_at(matrix, i, 8) == 1) invert_module(matrix, i, 8);
    }
    write_format_info(layout, static_cast<std::uint16_t>(format * 4 + mask));
}

// A reader layout of `format` and `mask` over `matrix`, as the read attempt
// sets it up and load_symbol_parameters fills it.
inline SymbolLayout reader_layout(ModuleMatrix& matrix, FormatNumber format, std::uint16_t mask) {
    SymbolLayout layout{};
    layout.modules = &matrix;
    layout.matrix_width = MAX_SIDE;
    layout.matrix_height = MAX_SIDE;
    FormatBits bits{};
    bits.bits = {static_cast<std::uint8_t>(mask & 1), static_cast<std::uint8_t>(mask >> 1),
                 static_cast<std::uint8_t>(format & 1),
                 static_cast<std::uint8_t>((format >> 1) & 1),
                 static_cast<std::uint8_t>(format >> 2)};
    load_symbol_parameters(layout, bits);
    return layout;
}

// What one decoder run gives.
struct DecodeOutcome {
    ReadStatus status = SUCCESS;
    SymbolLayout layout{};  // from the format information, when it read
    SymbolInfo info{};
    std::string text;
    std::array<std::uint8_t, MAX_CODEWORDS> codewords{};  // unmasked, before correction
};

// decode_matrix on `sampled`, with the intermediate products the face keeps
// to itself taken by the stages' own calls: the layout the format
// information gives and the codewords read from the unmasked matrix.
inline DecodeOutcome decode_sampled(const ModuleMatrix& sampled) {
    DecodeOutcome out;
    std::array<char, READ_TEXT_SIZE> text{};
    out.status = decode_matrix(sampled, text, out.info);
    if (out.status == SUCCESS) out.text = text.data();

    ModuleMatrix matrix = sampled;
    FormatBits bits{};
    if (decode_format_info(matrix, bits, MAX_SIDE) == SUCCESS) {
        out.layout.modules = &matrix;
        out.layout.matrix_width = MAX_SIDE;
        out.layout.matrix_height = MAX_SIDE;
        load_symbol_parameters(out.layout, bits);
        unmask_modules(out.layout, matrix);
        CodewordBuffer buffer{out.codewords.data(), 0};
        extract_codewords(buffer, out.layout);
    }
    out.layout.modules = nullptr;
    return out;
}
