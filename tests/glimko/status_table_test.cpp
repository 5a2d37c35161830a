// The writer's status table: every message line, decoded from its CP932
// bytes by the console layer, is the Japanese text it stands for; and both
// programs' English texts.
#include "common/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/console.h"

using namespace glim;

namespace {

std::string as_utf8(std::string_view cp932) {
    char out[512];
    const std::size_t length = convert_to_utf8(cp932, out, sizeof out);
    return {out, length};
}

TEST(StatusTable, MessageLines) {
    const struct {
        std::uint16_t status;
        const char* utf8;
    } lines[] = {
        {0, "    success!!\n"},
        {1, "    1:<MODE>が不正です\n"},
        {2, "    2:<format>が不正です\n"},
        {3, "    3:データが多すぎます\n"},
        {4, "    4:不正なデータがあります、型番により扱えない文字モ－ドがあります\n"},
        {11, "    11:生成イメージ形式の指定（０／１）が不正です\n"},
        {12, "    12:生成イメージ並びの指定（０／１）が不正です\n"},
        {13, "    13:生成イメージ濃度の指定（０／１）が不正です\n"},
        {14, "    14:画素のビット長（１／４／８／２４）が不正です\n"},
        {15, "    15:モジュールの画素サイズ（３～２２）が不正です\n"},
        {16, "    16:クワイエットゾーンのサイズ（０～１００）が不正です\n"},
        {101, "    101:コマンドパラメータエラー\n"},
        {121, "    121:ファイル名エラー\n"},
        {122, "    122:ファイルサイズオーバー\n"},
        {131, "    131:クリップボードアクセス不可\n"},
        {151, "    151:システムエラー\n"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.status);
        EXPECT_EQ(as_utf8(writer_message(line.status)), line.utf8);
    }
    // CP932's full-width hyphen-minus and tilde, which strict Shift_JIS lacks.
    EXPECT_NE(writer_message(4).find("\x81\x7C"), std::string_view::npos);
    EXPECT_NE(writer_message(15).find("\x81\x60"), std::string_view::npos);
    EXPECT_NE(writer_message(16).find("\x81\x60"), std::string_view::npos);
}

TEST(StatusTable, StatusesOutsideTheTableHaveNoLine) {
    for (std::uint16_t status : {5, 10, 17, 100, 102, 123, 0xFFFF}) {
        EXPECT_TRUE(writer_message(status).empty()) << status;
    }
}

}  // namespace

namespace {

// Every status either program can end with has an English text for its line
// on standard error: one line of ASCII, never the fallback.
TEST(StatusTable, EveryStatusHasAnEnglishText) {
    const auto plain_ascii = [](std::string_view text) {
        for (const char c : text) {
            if (c < 0x20 || c > 0x7E) return false;
        }
        return !text.empty() && text != "unknown status";
    };
    for (std::uint16_t status :
         {0, 1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 16, 101, 121, 122, 131, 151, 0xFFFF}) {
        EXPECT_TRUE(plain_ascii(writer_english(status))) << status;
    }
    for (std::uint16_t status : {0, 1, 2, 3, 4, 11, 21, 22, 31, 41, 42, 43, 101, 121, 122, 131, 151}) {
        EXPECT_TRUE(plain_ascii(reader_english(status))) << status;
    }
    EXPECT_EQ(writer_english(6), "unknown status");
    EXPECT_EQ(reader_english(5), "unknown status");
}

}  // namespace
