// Reed-Solomon decoder: seeded corruption at and beyond the reader's limits,
// errors in the EC codewords and the 4-bit codeword, and words that no
// codeword of the symbol lies near.
#include "decode/rs_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "decoder_support.h"
#include "encode/rs_encoder.h"

using namespace glim;
using namespace glim::reader_status;

namespace {

// A fixed-seed generator (xorshift32), the same on every platform.
struct Random {
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    std::uint16_t below(std::uint32_t bound) { return static_cast<std::uint16_t>(next() % bound); }
};

using Codewords = std::array<std::uint8_t, MAX_CODEWORDS>;
using Words = std::array<std::uint16_t, MAX_CODEWORDS>;

bool has_half_codeword(FormatNumber format) {
    return format == 0 || format == 3 || format == 4;
}

// A code word of `format`: random data (the 4-bit codeword's low half 0) and
// the writer's parity.
Codewords code_word(FormatNumber format, Random& random) {
    ModuleMatrix matrix{};
    const SymbolLayout layout = reader_layout(matrix, format, 0);
    Codewords data{};
    for (std::uint16_t k = 0; k < layout.data_codewords; ++k) {
        data[k] = static_cast<std::uint8_t>(random.next());
    }
    if (has_half_codeword(format)) data[layout.data_codewords - 1] &= 0xF0;
    Codewords word{};
    rs_encode(word, data, layout.data_codewords, layout.ec_codewords);
    return word;
}

// Changes `count` distinct codewords among [first, first + span) by non-zero values.
void corrupt(Codewords& word, std::uint16_t count, std::uint16_t first, std::uint16_t span,
             Random& random) {
    std::array<bool, MAX_CODEWORDS> hit{};
    for (std::uint16_t e = 0; e < count; ++e) {
        std::uint16_t place = static_cast<std::uint16_t>(first + random.below(span));
        while (hit[place]) place = static_cast<std::uint16_t>(first + (place - first + 1) % span);
        hit[place] = true;
        word[place] ^= static_cast<std::uint8_t>(1 + random.below(255));
    }
}

// All syndromes r(alpha^0) .. r(alpha^(E-1)) zero, by Horner over GF(256).
bool is_code_word(const Words& words, const SymbolLayout& layout) {
    const FieldTable& power = GF_POWER;
    const FieldTable& log = GF_LOG;
    for (int i = 0; i < layout.ec_codewords; ++i) {
        int sum = 0;
        for (int k = 0; k < layout.codeword_capacity; ++k) {
            const int product = sum == 0 ? 0 : power[(log[sum] + i) % 255];
            sum = product ^ words[k];
        }
        if (sum != 0) return false;
    }
    return true;
}

struct Correction {
    Status status;
    std::uint16_t count;
    Words words;
};

Correction correct(const SymbolLayout& layout, const Codewords& received) {
    Correction out{};
    out.words.fill(0xBEEF);
    out.count = 0xBEEF;
    out.status = correct_codewords(layout, received, out.words, out.count);
    return out;
}

void expect_delivered(const Correction& out, const Codewords& expected, std::uint16_t total) {
    for (std::uint16_t k = 0; k < total; ++k) EXPECT_EQ(out.words[k], expected[k]) << "word " << k;
    for (std::size_t k = total; k < MAX_CODEWORDS; ++k) EXPECT_EQ(out.words[k], 0xBEEF);
}

constexpr const char* NAMES[] = {"M1", "M2-L", "M2-M", "M3-L", "M3-M", "M4-L", "M4-M", "M4-Q"};

TEST(RsDecoder, UndamagedWordsPassUnchanged) {
    Random random{0x1234567};
    for (FormatNumber format = 0; format < 8; ++format) {
        SCOPED_TRACE(NAMES[format]);
        ModuleMatrix matrix{};
        const SymbolLayout layout = reader_layout(matrix, format, 0);
        const Codewords word = code_word(format, random);
        const Correction out = correct(layout, word);
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.count, 0);
        expect_delivered(out, word, layout.total_codewords);
    }
}

// Up to the reader's limit every pattern is corrected and counted; one more
// wrong codeword is always refused with 21 and the words go on uncorrected.
TEST(RsDecoder, CorrectsUpToTheReadersLimitAndRefusesOneMore) {
    const std::uint16_t limits[] = {0, 1, 2, 2, 3, 3, 4, 6};
    Random random{20261218};
    for (FormatNumber format = 0; format < 8; ++format) {
        ModuleMatrix matrix{};
        const SymbolLayout layout = reader_layout(matrix, format, 0);
        ASSERT_EQ(layout.correction_limit, limits[format]);
        for (std::uint16_t errors = 1; errors <= limits[format] + 1; ++errors) {
            SCOPED_TRACE(std::string(NAMES[format]) + " with " + std::to_string(errors) +
                         " wrong codewords");
            for (int trial = 0; trial < 200; ++trial) {
                const Codewords sent = code_word(format, random);
                Codewords received = sent;
                corrupt(received, errors, 0, layout.codeword_capacity, random);
                const Correction out = correct(layout, received);
                if (errors <= limits[format]) {
                    ASSERT_EQ(out.status, 0) << "trial " << trial;
                    ASSERT_EQ(out.count, errors);
                    expect_delivered(out, sent, layout.total_codewords);
                } else {
                    ASSERT_EQ(out.status, DATA_UNCORRECTABLE) << "trial " << trial;
                    ASSERT_EQ(out.count, errors);
                    expect_delivered(out, received, layout.total_codewords);
                }
            }
        }
    }
}

