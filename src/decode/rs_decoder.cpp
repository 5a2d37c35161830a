// Reed-Solomon correction of the codewords read from a symbol: syndromes,
// Berlekamp's iterative algorithm for the error locator, Chien search for its
// roots, Forney's formula for the error values and a last check that the
// result is a code word, within the reader's limit.
#include "decode/rs_decoder.h"

#include <array>

#include "symbol/galois_field.h"

namespace glim {

namespace {

constexpr int FIELD_ORDER = 255;
// Most EC codewords of any format (M4-Q), and the coefficients of a locator
// of that degree.
constexpr int MAX_EC = 14;
constexpr int MAX_TERMS = MAX_EC + 1;
// The Chien search keeps at most this many roots; correction_limit is at most 6.
constexpr int MAX_ROOTS = 8;

using Polynomial = std::array<std::uint8_t, MAX_TERMS>;
using Received = std::array<std::uint8_t, FIELD_ORDER>;
using Syndromes = std::array<int, MAX_EC + 1>;  // S_1..S_E at 1..E

int mul(int a, int b) {
    if (a == 0 || b == 0) return 0;
    return GF_POWER[(GF_LOG[a] + GF_LOG[b]) % FIELD_ORDER];
}
int div(int a, int b) {
    if (a == 0 || b == 0) return 0;
    return GF_POWER[(GF_LOG[a] - GF_LOG[b] + FIELD_ORDER) % FIELD_ORDER];
}
int alpha(int exponent) {
    return GF_POWER[exponent % FIELD_ORDER];
}

// r(alpha^k) of the received polynomial r (coefficient j = r[j]).
int evaluate_received(const Received& r, int n, int k) {
    int sum = 0;
    for (int j = 0; j < n; ++j) {
        if (r[j] != 0) sum ^= GF_POWER[(k * j + GF_LOG[r[j]]) % FIELD_ORDER];
    }
    return sum;
}

// Delivers r in codeword order: word k = r[T - 1 - k].
void deliver(const Received& r, int total, std::span<std::uint16_t> corrected_words) {
    for (int k = 0; k < total; ++k) corrected_words[k] = r[total - 1 - k];
}

// syndrome[i] = S_i = r(alpha^(i-1)), i = 1..E; the code's roots are
// alpha^0..alpha^(E-1). True when every syndrome is zero.
bool compute_syndromes(const Received& r, int n, int ec, Syndromes& syndrome) {
    bool clean = true;
    for (int i = 1; i <= ec; ++i) {
        syndrome[i] = evaluate_received(r, n, i - 1);
        if (syndrome[i] != 0) clean = false;
    }
    return clean;
}

// Berlekamp's iteration, rows u = 0..E+1: discrepancy d, locator sigma (E+1
// coefficients, sigma[u][0] = 1), its degree L and g = u - 1 - L. It stops
// once the degree passes the limit. Gives the locator's degree.
int berlekamp_massey(const Syndromes& syndrome, int ec, int limit, Polynomial& locator) {
    std::array<int, MAX_EC + 2> d{};
    std::array<Polynomial, MAX_EC + 2> sigma{};
    std::array<int, MAX_EC + 2> degree{};
    std::array<int, MAX_EC + 2> g{};
    sigma[0][0] = 1;
    sigma[1][0] = 1;
    d[0] = 1;
    d[1] = syndrome[1];
    g[0] = -1;
    g[1] = 0;
    int u = 0;
    do {
        ++u;
        if (d[u] == 0) {
            sigma[u + 1] = sigma[u];
            degree[u + 1] = degree[u];
        } else {
            // The earlier row with a non-zero discrepancy and the largest g;
            // among equal g the later row stays.
            int q = u - 1;
            while (d[q] == 0 && q > 0) --q;
            if (q > 0) {
                for (int j = q - 1; j >= 0; --j) {
                    if (d[j] != 0 && g[j] > g[q]) q = j;
                }
            }
            const int factor = div(d[u], d[q]);
            const int shift = u - q;
            sigma[u + 1] = sigma[u];
            for (int i = 0; i + shift < MAX_TERMS && i <= degree[q]; ++i) {
                sigma[u + 1][i + shift] ^= static_cast<std::uint8_t>(mul(factor, sigma[q][i]));
            }
            degree[u + 1] = degree[u] > degree[q] + shift ? degree[u] : degree[q] + shift;
        }
        g[u + 1] = u - degree[u + 1];
        if (u < ec) {
            int next = syndrome[u + 1];
            for (int i = 1; i <= degree[u + 1] && i <= u; ++i) {
                next ^= mul(sigma[u + 1][i], syndrome[u + 1 - i]);
            }
            d[u + 1] = next;
        }
    } while (u < ec && degree[u + 1] <= limit);
    locator = sigma[u + 1];
    return degree[u + 1];
}

// Chien search: sigma(alpha^i) = 0 marks an error at coefficient 255 - i.
// True when the locator has exactly `errors` roots, all on the n codewords;
// a root beyond them points outside the symbol, so the word is not within
// reach of any code word.
bool chien_search(const Polynomial& locator, int errors, int n, std::array<int, MAX_ROOTS>& roots) {
    int root_count = 0;
    for (int i = 1; i <= FIELD_ORDER; ++i) {
        int value = 1;
        for (int j = 1; j <= errors; ++j) value ^= mul(locator[j], alpha(i * j));
        if (value == 0) {
            if (root_count == MAX_ROOTS) return false;
            roots[root_count++] = i;
        }
    }
    if (root_count != errors) return false;
    for (int k = 0; k < root_count; ++k) {
        if (FIELD_ORDER - roots[k] >= n) return false;
    }
    return true;
}

// Forney's formula: the error value at each root, added into `fixed`. False
// when a denominator vanishes.
bool apply_forney(const Syndromes& syndrome, const Polynomial& locator, int errors,
                  const std::array<int, MAX_ROOTS>& roots, Received& fixed) {
    // Error evaluator z_1..z_L (z_0 = 1).
    std::array<int, MAX_TERMS> z{};
    for (int i = 1; i <= errors; ++i) {
        int value = syndrome[i] ^ locator[i];
        for (int j = 1; j < i; ++j) value ^= mul(syndrome[j], locator[i - j]);
        z[i] = value;
    }
    for (int k = 0; k < errors; ++k) {
        const int t = roots[k];
        const int position = FIELD_ORDER - t;
        int e = 1;
        for (int j = 1; j <= errors; ++j) e ^= mul(z[j], alpha(j * t));
        if (e == 0) continue;
        // Divided by alpha^t (the syndromes start at alpha^0), then by the
        // product over the other roots of (1 + alpha^(p' + t)).
        e = mul(e, alpha(254 * t));
        for (int other = 0; other < errors; ++other) {
            if (other == k) continue;
            const int other_position = FIELD_ORDER - roots[other];
            const int term = 1 ^ alpha(other_position + t);
            if (term == 0) return false;
            e = div(e, term);
        }
        fixed[position] = static_cast<std::uint8_t>(fixed[position] ^ e);
    }
    return true;
}

// The corrected word must be a code word; otherwise the errors were not what
// the locator took them for.
bool is_code_word(const Received& fixed, int n, int ec) {
    for (int i = 1; i <= ec; ++i) {
        if (evaluate_received(fixed, n, i - 1) != 0) return false;
    }
    return true;
}

}  // namespace

ReadStatus correct_codewords(const SymbolLayout& layout,
                             std::span<const std::uint8_t> codeword_bytes,
                             std::span<std::uint16_t> corrected_words,
                             std::uint16_t& corrected_count) {
    const int n = layout.codeword_capacity;
    const int total = layout.total_codewords;
    const int ec = layout.ec_codewords;
    const int limit = layout.correction_limit;
    corrected_count = 0;
    if (n > static_cast<int>(codeword_bytes.size()) || total > n ||
        total > static_cast<int>(corrected_words.size()) || ec > MAX_EC || ec < 1 ||
        2 * limit > ec || n > FIELD_ORDER) {
        return ReadStatus::DATA_ERROR;
    }

    // The first codeword is the highest power of the received polynomial.
    Received r{};
    for (int k = 0; k < n; ++k) r[n - 1 - k] = codeword_bytes[k];

    Syndromes syndrome{};
    if (compute_syndromes(r, n, ec, syndrome)) {
        deliver(r, total, corrected_words);
        return ReadStatus::SUCCESS;
    }
    Polynomial locator{};
    const int errors = berlekamp_massey(syndrome, ec, limit, locator);
    corrected_count = static_cast<std::uint16_t>(errors);
    if (errors > limit) {
        deliver(r, total, corrected_words);
        return ReadStatus::DATA_UNCORRECTABLE;
    }
    std::array<int, MAX_ROOTS> roots{};
    Received fixed = r;
    if (!chien_search(locator, errors, n, roots) ||
        !apply_forney(syndrome, locator, errors, roots, fixed) || !is_code_word(fixed, n, ec)) {
        deliver(r, total, corrected_words);
        return ReadStatus::DATA_ERROR;
    }
    deliver(fixed, total, corrected_words);
    return ReadStatus::SUCCESS;
}

}  // namespace glim
