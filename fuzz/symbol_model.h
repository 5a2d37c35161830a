// Independent models of the symbology for the decoder and writer targets:
// GF(256) arithmetic, Reed-Solomon syndromes and parity, the (15,5) format
// code, the parameter table with both correction-limit columns, unmasking,
// codeword extraction and bit stream decoding (refusing out-of-range groups and
// reading empty byte and kanji segments as empty, as the reader does), and
// the checks that every decoder stage's result must pass.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "decode/bit_stream.h"
#include "decode/format_info.h"
#include "decode/rs_decoder.h"
#include "decode/unmask.h"
#include "symbol/symbol_parameters.h"
#include "fuzz_check.h"

using namespace glim;
using enum glim::ReadStatus;

struct FormatRow {
    std::uint16_t version, side, ec_level, total, data, ec, data_bits, writer_limit, reader_limit;
};
// ISO/IEC 18004 Micro QR formats M1, M2-L, M2-M, M3-L, M3-M, M4-L, M4-M, M4-Q.
constexpr std::array<FormatRow, 8> MODEL_FORMATS = {{
    {1, 11, 99, 5, 3, 2, 20, 0, 0},
    {2, 13, 0, 10, 5, 5, 40, 1, 1},
    {2, 13, 1, 10, 4, 6, 32, 2, 2},
    {3, 15, 0, 17, 11, 6, 84, 2, 2},
    {3, 15, 1, 17, 9, 8, 68, 4, 3},
    {4, 17, 0, 24, 16, 8, 128, 3, 3},
    {4, 17, 1, 24, 14, 10, 112, 5, 4},
    {4, 17, 2, 24, 10, 14, 80, 7, 6},
}};

constexpr const char* MODEL_ALPHANUMERIC = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

// Whether the last data codeword of the format is a 4-bit one.
inline bool has_half_codeword(std::uint16_t format) {
    return format == 0 || format == 3 || format == 4;
}

struct ModelField {
    std::array<std::uint8_t, 255> power{};
    std::array<std::int16_t, 256> log{};
    ModelField() {
        std::uint32_t value = 1;
        for (int i = 0; i < 255; ++i) {
            power[i] = static_cast<std::uint8_t>(value);
            log[value] = static_cast<std::int16_t>(i);
            value <<= 1;
            if (value & 0x100) value ^= 0x11D;
        }
        log[0] = -1;
    }
    std::uint8_t multiply(std::uint8_t a, std::uint8_t b) const {
        if (a == 0 || b == 0) return 0;
        return power[(log[a] + log[b]) % 255];
    }
};

inline const ModelField& model_field() {
    static const ModelField field;
    return field;
}

// True when the n words (codeword order, first = highest power) have all E
// syndromes r(alpha^0) .. r(alpha^(E-1)) zero.
template <typename Word>
bool syndromes_zero(const Word* words, std::uint16_t n, std::uint16_t ec) {
    const ModelField& field = model_field();
    for (std::uint16_t i = 0; i < ec; ++i) {
        std::uint8_t sum = 0;
        const std::uint8_t point = field.power[i];
        for (std::uint16_t k = 0; k < n; ++k) {  // Horner, highest power first
            sum = static_cast<std::uint8_t>(field.multiply(sum, point) ^
                                            static_cast<std::uint8_t>(words[k]));
        }
        if (sum != 0) return false;
    }
    return true;
}

// Writes the ec parity bytes of data[0..k) behind it: data(x) x^ec mod g(x).
inline void model_rs_encode(std::uint8_t* codewords, std::uint16_t k, std::uint16_t ec) {
    const ModelField& field = model_field();
    std::array<std::uint8_t, 32> generator{};  // generator[j] = coefficient of x^j
    generator[0] = 1;
    for (std::uint16_t i = 0; i < ec; ++i) {  // multiply by (x + alpha^i)
        for (int j = i + 1; j > 0; --j) {
            generator[j] = static_cast<std::uint8_t>(generator[j - 1] ^
                                                     field.multiply(generator[j], field.power[i]));
        }
        generator[0] = field.multiply(generator[0], field.power[i]);
    }
    std::array<std::uint8_t, 64> work{};
    std::memcpy(work.data(), codewords, k);
    for (std::uint16_t i = 0; i < k; ++i) {
        const std::uint8_t factor = work[i];
        if (factor == 0) continue;
        for (std::uint16_t j = 0; j <= ec; ++j) {
            work[i + j] ^= field.multiply(generator[ec - j], factor);
        }
    }
    std::memcpy(codewords + k, work.data() + k, ec);
}

