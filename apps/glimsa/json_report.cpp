// JSON lines: strings built piecewise straight onto standard output, a read's
// text by the library's UTF-8 runs, numbers through snprintf.
#include "glimsa/json_report.h"

#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "common/messages.h"

namespace glim {

namespace {

// Writes the outcome of one image as a JSON object on a single line, piece by piece through
// put_bytes, without building the whole line in memory. put_json_outcome sets the order of the
// members and ends early on a failure. Strings go through a library walk that calls put_text_run
// for each run, which either escapes a UTF-8 run where JSON needs it or escapes every byte.
// Members after the first bring their own leading comma, so put_json_position and put_number_field
// may only follow another member.
constexpr char HEX[] = "0123456789abcdef";

void put_escaped_byte(unsigned char byte) {
    const char escape[] = {'\\', 'u', '0', '0', HEX[byte >> 4], HEX[byte & 0xF]};
    put_bytes(std::string_view(escape, sizeof escape));
}

// A run of UTF-8: JSON's specials and the control characters escaped.
void put_utf8_run(std::string_view text) {
    // `start` is the first byte not yet written, so plain stretches go out in one piece. For a"b
    // the quote at 1 sends a, then the escape, and leaves b for the last call.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up pass unchanged. The parts of a multi-byte UTF-8 character all lie
        // there, so none is mistaken for a quote or backslash.
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        put_bytes(text.substr(start, i - start));
        start = i + 1;
        if (byte == '"' || byte == '\\') {
            const char escape[] = {'\\', static_cast<char>(byte)};
            put_bytes(std::string_view(escape, 2));
        } else if (byte == '\n' || byte == '\r' || byte == '\t') {
            const char escape[] = {'\\', byte == '\n' ? 'n' : byte == '\r' ? 'r' : 't'};
            put_bytes(std::string_view(escape, 2));
        } else {
            put_escaped_byte(byte);
        }
    }
    // The rest after the last escape; it is empty when the text ends in an escaped byte.
    put_bytes(text.substr(start));
}

void put_text_run(void*, std::string_view bytes, bool utf8) {
    if (utf8) {
        put_utf8_run(bytes);
        return;
    }
    // In a run that is not UTF-8 each byte is escaped, even one in the ASCII range.
    for (const char c : bytes) put_escaped_byte(static_cast<unsigned char>(c));
}

void put_number_field(const char* name, unsigned value) {
    char field[64];
    const int length = std::snprintf(field, sizeof field, ",\"%s\":%u", name, value);
    if (length > 0) put_bytes(std::string_view(field, static_cast<std::size_t>(length)));
}

// A number with two decimals, by whole hundredths (no locale's decimal
// comma reaches the record).
void put_hundredths(double value) {
    // Adding half a unit away from zero before the cast, which cuts toward zero, rounds to the
    // nearest hundredth: 1.239 gives 123.9 + 0.5, cut to 124, printed as 1.24.
    const long long hundredths = static_cast<long long>(value * 100.0 + (value < 0 ? -0.5 : 0.5));
    const unsigned long long magnitude =
        static_cast<unsigned long long>(hundredths < 0 ? -hundredths : hundredths);
    char number[48];
    // The sign comes from the rounded number. So -0.05 keeps its minus though its whole part is 0,
    // and -0.004 prints as 0.00, not -0.00.
    const int length = std::snprintf(number, sizeof number, "%s%llu.%02llu",
                                     hundredths < 0 ? "-" : "", magnitude / 100, magnitude % 100);
    if (length > 0) put_bytes(std::string_view(number, static_cast<std::size_t>(length)));
}

}  // namespace

void put_json_position(const ReadResult& result) {
    put_bytes(",\"pass\":");
    put_json_string(pass_name(result.pass));
    // Without a location the three members are still written, as null, so the record keeps the
    // same keys.
    if (result.located) {
        put_bytes(",\"corners\":[");
        for (std::size_t k = 0; k < result.corners.size(); ++k) {
            put_bytes(k == 0 ? "[" : ",[");
            put_hundredths(result.corners[k].x);
            put_bytes(",");
            put_hundredths(result.corners[k].y);
            put_bytes("]");
        }
        put_bytes("],\"angle\":");
        // A direction a hair short of a whole turn is 0.00 at two decimals.
        put_hundredths(result.angle >= 359.995f ? 0.0f : result.angle);
        put_bytes(",\"module_px\":");
        put_hundredths(result.module_px);
    } else {
        put_bytes(",\"corners\":null,\"angle\":null,\"module_px\":null");
    }
    put_bytes(result.mirrored ? ",\"mirrored\":true" : ",\"mirrored\":false");
    put_bytes(result.inverted ? ",\"inverted\":true" : ",\"inverted\":false");
    put_number_field("mask", result.mask);
}

void put_json_string(std::string_view bytes) {
    put_bytes("\"");
    walk_utf8(bytes, put_text_run, nullptr);
    put_bytes("\"");
}

void put_json_text(const ReadResult& result) {
    put_bytes("\"");
    walk_text_utf8(result, put_text_run, nullptr);
    put_bytes("\"");
}

// The defaults of -1 leave out `index` and `annotate_scale`; 0 is a real value for both and is
// written.
void put_json_outcome(const char* image, const ImageOutcome& outcome, int index,
                      float annotate_scale) {
    put_bytes("{\"file\":");
    put_json_string(image);
    if (index >= 0) put_number_field("index", static_cast<unsigned>(index));
    if (annotate_scale >= 0) {
        put_bytes(",\"annotate_scale\":");
        put_hundredths(annotate_scale);
    }
    put_number_field("status", outcome.status);
    // A failure closes the object here, and outcome.result is not looked at.
    if (outcome.status != 0) {
        put_bytes(",\"message\":");
        put_json_string(reader_english(outcome.status));
        put_bytes("}\n");
        return;
    }
    const ReadResult& result = outcome.result;
    const std::string_view text = result.text_view();
    put_bytes(",\"text\":");
    put_json_text(result);
    put_bytes(",\"bytes\":\"");
    // The text's bytes before any conversion, two hex digits each, so 0x4A gives 4a.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const char pair[] = {HEX[byte >> 4], HEX[byte & 0xF]};
        put_bytes(std::string_view(pair, 2));
    }
    // Built as an array without a NUL, hence the explicit size. The remainder by 10 keeps the
    // version to one digit: 3 gives M3.
    char version[] = {',', '"', 'v', 'e', 'r', 's', 'i', 'o', 'n', '"', ':', '"', 'M',
                      static_cast<char>('0' + result.version % 10), '"'};
    put_bytes("\"");
    put_bytes(std::string_view(version, sizeof version));
    switch (result.ec_level) {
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
    put_number_field("corrected", result.corrected);
    put_number_field("used_percent", result.used_percent);
    // `slices` is a count and the record holds an index from 0, so a count of 3 is written as 2.
    put_number_field("slice", result.slices - 1U);
    put_json_position(result);
    // A picture beyond the plane says where it read: reduced, or in a window.
    if (result.large == LargeWay::REDUCED) {
        put_bytes(",\"large\":\"reduced\"");
    } else if (result.large == LargeWay::WINDOW) {
        put_bytes(",\"large\":\"window\"");
        put_number_field("window_x", result.window_x);
        put_number_field("window_y", result.window_y);
        // A coarser window says how many picture pixels made one of its own.
        if (result.window_scale > 1) put_number_field("window_scale", result.window_scale);
    }
    put_bytes("}\n");
}

}  // namespace glim
