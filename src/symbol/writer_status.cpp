// The writer's status table: every code a run can end with and its message
// line, the Japanese ones as CP932 bytes (decoded text in the comments).
#include "symbol/writer_status.h"

#include <array>

namespace glim::writer_status {

namespace {

struct StatusLine {
    Status status;
    std::string_view message;  // CP932 bytes
    std::string_view english;  // for standard error: ASCII, no line end
};

// Rows: code, message line, English text. Codes 1..4 come from the encoder,
// 11..16 from the renderer's settings check, 101..151 from the driver, data
// input and output.
// clang-format off
constexpr std::array<StatusLine, 18> STATUS_TABLE{{
    {SUCCESS, "    success!!\n", "success"},
    {MODE_INVALID, "    1:<MODE>\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\n", "the mode is not one of 0 to 4"},  // が不正です
    {FORMAT_INVALID, "    2:<format>\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\n", "the format is not one of 0 to 7"},  // が不正です
    // データが多すぎます
    {DATA_TOO_LONG, "    3:\x83\x66\x81\x5B\x83\x5E\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7\n", "too much data for the format"},
    // 不正なデータがあります、型番により扱えない文字モ－ドがあります
    {DATA_INVALID,
     "    4:\x95\x73\x90\xB3\x82\xC8\x83\x66\x81\x5B\x83\x5E\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7"
     "\x81\x41\x8C\x5E\x94\xD4\x82\xC9\x82\xE6\x82\xE8\x88\xB5\x82\xA6\x82\xC8\x82\xA2\x95\xB6\x8E\x9A"
     "\x83\x82\x81\x7C\x83\x68\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\n", "the data holds a character that the mode or the format cannot encode"},
    // 生成イメージ形式の指定（０／１）が不正です
    {IMAGE_FORMAT_INVALID,
     "    11:\x90\xB6\x90\xAC\x83\x43\x83\x81\x81\x5B\x83\x57\x8C\x60\x8E\xAE\x82\xCC\x8E\x77\x92\xE8"
     "\x81\x69\x82\x4F\x81\x5E\x82\x50\x81\x6A\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\n", "the image format is not valid"},
    // 生成イメージ並びの指定（０／１）が不正です
    {ROW_ORDER_INVALID,
     "    12:\x90\xB6\x90\xAC\x83\x43\x83\x81\x81\x5B\x83\x57\x95\xC0\x82\xD1\x82\xCC\x8E\x77\x92\xE8"
     "\x81\x69\x82\x4F\x81\x5E\x82\x50\x81\x6A\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\n", "the row order is not valid"},
    // 生成イメージ濃度の指定（０／１）が不正です
    {DENSITY_INVALID,
     "    13:\x90\xB6\x90\xAC\x83\x43\x83\x81\x81\x5B\x83\x57\x94\x5A\x93\x78\x82\xCC\x8E\x77\x92\xE8"
     "\x81\x69\x82\x4F\x81\x5E\x82\x50\x81\x6A\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\n", "the density is not valid"},
    // 画素のビット長（１／４／８／２４）が不正です
    {BIT_COUNT_INVALID,
     "    14:\x89\xE6\x91\x66\x82\xCC\x83\x72\x83\x62\x83\x67\x92\xB7\x81\x69\x82\x50\x81\x5E\x82\x53"
     "\x81\x5E\x82\x57\x81\x5E\x82\x51\x82\x53\x81\x6A\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\n", "the bits per pixel are not 1, 4, 8 or 24"},
    // モジュールの画素サイズ（３～２２）が不正です
    {MODULE_PIXELS_INVALID,
     "    15:\x83\x82\x83\x57\x83\x85\x81\x5B\x83\x8B\x82\xCC\x89\xE6\x91\x66\x83\x54\x83\x43\x83\x59"
     "\x81\x69\x82\x52\x81\x60\x82\x51\x82\x51\x81\x6A\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\n", "the module size is not 3 to 22 pixels"},
    // クワイエットゾーンのサイズ（０～１００）が不正です
    {QUIET_ZONE_INVALID,
     "    16:\x83\x4E\x83\x8F\x83\x43\x83\x47\x83\x62\x83\x67\x83\x5D\x81\x5B\x83\x93\x82\xCC\x83\x54"
     "\x83\x43\x83\x59\x81\x69\x82\x4F\x81\x60\x82\x50\x82\x4F\x82\x4F\x81\x6A\x82\xAA\x95\x73\x90\xB3"
     "\x82\xC5\x82\xB7\n", "the quiet zone is not 0 to 100 modules"},
    // コマンドパラメータエラー
    {COMMAND_PARAMETER_ERROR,
     "    101:\x83\x52\x83\x7D\x83\x93\x83\x68\x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E\x83\x47\x83\x89"
     "\x81\x5B\n", "the command line is not valid (see glimko --help)"},
    // ファイル名エラー
    {FILE_NAME_ERROR, "    121:\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x83\x47\x83\x89\x81\x5B\n", "cannot open the file"},
    // ファイルサイズオーバー
    {FILE_SIZE_OVER,
     "    122:\x83\x74\x83\x40\x83\x43\x83\x8B\x83\x54\x83\x43\x83\x59\x83\x49\x81\x5B\x83\x6F\x81\x5B\n", "the file is too large"},
    // クリップボードアクセス不可
    {CLIPBOARD_ERROR,
     "    131:\x83\x4E\x83\x8A\x83\x62\x83\x76\x83\x7B\x81\x5B\x83\x68\x83\x41\x83\x4E\x83\x5A\x83\x58"
     "\x95\x73\x89\xC2\n", "cannot use the clipboard"},
    // システムエラー
    {SYSTEM_ERROR, "    151:\x83\x56\x83\x58\x83\x65\x83\x80\x83\x47\x83\x89\x81\x5B\n", "out of memory"},
    // Printed as "    Unsuccess!!" alone: it has no message line of its own.
    {OUTPUT_WRITE_FAILED, "", "the image file could not be written whole"},
}};
// clang-format on

}  // namespace

std::string_view message(Status status) {
    for (const StatusLine& line : STATUS_TABLE) {
        if (line.status == status) return line.message;
    }
    return {};
}

std::string_view english(Status status) {
    for (const StatusLine& line : STATUS_TABLE) {
        if (line.status == status) return line.english;
    }
    return "unknown status";
}

}  // namespace glim::writer_status
