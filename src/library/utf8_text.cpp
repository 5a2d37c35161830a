// Texts between UTF-8 and code page 932 through the C library's iconv, both
// ways: a UTF-8 text made into the Shift_JIS pairs kanji mode carries, and a
// read's text made into UTF-8, kanji segments converted and byte segments
// read by a character set, every byte that stays unread handed over alone.
#include <iconv.h>

#include <string_view>

#include "glim/encode.h"
#include "glim/read.h"

#include "decode/utf8_sequence.h"
#include "encode/data_encoding.h"

namespace glim {

namespace {

// One iconv conversion, opened at its first use and closed with the object.
class Converter {
  public:
    Converter(const char* to, const char* from) : to_(to), from_(from) {}
    ~Converter() {
        if (opened_ && handle_ != failed()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `in` into `out`; the bytes written, or -1 when a byte of
    // `in` makes no character or `out` is too short. The state is reset after.
    std::ptrdiff_t convert(std::string_view in, char* out, std::size_t capacity) {
        if (!opened_) {
            handle_ = iconv_open(to_, from_);
            opened_ = true;
        }
        if (handle_ == failed() || in.empty()) return in.empty() ? 0 : -1;
        char buffer[4 * READ_TEXT_SIZE];
        if (in.size() > sizeof buffer) return -1;
        in.copy(buffer, in.size());
        char* in_next = buffer;
        char* out_next = out;
        std::size_t in_left = in.size();
        std::size_t out_left = capacity;
        const bool done = iconv(handle_, &in_next, &in_left, &out_next, &out_left) !=
                              static_cast<std::size_t>(-1) &&
                          in_left == 0;
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        return done ? static_cast<std::ptrdiff_t>(capacity - out_left) : -1;
    }

  private:
    static iconv_t failed() { return reinterpret_cast<iconv_t>(-1); }
    const char* to_;
    const char* from_;
    iconv_t handle_ = failed();
    bool opened_ = false;
};

// ---------------------------------------------------------------------------
// UTF-8 to kanji mode

bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// The kanji mode code of the UTF-8 character of `length` bytes at the start
// of `utf8`, or 0.
std::uint16_t kanji_code_of(std::string_view utf8, std::size_t length, Converter& to_cp932) {
    if (length < 2) return 0;  // ASCII: one byte in code page 932 too
    char pair[4];
    if (to_cp932.convert(utf8.substr(0, length), pair, sizeof pair) != 2) return 0;
    const auto first = static_cast<unsigned char>(pair[0]);
    const auto second = static_cast<unsigned char>(pair[1]);
    if (!is_kanji_pair(first, second)) return 0;
    return static_cast<std::uint16_t>(first << 8 | second);
}

void copy_bytes(std::string_view utf8, TextBytes& out) {
    utf8.copy(reinterpret_cast<char*>(out.bytes.data()), utf8.size());
    out.length = static_cast<std::uint16_t>(utf8.size());
}

// ---------------------------------------------------------------------------
// A read's text to UTF-8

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
void walk_kanji(std::string_view text, Converter& from_cp932, TextSink sink, void* user) {
    std::size_t i = 0;
    for (; i + 1 < text.size(); i += 2) {
        char converted[8];
        const std::ptrdiff_t length =
            from_cp932.convert(text.substr(i, 2), converted, sizeof converted);
        if (length > 0) {
            sink(user, std::string_view(converted, static_cast<std::size_t>(length)), true);
        } else {
            sink(user, text.substr(i, 1), false);
            sink(user, text.substr(i + 1, 1), false);
        }
    }
    if (i < text.size()) sink(user, text.substr(i, 1), false);
}

bool is_lead_byte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Shift_JIS one character at a time: a lead byte with the next, else one
// byte; whatever makes no character comes alone.
void walk_shift_jis(std::string_view text, Converter& from_cp932, TextSink sink, void* user) {
    std::size_t i = 0;
    while (i < text.size()) {
        char converted[8];
        if (is_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
            const std::ptrdiff_t length =
                from_cp932.convert(text.substr(i, 2), converted, sizeof converted);
            if (length > 0) {
                sink(user, std::string_view(converted, static_cast<std::size_t>(length)), true);
                i += 2;
                continue;
            }
        }
        const std::ptrdiff_t length =
            from_cp932.convert(text.substr(i, 1), converted, sizeof converted);
        if (length > 0) {
            sink(user, std::string_view(converted, static_cast<std::size_t>(length)), true);
        } else {
            sink(user, text.substr(i, 1), false);
        }
        ++i;
    }
}

// A byte segment: UTF-8 when it all is, else by the character set.
void walk_bytes(std::string_view text, Charset charset, Converter& from_cp932, TextSink sink,
                void* user) {
    if (text.empty()) return;
    if (valid_utf8(text)) {
        sink(user, text, true);
        return;
    }
    switch (charset) {
        case Charset::AUTO: {
            char converted[3 * READ_TEXT_SIZE];
            const std::ptrdiff_t length = from_cp932.convert(text, converted, sizeof converted);
            if (length > 0) {
                sink(user, std::string_view(converted, static_cast<std::size_t>(length)), true);
            } else {
                walk_plain(text, sink, user);
            }
            return;
        }
        case Charset::SHIFT_JIS:
            walk_shift_jis(text, from_cp932, sink, user);
            return;
        case Charset::ISO_8859_1:
            for (std::size_t i = 0; i < text.size(); ++i) sink(user, text.substr(i, 1), false);
            return;
        case Charset::UTF_8:
        default:
            walk_plain(text, sink, user);
            return;
    }
}

// Appends to out[0..UTF8_TEXT_SIZE - 1), which always has room: each text
// byte gives at most three bytes.
struct Utf8Out {
    std::span<char> out;
    bool replace;  // a byte that is not UTF-8 becomes U+FFFD, else U+00XX
    std::size_t size = 0;
};

void put_run(void* user, std::string_view bytes, bool utf8) {
    Utf8Out& out = *static_cast<Utf8Out*>(user);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (utf8 || byte < 0x80) {
            out.out[out.size++] = c;
        } else if (out.replace) {
            out.out[out.size++] = static_cast<char>(0xEF);
            out.out[out.size++] = static_cast<char>(0xBF);
            out.out[out.size++] = static_cast<char>(0xBD);
        } else {
            // U+0080..U+00FF: two bytes.
            out.out[out.size++] = static_cast<char>(0xC0 | (byte >> 6));
            out.out[out.size++] = static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
}

}  // namespace

bool is_kanji_code(std::uint8_t first, std::uint8_t second) {
    return is_kanji_pair(first, second);
}

std::uint16_t kanji_code(std::string_view utf8, std::uint16_t& length) {
    length = utf8.empty() ? 0 : static_cast<std::uint16_t>(utf8_sequence(utf8, 0));
    Converter to_cp932("CP932", "UTF-8");
    return kanji_code_of(utf8, length, to_cp932);
}

WriteStatus text_from_utf8(std::string_view utf8, Mode mode, TextBytes& out) {
    out.length = 0;
    out.mode = mode;
    out.fault = 0;
    if (utf8.size() > MAX_TEXT_BYTES) return WriteStatus::DATA_TOO_LONG;
    // AUTO splits the text as MIXED does, into the shortest segments.
    const bool mixed = mode == Mode::MIXED || mode == Mode::AUTO;
    if ((mode != Mode::KANJI && !mixed) || !valid_utf8(utf8)) {
        copy_bytes(utf8, out);
        return WriteStatus::SUCCESS;
    }
    Converter to_cp932("CP932", "UTF-8");
    if (mixed) {
        // A non-ASCII character without a kanji code keeps the whole text UTF-8.
        for (std::size_t i = 0; i < utf8.size();) {
            const std::size_t length = utf8_sequence(utf8, i);
            if (length > 1 && kanji_code_of(utf8.substr(i), length, to_cp932) == 0) {
                copy_bytes(utf8, out);
                out.mode = Mode::BYTE;
                return WriteStatus::SUCCESS;
            }
            i += length;
        }
    }
    std::size_t written = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = utf8_sequence(utf8, i);
        const std::uint16_t code = kanji_code_of(utf8.substr(i), length, to_cp932);
        if (code != 0) {
            out.bytes[written++] = static_cast<std::uint8_t>(code >> 8);
            out.bytes[written++] = static_cast<std::uint8_t>(code & 0xFF);
        } else if (mixed) {
            out.bytes[written++] = static_cast<std::uint8_t>(utf8[i]);  // ASCII
        } else {
            out.fault = static_cast<std::uint16_t>(i);
            return WriteStatus::DATA_INVALID;
        }
        i += length;
    }
    out.length = static_cast<std::uint16_t>(written);
    return WriteStatus::SUCCESS;
}

void walk_utf8(std::string_view bytes, TextSink sink, void* user) {
    walk_plain(bytes, sink, user);
}

void walk_text_utf8(const ReadResult& result, TextSink sink, void* user, Charset charset) {
    const std::string_view text = result.text_view();
    Converter from_cp932("UTF-8", "CP932");
    std::size_t done = 0;
    const std::uint16_t count = result.segment_count <= MAX_TEXT_SEGMENTS ? result.segment_count : 0;
    for (std::uint16_t s = 0; s < count; ++s) {
        const DataSegment& segment = result.segments[s];
        const std::size_t start = segment.start;
        const std::size_t end = start + segment.length;
        if (start < done || end > text.size()) continue;  // not this text's segment
        // Bytes no segment lists are read as a byte segment.
        walk_bytes(text.substr(done, start - done), charset, from_cp932, sink, user);
        const std::string_view bytes = text.substr(start, end - start);
        if (segment.mode == Mode::KANJI) {
            walk_kanji(bytes, from_cp932, sink, user);
        } else if (segment.mode == Mode::BYTE) {
            walk_bytes(bytes, charset, from_cp932, sink, user);
        } else {
            walk_plain(bytes, sink, user);
        }
        done = end;
    }
    walk_bytes(text.substr(done), charset, from_cp932, sink, user);
}

std::uint16_t text_utf8(const ReadResult& result, std::span<char> out, Charset charset) {
    if (out.size() < UTF8_TEXT_SIZE) return 0;
    Utf8Out utf8{out, charset == Charset::UTF_8 || charset == Charset::SHIFT_JIS};
    walk_text_utf8(result, put_run, &utf8, charset);
    out[utf8.size] = '\0';
    return static_cast<std::uint16_t>(utf8.size);
}

}  // namespace glim
