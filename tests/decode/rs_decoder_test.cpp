// Reed-Solomon decoder: seeded corruption at and beyond the reader's limits,
// errors in the EC codewords and the 4-bit codeword, and words that no
// codeword of the symbol lies near.
#include "decode/rs_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "decoder_support.h"
#include "encode/rs_encoder.h"
#include "support/status_print.h"

using namespace glim;
using enum glim::ReadStatus;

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

// The layout of `format` as the reader loads it; the corrector reads only its
// codeword counts and its limit.
SymbolLayout layout_of(FormatNumber format) {
    ModuleMatrix matrix{};
    SymbolLayout layout = reader_layout(matrix, format, 0);
    layout.modules = nullptr;
    return layout;
}

// A code word of `format`: random data (the 4-bit codeword's low half 0) and
// the writer's parity.
Codewords code_word(FormatNumber format, Random& random) {
    const SymbolLayout layout = layout_of(format);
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
    ReadStatus status;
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

// The correction of `received` ends with `status`, counts `count` wrong
// codewords (unless nullopt) and delivers `delivered`'s first total_codewords
// words, writing nothing past them.
testing::AssertionResult corrects_to(const SymbolLayout& layout, const Codewords& received,
                                     ReadStatus status, std::optional<std::uint16_t> count,
                                     const Codewords& delivered) {
    const Correction out = correct(layout, received);
    if (out.status != status) {
        return testing::AssertionFailure()
               << "status " << code(out.status) << ", not " << code(status);
    }
    if (count && out.count != *count) {
        return testing::AssertionFailure() << "count " << out.count << ", not " << *count;
    }
    for (std::size_t k = 0; k < MAX_CODEWORDS; ++k) {
        const std::uint16_t expected = k < layout.total_codewords ? delivered[k] : 0xBEEF;
        if (out.words[k] != expected) {
            return testing::AssertionFailure()
                   << "word " << k << " is " << out.words[k] << ", not " << expected;
        }
    }
    return testing::AssertionSuccess();
}

constexpr const char* NAMES[] = {"M1", "M2-L", "M2-M", "M3-L", "M3-M", "M4-L", "M4-M", "M4-Q"};

TEST(RsDecoder, UndamagedWordsPassUnchanged) {
    Random random{0x1234567};
    for (FormatNumber format = 0; format < 8; ++format) {
        SCOPED_TRACE(NAMES[format]);
        const Codewords word = code_word(format, random);
        EXPECT_TRUE(corrects_to(layout_of(format), word, SUCCESS, 0, word));
    }
}

// Up to the reader's limit every pattern is corrected and counted; one more
// wrong codeword is always refused with 21 and the words go on uncorrected.
TEST(RsDecoder, CorrectsUpToTheReadersLimitAndRefusesOneMore) {
    const std::uint16_t limits[] = {0, 1, 2, 2, 3, 3, 4, 6};
    Random random{20261218};
    for (FormatNumber format = 0; format < 8; ++format) {
        const SymbolLayout layout = layout_of(format);
        ASSERT_EQ(layout.correction_limit, limits[format]);
        for (std::uint16_t errors = 1; errors <= limits[format] + 1; ++errors) {
            SCOPED_TRACE(std::string(NAMES[format]) + " with " + std::to_string(errors) +
                         " wrong codewords");
            for (int trial = 0; trial < 200; ++trial) {
                const Codewords sent = code_word(format, random);
                Codewords received = sent;
                corrupt(received, errors, 0, layout.codeword_capacity, random);
                const bool within = errors <= limits[format];
                ASSERT_TRUE(corrects_to(layout, received, within ? SUCCESS : DATA_UNCORRECTABLE,
                                        errors, within ? sent : received))
                    << "trial " << trial;
            }
        }
    }
}

TEST(RsDecoder, WrongEcCodewordsAloneAreCorrectedAndCounted) {
    Random random{77};
    for (FormatNumber format = 1; format < 8; ++format) {
        SCOPED_TRACE(NAMES[format]);
        const SymbolLayout layout = layout_of(format);
        const Codewords sent = code_word(format, random);
        Codewords received = sent;
        corrupt(received, layout.correction_limit, layout.data_codewords, layout.ec_codewords,
                random);
        EXPECT_TRUE(corrects_to(layout, received, SUCCESS, layout.correction_limit, sent));
    }
}

// A 4-bit codeword is a whole byte to the code: damage in either half of it
// is one wrong codeword, and the repaired word has its low half 0 again, as
// sent.
TEST(RsDecoder, DamagedFourBitCodewordIsCorrectedAsAWholeByte) {
    Random random{4};
    for (const FormatNumber format : {FormatNumber{3}, FormatNumber{4}}) {
        for (const std::uint8_t change :
             {std::uint8_t{0x50}, std::uint8_t{0x0C}, std::uint8_t{0xFF}}) {
            SCOPED_TRACE(std::string(NAMES[format]) + " change " + std::to_string(change));
            const SymbolLayout layout = layout_of(format);
            const Codewords sent = code_word(format, random);
            Codewords received = sent;
            received[layout.data_codewords - 1] ^= change;
            EXPECT_TRUE(corrects_to(layout, received, SUCCESS, 1, sent));
        }
    }
    // M1 only detects it.
    const Codewords sent = code_word(0, random);
    Codewords received = sent;
    received[2] ^= 0x30;
    EXPECT_TRUE(corrects_to(layout_of(0), received, DATA_UNCORRECTABLE, 1, received));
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
        const SymbolLayout layout = layout_of(format);
        const std::uint16_t n = layout.codeword_capacity;
        const std::uint16_t ec = layout.ec_codewords;
        // rs_encode of the data x^(n - E) over n - E + 1 bytes: 1, 0, ..., 0.
        std::array<std::uint8_t, MAX_CODEWORDS + 1> data{};
        data[0] = 1;
        std::array<std::uint8_t, MAX_CODEWORDS + 1> longer{};
        rs_encode(longer, data, static_cast<std::uint16_t>(n - ec + 1), ec);
        Codewords received{};
        for (std::uint16_t k = 0; k < ec; ++k) received[n - ec + k] = longer[n - ec + 1 + k];

        EXPECT_TRUE(corrects_to(layout, received, DATA_ERROR, std::nullopt, received));

        // With one more error inside the symbol, where the limit allows two.
        if (layout.correction_limit >= 2) {
            received[random.below(n)] ^= 0x5A;
            EXPECT_TRUE(corrects_to(layout, received, DATA_ERROR, std::nullopt, received));
        }
    }
}

// Arbitrary words: a status of the table; refused words go on unchanged, and
// accepted ones are code words no more than the reported count away.
TEST(RsDecoder, ArbitraryWordsNeverComeOutAsFalseCodeWords) {
    Random random{0xC0FFEE};
    for (FormatNumber format = 0; format < 8; ++format) {
        SCOPED_TRACE(NAMES[format]);
        const SymbolLayout layout = layout_of(format);
        int accepted = 0;
        for (int trial = 0; trial < 3000; ++trial) {
            Codewords received = code_word(format, random);
            // Mostly beyond the limit: up to half the codewords changed.
            corrupt(received,
                    static_cast<std::uint16_t>(random.below(layout.codeword_capacity / 2 + 1)), 0,
                    layout.codeword_capacity, random);
            const Correction out = correct(layout, received);
            ASSERT_TRUE(out.status == SUCCESS || out.status == DATA_UNCORRECTABLE ||
                        out.status == DATA_ERROR);
            int changed = 0;
            for (std::uint16_t k = 0; k < layout.total_codewords; ++k) {
                if (out.words[k] != received[k]) ++changed;
            }
            if (out.status != SUCCESS) {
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
