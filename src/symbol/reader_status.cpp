// The reader's status table: every status a run can end with and the line
// the verbose report prints for it, written as code page 932 bytes.
#include "symbol/reader_status.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace glim::reader_status {

namespace {

struct StatusMessage {
    Status status;
    std::string_view text;     // CP932 bytes
    std::string_view english;  // for standard error and JSON: ASCII, no line end
};

// Rows: status, message line (CP932), English text. The gloss in each
// comment is for the reader of this file and is never printed.
// clang-format off
constexpr std::array<StatusMessage, 18> STATUS_TABLE = {
    // マークが見つかりません: mark (finder pattern) not found
    StatusMessage{FINDER_NOT_FOUND, "    1:\x83\x7d\x81\x5b\x83\x4e\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n", "no finder pattern found"},
    // マークが確定できません: mark cannot be confirmed
    StatusMessage{FINDER_UNCONFIRMED, "    2:\x83\x7d\x81\x5b\x83\x4e\x82\xaa\x8a\x6d\x92\xe8\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n", "the finder pattern could not be confirmed"},
    // 角度補正が出来ません: angle correction impossible
    StatusMessage{ANGLE_UNCORRECTABLE, "    3:\x8a\x70\x93\x78\x95\xe2\x90\xb3\x82\xaa\x8f\x6f\x97\x88\x82\xdc\x82\xb9\x82\xf1\n", "the symbol's angle could not be corrected"},
    // 向きが確定できません: orientation cannot be determined
    StatusMessage{ORIENTATION_UNKNOWN, "    4:\x8c\xfc\x82\xab\x82\xaa\x8a\x6d\x92\xe8\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n", "the symbol's orientation could not be found"},
    // 形式情報エラー: format information error
    StatusMessage{FORMAT_UNCORRECTABLE, "    11:\x8c\x60\x8e\xae\x8f\xee\x95\xf1\x83\x47\x83\x89\x81\x5b\n", "the format information cannot be corrected"},
    // データを修正できません: data cannot be corrected
    StatusMessage{DATA_UNCORRECTABLE, "    21:\x83\x66\x81\x5b\x83\x5e\x82\xf0\x8f\x43\x90\xb3\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n", "the data cannot be corrected"},
    // データエラー: data error
    StatusMessage{DATA_ERROR, "    22:\x83\x66\x81\x5b\x83\x5e\x83\x47\x83\x89\x81\x5b\n", "the data does not fit the symbol"},
    // コード化できません: data cannot be converted to text
    StatusMessage{BIT_STREAM_ERROR, "    31:\x83\x52\x81\x5b\x83\x68\x89\xbb\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n", "the data cannot be turned into text"},
    // イメージサイズが大きすぎます: image size too large (or zero)
    StatusMessage{IMAGE_SIZE_INVALID, "    41:\x83\x43\x83\x81\x81\x5b\x83\x57\x83\x54\x83\x43\x83\x59\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\n", "the image size is out of range"},
    // スライス指定が範囲外です: slice out of range
    StatusMessage{SLICE_INVALID, "    42:\x83\x58\x83\x89\x83\x43\x83\x58\x8e\x77\x92\xe8\x82\xaa\x94\xcd\x88\xcd\x8a\x4f\x82\xc5\x82\xb7\n", "the threshold slice is out of range"},
    // ２値化範囲が元のイメージ内にありません: binarization region not inside the image
    StatusMessage{REGION_INVALID, "    43:\x82\x51\x92\x6c\x89\xbb\x94\xcd\x88\xcd\x82\xaa\x8c\xb3\x82\xcc\x83\x43\x83\x81\x81\x5b\x83\x57\x93\xe0\x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n", "the region is not inside the image"},
    // コマンドパラメータエラー: command parameter error
    StatusMessage{COMMAND_PARAMETER_ERROR, "    101:\x83\x52\x83\x7d\x83\x93\x83\x68\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e\x83\x47\x83\x89\x81\x5b\n", "the command line is not valid (see glimsa --help)"},
    // ファイル名エラー: file name error
    StatusMessage{FILE_NAME_ERROR, "    121:\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x83\x47\x83\x89\x81\x5b\n", "cannot open the image"},
    // ファイルサイズオーバー: file size over
    StatusMessage{FILE_SIZE_OVER, "    122:\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x54\x83\x43\x83\x59\x83\x49\x81\x5b\x83\x6f\x81\x5b\n", "the image is too large or its data too short"},
    // イメージデータが壊れています: the image data is damaged
    StatusMessage{IMAGE_DATA_DAMAGED, "    123:\x83\x43\x83\x81\x81\x5b\x83\x57\x83\x66\x81\x5b\x83\x5e\x82\xaa\x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\n", "the image data is damaged"},
    // クリップボードアクセス不可: clipboard not accessible
    StatusMessage{CLIPBOARD_ERROR, "    131:\x83\x4e\x83\x8a\x83\x62\x83\x76\x83\x7b\x81\x5b\x83\x68\x83\x41\x83\x4e\x83\x5a\x83\x58\x95\x73\x89\xc2\n", "cannot use the clipboard"},
    // システムエラー: system error (out of memory)
    StatusMessage{SYSTEM_ERROR, "    151:\x83\x56\x83\x58\x83\x65\x83\x80\x83\x47\x83\x89\x81\x5b\n", "out of memory"},
};
// clang-format on

}  // namespace

std::string_view message(Status status) {
    for (const StatusMessage& row : STATUS_TABLE) {
        if (row.status == status) {
            return row.text;
        }
    }
    return {};
}

std::string_view english(Status status) {
    if (status == SUCCESS) return "success";
    for (const StatusMessage& row : STATUS_TABLE) {
        if (row.status == status) return row.english;
    }
    return "unknown status";
}

}  // namespace glim::reader_status
