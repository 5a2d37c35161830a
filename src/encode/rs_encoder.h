// Reed-Solomon encoder: appends the error correction codewords of the
// systematic code of ISO/IEC 18004 over GF(256) to the data codewords.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "symbol/galois_field.h"
#include "symbol/symbol_parameters.h"

namespace glim {

// Most error correction codewords of any Micro QR symbol (M4-Q).
constexpr std::uint16_t MAX_EC_CODEWORDS = 14;

// Generator polynomial in log form, generator[0] for x^m down to generator[m]
// for x^0; -1 stands for a zero coefficient.
using Generator = std::array<std::int16_t, MAX_EC_CODEWORDS + 1>;

// g(x) = (x - alpha^0)(x - alpha^1)...(x - alpha^(m-1)) for m = 1..14, in log
// form (generator[0] = 0, the leading coefficient 1). For m outside 1..14
// every entry is -1.
void build_generator(std::uint16_t m, Generator& generator);

// Writes the k data bytes of `data` and then their m parity bytes, the
// remainder of data(x) x^m divided by g(x), to `codewords`. The caller keeps
// m within 1..14, k + m within 255 and the spans at least k and k + m long;
// a call that does not is a broken contract and stops the process.
void rs_encode(std::span<std::uint8_t> codewords, std::span<const std::uint8_t> data,
               std::uint16_t k, std::uint16_t m);

}  // namespace glim
