// A read's text as UTF-8: valid UTF-8 kept, kanji segments converted from
// code page 932 through the C library's iconv, one character at a time, and
// every other byte handed over alone, for the caller to spell.
#include <iconv.h>

#include <string_view>

#include "glim/read.h"

#include "decode/utf8_sequence.h"

namespace glim {

namespace {

// The runs of bytes that are not kanji: each valid UTF-8 stretch whole, each
// other byte alone.
void walk_plain(std::string_view text, TextSink sink, void* user) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = 0;
        for (std::size_t length; i + run < text.size() &&
                                 (length = utf8_sequence(text, i + run)) != 0;) {
            run += length;
        }
        if (run > 0) {
            sink(user, text.substr(i, run), true);
            i += run;
            continue;
        }
        sink(user, text.substr(i, 1), false);
        ++i;
    }
}

// Two bytes a character; a pair the converter lacks gives its two bytes alone.
void walk_kanji(std::string_view text, iconv_t converter, TextSink sink, void* user) {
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
            sink(user, std::string_view(converted, sizeof converted - out_left), true);
        } else {
            sink(user, text.substr(i, 1), false);
            sink(user, text.substr(i + 1, 1), false);
        }
        if (converter != failed) iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    if (i < text.size()) sink(user, text.substr(i, 1), false);
}

// Appends to out[0..UTF8_TEXT_SIZE - 1), which always has room: each text
// byte gives at most two bytes.
struct Utf8Out {
    std::span<char> out;
    std::size_t size = 0;
};

void put_run(void* user, std::string_view bytes, bool utf8) {
    Utf8Out& out = *static_cast<Utf8Out*>(user);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // U+0000..U+00FF: one byte below 0x80, two above.
        if (utf8 || byte < 0x80) {
            out.out[out.size++] = c;
            continue;
        }
        out.out[out.size++] = static_cast<char>(0xC0 | (byte >> 6));
        out.out[out.size++] = static_cast<char>(0x80 | (byte & 0x3F));
    }
}

}  // namespace

void walk_utf8(std::string_view bytes, TextSink sink, void* user) {
    walk_plain(bytes, sink, user);
}

void walk_text_utf8(const ReadResult& result, TextSink sink, void* user) {
    const std::string_view text = result.text_view();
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
        walk_plain(text.substr(done, start - done), sink, user);
        if (converter == failed) converter = iconv_open("UTF-8", "CP932");
        walk_kanji(text.substr(start, end - start), converter, sink, user);
        done = end;
    }
    walk_plain(text.substr(done), sink, user);
    if (converter != failed) iconv_close(converter);
}

std::uint16_t text_utf8(const ReadResult& result, std::span<char> out) {
    if (out.size() < UTF8_TEXT_SIZE) return 0;
    Utf8Out utf8{out};
    walk_text_utf8(result, put_run, &utf8);
    out[utf8.size] = '\0';
    return static_cast<std::uint16_t>(utf8.size);
}

}  // namespace glim
