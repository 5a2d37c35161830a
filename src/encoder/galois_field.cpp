// Power and logarithm tables of GF(256), primitive polynomial
// x^8 + x^4 + x^3 + x^2 + 1 (0x11D), alpha = 2.
#include "encoder/galois_field.h"

void build_gf_tables(FieldTable& power_table, FieldTable& log_table) {
    log_table.fill(0);
    power_table.fill(0);
    for (int i = 0; i < 8; ++i) {
        power_table[i] = static_cast<std::int16_t>(1 << i);
        log_table[1 << i] = static_cast<std::int16_t>(i);
    }
    // alpha^8 is the low eight bits of the primitive polynomial.
    power_table[8] = 0x1D;
    log_table[0x1D] = 8;
    for (int i = 9; i < 255; ++i) {
        const int previous = power_table[i - 1];
        const int next = previous >= 0x80 ? ((previous ^ 0x80) * 2) ^ 0x1D : previous * 2;
        power_table[i] = static_cast<std::int16_t>(next);
        log_table[next] = static_cast<std::int16_t>(i);
    }
    log_table[0] = -1;
}
