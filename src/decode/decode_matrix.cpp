// The decoder's stages in their order over one sampled matrix.
#include "decode/decode_matrix.h"

#include <array>
#include <cstring>

#include "decode/unmask.h"
#include "symbol/contract.h"

namespace glim {

namespace {

// The stages after the format information, for the format `format_bits`
// gives. `clean_tail` asks for decode_bit_stream's strict form.
ReadStatus decode_with_format(const ModuleMatrix& sampled, const FormatBits& format_bits,
                          std::span<char> text, SymbolInfo& info, bool sound_only,
                          bool clean_tail_always) {
    ModuleMatrix matrix = sampled;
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
    info.mask = static_cast<std::uint16_t>(format_bits.bits[0] | format_bits.bits[1] << 1);

    std::array<std::uint16_t, MAX_CODEWORDS> corrected_words{};
    const ReadStatus status = correct_codewords(layout, codeword_bytes, corrected_words, info.corrected);
    if (status != ReadStatus::SUCCESS) return status;
    if (sound_only && layout.version == 1 && info.corrected != 0) return ReadStatus::DATA_ERROR;

    // The reader reports a bit stream that does not decode as a data error,
    // the same as codewords beyond repair: both mean the symbol's data is lost.
    // A sound symbol needs a clean tail only where the codewords needed a
    // repair, or are M1's, which only detect errors: codewords that every
    // parity check takes as they stand are the writer's own, and some writers
    // pad after the terminator other than by the rule.
    const bool clean_tail =
        sound_only && (clean_tail_always || info.corrected != 0 || layout.version == 1);
    if (decode_bit_stream(layout, corrected_words, text.data(), info.used_percent,
                          &info.segments, clean_tail) != ReadStatus::SUCCESS) {
        return ReadStatus::DATA_ERROR;
    }
    return ReadStatus::SUCCESS;
}

// Whether the grid's timing patterns (row 0 and column 0 from module 8, dark
// at even modules) end where a symbol of `side` modules ends, the quiet zone
// light after them: at most one module of the two lines otherwise.
bool timing_fits(const ModuleMatrix& matrix, std::uint16_t side) {
    std::uint16_t misses = 0;
    for (std::uint16_t k = 8; k < MAX_SIDE && k < side + 2; ++k) {
        const std::uint8_t expected = k < side ? (k % 2 == 0 ? 1 : 0) : 0;
        misses += module_at(matrix, k, 0) != expected ? 1 : 0;
        misses += module_at(matrix, 0, k) != expected ? 1 : 0;
    }
    return misses <= 1;
}

}  // namespace

ReadStatus decode_matrix(const ModuleMatrix& sampled, std::span<char> text, SymbolInfo& info,
                         bool sound_only) {
    GLIM_CONTRACT(text.size() >= READ_TEXT_SIZE);
    info = SymbolInfo{};
    FormatBits format_bits{};
    const ReadStatus status = decode_format_info(sampled, format_bits, MAX_SIDE);
    if (status != ReadStatus::SUCCESS) return status;
    return decode_with_format(sampled, format_bits, text, info, sound_only, false);
}

ReadStatus decode_matrix_any_format(const ModuleMatrix& sampled, std::span<char> text,
                                    SymbolInfo& info) {
    GLIM_CONTRACT(text.size() >= READ_TEXT_SIZE);
    info = SymbolInfo{};
    // Symbol numbers by version: M1 0, M2 1..2, M3 3..4, M4 5..7.
    constexpr std::array<std::uint8_t, 5> FIRST_NUMBER{0, 0, 1, 3, 5};
    std::array<char, READ_TEXT_SIZE> found_text{};
    SymbolInfo found_info{};
    std::uint16_t found = 0;
    for (std::uint16_t version = 1; version <= 4; ++version) {
        if (!timing_fits(sampled, static_cast<std::uint16_t>(2 * version + 9))) continue;
        const std::uint8_t last = version == 4 ? 7 : FIRST_NUMBER[version + 1] - 1;
        for (std::uint8_t number = FIRST_NUMBER[version]; number <= last; ++number) {
            for (std::uint8_t mask = 0; mask < 4; ++mask) {
                const FormatBits bits{{static_cast<std::uint8_t>(mask & 1),
                                       static_cast<std::uint8_t>(mask >> 1 & 1),
                                       static_cast<std::uint8_t>(number & 1),
                                       static_cast<std::uint8_t>(number >> 1 & 1),
                                       static_cast<std::uint8_t>(number >> 2 & 1)}};
                SymbolInfo tried{};
                if (decode_with_format(sampled, bits, text, tried, true, true) != ReadStatus::SUCCESS) {
                    continue;
                }
                if (++found > 1) return ReadStatus::FORMAT_UNCORRECTABLE;
                std::memcpy(found_text.data(), text.data(), READ_TEXT_SIZE);
                found_info = tried;
            }
        }
    }
    if (found == 0) return ReadStatus::FORMAT_UNCORRECTABLE;
    std::memcpy(text.data(), found_text.data(), READ_TEXT_SIZE);
    info = found_info;
    return ReadStatus::SUCCESS;
}

}  // namespace glim
