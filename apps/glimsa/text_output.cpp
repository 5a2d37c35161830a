// The printed text: the library's UTF-8 text by a character set, or the bytes;
// the batch escapes written piecewise straight onto standard output.
#include "glimsa/text_output.h"

#include <strings.h>
#include <cstring>

#include "common/console.h"

namespace glim {

namespace {

// Prepares a read's text for printing, finds a character set by its name, and writes bytes with
// control characters escaped. The three functions share no state.
struct CharsetName {
    const char* name;
    Charset charset;
};

constexpr CharsetName CHARSET_NAMES[] = {
    {"auto", Charset::AUTO},
    {"utf-8", Charset::UTF_8},
    {"utf8", Charset::UTF_8},
    {"shift_jis", Charset::SHIFT_JIS},
    {"shift-jis", Charset::SHIFT_JIS},
    {"sjis", Charset::SHIFT_JIS},
    {"cp932", Charset::SHIFT_JIS},
    {"iso-8859-1", Charset::ISO_8859_1},
    {"iso8859-1", Charset::ISO_8859_1},
    {"latin1", Charset::ISO_8859_1},
};

}  // namespace

void print_text(const ReadResult& result, const TextForm& form, PrintedText& out) {
    if (form.convert) {
        out.length = text_utf8(result, out.bytes, form.charset);
        return;
    }
    const std::string_view text = result.text_view();
    // copy() adds no NUL, so one is stored after the text below; out.bytes must have room for it.
    // The length is kept apart because the text may itself hold NUL bytes.
    text.copy(out.bytes.data(), text.size());
    out.length = static_cast<std::uint16_t>(text.size());
    out.bytes[out.length] = '\0';
}

// Letter case is ignored. An unknown name returns false and leaves `charset` as it was.
bool parse_charset(const char* name, Charset& charset) {
    for (const CharsetName& entry : CHARSET_NAMES) {
        if (strcasecmp(name, entry.name) == 0) {
            charset = entry.charset;
            return true;
        }
    }
    return false;
}

// Backslashes are escaped too, so an escape can be told from the same characters in the text.
void put_escaped(std::string_view bytes) {
    constexpr char HEX[] = "0123456789ABCDEF";
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte != 0x7F && byte != '\\') continue;
        put_bytes(bytes.substr(start, i - start));
        start = i + 1;
        // Starts as the four-character form, 0x07 giving \x07; the short escapes replace the x and
        // cut the length to 2.
        char escape[4] = {'\\', 'x', HEX[byte >> 4], HEX[byte & 0xF]};
        std::size_t length = 4;
        if (byte == '\n' || byte == '\r' || byte == '\t' || byte == '\\') {
            escape[1] = byte == '\n' ? 'n' : byte == '\r' ? 'r' : byte == '\t' ? 't' : '\\';
            length = 2;
        }
        put_bytes(std::string_view(escape, length));
    }
    put_bytes(bytes.substr(start));
}

}  // namespace glim
