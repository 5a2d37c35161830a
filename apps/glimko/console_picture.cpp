// Console picture: the module matrix as CP932 full-width characters, or under
// a UTF-8 locale as pairs of block characters and spaces, so that every
// module takes two terminal columns whatever the terminal makes of ■.
#include "glimko/console_picture.h"

#include <cstring>
#include <string_view>

#include "common/console.h"

namespace glim {

namespace {

// One character set's picture characters.
struct PictureGlyphs {
    std::string_view indent;
    std::string_view dark;
    std::string_view light;
};

constexpr PictureGlyphs CP932_GLYPHS{
    "\x81\x40\x81\x40",  // two ideographic spaces
    "\x81\xA1",          // ■
    "\x81\x40",          // ideographic space
};
// ■ is of ambiguous width (one column in most terminals) and U+3000 of two;
// two full blocks (U+2588) and two spaces are two columns everywhere.
constexpr PictureGlyphs UTF8_GLYPHS{"  ", "\xE2\x96\x88\xE2\x96\x88", "  "};
// 　　Ｖｅｓｋ
constexpr std::string_view MAKER_LINE = "\x81\x40\x81\x40\x82\x75\x82\x85\x82\x93\x82\x8B\n";

}  // namespace

void print_module_matrix(const Symbol& symbol) {
    const std::uint16_t side = symbol.side < MAX_SIDE ? symbol.side : MAX_SIDE;
    const bool utf8 = own_texts_in_utf8();
    const PictureGlyphs& glyphs = utf8 ? UTF8_GLYPHS : CP932_GLYPHS;
    put_own_text("\n");
    // One row: indent, at most six bytes a module, line end.
    char line[4 + 6 * MAX_SIDE + 1];
    static_assert(CP932_GLYPHS.indent.size() <= 4 && UTF8_GLYPHS.dark.size() <= 6);
    for (std::uint16_t y = 0; y < side; ++y) {
        std::size_t length = 0;
        std::memcpy(line, glyphs.indent.data(), glyphs.indent.size());
        length += glyphs.indent.size();
        for (std::uint16_t x = 0; x < side; ++x) {
            const std::string_view module =
                is_dark(symbol, x, y) ? glyphs.dark : glyphs.light;
            std::memcpy(line + length, module.data(), module.size());
            length += module.size();
        }
        line[length++] = '\n';
        // The UTF-8 glyphs are written as they are; the CP932 ones through
        // the console layer like every own text.
        if (utf8) {
            put_bytes(std::string_view(line, length));
        } else {
            put_own_text(std::string_view(line, length));
        }
    }
    put_own_text("\n");
    put_own_text(MAKER_LINE);
    put_own_text("\n");
}

}  // namespace glim
