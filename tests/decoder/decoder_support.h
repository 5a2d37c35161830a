// Helpers of the decoder tests: writer symbols made by encode_symbol, re-masked
// at will, and the decoder's steps run in the read attempt's order.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "decoder/bit_stream.h"
#include "decoder/format_info.h"
#include "decoder/rs_decoder.h"
#include "decoder/unmask.h"
#include "encoder/symbol_matrix.h"
#include "encoder/write_context.h"
#include "reader/read_context.h"

// A writer symbol of `text` in `mode` and `format`; status of encode_symbol.
inline Status make_symbol(ModuleMatrix& matrix, const std::string& text, DataMode mode,
                          FormatNumber format) {
    EncodeResult result{};
    WriteContext context{};
    context.format = format;
    context.mode = mode;
    context.text = reinterpret_cast<const unsigned char*>(text.c_str());
    context.matrix = &matrix;
    context.result = &result;
    return encode_symbol(context);
}

// Replaces the writer's chosen mask of a symbol of `format` by `mask` (0..3),
// with the format information to match.
inline void remask_symbol(ModuleMatrix& matrix, FormatNumber format, std::uint16_t mask) {
    SymbolLayout layout{};
    load_symbol_parameters(layout, format);
    layout.modules = &matrix;
    layout.matrix_width = MATRIX_SIDE;
    layout.matrix_height = MATRIX_SIDE;
    FormatBits bits{};
    (void)decode_format_info(matrix, bits, MATRIX_SIDE);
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
    layout.matrix_width = MATRIX_SIDE;
    layout.matrix_height = MATRIX_SIDE;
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
    Status status = 0;
    Status step_status = 0;  // the failing step's own status
    SymbolLayout layout{};
    SymbolInfo info{};
    std::string text;
    std::array<std::uint8_t, MAX_CODEWORDS> codewords{};
};

// Runs the decoder's steps on `matrix` (unmasked in place) in the read
// attempt's order: 11 from the format information, 21/22 from the correction,
// 22 for a bit stream that cannot be decoded (its own 31 in step_status).
inline void decode_steps(DecodeOutcome& out, ModuleMatrix& matrix) {
    FormatBits bits{};
    out.status = decode_format_info(matrix, bits, MATRIX_SIDE);
    if (out.status != 0) return;
    out.layout.modules = &matrix;
    out.layout.matrix_width = MATRIX_SIDE;
    out.layout.matrix_height = MATRIX_SIDE;
    load_symbol_parameters(out.layout, bits);
    unmask_modules(out.layout, matrix);
    CodewordBuffer buffer{out.codewords.data(), 0};
    extract_codewords(buffer, out.layout);
    std::array<std::uint16_t, MAX_CODEWORDS> words{};
    out.status = correct_codewords(out.layout, out.codewords, words, out.info.corrected);
    if (out.status != 0) return;
    out.info.version = out.layout.version;
    out.info.ec_level = out.layout.ec_level;
    std::array<char, TEXT_SIZE> text{};
    out.step_status = decode_bit_stream(out.layout, words, text.data(), out.info.used_percent);
    if (out.step_status != 0) {
        out.status = DATA_ERROR;
        return;
    }
    out.text = text.data();
}

// decode_steps on a copy of `sampled`.
inline DecodeOutcome decode_matrix(const ModuleMatrix& sampled) {
    DecodeOutcome out;
    ModuleMatrix matrix = sampled;
    decode_steps(out, matrix);
    out.layout.modules = nullptr;
    return out;
}
