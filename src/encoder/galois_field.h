// GF(256) with the primitive polynomial 0x11D and alpha = 2: the field of the
// Reed-Solomon code, built at run time by the encoder and by the decoder.
#pragma once

#include <array>
#include <cstdint>

using FieldTable = std::array<std::int16_t, 256>;

// power_table[i] = alpha^i for i = 0..254 (entry 255 is never used);
// log_table[power_table[i]] = i, and log_table[0] = -1 marks the zero element.
void build_gf_tables(FieldTable& power_table, FieldTable& log_table);
