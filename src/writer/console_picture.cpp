// Console picture: the module matrix as CP932 full-width characters, two per
// module row indent, written through the console layer.
#include "writer/console_picture.h"

#include <cstring>
#include <string_view>

#include "platform/console.h"

namespace glim {

namespace {

constexpr std::string_view INDENT = "\x81\x40\x81\x40";  // two ideographic spaces
constexpr std::string_view DARK = "\x81\xA1";            // ■
constexpr std::string_view LIGHT = "\x81\x40";           // ideographic space
// 　　Ｖｅｓｋ
constexpr std::string_view MAKER_LINE = "\x81\x40\x81\x40\x82\x75\x82\x85\x82\x93\x82\x8B\n";

}  // namespace

void print_module_matrix(const WriteContext& context) {
    const std::uint16_t side =
        context.result->size < MATRIX_SIDE ? context.result->size : MATRIX_SIDE;
    put_own_text("\n");
    // One row: indent, two bytes a module, line end.
    char line[INDENT.size() + 2 * MATRIX_SIDE + 1];
    for (std::uint16_t y = 0; y < side; ++y) {
        std::size_t length = 0;
        std::memcpy(line, INDENT.data(), INDENT.size());
        length += INDENT.size();
        for (std::uint16_t x = 0; x < side; ++x) {
            const std::string_view module = module_at(*context.matrix, x, y) == 1 ? DARK : LIGHT;
            std::memcpy(line + length, module.data(), module.size());
            length += module.size();
        }
        line[length++] = '\n';
        put_own_text(std::string_view(line, length));
    }
    put_own_text("\n");
    put_own_text(MAKER_LINE);
    put_own_text("\n");
}

}  // namespace glim
