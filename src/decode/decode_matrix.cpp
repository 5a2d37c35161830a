// The decoder's stages in their order over one sampled matrix.
#include "decode/decode_matrix.h"

#include <array>

#include "decode/unmask.h"
#include "symbol/contract.h"

namespace glim {

ReadStatus decode_matrix(const ModuleMatrix& sampled, std::span<char> text, SymbolInfo& info,
                         bool sound_only) {
    GLIM_CONTRACT(text.size() >= READ_TEXT_SIZE);
    info = SymbolInfo{};
    ModuleMatrix matrix = sampled;
    FormatBits format_bits{};
    ReadStatus status = decode_format_info(matrix, format_bits, MAX_SIDE);
    if (status != ReadStatus::SUCCESS) return status;

    SymbolLayout layout{};
    layout.modules = &matrix;
    layout.matrix_width = MAX_SIDE;
    layout.matrix_height = MAX_SIDE;
    load_symbol_parameters(layout, format_bits);
    unmask_modules(layout, matrix);
    std::array<std::uint8_t, MAX_CODEWORDS> codeword_bytes{};
    CodewordBuffer codewords{codeword_bytes.data(), 0};
    extract_codewords(codewords, layout);
    info.version = layout.version;
    info.ec_level = layout.ec_level;

    std::array<std::uint16_t, MAX_CODEWORDS> corrected_words{};
    status = correct_codewords(layout, codeword_bytes, corrected_words, info.corrected);
    if (status != ReadStatus::SUCCESS) return status;
    if (sound_only && layout.version == 1 && info.corrected != 0) return ReadStatus::DATA_ERROR;

    // The reader reports a bit stream that does not decode as a data error,
    // the same as codewords beyond repair: both mean the symbol's data is lost.
    if (decode_bit_stream(layout, corrected_words, text.data(), info.used_percent, &info.segments,
                          sound_only) != ReadStatus::SUCCESS) {
        return ReadStatus::DATA_ERROR;
    }
    return ReadStatus::SUCCESS;
}

}  // namespace glim
