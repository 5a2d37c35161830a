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

// The same under another UTF-8 locale, its <text file> line saying what the
// file receives.
constexpr std::array<std::string_view, 10> USAGE_LINES_ENGLISH = {
    "\n",
    "        glimsa <image file> [<text file>]\n\n",
    "        <image file>  : input image file name(include extension)\n\n",
    "                       - @cb (input from Clipboard)\n\n",
    "        <text file>  : a file that receives the output line as well\n\n",
    "                       - default(console out)\n\n",
    "                       - @cb (output to Clipboard)\n\n",
    "                       - @ts (message console out)\n\n",
    "        [example]\n",
    "        >glimsa IMG_1234.bmp READ_Text.txt\n\n",
};

// The same under a Japanese UTF-8 locale.
constexpr std::array<std::string_view, 10> USAGE_LINES_JAPANESE = {
    "\n",
    "        glimsa <画像ファイル> [<テキストファイル>]\n\n",
    "        <画像ファイル>  : 入力する画像のファイル名(拡張子も)\n\n",
    "                       - @cb (クリップボードから)\n\n",
    "        <テキストファイル>  : 出力行を書き込むファイル\n\n",
    "                       - 既定(コンソールに出力)\n\n",
    "                       - @cb (クリップボードへ)\n\n",
    "                       - @ts (メッセージをコンソールに出力)\n\n",
    "        [例]\n",
    "        >glimsa IMG_1234.bmp READ_Text.txt\n\n",
};

// The report's lines in their three forms (the CP932 form is ASCII).
constexpr OwnText UNSUCCESS{"    Unsuccess!!\n", "    失敗!!\n", {}};
constexpr std::string_view READ_DATA[] = {"    Read data = \"", "    読み取りデータ = \""};
constexpr std::string_view FORM_TYPE[] = {"    Form type = M%d\n", "    型番 = M%d\n"};
constexpr std::string_view ERROR_CORRECT[] = {"    Error correct = %c level\n",
                                              "    誤り訂正 = %c レベル\n"};
constexpr std::string_view USED_SIZE[] = {"    Used size = %d%%\n", "    使用率 = %d%%\n"};
constexpr std::string_view NORMAL_READ[] = {"    Normal symbol read\n",
                                            "    正常に読み取りました\n"};
constexpr std::string_view CORRECT_ONE[] = {"    Correct a Symbol\n",
                                            "    1 シンボルを訂正しました\n"};
constexpr std::string_view CORRECT_MANY[] = {"    Correct %d Symbols\n",
                                             "    %d シンボルを訂正しました\n"};

// Report lines with the decoded text hold at most 381 text bytes.
constexpr std::size_t LINE_SIZE = 512;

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
    const OwnForm form = own_form();
    const auto& lines = form == OwnForm::JAPANESE  ? USAGE_LINES_JAPANESE
                        : form == OwnForm::ENGLISH ? USAGE_LINES_ENGLISH
                                                   : USAGE_LINES;
    for (const std::string_view line : lines) {
        put_bytes(line);
    }
}

void print_report(std::uint16_t status, const ReadResult& result, std::string_view text) {
    // Row 1 of each pair of lines under a Japanese UTF-8 locale, else row 0.
    const std::size_t form = own_form() == OwnForm::JAPANESE ? 1 : 0;
    put_bytes("  Tarvelle\n");
    if (status != 0) {
        put_own(UNSUCCESS);
        put_reader_message(status);
        return;
    }
    put_bytes(READ_DATA[form]);
    put_bytes(text);
    put_bytes("\"\n");
    put_line(FORM_TYPE[form].data(), static_cast<int>(result.version));
    put_line(ERROR_CORRECT[form].data(), level_letter(result.ec_level));
    put_line(USED_SIZE[form].data(), static_cast<int>(result.used_percent));
    if (result.corrected == 0) {
        put_bytes(NORMAL_READ[form]);
    } else if (result.corrected == 1) {
        put_bytes(CORRECT_ONE[form]);
    } else {
        put_line(CORRECT_MANY[form].data(), static_cast<int>(result.corrected));
    }
}

std::array<char, 4> status_digits(std::uint16_t status) {
    // Reader statuses stay below 1000; the hundreds digit is kept a digit anyway.
    return {static_cast<char>('0' + status / 100 % 10), static_cast<char>('0' + status % 100 / 10),
            static_cast<char>('0' + status % 10), '\0'};
}

std::uint16_t copy_text_to_clipboard(std::string_view text) {
    std::size_t length = text.size();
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
    std::memcpy(bytes, text.data(), length);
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
