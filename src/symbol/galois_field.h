// GF(256) with the primitive polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11D) and
// alpha = 2: the field of the Reed-Solomon code, built once at compile time
// and shared by the encoder and the decoder.
#pragma once

#include <array>
#include <cstdint>

namespace glim {

using FieldTable = std::array<std::int16_t, 256>;

struct FieldTables {
    FieldTable power;  // power[i] = alpha^i for i = 0..254; entry 255 is never used
    FieldTable log;    // log[power[i]] = i; log[0] = -1 marks the zero element
};

constexpr FieldTables build_field_tables() {
    FieldTables t{};
    for (int i = 0; i < 8; ++i) {
        t.power[i] = static_cast<std::int16_t>(1 << i);
        t.log[1 << i] = static_cast<std::int16_t>(i);
    }
    // alpha^8 is the low eight bits of the primitive polynomial.
    t.power[8] = 0x1D;
    t.log[0x1D] = 8;
    for (int i = 9; i < 255; ++i) {
        const int previous = t.power[i - 1];
        const int next = previous >= 0x80 ? ((previous ^ 0x80) * 2) ^ 0x1D : previous * 2;
        t.power[i] = static_cast<std::int16_t>(next);
        t.log[next] = static_cast<std::int16_t>(i);
    }
    t.log[0] = -1;
    return t;
}

inline constexpr FieldTables GF_TABLES = build_field_tables();
inline constexpr const FieldTable& GF_POWER = GF_TABLES.power;
inline constexpr const FieldTable& GF_LOG = GF_TABLES.log;

static_assert(GF_POWER[8] == 0x1D && GF_POWER[254] == 0x8E && GF_LOG[2] == 1,
              "alpha^8 and alpha^254 of the 0x11D field");

}  // namespace glim
