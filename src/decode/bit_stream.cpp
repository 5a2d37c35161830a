// The data codewords as a Micro QR bit stream (ISO/IEC 18004, 7.4): segments
// of mode indicator, character count indicator and data in numeric,
// alphanumeric, byte or kanji mode, decoded into the reader's text buffer.
#include "decode/bit_stream.h"

#include <algorithm>
#include <array>

#include "symbol/data_modes.h"

namespace glim {

namespace {

constexpr std::uint16_t READ_FAILED = 0xFFFF;
// Most data codewords of any format (M4-L), and the zero byte behind them.
constexpr std::uint16_t MAX_DATA_CODEWORDS = 16;

struct BitReader {
    const std::uint8_t* data;  // size data bytes and one zero byte
    std::uint16_t size;
    std::uint16_t version;  // 1..4
    char* text;             // READ_TEXT_SIZE bytes
    std::uint16_t length;
    Mode mode;
    std::uint16_t byte_index;
    std::uint16_t bit_index;  // 7 (most significant) .. 0
    std::uint16_t char_count;
    TextSegments* segments;  // or null: nobody asked
    std::uint16_t end_byte;  // where the terminator (or the end of the data) begins
    std::uint16_t end_bit;
};

// The next `count` (1..13) bits, most significant first; READ_FAILED leaves
// the reader unchanged. Bits that lie wholly in the current byte are read
// even when it is the zero byte behind the data.
std::uint16_t read_bits(BitReader& reader, std::uint16_t count) {
    const std::uint32_t b = reader.bit_index;
    const std::uint32_t i = reader.byte_index;
    const std::uint32_t low_mask = (1u << (b + 1)) - 1;
    std::uint32_t value = 0;
    if (count < b + 1) {
        value = (reader.data[i] & low_mask) >> (b + 1 - count);
        reader.bit_index = static_cast<std::uint16_t>(b - count);
    } else if (count < b + 9) {
        if (i >= reader.size) return READ_FAILED;
        const std::uint32_t rest = count - b - 1;
        value = ((reader.data[i] & low_mask) << rest) | (reader.data[i + 1] >> (8 - rest));
        reader.byte_index = static_cast<std::uint16_t>(i + 1);
        reader.bit_index = static_cast<std::uint16_t>(b + 8 - count);
    } else if (count < b + 17) {
        if (i + 1 >= reader.size) return READ_FAILED;
        const std::uint32_t rest = count - b - 9;
        value = ((reader.data[i] & low_mask) << (8 + rest)) | (reader.data[i + 1] << rest) |
                (reader.data[i + 2] >> (8 - rest));
        reader.byte_index = static_cast<std::uint16_t>(i + 2);
        reader.bit_index = static_cast<std::uint16_t>(b + 16 - count);
    } else {
        return READ_FAILED;
    }
    return static_cast<std::uint16_t>(value);
}

// Mode indicator of 0, 1, 2 or 3 bits for M1..M4; M1 is always numeric.
std::uint16_t read_mode_indicator(BitReader& reader) {
    if (reader.version <= 1) return static_cast<std::uint16_t>(Mode::NUMERIC);
    return read_bits(reader, mode_indicator_bits(reader.version));
}

// Character count indicator of the current mode (0..3) and version. M2
// carries only numeric and alphanumeric segments, so every width asked for
// is one the symbology defines.
std::uint16_t read_char_count(BitReader& reader) {
    return read_bits(reader, char_count_bits(reader.mode, reader.version));
}

// Whether the data bits of the current segment end inside the data bytes.
bool segment_fits(const BitReader& reader) {
    const std::uint32_t n = reader.char_count;
    std::uint32_t bits = 0;
    switch (reader.mode) {
        case Mode::NUMERIC:
            bits = 10 * (n / 3) + (n % 3 == 2 ? 7 : n % 3 == 1 ? 4 : 0);
            break;
        case Mode::ALPHANUMERIC:
            bits = 11 * (n / 2) + (n % 2 == 1 ? 6 : 0);
            break;
        case Mode::BYTE:
            bits = 8 * n;
            break;
        default:
            bits = 13 * n;
            break;
    }
    const std::uint32_t b = reader.bit_index;
    if (bits <= b + 1) return true;
    return reader.byte_index + (bits - b - 1 + 7) / 8 < reader.size;
}

// Appends one text byte, always leaving room for the terminating zero.
bool append(BitReader& reader, std::uint32_t byte) {
    if (reader.length + 1 >= READ_TEXT_SIZE) return false;
    reader.text[reader.length++] = static_cast<char>(static_cast<unsigned char>(byte));
    return true;
}

// Groups of three digits in 10 bits, a last pair in 7 bits or a last digit in
// 4 bits; a group value beyond its digits (1000, 100, 10 or more) fails.
std::uint16_t decode_numeric(BitReader& reader) {
    std::uint16_t n = reader.char_count;
    while (n > 0) {
        const std::uint16_t digits = n >= 3 ? 3 : n;
        const std::uint16_t width = digits == 3 ? 10 : digits == 2 ? 7 : 4;
        const std::uint16_t limit = digits == 3 ? 1000 : digits == 2 ? 100 : 10;
        const std::uint16_t v = read_bits(reader, width);
        if (v == READ_FAILED || v >= limit) return 1;
        if (digits == 3 && !append(reader, 0x30 + v / 100)) return 1;
        if (digits >= 2 && !append(reader, 0x30 + (v % 100) / 10)) return 1;
        if (!append(reader, 0x30 + v % 10)) return 1;
        n = static_cast<std::uint16_t>(n - digits);
    }
    return 0;
}

// Pairs of characters in 11 bits (45 v1 + v2), a last one in 6 bits; values
// beyond the 45 characters fail.
std::uint16_t decode_alphanumeric(BitReader& reader) {
    std::uint16_t n = reader.char_count;
    while (n >= 2) {
        const std::uint16_t v = read_bits(reader, 11);
        if (v == READ_FAILED || v >= 45 * 45) return 1;
        if (!append(reader, static_cast<unsigned char>(ALPHANUMERIC_TABLE[v / 45]))) return 1;
        if (!append(reader, static_cast<unsigned char>(ALPHANUMERIC_TABLE[v % 45]))) return 1;
        n = static_cast<std::uint16_t>(n - 2);
    }
    if (n == 1) {
        const std::uint16_t v = read_bits(reader, 6);
        if (v == READ_FAILED || v >= 45) return 1;
        if (!append(reader, static_cast<unsigned char>(ALPHANUMERIC_TABLE[v]))) return 1;
    }
    return 0;
}

// Eight bits a byte, copied unchanged; a count of 0 holds no byte.
std::uint16_t decode_byte(BitReader& reader) {
    for (std::uint16_t n = reader.char_count; n > 0; --n) {
        const std::uint16_t v = read_bits(reader, 8);
        if (v == READ_FAILED || !append(reader, v)) return 1;
    }
    return 0;
}

// Thirteen bits a character, back into a Shift_JIS code of the range
// 0x8140..0x9FFC or 0xE040..0xEBBF; a count of 0 holds no character.
std::uint16_t decode_kanji(BitReader& reader) {
    for (std::uint16_t n = reader.char_count; n > 0; --n) {
        const std::uint16_t v = read_bits(reader, 13);
        if (v == READ_FAILED) return 1;
        std::uint32_t w = (v / 192u) * 256u + v % 192u;
        w += w + 0x8140u <= 0x9FFCu ? 0x8140u : 0xC140u;
        if (!append(reader, w >> 8) || !append(reader, w & 0xFF)) return 1;
    }
    return 0;
}

// Notes the segment just decoded, from `start` to the text's end, when the
// caller asked and it added text.
void record_segment(BitReader& reader, std::uint16_t start) {
    TextSegments* list = reader.segments;
    if (list == nullptr || reader.length == start || list->count >= MAX_TEXT_SEGMENTS) return;
    list->segments[list->count++] = {reader.mode, static_cast<std::uint8_t>(start),
                                     static_cast<std::uint8_t>(reader.length - start)};
}

// The segments up to the terminator or the end of the data; false on failure.
bool decode_segments(BitReader& reader) {
    reader.text[0] = 0;
    reader.length = 0;
    while (true) {
        reader.end_byte = reader.byte_index;
        reader.end_bit = reader.bit_index;
        const std::uint16_t mode = read_mode_indicator(reader);
        if (mode == READ_FAILED) {
            reader.mode = Mode::NUMERIC;
            reader.char_count = 0;
        } else if (mode <= static_cast<std::uint16_t>(Mode::KANJI)) {
            reader.mode = static_cast<Mode>(mode);
            const std::uint16_t count = read_char_count(reader);
            if (count == READ_FAILED) {
                reader.mode = Mode::NUMERIC;
                reader.char_count = 0;
            } else {
                reader.char_count = count;
            }
        } else {
            return false;
        }
        // A numeric segment of no characters is the terminator, or the data ran out.
        if (reader.mode == Mode::NUMERIC && reader.char_count == 0) {
            reader.text[reader.length] = 0;
            return true;
        }
        if (!segment_fits(reader)) return false;
        const std::uint16_t start = reader.length;
        std::uint16_t result = 0;
        switch (reader.mode) {
            case Mode::NUMERIC:
                result = decode_numeric(reader);
                break;
            case Mode::ALPHANUMERIC:
                result = decode_alphanumeric(reader);
                break;
            case Mode::BYTE:
                result = decode_byte(reader);
                break;
            default:
                result = decode_kanji(reader);
                break;
        }
        if (result != 0) return false;
        record_segment(reader, start);
    }
}

// Whether everything behind the last segment is as a writer leaves it: the
// terminator's zero bits (cut short where the data ends), zero bits up to the
// next codeword, then pad codewords 0xEC and 0x11 in turn, and a half
// codeword (M1, M3) of zero; and no segment reaching past the data bits.
bool tail_is_clean(const BitReader& reader) {
    const std::uint32_t half = reader.version == 1 || reader.version == 3 ? 4 : 0;
    const std::uint32_t data_bits = std::uint32_t{reader.size} * 8 - half;
    const std::uint32_t start = std::uint32_t{reader.end_byte} * 8 + 7 - reader.end_bit;
    // A segment that ran into the zero bits behind the data is no segment.
    if (start > data_bits) return false;
    const std::uint32_t terminator_end =
        std::min<std::uint32_t>(start + 2u * reader.version + 1u, data_bits);
    const std::uint32_t pad_start = (terminator_end + 7) / 8;
    const auto bit_at = [&](std::uint32_t n) { return (reader.data[n / 8] >> (7 - n % 8)) & 1u; };
    for (std::uint32_t n = start; n < pad_start * 8 && n < data_bits; ++n) {
        if (bit_at(n) != 0) return false;
    }
    std::uint8_t pad = 0xEC;
    for (std::uint32_t k = pad_start; k < data_bits / 8; ++k) {
        if (reader.data[k] != pad) return false;
        pad = pad == 0xEC ? 0x11 : 0xEC;
    }
    return half == 0 || pad_start > data_bits / 8 || reader.data[data_bits / 8] == 0;
}

}  // namespace

ReadStatus decode_bit_stream(const SymbolLayout& layout,
                             std::span<const std::uint16_t> corrected_words, char* text,
                             std::uint16_t& used_percent, TextSegments* segments, bool strict) {
    if (segments != nullptr) segments->count = segments->length = 0;
    const std::uint16_t size = layout.data_codewords;
    if (size == 0 || size > MAX_DATA_CODEWORDS || size > corrected_words.size()) {
        used_percent = 0;
        return ReadStatus::BIT_STREAM_ERROR;
    }
    std::array<std::uint8_t, MAX_DATA_CODEWORDS + 1> data{};
    for (std::uint16_t k = 0; k < size; ++k)
        data[k] = static_cast<std::uint8_t>(corrected_words[k]);

    BitReader reader{data.data(), size, layout.version, text, 0, Mode::NUMERIC, 0,
                     7,           0,    segments,       0,    7};
    const bool decoded = decode_segments(reader) && (!strict || tail_is_clean(reader));
    used_percent = static_cast<std::uint16_t>((reader.byte_index * 100 + size / 2) / size);
    if (decoded && segments != nullptr) segments->length = reader.length;
    return decoded ? ReadStatus::SUCCESS : ReadStatus::BIT_STREAM_ERROR;
}

}  // namespace glim
