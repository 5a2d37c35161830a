// The reader's output side: the usage text, the verbose report with the
// symbol's summary or the status message, and the clipboard text.
#include "glimsa/result_report.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/clipboard.h"
#include "common/console.h"
#include "common/messages.h"

namespace glim {

namespace {

// The usage text, one line per entry; the first is an empty line.
constexpr std::array<std::string_view, 10> USAGE_LINES = {
    "\n",
    "        glimsa <image file> [<text file>]\n\n",
    "        <image file>  : input image file name(include extension)\n\n",
    "                       - @cb (input from Clipboard)\n\n",
    "        <text file>  : read text storage location\n\n",
    "                       - default(console out)\n\n",
    "                       - @cb (output to Clipboard)\n\n",
    "                       - @ts (message console out)\n\n",
    "        [example]\n",
    "        >glimsa IMG_1234.bmp READ_Text.txt\n\n",
};

// Report lines with the decoded text hold at most 127 text bytes.
constexpr std::size_t LINE_SIZE = 256;

char level_letter(std::uint16_t ec_level) {
    switch (ec_level) {
        case 0:
            return 'L';
        case 1:
            return 'M';
        case 2:
            return 'Q';
        default:
            return 'T';  // M1 detects errors only
    }
}

void put_line(const char* format, auto... values) {
    std::array<char, LINE_SIZE> line{};
    const int length = std::snprintf(line.data(), line.size(), format, values...);
    if (length > 0) {
        const auto size = static_cast<std::size_t>(length) < line.size()
                              ? static_cast<std::size_t>(length)
                              : line.size() - 1;
        put_bytes(std::string_view(line.data(), size));
    }
}

}  // namespace

void print_usage() {
    for (const std::string_view line : USAGE_LINES) {
        put_bytes(line);
    }
}

void print_report(std::uint16_t status, const ReadResult& result) {
    put_bytes("  Tarvelle\n");
    if (status != 0) {
        put_bytes("    Unsuccess!!\n");
        const std::string_view message = reader_message(status);
        if (!message.empty()) {
            put_own_text(message);
        }
        return;
    }
    put_line("    Read data = \"%s\"\n", result.text.data());
    put_line("    Form type = M%d\n", static_cast<int>(result.version));
    put_line("    Error correct = %c level\n", level_letter(result.ec_level));
    put_line("    Used size = %d%%\n", static_cast<int>(result.used_percent));
    if (result.corrected == 0) {
        put_bytes("    Normal symbol read\n");
    } else if (result.corrected == 1) {
        put_bytes("    Correct a Symbol\n");
    } else {
        put_line("    Correct %d Symbols\n", static_cast<int>(result.corrected));
    }
}

std::array<char, 4> status_digits(std::uint16_t status) {
    // Reader statuses stay below 1000; the hundreds digit is kept a digit anyway.
    return {static_cast<char>('0' + status / 100 % 10), static_cast<char>('0' + status % 100 / 10),
            static_cast<char>('0' + status % 10), '\0'};
}

std::uint16_t copy_text_to_clipboard(const char* text) {
    std::size_t length = std::strlen(text);
    if (length > CLIPBOARD_TEXT_LIMIT) {
        length = CLIPBOARD_TEXT_LIMIT;
    }
    // One byte more than the text: the block is zero-filled, so it ends in NUL.
    MemoryBlock* block = alloc_block(static_cast<std::uint32_t>(length + 1));
    if (block == nullptr) {
        return CLIPBOARD_NO_MEMORY;
    }
    std::uint8_t* bytes = lock_block(block);
    if (bytes == nullptr) {
        free_block(block);
        return CLIPBOARD_NO_MEMORY;
    }
    std::memcpy(bytes, text, length);
    unlock_block(block);

    if (!open_clipboard()) {
        free_block(block);
        return CLIPBOARD_BUSY;
    }
    if (!empty_clipboard()) {
        close_clipboard();
        free_block(block);
        return CLIPBOARD_BUSY;
    }
    // A block the clipboard refused is still ours to free.
    if (!set_clipboard_data(CF_TEXT, block)) {
        close_clipboard();
        free_block(block);
        return CLIPBOARD_BUSY;
    }
    close_clipboard();
    return 0;
}

}  // namespace glim