// The 15-bit format word of value v (symbol number x 4 + mask), before masking.
inline std::uint16_t model_format_code(std::uint16_t value) {
    std::uint32_t remainder = static_cast<std::uint32_t>(value) << 10;
    for (int bit = 14; bit >= 10; --bit) {
        if (remainder & (1u << bit)) remainder ^= 0x537u << (bit - 10);
    }
    return static_cast<std::uint16_t>((value << 10) | remainder);
}

inline bool model_module(const ModuleMatrix& matrix, std::uint16_t x, std::uint16_t y) {
    return (matrix.bytes[3 * y + x / 8] & (0x80 >> (x % 8))) != 0;
}

// The unmasked format word as read from the matrix's format modules.
inline std::uint16_t model_read_format(const ModuleMatrix& matrix) {
    std::uint16_t word = 0;
    for (std::uint16_t i = 0; i < 8; ++i) {
        if (model_module(matrix, 8, i + 1)) word |= static_cast<std::uint16_t>(1u << i);
    }
    for (std::uint16_t k = 0; k < 7; ++k) {
        if (model_module(matrix, 7 - k, 8)) word |= static_cast<std::uint16_t>(1u << (8 + k));
    }
    return static_cast<std::uint16_t>(word ^ FORMAT_MASK);
}

// Checks the decoder's format information against the nearest code word;
// returns the value (symbol number x 4 + mask) or -1 when it must be refused.
inline int check_format_info(const ModuleMatrix& matrix, ReadStatus status,
                             const FormatBits& bits) {
    const std::uint16_t word = model_read_format(matrix);
    int best = -1;
    int best_distance = 16;
    for (std::uint16_t value = 0; value < 32; ++value) {
        const int distance = __builtin_popcount(word ^ model_format_code(value));
        if (distance < best_distance) {
            best_distance = distance;
            best = value;
        }
    }
    const std::uint16_t delivered =
        best_distance <= 2 ? model_format_code(static_cast<std::uint16_t>(best)) : word;
    for (int i = 0; i < 5; ++i) FUZZ_CHECK(bits.bits[i] == ((delivered >> (10 + i)) & 1));
    FUZZ_CHECK(status == (best_distance <= 2 ? SUCCESS : FORMAT_UNCORRECTABLE));
    return best_distance <= 2 ? best : -1;
}

// Checks every field the reader's loader fills against the table.
inline void check_layout(const SymbolLayout& layout, std::uint16_t format, std::uint16_t mask) {
    const FormatRow& row = MODEL_FORMATS[format];
    FUZZ_CHECK(layout.format_number == format && layout.mask_pattern == mask);
    FUZZ_CHECK(layout.version == row.version && layout.ec_level == row.ec_level);
    FUZZ_CHECK(layout.symbol_width == row.side && layout.symbol_height == row.side);
    FUZZ_CHECK(layout.total_codewords == row.total && layout.data_codewords == row.data);
    FUZZ_CHECK(layout.ec_codewords == row.ec && layout.data_bit_count == row.data_bits);
    FUZZ_CHECK(layout.correction_limit == row.reader_limit);
    FUZZ_CHECK(layout.codeword_capacity == row.total);
    FUZZ_CHECK(layout.function_module_count == 4 * row.version + 66);
    FUZZ_CHECK(layout.format_module_count == 15);
}

// A reader layout for `format` and `mask`, loaded through the decoder's loader.
inline SymbolLayout reader_layout(ModuleMatrix& matrix, std::uint16_t format, std::uint16_t mask) {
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
    FUZZ_CHECK(layout.modules == &matrix && layout.matrix_width == MAX_SIDE &&
               layout.matrix_height == MAX_SIDE);
    check_layout(layout, format, mask);
    return layout;
}