TEST(RsDecoder, WrongEcCodewordsAloneAreCorrectedAndCounted) {
    Random random{77};
    for (FormatNumber format = 1; format < 8; ++format) {
        SCOPED_TRACE(NAMES[format]);
        ModuleMatrix matrix{};
        const SymbolLayout layout = reader_layout(matrix, format, 0);
        const Codewords sent = code_word(format, random);
        Codewords received = sent;
        corrupt(received, layout.correction_limit, layout.data_codewords, layout.ec_codewords,
                random);
        const Correction out = correct(layout, received);
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.count, layout.correction_limit);
        expect_delivered(out, sent, layout.total_codewords);
    }
}

// A 4-bit codeword is a whole byte to the code: damage in either half of it
// is one wrong codeword.
TEST(RsDecoder, DamagedFourBitCodewordIsCorrectedAsAWholeByte) {
    Random random{4};
    for (const FormatNumber format : {FormatNumber{3}, FormatNumber{4}}) {
        for (const std::uint8_t change :
             {std::uint8_t{0x50}, std::uint8_t{0x0C}, std::uint8_t{0xFF}}) {
            SCOPED_TRACE(std::string(NAMES[format]) + " change " + std::to_string(change));
            ModuleMatrix matrix{};
            const SymbolLayout layout = reader_layout(matrix, format, 0);
            const Codewords sent = code_word(format, random);
            Codewords received = sent;
            received[layout.data_codewords - 1] ^= change;
            const Correction out = correct(layout, received);
            EXPECT_EQ(out.status, 0);
            EXPECT_EQ(out.count, 1);
            expect_delivered(out, sent, layout.total_codewords);
            EXPECT_EQ(out.words[layout.data_codewords - 1] & 0x0F, 0);
        }
    }
    // M1 only detects it.
    ModuleMatrix matrix{};
    const SymbolLayout m1 = reader_layout(matrix, 0, 0);
    const Codewords sent = code_word(0, random);
    Codewords received = sent;
    received[2] ^= 0x30;
    const Correction out = correct(m1, received);
    EXPECT_EQ(out.status, DATA_UNCORRECTABLE);
    EXPECT_EQ(out.count, 1);
    expect_delivered(out, received, 5);
}

// The words whose syndromes are those of an error just beyond the first
// codeword: zeros and then x^n mod g(x) in the EC codewords, n =
// codeword_capacity. The locator has a root outside the symbol; no code
// word of the symbol lies within the limit, so the words are refused with
// 22, not "corrected" at a place that is never delivered.
TEST(RsDecoder, LocatorRootOutsideTheSymbolIsADataError) {
    Random random{99};
    for (FormatNumber format = 1; format < 8; ++format) {
        SCOPED_TRACE(NAMES[format]);
        ModuleMatrix matrix{};
        const SymbolLayout layout = reader_layout(matrix, format, 0);
        const std::uint16_t n = layout.codeword_capacity;
        const std::uint16_t ec = layout.ec_codewords;
        // rs_encode of the data x^(n - E) over n - E + 1 bytes: 1, 0, ..., 0.
        std::array<std::uint8_t, MAX_CODEWORDS + 1> data{};
        data[0] = 1;
        std::array<std::uint8_t, MAX_CODEWORDS + 1> longer{};
        rs_encode(longer, data, static_cast<std::uint16_t>(n - ec + 1), ec);
        Codewords received{};
        for (std::uint16_t k = 0; k < ec; ++k) received[n - ec + k] = longer[n - ec + 1 + k];

        Correction out = correct(layout, received);
        EXPECT_EQ(out.status, DATA_ERROR);
        expect_delivered(out, received, layout.total_codewords);

        // With one more error inside the symbol, where the limit allows two.
        if (layout.correction_limit >= 2) {
            received[random.below(n)] ^= 0x5A;
            out = correct(layout, received);
            EXPECT_EQ(out.status, DATA_ERROR);
            expect_delivered(out, received, layout.total_codewords);
        }
    }
}

// Arbitrary words: a status of the table; refused words go on unchanged, and
// accepted ones are code words no more than the reported count away.
TEST(RsDecoder, ArbitraryWordsNeverComeOutAsFalseCodeWords) {
    Random random{0xC0FFEE};
    for (FormatNumber format = 0; format < 8; ++format) {
        SCOPED_TRACE(NAMES[format]);
        ModuleMatrix matrix{};
        const SymbolLayout layout = reader_layout(matrix, format, 0);
        int accepted = 0;
        for (int trial = 0; trial < 3000; ++trial) {
            Codewords received = code_word(format, random);
            // Mostly beyond the limit: up to half the codewords changed.
            corrupt(received,
                    static_cast<std::uint16_t>(random.below(layout.codeword_capacity / 2 + 1)), 0,
                    layout.codeword_capacity, random);
            const Correction out = correct(layout, received);
            ASSERT_TRUE(out.status == 0 || out.status == DATA_UNCORRECTABLE ||
                        out.status == DATA_ERROR);
            int changed = 0;
            for (std::uint16_t k = 0; k < layout.total_codewords; ++k) {
                if (out.words[k] != received[k]) ++changed;
            }
            if (out.status != 0) {
                ASSERT_EQ(changed, 0);
                continue;
            }
            ++accepted;
            ASSERT_TRUE(is_code_word(out.words, layout)) << "trial " << trial;
            ASSERT_LE(changed, out.count);
            ASSERT_LE(out.count, layout.correction_limit);
        }
        EXPECT_GT(accepted, 0);
    }
}

}  // namespace
