// A read's text as UTF-8, by glimsa --json's rule: valid UTF-8 kept, kanji
// segments converted from code page 932 through the C library's iconv, one
// character at a time, and every other byte as the character of its value.
#include <iconv.h>

#include <string_view>

#include "glim/read.h"

#include "decode/utf8_sequence.h"

namespace glim {

namespace {

// Appends to out[0..UTF8_TEXT_SIZE - 1), which always has room: each text
// byte gives at most two bytes.
struct Utf8Out {
    std::span<char> out;
    std::size_t size = 0;

    void put(std::string_view bytes) {
        for (const char c : bytes) out[size++] = c;
    }
    // U+0000..U+00FF: one byte below 0x80, two above.
    void put_byte_character(unsigned char byte) {
        if (byte < 0x80) {
            out[size++] = static_cast<char>(byte);
            return;
        }
        out[size++] = static_cast<char>(0xC0 | (byte >> 6));
        out[size++] = static_cast<char>(0x80 | (byte & 0x3F));
    }
};

void put_plain(std::string_view text, Utf8Out& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8_sequence(text, i);
        if (length == 0) {
            out.put_byte_character(static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        out.put(text.substr(i, length));
        i += length;
    }
}

// Two bytes a character; a pair the converter lacks gives its two bytes as characters.
void put_kanji(std::string_view text, iconv_t converter, Utf8Out& out) {
    const auto failed = reinterpret_cast<iconv_t>(-1);
    std::size_t i = 0;
    for (; i + 1 < text.size(); i += 2) {
        char in[2] = {text[i], text[i + 1]};
        char converted[8];
        char* in_next = in;
        char* out_next = converted;
        std::size_t in_left = 2;
        std::size_t out_left = sizeof converted;
        const bool done = converter != failed &&
                          iconv(converter, &in_next, &in_left, &out_next, &out_left) !=
                              static_cast<std::size_t>(-1) &&
                          in_left == 0;
        if (done) {
            out.put(std::string_view(converted, sizeof converted - out_left));
        } else {
            out.put_byte_character(static_cast<unsigned char>(in[0]));
            out.put_byte_character(static_cast<unsigned char>(in[1]));
        }
        if (converter != failed) iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    if (i < text.size()) out.put_byte_character(static_cast<unsigned char>(text[i]));
}

}  // namespace

std::uint16_t text_utf8(const ReadResult& result, std::span<char> out) {
    if (out.size() < UTF8_TEXT_SIZE) return 0;
    const std::string_view text = result.text_view();
    Utf8Out utf8{out};
    const auto failed = reinterpret_cast<iconv_t>(-1);
    iconv_t converter = failed;
    std::size_t done = 0;
    const std::uint16_t count = result.segment_count <= MAX_TEXT_SEGMENTS ? result.segment_count : 0;
    for (std::uint16_t s = 0; s < count; ++s) {
        const DataSegment& segment = result.segments[s];
        if (segment.mode != Mode::KANJI) continue;
        const std::size_t start = segment.start;
        const std::size_t end = start + segment.length;
        if (start < done || end > text.size()) continue;  // not this text's segment
        put_plain(text.substr(done, start - done), utf8);
        if (converter == failed) converter = iconv_open("UTF-8", "CP932");
        put_kanji(text.substr(start, end - start), converter, utf8);
        done = end;
    }
    put_plain(text.substr(done), utf8);
    if (converter != failed) iconv_close(converter);
    out[utf8.size] = '\0';
    return static_cast<std::uint16_t>(utf8.size);
}

}  // namespace glim