// Runs correct_codewords and checks its promise: a status of the table; on
// failure the words uncorrected; on success a code word (all syndromes zero)
// at most correction_limit codewords away, as many as it reports.
inline ReadStatus checked_correction(const SymbolLayout& layout, const std::uint8_t* bytes,
                                     std::array<std::uint16_t, MAX_CODEWORDS>& words,
                                     std::uint16_t& corrected) {
    std::array<std::uint8_t, MAX_CODEWORDS> input{};
    std::memcpy(input.data(), bytes, layout.codeword_capacity);
    words.fill(0xBEEF);
    corrected = 0xBEEF;
    const ReadStatus status =
        correct_codewords(layout, std::span<const std::uint8_t>(input.data(), MAX_CODEWORDS),
                          std::span<std::uint16_t>(words.data(), MAX_CODEWORDS), corrected);
    FUZZ_CHECK(status == SUCCESS || status == DATA_UNCORRECTABLE || status == DATA_ERROR);
    std::uint16_t changed = 0;
    for (std::uint16_t k = 0; k < layout.total_codewords; ++k) {
        FUZZ_CHECK(words[k] <= 255);
        if (words[k] != input[k]) ++changed;
    }
    for (std::uint16_t k = layout.total_codewords; k < MAX_CODEWORDS; ++k)
        FUZZ_CHECK(words[k] == 0xBEEF);
    if (status != SUCCESS) {
        FUZZ_CHECK(changed == 0);
        return status;
    }
    FUZZ_CHECK(syndromes_zero(words.data(), layout.codeword_capacity, layout.ec_codewords));
    FUZZ_CHECK(changed <= corrected && corrected <= layout.correction_limit);
    if (syndromes_zero(input.data(), layout.codeword_capacity, layout.ec_codewords)) {
        FUZZ_CHECK(corrected == 0);
    }
    return status;
}

inline ReadStatus model_bit_stream(const std::uint16_t* words, std::uint16_t format,
                                   std::string& text, std::uint16_t& used);

// Runs decode_bit_stream into a buffer of exactly the reader's 128 bytes and
// checks its promise and the model's status, used size and text; returns the
// status, the text in `text_out` on success.
inline ReadStatus checked_bit_stream(const SymbolLayout& layout,
                                     const std::array<std::uint16_t, MAX_CODEWORDS>& words,
                                     std::array<char, READ_TEXT_SIZE>& text_out,
                                     std::uint16_t& used) {
    char* text = new char[READ_TEXT_SIZE];
    used = 0xBEEF;
    const ReadStatus status = decode_bit_stream(
        layout, std::span<const std::uint16_t>(words.data(), layout.total_codewords), text, used);
    FUZZ_CHECK(status == SUCCESS || status == BIT_STREAM_ERROR);
    FUZZ_CHECK(used <= 100);
    std::string model_text;
    std::uint16_t model_used = 0;
    const ReadStatus model_status =
        model_bit_stream(words.data(), layout.format_number, model_text, model_used);
    if (model_status != status || model_used != used) {
        std::fprintf(stderr, "bit stream: status %u used %u, model status %u used %u\n",
                     code(status), used, code(model_status), model_used);
    }
    FUZZ_CHECK(model_status == status && model_used == used);
    // Byte segments may hold NUL bytes: the whole buffer up to the final NUL is compared.
    if (status == SUCCESS) {
        FUZZ_CHECK(model_text.size() < READ_TEXT_SIZE);
        FUZZ_CHECK(std::memcmp(text, model_text.data(), model_text.size()) == 0 &&
                   text[model_text.size()] == 0);
    }
    if (status == SUCCESS) {
        const void* end = std::memchr(text, 0, READ_TEXT_SIZE);
        FUZZ_CHECK(end != nullptr);
        const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - text);
        FUZZ_CHECK(length <= 35);
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            // M1 holds digits only; M2 digits and the alphanumeric set.
            if (layout.version == 1) FUZZ_CHECK(c >= '0' && c <= '9');
            if (layout.version == 2)
                FUZZ_CHECK(c != 0 && std::strchr(MODEL_ALPHANUMERIC, c) != nullptr);
        }
        std::memcpy(text_out.data(), text, length + 1);
    }
    delete[] text;
    return status;
}

