// Format information of a sampled symbol: the 15 modules along row 8 and
// column 8 are unmasked, corrected with the (15,5) BCH code over GF(16) and
// turned into the symbol number and mask pattern of the decoder's layout.
#include "decode/format_info.h"

#include "symbol/module_geometry.h"

namespace glim {

namespace {

// GF(16) with the primitive polynomial x^4 + x + 1. Elements are handled by
// their logarithm 0..14; NO_LOG marks the zero element.
constexpr int FIELD_ORDER = 15;
constexpr int NO_LOG = -1;

using PowerTable = std::array<std::uint8_t, FIELD_ORDER>;

// alpha^0..alpha^14 as coefficient bits of 1, alpha, alpha^2, alpha^3.
PowerTable build_powers() {
    PowerTable powers{};
    powers[0] = 1;
    for (int i = 1; i < FIELD_ORDER; ++i) {
        int next = powers[i - 1] << 1;
        if ((next & 0x10) != 0) next ^= 0x13;  // alpha^4 = alpha + 1
        powers[i] = static_cast<std::uint8_t>(next);
    }
    return powers;
}

// Logarithm of a field element by searching the table; NO_LOG for zero.
int log_of(const PowerTable& powers, int vector) {
    for (int i = 0; i < FIELD_ORDER; ++i) {
        if (powers[i] == vector) return i;
    }
    return NO_LOG;
}

int vector_of(const PowerTable& powers, int log) {
    return log == NO_LOG ? 0 : powers[log];
}

int multiply(int log_a, int log_b) {
    if (log_a == NO_LOG || log_b == NO_LOG) return NO_LOG;
    return (log_a + log_b) % FIELD_ORDER;
}

int add(const PowerTable& powers, int log_a, int log_b) {
    return log_of(powers, vector_of(powers, log_a) ^ vector_of(powers, log_b));
}

int power(int log_a, int exponent) {
    if (log_a == NO_LOG) return NO_LOG;
    return (log_a * exponent) % FIELD_ORDER;
}

// Syndrome r(alpha^k) of the received word, as a logarithm.
int syndrome(const PowerTable& powers, const std::array<std::uint8_t, 15>& bits, int k) {
    int sum = 0;
    for (int i = 0; i < FIELD_ORDER; ++i) {
        if (bits[i] != 0) sum ^= powers[(k * i) % FIELD_ORDER];
    }
    return log_of(powers, sum);
}

// Bounded-distance decoding up to two errors; false leaves `bits` unchanged.
bool correct_up_to_two(const PowerTable& powers, std::array<std::uint8_t, 15>& bits) {
    const int s1 = syndrome(powers, bits, 1);
    const int s3 = syndrome(powers, bits, 3);
    const int s5 = syndrome(powers, bits, 5);
    const int a = add(powers, power(s1, 3), s3);
    const int b = add(powers, multiply(power(s1, 2), s3), s5);

    if (a == NO_LOG && b == NO_LOG) {
        if (s1 == NO_LOG) return true;
        bits[s1] ^= 1;  // one error, at the position log S1
        return true;
    }
    if (a == NO_LOG || b == NO_LOG) return false;

    // sigma(x) = x^3 + sigma1 x^2 + sigma2 x + sigma3; its roots alpha^i are
    // the error positions i.
    const int sigma1 = s1;
    const int sigma2 = (b - a + FIELD_ORDER) % FIELD_ORDER;
    const int sigma3 = add(powers, a, multiply(s1, sigma2));
    std::array<int, 3> positions{};
    int found = 0;
    for (int i = 0; i < FIELD_ORDER; ++i) {
        const int value = powers[(3 * i) % FIELD_ORDER] ^
                          vector_of(powers, multiply(sigma1, 2 * i % FIELD_ORDER)) ^
                          vector_of(powers, multiply(sigma2, i)) ^ vector_of(powers, sigma3);
        if (value == 0) {
            if (found < 3) positions[found] = i;
            ++found;
        }
    }
    if (found != 2) return false;
    bits[positions[0]] ^= 1;
    bits[positions[1]] ^= 1;
    return true;
}

}  // namespace

bool correct_format_bits(std::array<std::uint8_t, 15>& bits) {
    const PowerTable powers = build_powers();
    std::array<std::uint8_t, 15> trial = bits;
    if (!correct_up_to_two(powers, trial)) return false;
    bits = trial;
    return true;
}

ReadStatus decode_format_info(const ModuleMatrix& modules, FormatBits& format_bits,
                              std::uint16_t matrix_width) {
    const std::size_t stride = (static_cast<std::size_t>(matrix_width) + 7) / 8;
    std::array<std::uint8_t, 15> bits{};
    for (std::uint16_t k = 0; k < 15; ++k) {
        const ModulePosition at = format_module(k);
        const std::size_t index = stride * at.y + at.x / 8;
        if (index < modules.bytes.size()) bits[k] = (modules.bytes[index] >> (7 - at.x % 8)) & 1;
    }
    for (std::size_t i = 0; i < 15; ++i) bits[i] ^= (FORMAT_MASK >> i) & 1;

    const bool corrected = correct_format_bits(bits);
    for (std::size_t i = 0; i < 5; ++i) format_bits.bits[i] = bits[10 + i];
    return corrected ? ReadStatus::SUCCESS : ReadStatus::FORMAT_UNCORRECTABLE;
}

void load_symbol_parameters(SymbolLayout& layout, const FormatBits& format_bits) {
    const auto one = [&format_bits](std::size_t i) { return format_bits.bits[i] == 1 ? 1 : 0; };
    const auto format = static_cast<FormatNumber>(4 * one(4) + 2 * one(3) + one(2));
    load_layout_row(layout, format, CorrectionColumn::READER);
    layout.mask_pattern = static_cast<std::uint16_t>(2 * one(1) + one(0));
}

}  // namespace glim
