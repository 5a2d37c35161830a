// Fuzz target: the symbol decoder alone. The first byte picks the road:
//   0 an arbitrary module matrix through format information, unmasking,
//     extraction, Reed-Solomon correction and bit stream decoding;
//   1 arbitrary codewords of a chosen format into correct_codewords and
//     decode_bit_stream;
//   2 a real code word of a chosen format with errors at chosen places: up to
//     the reader's limit they must all be corrected, beyond it (within half
//     the EC codewords) the word must be refused with 21;
//   3 arbitrary data words of a chosen format into decode_bit_stream.
#include <array>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "symbol_model.h"

using namespace glim;
using enum glim::ReadStatus;

namespace {

// The common end of matrix_road and codeword_road. A word that correction refuses is a normal
// outcome for arbitrary bytes and ends the road, since there are no corrected words to decode.
void decode_codewords(const SymbolLayout& layout, const std::uint8_t* bytes) {
    std::array<std::uint16_t, MAX_CODEWORDS> words{};
    std::uint16_t corrected = 0;
    const ReadStatus status = checked_correction(layout, bytes, words, corrected);
    if (status != SUCCESS) return;
    std::array<char, READ_TEXT_SIZE> text{};
    std::uint16_t used = 0;
    (void)checked_bit_stream(layout, words, text, used);
}

void matrix_road(InputBytes& input) {
    ModuleMatrix matrix{};
    for (auto& byte : matrix.bytes) byte = input.next();
    // The reference for the checks below: reading the format must leave the matrix alone, and
    // unmasking is compared with it module by module.
    const ModuleMatrix sampled = matrix;
    FormatBits bits{};
    // Nonzero start values make bits that were never written differ from bits written as 0.
    bits.bits = {7, 7, 7, 7, 7};
    const ReadStatus status = decode_format_info(matrix, bits, MAX_SIDE);
    FUZZ_CHECK(std::memcmp(&matrix, &sampled, sizeof matrix) == 0);
    // A negative value means there is no format to go on with. Otherwise the low two bits are the
    // mask and the rest the format: 22 gives format 5, mask 2.
    const int value = check_format_info(matrix, status, bits);
    if (value < 0) return;
    const std::uint16_t format = static_cast<std::uint16_t>(value >> 2);
    const std::uint16_t mask = static_cast<std::uint16_t>(value & 3);

    SymbolLayout layout{};
    // Set before load_symbol_parameters, which has to fill in the rest without disturbing these
    // fields.
    layout.modules = &matrix;
    layout.matrix_width = MAX_SIDE;
    layout.matrix_height = MAX_SIDE;
    load_symbol_parameters(layout, bits);
    FUZZ_CHECK(layout.modules == &matrix && layout.matrix_width == MAX_SIDE);
    check_layout(layout, format, mask);

    // Unmasking touches data modules only, and twice restores the matrix.
    unmask_modules(layout, matrix);
    // Runs over the whole MAX_SIDE square, so modules outside a smaller symbol must stay unchanged
    // as well.
    for (std::uint16_t y = 0; y < MAX_SIDE; ++y) {
        for (std::uint16_t x = 0; x < MAX_SIDE; ++x) {
            // The 9 x 9 corner holds the finder pattern, its separator and the format information;
            // row 0 and column 0 carry the timing patterns. So (9, 0) is fixed, while (9, 1) is
            // data in a symbol wide enough.
            const bool data_module = x < layout.symbol_width && y < layout.symbol_width &&
                                     !(x < 9 && y < 9) && x != 0 && y != 0;
            if (!data_module) FUZZ_CHECK(model_module(matrix, x, y) == model_module(sampled, x, y));
        }
    }
    // Kept because the second unmasking below turns the matrix back into the sampled one;
    // extraction needs the unmasked modules, which are then put back from here.
    const ModuleMatrix unmasked = matrix;
    const ModuleMatrix model_unmasked = model_unmask(sampled, layout.symbol_width, mask);
    FUZZ_CHECK(std::memcmp(&unmasked, &model_unmasked, sizeof matrix) == 0);
    unmask_modules(layout, matrix);
    FUZZ_CHECK(std::memcmp(&matrix, &sampled, sizeof matrix) == 0);
    matrix = unmasked;

    // Eight spare bytes and the 0xA5 fill reveal a write past the reported count, and the odd
    // starting count reveals an extraction that never sets it.
    std::array<std::uint8_t, MAX_CODEWORDS + 8> bytes{};
    bytes.fill(0xA5);
    CodewordBuffer codewords{bytes.data(), 0xBEEF};
    extract_codewords(codewords, layout);
    FUZZ_CHECK(codewords.count == layout.codeword_capacity);
    for (std::size_t k = codewords.count; k < bytes.size(); ++k) FUZZ_CHECK(bytes[k] == 0xA5);
    // In these formats the last data codeword has only four bits, kept in the upper half of its
    // byte.
    if (has_half_codeword(format)) FUZZ_CHECK((bytes[layout.data_codewords - 1] & 0x0F) == 0);
    std::array<std::uint8_t, MAX_CODEWORDS> model_bytes{};
    FUZZ_CHECK(model_extract(unmasked, format, model_bytes.data()) == codewords.count);
    FUZZ_CHECK(std::memcmp(bytes.data(), model_bytes.data(), codewords.count) == 0);
    decode_codewords(layout, bytes.data());
}

void codeword_road(InputBytes& input) {
    ModuleMatrix matrix{};
    // One byte picks both: 29 gives format 29 % 8 = 5 and mask (29 >> 3) & 3 = 3.
    const std::uint8_t choice = input.next();
    const SymbolLayout layout = reader_layout(matrix, choice % 8, (choice >> 3) & 3);
    std::array<std::uint8_t, MAX_CODEWORDS> bytes{};
    for (std::uint16_t k = 0; k < layout.codeword_capacity; ++k) bytes[k] = input.next();
    decode_codewords(layout, bytes.data());
}

void error_road(InputBytes& input) {
    ModuleMatrix matrix{};
    const std::uint16_t format = input.next() % 8;
    const SymbolLayout layout = reader_layout(matrix, format, 0);
    std::array<std::uint8_t, MAX_CODEWORDS> sent{};
    for (std::uint16_t k = 0; k < layout.data_codewords; ++k) sent[k] = input.next();
    // Has to come before the encoding: the EC codewords are computed over this byte, so clearing
    // it later would leave a word with wrong syndromes.
    if (has_half_codeword(format)) sent[layout.data_codewords - 1] &= 0xF0;
    model_rs_encode(sent.data(), layout.data_codewords, layout.ec_codewords);
    FUZZ_CHECK(syndromes_zero(sent.data(), layout.codeword_capacity, layout.ec_codewords));

    // errors wrong codewords at distinct places, each changed by a nonzero value.
    const std::uint16_t errors = input.next() % (layout.ec_codewords / 2 + 1);
    std::array<std::uint8_t, MAX_CODEWORDS> received = sent;
    std::array<bool, MAX_CODEWORDS> hit{};
    for (std::uint16_t e = 0; e < errors; ++e) {
        std::uint16_t place = input.next() % layout.codeword_capacity;
        while (hit[place]) place = (place + 1) % layout.codeword_capacity;
        hit[place] = true;
        const std::uint8_t change = input.next();
        // A change of 0 would leave the codeword correct and break the comparison of corrected
        // with errors. Input that has run out yields only zeros, so this case is common.
        received[place] ^= change == 0 ? 1 : change;
    }

    std::array<std::uint16_t, MAX_CODEWORDS> words{};
    std::uint16_t corrected = 0;
    const ReadStatus status = checked_correction(layout, received.data(), words, corrected);
    if (errors <= layout.correction_limit) {
        FUZZ_CHECK(status == SUCCESS);
        FUZZ_CHECK(corrected == errors);
        for (std::uint16_t k = 0; k < layout.total_codewords; ++k) FUZZ_CHECK(words[k] == sent[k]);
    } else {
        FUZZ_CHECK(status == DATA_UNCORRECTABLE);
    }
}

void bit_stream_road(InputBytes& input) {
    ModuleMatrix matrix{};
    const SymbolLayout layout = reader_layout(matrix, input.next() % 8, 0);
    std::array<std::uint16_t, MAX_CODEWORDS> words{};
    // Each word gets a single byte, so values stay within 0 to 255 as corrected codewords do.
    // Skipping correction lets any bit stream reach the decoder.
    for (std::uint16_t k = 0; k < layout.total_codewords; ++k) words[k] = input.next();
    std::array<char, READ_TEXT_SIZE> text{};
    std::uint16_t used = 0;
    (void)checked_bit_stream(layout, words, text, used);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputBytes input{data, size};
    // Empty input reads as 0 and so takes matrix_road with a matrix of zeros. Changing the divisor
    // or the order of the cases gives saved inputs another meaning.
    switch (input.next() % 4) {
        case 0:
            matrix_road(input);
            break;
        case 1:
            codeword_road(input);
            break;
        case 2:
            error_road(input);
            break;
        default:
            bit_stream_road(input);
            break;
    }
    return 0;
}
