// The programs' message tables: every code a run can end with, its message
// line as CP932 bytes (decoded text in the comments) and its English text.
#include "common/messages.h"

#include <array>
#include <cstdio>

#include "common/console.h"
#include "glim/status.h"

namespace glim {

namespace {

struct MessageLine {
    std::uint16_t code;
    std::string_view message;  // CP932 bytes
    std::string_view english;  // the programs' own codes only; the library's have theirs
};

// glimko. Rows: code, message line, English text. Codes 1..4 come from the
// encoder, 11..16 from the renderer's settings check, 101..151 from the
// program, its data input and its output.
// clang-format off
constexpr std::array<MessageLine, 18> WRITER_LINES{{
    {0, "    success!!\n", {}},
    {1, "    1:<MODE>\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\n", "the mode is not one of 0 to 4"},  // が不正です
    {2, "    2:<format>\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\n", "the format is not one of 0 to 7"},  // が不正です
    // データが多すぎます
    {3, "    3:\x83\x66\x81\x5B\x83\x5E\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7\n", {}},
    // 不正なデータがあります、型番により扱えない文字モ－ドがあります
    {4,
     "    4:\x95\x73\x90\xB3\x82\xC8\x83\x66\x81\x5B\x83\x5E\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7"
     "\x81\x41\x8C\x5E\x94\xD4\x82\xC9\x82\xE6\x82\xE8\x88\xB5\x82\xA6\x82\xC8\x82\xA2\x95\xB6\x8E\x9A"
     "\x83\x82\x81\x7C\x83\x68\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\n", {}},
    // 生成イメージ形式の指定（０／１）が不正です
    {11,
     "    11:\x90\xB6\x90\xAC\x83\x43\x83\x81\x81\x5B\x83\x57\x8C\x60\x8E\xAE\x82\xCC\x8E\x77\x92\xE8"
     "\x81\x69\x82\x4F\x81\x5E\x82\x50\x81\x6A\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\n", {}},
    // 生成イメージ並びの指定（０／１）が不正です
    {12,
     "    12:\x90\xB6\x90\xAC\x83\x43\x83\x81\x81\x5B\x83\x57\x95\xC0\x82\xD1\x82\xCC\x8E\x77\x92\xE8"
     "\x81\x69\x82\x4F\x81\x5E\x82\x50\x81\x6A\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\n", {}},
    // 生成イメージ濃度の指定（０／１）が不正です
    {13,
     "    13:\x90\xB6\x90\xAC\x83\x43\x83\x81\x81\x5B\x83\x57\x94\x5A\x93\x78\x82\xCC\x8E\x77\x92\xE8"
     "\x81\x69\x82\x4F\x81\x5E\x82\x50\x81\x6A\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\n", {}},
    // 画素のビット長（１／４／８／２４）が不正です
    {14,
     "    14:\x89\xE6\x91\x66\x82\xCC\x83\x72\x83\x62\x83\x67\x92\xB7\x81\x69\x82\x50\x81\x5E\x82\x53"
     "\x81\x5E\x82\x57\x81\x5E\x82\x51\x82\x53\x81\x6A\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\n", {}},
    // モジュールの画素サイズ（３～２２）が不正です
    {15,
     "    15:\x83\x82\x83\x57\x83\x85\x81\x5B\x83\x8B\x82\xCC\x89\xE6\x91\x66\x83\x54\x83\x43\x83\x59"
     "\x81\x69\x82\x52\x81\x60\x82\x51\x82\x51\x81\x6A\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\n", {}},
    // クワイエットゾーンのサイズ（０～１００）が不正です
    {16,
     "    16:\x83\x4E\x83\x8F\x83\x43\x83\x47\x83\x62\x83\x67\x83\x5D\x81\x5B\x83\x93\x82\xCC\x83\x54"
     "\x83\x43\x83\x59\x81\x69\x82\x4F\x81\x60\x82\x50\x82\x4F\x82\x4F\x81\x6A\x82\xAA\x95\x73\x90\xB3"
     "\x82\xC5\x82\xB7\n", {}},
    // コマンドパラメータエラー
    {app::COMMAND_PARAMETER_ERROR,
     "    101:\x83\x52\x83\x7D\x83\x93\x83\x68\x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E\x83\x47\x83\x89"
     "\x81\x5B\n", "the command line is not valid (see glimko --help)"},
    // ファイル名エラー
    {app::FILE_NAME_ERROR, "    121:\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x83\x47\x83\x89\x81\x5B\n", "cannot open the file"},
    // ファイルサイズオーバー
    {app::FILE_SIZE_OVER,
     "    122:\x83\x74\x83\x40\x83\x43\x83\x8B\x83\x54\x83\x43\x83\x59\x83\x49\x81\x5B\x83\x6F\x81\x5B\n", "the file is too large"},
    // クリップボードアクセス不可
    {app::CLIPBOARD_ERROR,
     "    131:\x83\x4E\x83\x8A\x83\x62\x83\x76\x83\x7B\x81\x5B\x83\x68\x83\x41\x83\x4E\x83\x5A\x83\x58"
     "\x95\x73\x89\xC2\n", "cannot use the clipboard"},
    // システムエラー
    {151, "    151:\x83\x56\x83\x58\x83\x65\x83\x80\x83\x47\x83\x89\x81\x5B\n", {}},
    // Printed as "    Unsuccess!!" alone: it has no message line of its own.
    {app::OUTPUT_WRITE_FAILED, "", "the image file could not be written whole"},
}};
// clang-format on

// glimsa. Rows: code, message line (CP932), English text. The gloss in each
// comment is for the reader of this file and is never printed.
// clang-format off
constexpr std::array<MessageLine, 19> READER_LINES{{
    // マークが見つかりません: mark (finder pattern) not found
    {1, "    1:\x83\x7d\x81\x5b\x83\x4e\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n", {}},
    // マークが確定できません: mark cannot be confirmed
    {2, "    2:\x83\x7d\x81\x5b\x83\x4e\x82\xaa\x8a\x6d\x92\xe8\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n", {}},
    // 角度補正が出来ません: angle correction impossible
    {3, "    3:\x8a\x70\x93\x78\x95\xe2\x90\xb3\x82\xaa\x8f\x6f\x97\x88\x82\xdc\x82\xb9\x82\xf1\n", {}},
    // 向きが確定できません: orientation cannot be determined
    {4, "    4:\x8c\xfc\x82\xab\x82\xaa\x8a\x6d\x92\xe8\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n", {}},
    // 形式情報エラー: format information error
    {11, "    11:\x8c\x60\x8e\xae\x8f\xee\x95\xf1\x83\x47\x83\x89\x81\x5b\n", {}},
    // データを修正できません: data cannot be corrected
    {21, "    21:\x83\x66\x81\x5b\x83\x5e\x82\xf0\x8f\x43\x90\xb3\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n", {}},
    // データエラー: data error
    {22, "    22:\x83\x66\x81\x5b\x83\x5e\x83\x47\x83\x89\x81\x5b\n", {}},
    // コード化できません: data cannot be converted to text
    {31, "    31:\x83\x52\x81\x5b\x83\x68\x89\xbb\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n", {}},
    // イメージサイズが大きすぎます: image size too large (or zero)
    {41, "    41:\x83\x43\x83\x81\x81\x5b\x83\x57\x83\x54\x83\x43\x83\x59\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\n", {}},
    // スライス指定が範囲外です: slice out of range
    {42, "    42:\x83\x58\x83\x89\x83\x43\x83\x58\x8e\x77\x92\xe8\x82\xaa\x94\xcd\x88\xcd\x8a\x4f\x82\xc5\x82\xb7\n", {}},
    // ２値化範囲が元のイメージ内にありません: binarization region not inside the image
    {43, "    43:\x82\x51\x92\x6c\x89\xbb\x94\xcd\x88\xcd\x82\xaa\x8c\xb3\x82\xcc\x83\x43\x83\x81\x81\x5b\x83\x57\x93\xe0\x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n", {}},
    // コマンドパラメータエラー: command parameter error
    {app::COMMAND_PARAMETER_ERROR, "    101:\x83\x52\x83\x7d\x83\x93\x83\x68\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e\x83\x47\x83\x89\x81\x5b\n", "the command line is not valid (see glimsa --help)"},
    // ファイル名エラー: file name error
    {121, "    121:\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x83\x47\x83\x89\x81\x5b\n", {}},
    // ファイルサイズオーバー: file size over
    {122, "    122:\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x54\x83\x43\x83\x59\x83\x49\x81\x5b\x83\x6f\x81\x5b\n", {}},
    // イメージデータが壊れています: the image data is damaged
    {123, "    123:\x83\x43\x83\x81\x81\x5b\x83\x57\x83\x66\x81\x5b\x83\x5e\x82\xaa\x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\n", {}},
    // The text file glimsa was asked to write: it has no message line, the
    // console output being the run's answer all the same.
    {app::TEXT_FILE_ERROR, "", "cannot write the text file"},
    // クリップボードアクセス不可: clipboard not accessible
    {app::CLIPBOARD_ERROR, "    131:\x83\x4e\x83\x8a\x83\x62\x83\x76\x83\x7b\x81\x5b\x83\x68\x83\x41\x83\x4e\x83\x5a\x83\x58\x95\x73\x89\xc2\n", "cannot use the clipboard"},
    // システムエラー: system error (out of memory)
    {151, "    151:\x83\x56\x83\x58\x83\x65\x83\x80\x83\x47\x83\x89\x81\x5b\n", {}},
}};
// clang-format on

template <std::size_t N>
const MessageLine* line_of(const std::array<MessageLine, N>& table, std::uint16_t code) {
    for (const MessageLine& line : table) {
        if (line.code == code) return &line;
    }
    return nullptr;
}

}  // namespace

std::string_view reader_message(std::uint16_t code) {
    const MessageLine* line = line_of(READER_LINES, code);
    return line != nullptr ? line->message : std::string_view{};
}

std::string_view writer_message(std::uint16_t code) {
    const MessageLine* line = line_of(WRITER_LINES, code);
    return line != nullptr ? line->message : std::string_view{};
}

namespace {

// The line of a code with a message line, in the locale's form.
void put_message(std::string_view cp932, std::uint16_t code, std::string_view english) {
    if (cp932.empty()) return;
    if (own_form() != OwnForm::ENGLISH) {
        put_own_text(cp932);
        return;
    }
    char line[160];
    const int length =
        std::snprintf(line, sizeof line, "    %u:%.*s\n", static_cast<unsigned>(code),
                      static_cast<int>(english.size()), english.data());
    if (length > 0 && static_cast<std::size_t>(length) < sizeof line) {
        put_bytes(std::string_view(line, static_cast<std::size_t>(length)));
    }
}

}  // namespace

void put_reader_message(std::uint16_t code) {
    put_message(reader_message(code), code, reader_english(code));
}

void put_writer_message(std::uint16_t code) {
    if (code == 0) {
        put_own({writer_message(0), "    \xE6\x88\x90\xE5\x8A\x9F!!\n", {}});  // 成功!!
        return;
    }
    put_message(writer_message(code), code, writer_english(code));
}

std::string_view reader_english(std::uint16_t code) {
    const MessageLine* line = line_of(READER_LINES, code);
    if (line != nullptr && !line->english.empty()) return line->english;
    return english(static_cast<ReadStatus>(code));
}

std::string_view writer_english(std::uint16_t code) {
    const MessageLine* line = line_of(WRITER_LINES, code);
    if (line != nullptr && !line->english.empty()) return line->english;
    return english(static_cast<WriteStatus>(code));
}

}  // namespace glim
