// JSON lines: strings built piecewise straight onto standard output, kanji
// bytes through the C library's iconv, numbers through snprintf.
#include "glimsa/json_report.h"

#include <iconv.h>

#include <cstdio>
#include <cstring>

#include "decode/utf8_sequence.h"
#include "common/console.h"
#include "read/read_image.h"
#include "read/read_large.h"
#include "symbol/data_modes.h"
#include "symbol/reader_status.h"

namespace glim {

namespace {

constexpr char HEX[] = "0123456789abcdef";

void put_escaped_byte(unsigned char byte) {
    const char escape[] = {'\\', 'u', '0', '0', HEX[byte >> 4], HEX[byte & 0xF]};
    put_bytes(std::string_view(escape, sizeof escape));
}

// Bytes that are not kanji: UTF-8 as it is, JSON's specials and every other
// byte escaped.
void put_plain_bytes(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '"' || byte == '\\') {
            const char escape[] = {'\\', static_cast<char>(byte)};
            put_bytes(std::string_view(escape, 2));
            ++i;
            continue;
        }
        if (byte == '\n' || byte == '\r' || byte == '\t') {
            const char escape[] = {'\\', byte == '\n' ? 'n' : byte == '\r' ? 'r' : 't'};
            put_bytes(std::string_view(escape, 2));
            ++i;
            continue;
        }
        const std::size_t length = byte < 0x20 ? 0 : utf8_sequence(text, i);
        if (length == 0) {
            put_escaped_byte(byte);
            ++i;
            continue;
        }
        put_bytes(text.substr(i, length));
        i += length;
    }
}

// A kanji segment, two bytes a character: each one converted by itself, so
// that a code the converter lacks is escaped alone.
void put_kanji_bytes(std::string_view text, iconv_t converter) {
    std::size_t i = 0;
    while (i + 1 < text.size()) {
        char in[2] = {text[i], text[i + 1]};
        char out[8];
        char* in_next = in;
        char* out_next = out;
        std::size_t in_left = 2;
        std::size_t out_left = sizeof out;
        const bool converted =
            converter != reinterpret_cast<iconv_t>(-1) &&
            iconv(converter, &in_next, &in_left, &out_next, &out_left) != static_cast<std::size_t>(-1) &&
            in_left == 0;
        if (converted) {
            put_bytes(std::string_view(out, sizeof out - out_left));
        } else {
            put_escaped_byte(static_cast<unsigned char>(in[0]));
            put_escaped_byte(static_cast<unsigned char>(in[1]));
        }
        if (converter != reinterpret_cast<iconv_t>(-1)) iconv(converter, nullptr, nullptr, nullptr, nullptr);
        i += 2;
    }
    if (i < text.size()) put_escaped_byte(static_cast<unsigned char>(text[i]));
}

void put_number_field(const char* name, unsigned value) {
    char field[64];
    const int length = std::snprintf(field, sizeof field, ",\"%s\":%u", name, value);
    if (length > 0) put_bytes(std::string_view(field, static_cast<std::size_t>(length)));
}

}  // namespace

void put_json_string(std::string_view bytes, const TextSegments* segments) {
    put_bytes("\"");
    iconv_t converter = reinterpret_cast<iconv_t>(-1);
    std::size_t done = 0;
    const std::uint16_t count = segments != nullptr ? segments->count : 0;
    for (std::uint16_t s = 0; s < count && s < SEGMENT_LIMIT; ++s) {
        const TextSegment& segment = segments->segments[s];
        if (segment.mode != KANJI) continue;
        const std::size_t start = segment.start;
        const std::size_t end = start + segment.length;
        if (start < done || end > bytes.size()) continue;  // not this text's segment
        put_plain_bytes(bytes.substr(done, start - done));
        if (converter == reinterpret_cast<iconv_t>(-1)) converter = iconv_open("UTF-8", "CP932");
        put_kanji_bytes(bytes.substr(start, end - start), converter);
        done = end;
    }
    put_plain_bytes(bytes.substr(done));
    if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
    put_bytes("\"");
}

std::size_t text_length(const ImageOutcome& outcome) {
    const TextSegments& segments = outcome.info.segments;
    if (segments.count == 0 || segments.count > SEGMENT_LIMIT) return 0;
    const TextSegment& last = segments.segments[segments.count - 1];
    const std::size_t end = static_cast<std::size_t>(last.start) + last.length;
    return end < TEXT_SIZE ? end : TEXT_SIZE - 1;
}

void put_json_outcome(const char* image, const ImageOutcome& outcome) {
    put_bytes("{\"file\":");
    put_json_string(image, nullptr);
    put_number_field("status", outcome.status);
    if (outcome.status != 0) {
        put_bytes(",\"message\":");
        put_json_string(reader_status::english(outcome.status), nullptr);
        put_bytes("}\n");
        return;
    }
    const std::string_view text(outcome.text.data(), text_length(outcome));
    put_bytes(",\"text\":");
    put_json_string(text, &outcome.info.segments);
    put_bytes(",\"bytes\":\"");
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const char pair[] = {HEX[byte >> 4], HEX[byte & 0xF]};
        put_bytes(std::string_view(pair, 2));
    }
    char version[] = {',', '"', 'v', 'e', 'r', 's', 'i', 'o', 'n', '"', ':', '"', 'M',
                      static_cast<char>('0' + outcome.info.version % 10), '"'};
    put_bytes("\"");
    put_bytes(std::string_view(version, sizeof version));
    switch (outcome.info.ec_level) {
        case 0:
            put_bytes(",\"level\":\"L\"");
            break;
        case 1:
            put_bytes(",\"level\":\"M\"");
            break;
        case 2:
            put_bytes(",\"level\":\"Q\"");
            break;
        default:
            put_bytes(",\"level\":null");  // M1 detects errors only
            break;
    }
    put_number_field("corrected", outcome.info.corrected);
    put_number_field("used_percent", outcome.info.used_percent);
    put_number_field("slice", outcome.slice);
    // The loop's reads keep their record as it was; a second chance names itself.
    if (outcome.pass != PASS_SLICES) {
        put_bytes(",\"pass\":");
        put_json_string(pass_name(outcome.pass), nullptr);
    }
    // A picture beyond the plane says where it read: reduced, or in a window.
    if (outcome.large_way == LARGE_REDUCED) {
        put_bytes(",\"large\":\"reduced\"");
    } else if (outcome.large_way == LARGE_WINDOW) {
        put_bytes(",\"large\":\"window\"");
        put_number_field("window_x", outcome.window_x);
        put_number_field("window_y", outcome.window_y);
        // A coarser window says how many picture pixels made one of its own.
        if (outcome.window_scale > 1) put_number_field("window_scale", outcome.window_scale);
    }
    put_bytes("}\n");
}

}  // namespace glim
