// Data encoding of ISO/IEC 18004 for Micro QR symbols: segments in numeric,
// alphanumeric, byte and kanji mode, this writer's mixed-mode segmentation,
// the segmentation of the shortest bit stream, and the terminator and pad codewords that complete
// the data codewords.
#include "encode/data_encoding.h"

namespace glim {

namespace {

// Mode indicator and character count as one value of 2v + 1, 2v or 2v - 1 bits.
void put_header(BitStream& stream, Mode mode, std::uint16_t count, std::uint16_t version) {
    // The count field is as wide as mode and version allow, and the mode indicator sits directly
    // above it in the same value. For numeric mode at version 3 that makes 7 bits in one put_bits
    // call.
    const std::uint16_t width = char_count_bits(mode, version);
    // The mask keeps a count that is too large for the field from spilling into the mode indicator
    // above it.
    const std::uint16_t field = static_cast<std::uint16_t>(count & ((1U << width) - 1U));
    // The mode's value is its indicator.
    const std::uint32_t value = (static_cast<std::uint32_t>(mode) << width) | field;
    put_bits(stream, static_cast<std::uint16_t>(value),
             static_cast<std::uint16_t>(width + mode_indicator_bits(version)));
}

bool is_digit(unsigned char byte) {
    return byte >= '0' && byte <= '9';
}

// Returns 0 when written, 1 when refused, like the other encoders here. The whole text is checked
// before the header goes out, so a refusal leaves the stream as it was. "12345" becomes the
// header, 123 in 10 bits and 45 in 7.
std::uint16_t encode_numeric(BitStream& stream, const unsigned char* text, std::uint16_t length,
                             std::uint16_t version) {
    for (std::uint16_t i = 0; i < length; ++i) {
        if (!is_digit(text[i])) return 1;
    }
    put_header(stream, Mode::NUMERIC, length, version);
    std::uint16_t i = 0;
    // Groups of three digits in 10 bits; a last group of two in 7, of one in 4.
    for (; i + 3 <= length; i += 3) {
        // The low four bits of an ASCII digit are its value ('7' is 0x37), and the largest group,
        // 999, fits in 10 bits.
        const int group = (text[i] & 0x0F) * 100 + (text[i + 1] & 0x0F) * 10 + (text[i + 2] & 0x0F);
        put_bits(stream, static_cast<std::uint16_t>(group), 10);
    }
    if (length - i == 2) {
        put_bits(stream, static_cast<std::uint16_t>((text[i] & 0x0F) * 10 + (text[i + 1] & 0x0F)),
                 7);
    } else if (length - i == 1) {
        put_bits(stream, static_cast<std::uint16_t>(text[i] & 0x0F), 4);
    }
    return 0;
}

std::uint16_t encode_alphanumeric(BitStream& stream, const unsigned char* text,
                                  std::uint16_t length, std::uint16_t version) {
    // M1 has numeric mode only; alphanumeric starts at M2.
    if (version < 2) return 1;
    for (std::uint16_t i = 0; i < length; ++i) {
        if (alphanumeric_value(text[i]) < 0) return 1;
    }
    put_header(stream, Mode::ALPHANUMERIC, length, version);
    std::uint16_t i = 0;
    // Pairs as 45 x first + second in 11 bits; a last single character in 6.
    for (; i + 2 <= length; i += 2) {
        // The largest pair is 45 x 44 + 44 = 2024, which still fits in 11 bits. "AB" gives 45 x 10
        // + 11 = 461.
        const int pair = 45 * alphanumeric_value(text[i]) + alphanumeric_value(text[i + 1]);
        put_bits(stream, static_cast<std::uint16_t>(pair), 11);
    }
    if (i < length) put_bits(stream, static_cast<std::uint16_t>(alphanumeric_value(text[i])), 6);
    return 0;
}

// Takes any byte value, so the version is the only ground for refusal. The count in the header is
// in bytes.
std::uint16_t encode_byte(BitStream& stream, const unsigned char* text, std::uint16_t length,
                          std::uint16_t version) {
    if (version < 3) return 1;
    put_header(stream, Mode::BYTE, length, version);
    for (std::uint16_t i = 0; i < length; ++i) put_bits(stream, text[i], 8);
    return 0;
}

std::uint16_t encode_kanji(BitStream& stream, const unsigned char* text, std::uint16_t length,
                           std::uint16_t version) {
    // An odd length must be refused before the loops, because they read text[i + 1] for each pair.
    if (version < 3 || length % 2 != 0) return 1;
    for (std::uint16_t i = 0; i < length; i += 2) {
        if (!is_kanji_pair(text[i], text[i + 1])) return 1;
    }
    // The count field holds characters, so it is half the byte length.
    put_header(stream, Mode::KANJI, static_cast<std::uint16_t>(length / 2), version);
    for (std::uint16_t i = 0; i < length; i += 2) {
        // The pair as one big-endian number. Example: 0x8ABF - 0x8140 = 0x097F, and 9 x 192 + 127
        // = 1855 is what goes into the stream.
        const std::uint16_t w = static_cast<std::uint16_t>(text[i] * 256 + text[i + 1]);
        // Subtract the base of the code's range, then pack high byte x 0xC0 + low byte.
        const std::uint16_t offset =
            static_cast<std::uint16_t>(w >= 0xE040 ? w - 0xC140 : w - 0x8140);
        // Since is_kanji_pair demands a second byte of at least 0x40, the low byte of the offset
        // stays below 0xC0 and no two pairs share a value. The highest pair, 0xEBBF, gives 42 x
        // 192 + 127 = 8191, exactly the 13-bit maximum.
        put_bits(stream, static_cast<std::uint16_t>((offset >> 8) * 0xC0 + (offset & 0xFF)), 13);
    }
    return 0;
}

}  // namespace

// Counts up to the NUL but at most MAX_TEXT_LENGTH, so a longer text is cut there; null counts as
// empty.
std::uint16_t data_text_length(const unsigned char* text) {
    if (text == nullptr) return 0;
    std::uint16_t length = 0;
    while (length < MAX_TEXT_LENGTH && text[length] != 0) ++length;
    return length;
}

bool is_kanji_pair(unsigned char first, unsigned char second) {
    const std::uint16_t w = static_cast<std::uint16_t>(first * 256 + second);
    // A second byte below 0x40 has no kanji code: it would come back from a
    // reader as another character.
    if (second < 0x40) return false;
    // The two ranges match the two bases that encode_kanji subtracts; a change here must be
    // carried over there.
    return (w >= 0x8140 && w <= 0x9FFC) || (w >= 0xE040 && w <= 0xEBBF);
}

// Writes the low `count` bits of value, highest first, filling each byte from bit 7 down. On a
// fresh stream, value 5 in 4 bits leaves the first byte at 0x50 and bit_position at 3. Zero bits
// only move the position, so the buffer has to be zeroed beforehand.
void put_bits(BitStream& stream, std::uint16_t value, std::uint16_t count) {
    for (int bit = count - 1; bit >= 0; --bit) {
        // Bits beyond the buffer are dropped without a status. The position then stays at the
        // buffer's end, where terminate_and_pad still sees it when it compares the use with the
        // capacity.
        if (stream.byte_index >= BIT_BUFFER_SIZE) return;
        if (((value >> bit) & 1U) != 0) {
            stream.buffer[stream.byte_index] = static_cast<std::uint8_t>(
                stream.buffer[stream.byte_index] | (1U << stream.bit_position));
        }
        if (stream.bit_position == 0) {
            stream.bit_position = 7;
            ++stream.byte_index;
        } else {
            --stream.bit_position;
        }
    }
}

// `text` must point into stream.text, because the record keeps the segment's offset from there.
// Returns 0 on success.
std::uint16_t encode_segment(BitStream& stream, const unsigned char* text, std::uint16_t length,
                             Mode mode, std::uint16_t version) {
    // Starts as failed, so a mode outside the four is refused.
    std::uint16_t failed = 1;
    switch (mode) {
        case Mode::NUMERIC:
            failed = encode_numeric(stream, text, length, version);
            break;
        case Mode::ALPHANUMERIC:
            failed = encode_alphanumeric(stream, text, length, version);
            break;
        case Mode::BYTE:
            failed = encode_byte(stream, text, length, version);
            break;
        case Mode::KANJI:
            failed = encode_kanji(stream, text, length, version);
            break;
        default:
            break;
    }
    // Only written segments are recorded. When the record is full the segment still counts as
    // encoded, it just goes unlisted. The recorded length is in bytes, for kanji too.
    if (failed == 0 && stream.record != nullptr && stream.record->count < MAX_WRITTEN_SEGMENTS) {
        stream.record->segments[stream.record->count++] =
            WrittenSegment{mode, static_cast<std::uint16_t>(text - stream.text), length};
    }
    return failed;
}

// The price of a segment without writing it, header included, or NO_SEGMENT. Its refusals mirror
// those of the encoders above and must stay in step with them, since encode_shortest plans with
// this function and then writes with encode_segment.
std::uint32_t segment_bits(const unsigned char* text, std::uint16_t length, Mode mode,
                           std::uint16_t version) {
    std::uint32_t count = length;
    std::uint32_t data = 0;
    switch (mode) {
        case Mode::NUMERIC:
            for (std::uint16_t i = 0; i < length; ++i) {
                if (!is_digit(text[i])) return NO_SEGMENT;
            }
            // Eight digits cost 2 x 10 + 7 = 27 bits.
            data = 10U * (length / 3U) + (length % 3 == 2 ? 7U : length % 3 == 1 ? 4U : 0U);
            break;
        case Mode::ALPHANUMERIC:
            if (version < 2) return NO_SEGMENT;
            for (std::uint16_t i = 0; i < length; ++i) {
                if (alphanumeric_value(text[i]) < 0) return NO_SEGMENT;
            }
            data = 11U * (length / 2U) + 6U * (length % 2U);
            break;
        case Mode::BYTE:
            if (version < 3) return NO_SEGMENT;
            data = 8U * length;
            break;
        case Mode::KANJI:
            if (version < 3 || length % 2 != 0) return NO_SEGMENT;
            for (std::uint16_t i = 0; i < length; i += 2) {
                if (!is_kanji_pair(text[i], text[i + 1])) return NO_SEGMENT;
            }
            count = length / 2U;
            data = 13U * count;
            break;
        default:
            return NO_SEGMENT;
    }
    const std::uint16_t width = char_count_bits(mode, version);
    // A field of w bits counts to 2^w - 1. With the 4-bit field of numeric mode in M2, 15 digits
    // pass and 16 need a second segment.
    if (count >= (1U << width)) return NO_SEGMENT;
    return mode_indicator_bits(version) + width + data;
}

// Dynamic programming over text positions: it finds the cheapest way to reach each boundary, then
// traces the choices back from the end. In version 3, "AB123456" costs 6 + 44 = 50 bits as one
// alphanumeric segment, but 17 + 27 = 44 when split before the digits. Needs text_length to be at
// most MAX_TEXT_LENGTH; an empty text writes nothing and succeeds.
std::uint16_t encode_shortest(BitStream& stream, std::uint16_t version) {
    const std::uint16_t length = stream.text_length;
    // Segments start and end between characters, never inside a kanji pair.
    std::array<bool, MAX_TEXT_LENGTH + 1> boundary{};
    // The step depends on the character, so the loop advances p itself. A pair is recognised only
    // when both bytes lie within the text, so p never passes length.
    for (std::uint16_t p = 0; p < length;) {
        boundary[p] = true;
        p = static_cast<std::uint16_t>(
            p + (classify_char(stream.text, p, length) == Mode::KANJI ? 2 : 1));
    }
    boundary[length] = true;
    // best[e]: the fewest bits that carry the first e bytes; the last
    // segment of that stream starts at from[e] in mode how[e].
    std::array<std::uint32_t, MAX_TEXT_LENGTH + 1> best{};
    std::array<std::uint16_t, MAX_TEXT_LENGTH + 1> from{};
    std::array<Mode, MAX_TEXT_LENGTH + 1> how{};
    // NO_SEGMENT doubles as "not reachable"; the comparison below relies on it being larger than
    // any real total.
    best.fill(NO_SEGMENT);
    best[0] = 0;
    constexpr std::array<Mode, 4> MODES{Mode::NUMERIC, Mode::ALPHANUMERIC, Mode::BYTE, Mode::KANJI};
    // Ends are taken in rising order, so best[start] is final by the time a later end builds on
    // it.
    for (std::uint16_t end = 1; end <= length; ++end) {
        if (!boundary[end]) continue;
        for (std::uint16_t start = 0; start < end; ++start) {
            if (!boundary[start] || best[start] == NO_SEGMENT) continue;
            for (const Mode mode : MODES) {
                const std::uint32_t bits = segment_bits(
                    stream.text + start, static_cast<std::uint16_t>(end - start), mode, version);
                // Only a strictly smaller total replaces the entry; on a tie the earlier start
                // stays, then the earlier mode in MODES.
                if (bits == NO_SEGMENT || best[start] + bits >= best[end]) continue;
                best[end] = best[start] + bits;
                from[end] = start;
                how[end] = mode;
            }
        }
    }
    // No sequence of segments carries the text in this version. Nothing has been written at this
    // point.
    if (best[length] == NO_SEGMENT) return 1;
    // The segments from the end back, then written from the start.
    std::array<std::uint16_t, MAX_TEXT_LENGTH + 1> ends{};
    std::uint16_t count = 0;
    // Each from[end] is the end of the segment before it. For the split "AB" + "123456" this
    // collects 8, then 2, and the next loop reads them in reverse.
    for (std::uint16_t end = length; end > 0; end = from[end]) ends[count++] = end;
    for (std::uint16_t k = count; k > 0; --k) {
        const std::uint16_t end = ends[k - 1];
        const std::uint16_t start = from[end];
        if (encode_segment(stream, stream.text + start, static_cast<std::uint16_t>(end - start),
                           how[end], version) != 0) {
            return 1;
        }
    }
    return 0;
}

// The pair test comes first so that a kanji's two bytes are taken together; its second byte alone
// could pass for a letter. A lead byte at the very end of the text has no partner and counts as a
// byte character.
Mode classify_char(const unsigned char* text, std::uint16_t position, std::uint16_t length) {
    if (position + 1 < length && is_kanji_pair(text[position], text[position + 1]))
        return Mode::KANJI;
    if (is_digit(text[position])) return Mode::NUMERIC;
    if (alphanumeric_value(text[position]) >= 0) return Mode::ALPHANUMERIC;
    return Mode::BYTE;
}

// The longest stretch from position whose characters share one class, its length in bytes. For
// "12AB" at 0 it gives 2 and NUMERIC. position must be below length.
CharRun char_run(const unsigned char* text, std::uint16_t position, std::uint16_t length) {
    const Mode mode = classify_char(text, position, length);
    const std::uint16_t step = mode == Mode::KANJI ? 2 : 1;
    std::uint16_t end = static_cast<std::uint16_t>(position + step);
    while (end < length && classify_char(text, end, length) == mode)
        end = static_cast<std::uint16_t>(end + step);
    return CharRun{static_cast<std::uint16_t>(end - position), mode};
}

// Goes through the text run by run with one open segment, which always ends at `position`. A run
// either joins it, perhaps changing its mode, or closes it and opens the next. The rules are local
// and compare no totals, unlike encode_shortest. A mode the version lacks shows up only when
// encode_segment refuses it.
std::uint16_t encode_mixed(BitStream& stream, std::uint16_t version) {
    const std::uint16_t length = stream.text_length;
    if (length == 0) return 0;
    const CharRun first = char_run(stream.text, 0, length);
    std::uint16_t start = 0;
    std::uint16_t segment_length = first.length;
    Mode segment_mode = first.mode;
    std::uint16_t position = first.length;
    while (position < length) {
        const CharRun run = char_run(stream.text, position, length);
        bool joins = false;
        if (run.mode == segment_mode) {
            joins = true;
        } else if (segment_mode == Mode::KANJI && segment_length == 2) {
            // A single kanji character is carried in a byte segment.
            if (run.mode == Mode::BYTE) {
                // This needs a byte run right after the pair; before digits or letters the lone
                // pair is closed as a kanji segment.
                segment_mode = Mode::BYTE;
                joins = true;
            }
        } else if (segment_length == 1 && run.mode == Mode::BYTE) {
            // A lone digit or letter before a byte run is not worth a header of its own.
            segment_mode = Mode::BYTE;
            joins = true;
        } else if (segment_mode == Mode::BYTE) {
            // A byte segment takes in a lone kanji pair or a single digit or letter, so "a1b"
            // stays one segment of three bytes. Longer runs of another class start their own.
            joins = (run.mode == Mode::KANJI && run.length == 2) || run.length == 1;
        } else if (segment_mode == Mode::NUMERIC) {
            // Up to three digits cost less inside an alphanumeric segment.
            if (segment_length <= 3 && run.mode == Mode::ALPHANUMERIC) {
                // "12AB" becomes one alphanumeric segment, while "1234AB" is split after the 4.
                segment_mode = Mode::ALPHANUMERIC;
                joins = true;
            }
        } else if (segment_mode == Mode::ALPHANUMERIC) {
            // The same limit from the other side: "A123" stays whole, "A1234" becomes "A" and
            // "1234".
            joins = run.mode == Mode::NUMERIC && run.length <= 3;
        }
        if (joins) {
            segment_length = static_cast<std::uint16_t>(segment_length + run.length);
        } else {
            // On a failure the segments already written stay in the stream, so the caller can't go
            // on with it.
            if (encode_segment(stream, stream.text + start, segment_length, segment_mode,
                               version) != 0) {
                return 1;
            }
            start = position;
            segment_length = run.length;
            segment_mode = run.mode;
        }
        position = static_cast<std::uint16_t>(position + run.length);
    }
    // The loop writes a segment only when the next one opens, so the last is still pending here.
    return encode_segment(stream, stream.text + start, segment_length, segment_mode, version);
}

// To be called once, after the last segment. Returns 1, with the stream unchanged, when the
// segments need more than data_bit_count bits.
std::uint16_t terminate_and_pad(BitStream& stream, std::uint16_t data_bit_count,
                                std::uint16_t version) {
    // bit_position counts down from 7, so byte_index 2 with bit_position 4 means 16 + 3 = 19 bits
    // used.
    const int used = stream.byte_index * 8 + 7 - stream.bit_position;
    // An exact fit is accepted.
    if (used > data_bit_count) return 1;
    // The terminator is written in full; bits past the capacity never reach a codeword.
    put_bits(stream, 0, static_cast<std::uint16_t>(2 * version + 1));
    // Moves on to the next whole byte; the skipped bits keep the zeros the buffer started with.
    if (stream.bit_position != 7) {
        stream.bit_position = 7;
        ++stream.byte_index;
    }
    // Whole pad codewords only: the half codeword of M1 and M3 is never padded.
    const std::uint16_t pad_end = static_cast<std::uint16_t>(data_bit_count / 8);
    std::uint8_t pad = 0xEC;
    // With 40 data bits in version 2 and 22 used, the 5-bit terminator ends at 27, the position
    // rounds up to byte 4, and a single 0xEC fills it. If the text already reaches pad_end, the
    // loop does nothing.
    for (; stream.byte_index < pad_end && stream.byte_index < BIT_BUFFER_SIZE;
         ++stream.byte_index) {
        stream.buffer[stream.byte_index] = pad;
        // The two pad values alternate, beginning with 0xEC whatever the byte index.
        pad = pad == 0xEC ? 0x11 : 0xEC;
    }
    return 0;
}

}  // namespace glim
