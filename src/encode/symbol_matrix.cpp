// The finished Micro QR symbol (ISO/IEC 18004): the data text becomes data and
// error correction codewords, which are placed in the module matrix around the
// function patterns, masked with the best of four masks and labelled with the
// format information.
#include "encode/symbol_matrix.h"

#include "encode/data_encoding.h"
#include "encode/rs_encoder.h"
#include "symbol/module_geometry.h"

namespace glim {

// Function patterns of M4, which the smaller symbols share from the top-left
// corner (ISO/IEC 18004, 6.3.3 to 6.3.5). Rows 0..16, 3 bytes each:
// row 0 finder top edge, separator at column 7, timing dark at even columns;
// rows 1..6 finder; row 7 separator; rows 8..16 timing in column 0, dark at
// even rows. The format information modules (row 8 and column 8) are light.
const std::array<std::uint8_t, MAX_SIDE * MODULE_ROW_BYTES> FUNCTION_TEMPLATE{
    0xFE, 0xAA, 0x80,  // 0
    0x82, 0x00, 0x00,  // 1
    0xBA, 0x00, 0x00,  // 2
    0xBA, 0x00, 0x00,  // 3
    0xBA, 0x00, 0x00,  // 4
    0x82, 0x00, 0x00,  // 5
    0xFE, 0x00, 0x00,  // 6
    0x00, 0x00, 0x00,  // 7
    0x80, 0x00, 0x00,  // 8
    0x00, 0x00, 0x00,  // 9
    0x80, 0x00, 0x00,  // 10
    0x00, 0x00, 0x00,  // 11
    0x80, 0x00, 0x00,  // 12
    0x00, 0x00, 0x00,  // 13
    0x80, 0x00, 0x00,  // 14
    0x00, 0x00, 0x00,  // 15
    0x80, 0x00, 0x00,  // 16
};

namespace {

// Most codewords of any symbol (M4).
constexpr std::uint16_t MAX_CODEWORDS = 24;

// Generator of the BCH(15,5) format information code:
// x^10 + x^8 + x^5 + x^4 + x^2 + x + 1.
constexpr std::uint32_t FORMAT_GENERATOR = 0x537;

// The text into segments: the whole text in one mode, or split in mixed mode.
std::uint16_t encode_data(BitStream& stream, Mode mode, std::uint16_t version) {
    if (mode == Mode::MIXED) return encode_mixed(stream, version);
    if (mode == Mode::AUTO) return encode_shortest(stream, version);
    return encode_segment(stream, stream.text, stream.text_length, mode, version);
}

// Points the layout at the context's matrix and lays the function patterns.
void lay_function_patterns(SymbolLayout& layout, ModuleMatrix& matrix) {
    layout.modules = &matrix;
    layout.matrix_width = MAX_SIDE;
    layout.matrix_height = MAX_SIDE;
    matrix.bytes = FUNCTION_TEMPLATE;
}

}  // namespace

void place_codewords(std::span<const std::uint8_t> codewords, SymbolLayout& layout) {
    const std::uint16_t half = half_codeword_index(layout);
    const std::size_t count =
        codewords.size() < layout.total_codewords ? codewords.size() : layout.total_codewords;
    DataModuleWalk walk = start_data_walk(layout.symbol_width, layout.symbol_height);
    std::size_t codeword = 0;
    int bit = 7;
    while (codeword < count) {
        if (((codewords[codeword] >> bit) & 1) != 0) {
            set_module(*layout.modules, static_cast<std::uint16_t>(walk.x),
                       static_cast<std::uint16_t>(walk.y));
        }
        // The half codeword ends after its bit 4.
        const int last_bit = codeword == half ? 4 : 0;
        if (bit == last_bit) {
            ++codeword;
            bit = 7;
        } else {
            --bit;
        }
        if (!next_data_module(walk)) return;
    }
}

void apply_mask(SymbolLayout& layout) {
    apply_data_mask(*layout.modules, layout.mask_pattern, layout.symbol_width);
}

std::uint16_t evaluate_mask(const SymbolLayout& layout) {
    const std::uint16_t last = static_cast<std::uint16_t>(layout.symbol_width - 1);
    std::uint16_t right_column = 0;
    std::uint16_t bottom_row = 0;
    for (std::uint16_t i = 1; i <= last; ++i) {
        right_column =
            static_cast<std::uint16_t>(right_column + module_at(*layout.modules, last, i));
        bottom_row = static_cast<std::uint16_t>(bottom_row + module_at(*layout.modules, i, last));
    }
    const std::uint16_t smaller = right_column < bottom_row ? right_column : bottom_row;
    const std::uint16_t larger = right_column < bottom_row ? bottom_row : right_column;
    return static_cast<std::uint16_t>(smaller * 16 + larger);
}

void select_mask(SymbolLayout& layout) {
    std::uint16_t best_mask = 0;
    std::uint16_t best_score = 0;
    for (std::uint16_t mask = 0; mask < 4; ++mask) {
        layout.mask_pattern = mask;
        apply_mask(layout);
        const std::uint16_t score = evaluate_mask(layout);
        apply_mask(layout);
        // Strictly greater: on a tie the lower mask stays.
        if (score > best_score) {
            best_score = score;
            best_mask = mask;
        }
    }
    layout.mask_pattern = best_mask;
    apply_mask(layout);
}

std::uint16_t format_info_code(std::uint16_t value) {
    const std::uint32_t data = static_cast<std::uint32_t>(value & 0x1F) << 10;
    std::uint32_t remainder = data;
    for (int bit = 14; bit >= 10; --bit) {
        if ((remainder & (1U << bit)) != 0) remainder ^= FORMAT_GENERATOR << (bit - 10);
    }
    return static_cast<std::uint16_t>((data | remainder) ^ FORMAT_MASK);
}

void write_format_info(SymbolLayout& layout, std::uint16_t value) {
    const std::uint16_t code = format_info_code(value);
    for (std::uint16_t k = 0; k < 15; ++k) {
        if (((code >> k) & 1U) == 0) continue;
        const ModulePosition at = format_module(k);
        set_module(*layout.modules, at.x, at.y);
    }
}

WriteStatus encode_symbol(WriteContext& context) {
    *context.result = EncodeResult{};
    if (context.mode > Mode::AUTO) return WriteStatus::MODE_INVALID;
    if (context.format >= FORMAT_COUNT) return WriteStatus::FORMAT_INVALID;
    if (context.forced_mask > 4) return WriteStatus::MASK_INVALID;

    SymbolLayout layout{};
    load_symbol_parameters(layout, context.format);
    context.result->size = layout.symbol_width;

    std::array<std::uint8_t, BIT_BUFFER_SIZE> bits{};
    BitStream stream{
        bits.data(), context.text, 0, 7, data_text_length(context.text), &context.result->segments};
    if (encode_data(stream, context.mode, layout.version) != 0) return WriteStatus::DATA_INVALID;
    context.result->data_bits =
        static_cast<std::uint16_t>(stream.byte_index * 8 + 7 - stream.bit_position);
    context.result->capacity_bits = layout.data_bit_count;
    if (terminate_and_pad(stream, layout.data_bit_count, layout.version) != 0)
        return WriteStatus::DATA_TOO_LONG;

    std::array<std::uint8_t, MAX_CODEWORDS> codewords{};
    rs_encode(codewords, bits, layout.data_codewords, layout.ec_codewords);

    lay_function_patterns(layout, *context.matrix);
    place_codewords(codewords, layout);
    if (context.forced_mask >= 1 && context.forced_mask <= 4) {
        layout.mask_pattern = static_cast<std::uint16_t>(context.forced_mask - 1);
        apply_mask(layout);
    } else {
        select_mask(layout);
    }
    write_format_info(layout, static_cast<std::uint16_t>(context.format * 4 + layout.mask_pattern));
    return WriteStatus::SUCCESS;
}

}  // namespace glim
