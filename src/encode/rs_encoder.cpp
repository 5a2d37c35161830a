// Reed-Solomon encoder: the generator polynomial is built on every call from
// the shared field tables, then the data polynomial is divided by the
// generator in a parity register that lies right behind the data in a
// 255-byte work buffer.
#include "encode/rs_encoder.h"

#include <algorithm>

#include "symbol/contract.h"

namespace glim {

void build_generator(std::uint16_t m, Generator& generator) {
    const FieldTable& power_table = GF_POWER;
    const FieldTable& log_table = GF_LOG;
    generator.fill(-1);
    if (m == 0 || m > MAX_EC_CODEWORDS) return;
    // Start from x + alpha^0 and multiply by (x + alpha^(m - 1 - i)) for each
    // further root, working on ordinary field values.
    generator[m] = 1;
    generator[m - 1] = 1;
    for (int i = m - 2; i >= 0; --i) {
        const int root = m - 1 - i;
        generator[i] = 1;
        for (int j = i + 1; j <= m - 1; ++j) {
            if (generator[j] != 0) {
                generator[j] = static_cast<std::int16_t>(
                    generator[j + 1] ^ power_table[(log_table[generator[j]] + root) % 255]);
            } else {
                generator[j] = generator[j + 1];
            }
        }
        generator[m] = power_table[(log_table[generator[m]] + root) % 255];
    }
    for (int j = 0; j <= m; ++j) generator[j] = log_table[generator[j]];
}

void rs_encode(std::span<std::uint8_t> codewords, std::span<const std::uint8_t> data,
               std::uint16_t k, std::uint16_t m) {
    GLIM_CONTRACT(m != 0 && m <= MAX_EC_CODEWORDS && k + m <= 255 && data.size() >= k &&
                  codewords.size() >= static_cast<std::size_t>(k + m));
    const FieldTable& power_table = GF_POWER;
    const FieldTable& log_table = GF_LOG;
    Generator generator{};
    build_generator(m, generator);

    std::array<std::uint8_t, 255> work{};
    std::copy_n(data.begin(), k, work.begin());
    std::uint8_t* const r = work.data() + k;
    for (std::uint16_t n = 0; n < k; ++n) {
        const int f = log_table[work[n] ^ r[0]];
        // With f = -1 the leading term cancels and the register only shifts.
        for (int j = 0; j + 1 < m; ++j) {
            r[j] = f == -1 || generator[j + 1] == -1
                       ? r[j + 1]
                       : static_cast<std::uint8_t>(r[j + 1] ^
                                                   power_table[(generator[j + 1] + f) % 255]);
        }
        r[m - 1] = f == -1 ? 0 : static_cast<std::uint8_t>(power_table[(generator[m] + f) % 255]);
    }
    std::copy_n(work.begin(), k + m, codewords.begin());
}

}  // namespace glim