// ---- Independent models of unmasking, extraction and the bit stream ----

inline bool model_mask_holds(std::uint16_t mask, std::uint32_t row, std::uint32_t column) {
    switch (mask) {
        case 0:
            return row % 2 == 0;
        case 1:
            return (row / 2 + column / 3) % 2 == 0;
        case 2:
            return ((row * column) % 2 + (row * column) % 3) % 2 == 0;
        default:
            return ((row + column) % 2 + (row * column) % 3) % 2 == 0;
    }
}

inline bool model_function_module(std::uint32_t x, std::uint32_t y) {
    return (x < 9 && y < 9) || x == 0 || y == 0;
}

// The sampled matrix with the data mask removed.
inline ModuleMatrix model_unmask(const ModuleMatrix& sampled, std::uint16_t side,
                                 std::uint16_t mask) {
    ModuleMatrix matrix = sampled;
    for (std::uint16_t y = 0; y < side; ++y) {
        for (std::uint16_t x = 0; x < side; ++x) {
            if (!model_function_module(x, y) && model_mask_holds(mask, y, x)) {
                matrix.bytes[3 * y + x / 8] ^= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return matrix;
}

// The codewords in placement order: two-module columns from the bottom right,
// up and down in turn, the 4-bit codeword of M1 and M3 in its high half.
inline std::uint16_t model_extract(const ModuleMatrix& matrix, std::uint16_t format,
                                   std::uint8_t* codewords) {
    const std::int32_t side = MODEL_FORMATS[format].side;
    const std::int32_t half = format == 0 ? 2 : format == 3 ? 10 : format == 4 ? 8 : -1;
    std::uint16_t count = 0;
    std::uint32_t value = 0;
    int bits = 0;
    for (std::int32_t right = side - 1, upward = 1; right >= 1; right -= 2, upward ^= 1) {
        for (std::int32_t step = 0; step < side; ++step) {
            const std::int32_t y = upward ? side - 1 - step : step;
            for (std::int32_t x = right; x >= right - 1; --x) {
                if (model_function_module(static_cast<std::uint32_t>(x),
                                          static_cast<std::uint32_t>(y)))
                    continue;
                value = value << 1 | (model_module(matrix, static_cast<std::uint16_t>(x),
                                                   static_cast<std::uint16_t>(y))
                                          ? 1
                                          : 0);
                ++bits;
                if (bits == 8 || (bits == 4 && count == half)) {
                    codewords[count++] = static_cast<std::uint8_t>(value << (8 - bits));
                    value = 0;
                    bits = 0;
                }
            }
        }
    }
    return count;
}

struct ModelStream {
    std::array<std::uint8_t, MAX_CODEWORDS + 1> data{};
    std::uint16_t size = 0;
    std::uint16_t byte_index = 0;
    std::uint16_t bit_index = 7;

    // The next `count` bits (1..13), or -1 when the read fails (the reader unchanged).
    std::int32_t read(std::uint16_t count) {
        const std::int32_t b = bit_index;
        const std::uint16_t i = byte_index;
        const std::int32_t low = data[i] & ((1 << (b + 1)) - 1);
        if (count < b + 1) {
            bit_index = static_cast<std::uint16_t>(b - count);
            return low >> (b + 1 - count);
        }
        if (count < b + 9) {
            if (i >= size) return -1;
            const std::int32_t rest = count - b - 1;
            byte_index = static_cast<std::uint16_t>(i + 1);
            bit_index = static_cast<std::uint16_t>(b + 8 - count);
            return low << rest | data[i + 1] >> (8 - rest);
        }
        if (i + 1 >= size) return -1;
        const std::int32_t rest = count - b - 9;
        byte_index = static_cast<std::uint16_t>(i + 2);
        bit_index = static_cast<std::uint16_t>(b + 16 - count);
        return low << (count - b - 1) | data[i + 1] << rest | data[i + 2] >> (8 - rest);
    }
};

// Decodes the data codewords as the reader must: 0 with the text, or 31;
// `used` in both cases.
inline ReadStatus model_bit_stream(const std::uint16_t* words, std::uint16_t format,
                                   std::string& text, std::uint16_t& used) {
    const FormatRow& row = MODEL_FORMATS[format];
    ModelStream stream;
    stream.size = row.data;
    for (std::uint16_t k = 0; k < row.data; ++k)
        stream.data[k] = static_cast<std::uint8_t>(words[k]);
    const std::uint16_t version = row.version;
    text.clear();
    ReadStatus status = SUCCESS;
    for (;;) {
        std::int32_t mode = 0;
        if (version > 1) mode = stream.read(static_cast<std::uint16_t>(version - 1));
        std::int32_t count = 0;
        if (mode < 0) {
            mode = 0;
        } else if (mode > 3) {
            status = BIT_STREAM_ERROR;
            break;
        } else {
            static constexpr std::uint16_t COUNT_BITS[4][4] = {
                {3, 4, 5, 6}, {0, 3, 4, 5}, {0, 0, 4, 5}, {0, 0, 3, 4}};
            count = stream.read(COUNT_BITS[mode][version - 1]);
            if (count < 0) {
                mode = 0;
                count = 0;
            }
        }
        if (mode == 0 && count == 0) break;
        const std::int32_t bits = mode == 0   ? 10 * (count / 3) + (count % 3 == 2   ? 7
                                                                    : count % 3 == 1 ? 4
                                                                                     : 0)
                                  : mode == 1 ? 11 * (count / 2) + (count % 2 == 1 ? 6 : 0)
                                  : mode == 2 ? 8 * count
                                              : 13 * count;
        const std::int32_t b = stream.bit_index;
        if (bits > b + 1 && stream.byte_index + (bits - b - 1 + 7) / 8 >= stream.size) {
            status = BIT_STREAM_ERROR;
            break;
        }
        bool failed = false;
        for (std::int32_t n = count; n > 0 && !failed;) {
            if (mode == 0) {
                const std::int32_t digits = n >= 3 ? 3 : n;
                const std::int32_t value = stream.read(digits == 3 ? 10 : digits == 2 ? 7 : 4);
                const std::int32_t limit = digits == 3 ? 999 : digits == 2 ? 99 : 9;
                if (value < 0 || value > limit) {
                    failed = true;
                    break;
                }
                if (digits == 3) text += static_cast<char>('0' + value / 100);
                if (digits >= 2) text += static_cast<char>('0' + value / 10 % 10);
                text += static_cast<char>('0' + value % 10);
                n -= digits;
            } else if (mode == 1) {
                const bool pair = n >= 2;
                const std::int32_t value = stream.read(pair ? 11 : 6);
                if (value < 0 || value >= (pair ? 2025 : 45)) {
                    failed = true;
                    break;
                }
                if (pair) text += MODEL_ALPHANUMERIC[value / 45];
                text += MODEL_ALPHANUMERIC[pair ? value % 45 : value];
                n -= pair ? 2 : 1;
            } else if (mode == 2) {
                const std::int32_t value = stream.read(8);
                if (value < 0) {
                    failed = true;
                    break;
                }
                text += static_cast<char>(value);
                --n;
            } else {
                const std::int32_t value = stream.read(13);
                if (value < 0) {
                    failed = true;
                    break;
                }
                std::int32_t w = value / 192 * 256 + value % 192;
                w += w + 0x8140 <= 0x9FFC ? 0x8140 : 0xC140;
                text += static_cast<char>(w >> 8);
                text += static_cast<char>(w & 0xFF);
                --n;
            }
        }
        if (failed) {
            status = BIT_STREAM_ERROR;
            break;
        }
    }
    used = static_cast<std::uint16_t>((stream.byte_index * 100 + row.data / 2) / row.data);
    return status;
}
