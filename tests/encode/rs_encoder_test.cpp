/*
 * Checks the Reed-Solomon encoder against a second, slower computation that uses none of its
 * tables. field_multiply serves plain_generator and both serve plain_remainder, whose results the
 * tests compare with build_generator and rs_encode. The two sides hold generators differently: the
 * helpers keep field values, while build_generator yields exponents that go through GF_POWER
 * before they are compared. The random data come from a fixed seed, so a failing case can be
 * repeated.
 */
#include "encode/rs_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

using namespace glim;

namespace {

// Field product by shift and add, reducing with 0x11D: independent of the tables.
std::uint8_t field_multiply(std::uint8_t a, std::uint8_t b) {
    unsigned product = 0;
    unsigned multiplicand = a;
    for (unsigned bits = b; bits != 0; bits >>= 1) {
        if ((bits & 1U) != 0) product ^= multiplicand;
        multiplicand <<= 1;
        // Reducing as soon as bit 8 appears keeps the multiplicand within one byte, so the product
        // needs no reduction of its own: 0x80 doubles to 0x100 and becomes 0x1D.
        if ((multiplicand & 0x100U) != 0) multiplicand ^= 0x11DU;
    }
    return static_cast<std::uint8_t>(product);
}

// (x - alpha^0)...(x - alpha^(m-1)) as field values, highest power first.
std::vector<std::uint8_t> plain_generator(int m) {
    std::vector<std::uint8_t> generator{1};
    std::uint8_t root = 1;
    for (int i = 0; i < m; ++i) {
        // Multiplying by (x - root) adds one coefficient, and subtraction is XOR in this field.
        // For m = 2 the list grows from {1} to {1, 1} to {1, 3, 2}.
        std::vector<std::uint8_t> next(generator.size() + 1, 0);
        for (std::size_t j = 0; j < generator.size(); ++j) {
            next[j] ^= generator[j];
            next[j + 1] ^= field_multiply(generator[j], root);
        }
        generator = next;
        root = field_multiply(root, 2);
    }
    return generator;
}

// Remainder of data(x) x^m divided by g(x), by long division, highest power first.
std::vector<std::uint8_t> plain_remainder(const std::vector<std::uint8_t>& data, int m) {
    const std::vector<std::uint8_t> generator = plain_generator(m);
    std::vector<std::uint8_t> dividend = data;
    dividend.resize(data.size() + static_cast<std::size_t>(m), 0);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The factor is copied because generator[0] is 1, so the first inner step turns
        // dividend[i] itself into zero.
        const std::uint8_t factor = dividend[i];
        for (std::size_t j = 0; j < generator.size(); ++j)
            dividend[i + j] ^= field_multiply(generator[j], factor);
    }
    return {dividend.end() - m, dividend.end()};
}

constexpr std::array<std::uint16_t, 6> EC_COUNTS{2, 5, 6, 8, 10, 14};

TEST(RsEncoderTest, GeneratorMatchesTheProductOfItsRoots) {
    const FieldTable& power_table = GF_POWER;
    Generator generator{};
    build_generator(2, generator);
    EXPECT_EQ(generator[0], 0);
    EXPECT_EQ(generator[1], 25);
    EXPECT_EQ(generator[2], 1);
    for (const std::uint16_t m : EC_COUNTS) {
        SCOPED_TRACE(m);
        build_generator(m, generator);
        const std::vector<std::uint8_t> expected = plain_generator(m);
        for (std::uint16_t j = 0; j <= m; ++j) {
            // The coefficient is used as a table index below, so -1 has to stop the test before
            // the lookup.
            ASSERT_NE(generator[j], -1);
            EXPECT_EQ(power_table[generator[j]], expected[j]) << "coefficient " << j;
        }
    }
}

TEST(RsEncoderTest, WorkedExampleOfM1) {
    const std::array<std::uint8_t, 3> data{0xA0, 0x62, 0x20};
    std::array<std::uint8_t, 5> codewords{};
    rs_encode(codewords, data, 3, 2);
    EXPECT_EQ(codewords, (std::array<std::uint8_t, 5>{0xA0, 0x62, 0x20, 0x7D, 0x9F}));
}

TEST(RsEncoderTest, ParityIsThePolynomialRemainderForRandomData) {
    std::mt19937 random(20261218);
    for (const std::uint16_t m : EC_COUNTS) {
        for (std::uint16_t k = 1; k <= 24; ++k) {
            SCOPED_TRACE(testing::Message() << "k " << k << " m " << m);
            std::vector<std::uint8_t> data(k);
            for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(random() & 0xFF);
            // Every third case starts with a zero byte and then cancels the
            // register's leading term: the register only shifts.
            if (k % 3 == 0) {
                data[0] = 0;
                if (k > 1) data[1] = 0;
            }
            // The parity bytes start as 0xCC, so an encoder that relied on zeroed output would
            // show a wrong remainder.
            std::vector<std::uint8_t> codewords(k + m, 0xCC);
            rs_encode(codewords, data, k, m);
            EXPECT_TRUE(std::equal(data.begin(), data.end(), codewords.begin()));
            const std::vector<std::uint8_t> parity(codewords.begin() + k, codewords.end());
            EXPECT_EQ(parity, plain_remainder(data, m));
        }
    }
}

TEST(RsEncoderDeathTest, CallsOutsideTheContractStopTheProcess) {
    // Each call breaks one rule: 0 and 15 are no accepted parity counts, 17 data bytes exceed the
    // 16 present although 19 codewords would fit, and 3 + 8 = 11 codewords exceed a span of 10.
    const std::array<std::uint8_t, 16> data{1, 2, 3};
    std::array<std::uint8_t, 24> codewords{};
    EXPECT_DEATH(rs_encode(codewords, data, 3, 0), "broken contract");
    EXPECT_DEATH(rs_encode(codewords, data, 3, 15), "broken contract");
    EXPECT_DEATH(rs_encode(codewords, data, 17, 2), "broken contract");  // data span too short
    EXPECT_DEATH(rs_encode(std::span<std::uint8_t>(codewords).first(10), data, 3, 8),
                 "broken contract");  // no room for parity
}

}  // namespace
