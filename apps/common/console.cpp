// Console output of the programs' own texts: CP932 bytes as they are stored,
// or UTF-8 when the user's locale uses UTF-8, wherever standard output goes,
// in Japanese or English by the language of its messages. The choice is made
// once per process, at the first own text written.
#include "common/console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace glim {

namespace {

struct Cp932Character {
    std::uint16_t code;        // lead byte << 8 | trail byte
    std::uint16_t code_point;  // Unicode scalar value, all in the BMP
};

// Every double-byte character of the two programs' own texts: the writer's
// and the reader's status messages, the matrix characters ■ and the
// ideographic space, and the word Ｖｅｓｋ. Sorted by CP932 code. Derived
// with Python's 'cp932' codec (CP932 proper, so － is 0x817C and ～ 0x8160,
// where strict Shift_JIS has neither); console_test checks that every own
// text converts back to the characters it was written from.
// clang-format off
constexpr std::array<Cp932Character, 115> CP932_TABLE{{
    {0x8140, 0x3000}, {0x8141, 0x3001}, {0x815B, 0x30FC}, {0x815E, 0xFF0F}, {0x8160, 0xFF5E},  // 　、ー／～
    {0x8169, 0xFF08}, {0x816A, 0xFF09}, {0x817C, 0xFF0D}, {0x81A1, 0x25A0}, {0x824F, 0xFF10},  // （）－■０
    {0x8250, 0xFF11}, {0x8251, 0xFF12}, {0x8252, 0xFF13}, {0x8253, 0xFF14}, {0x8257, 0xFF18},  // １２３４８
    {0x8275, 0xFF36}, {0x8285, 0xFF45}, {0x828B, 0xFF4B}, {0x8293, 0xFF53}, {0x82A0, 0x3042},  // Ｖｅｋｓあ
    {0x82A2, 0x3044}, {0x82A6, 0x3048}, {0x82A9, 0x304B}, {0x82AA, 0x304C}, {0x82AB, 0x304D},  // いえかがき
    {0x82AC, 0x304E}, {0x82B7, 0x3059}, {0x82B9, 0x305B}, {0x82C2, 0x3064}, {0x82C5, 0x3067},  // ぎすせつで
    {0x82C8, 0x306A}, {0x82C9, 0x306B}, {0x82CC, 0x306E}, {0x82D1, 0x3073}, {0x82DC, 0x307E},  // なにのびま
    {0x82E6, 0x3088}, {0x82E8, 0x308A}, {0x82F0, 0x3092}, {0x82F1, 0x3093}, {0x8340, 0x30A1},  // よりをんァ
    {0x8341, 0x30A2}, {0x8343, 0x30A4}, {0x8347, 0x30A8}, {0x8349, 0x30AA}, {0x834E, 0x30AF},  // アイエオク
    {0x8352, 0x30B3}, {0x8354, 0x30B5}, {0x8356, 0x30B7}, {0x8357, 0x30B8}, {0x8358, 0x30B9},  // コサシジス
    {0x8359, 0x30BA}, {0x835A, 0x30BB}, {0x835D, 0x30BE}, {0x835E, 0x30BF}, {0x8362, 0x30C3},  // ズセゾタッ
    {0x8365, 0x30C6}, {0x8366, 0x30C7}, {0x8367, 0x30C8}, {0x8368, 0x30C9}, {0x836F, 0x30D0},  // テデトドバ
    {0x8370, 0x30D1}, {0x8372, 0x30D3}, {0x8374, 0x30D5}, {0x8376, 0x30D7}, {0x837B, 0x30DC},  // パビフプボ
    {0x837D, 0x30DE}, {0x8380, 0x30E0}, {0x8381, 0x30E1}, {0x8382, 0x30E2}, {0x8385, 0x30E5},  // マムメモュ
    {0x8389, 0x30E9}, {0x838A, 0x30EA}, {0x838B, 0x30EB}, {0x838F, 0x30EF}, {0x8393, 0x30F3},  // ラリルワン
    {0x88B5, 0x6271}, {0x88CD, 0x56F2}, {0x89BB, 0x5316}, {0x89C2, 0x53EF}, {0x89E6, 0x753B},  // 扱囲化可画
    {0x8A4F, 0x5916}, {0x8A6D, 0x78BA}, {0x8A70, 0x89D2}, {0x8C5E, 0x578B}, {0x8C60, 0x5F62},  // 外確角型形
    {0x8CA9, 0x898B}, {0x8CB3, 0x5143}, {0x8CFC, 0x5411}, {0x8E77, 0x6307}, {0x8E9A, 0x5B57},  // 見元向指字
    {0x8EAE, 0x5F0F}, {0x8F43, 0x4FEE}, {0x8F6F, 0x51FA}, {0x8FEE, 0x60C5}, {0x90AC, 0x6210},  // 式修出情成
    {0x90B3, 0x6B63}, {0x90B6, 0x751F}, {0x9166, 0x7D20}, {0x91BD, 0x591A}, {0x91E5, 0x5927},  // 正生素多大
    {0x926C, 0x5024}, {0x92B7, 0x9577}, {0x92E8, 0x5B9A}, {0x9378, 0x5EA6}, {0x93E0, 0x5185},  // 値長定度内
    {0x945A, 0x6FC3}, {0x94CD, 0x7BC4}, {0x94D4, 0x756A}, {0x9573, 0x4E0D}, {0x95B6, 0x6587},  // 濃範番不文
    {0x95C0, 0x4E26}, {0x95E2, 0x88DC}, {0x95F1, 0x5831}, {0x96BC, 0x540D}, {0x9788, 0x6765},  // 並補報名来
}};
// clang-format on

constexpr bool table_sorted() {
    for (std::size_t i = 1; i < CP932_TABLE.size(); ++i) {
        if (CP932_TABLE[i - 1].code >= CP932_TABLE[i].code) return false;
    }
    return true;
}
static_assert(table_sorted(), "CP932_TABLE must be sorted by code for the binary search");
// Every entry is a double-byte character (lead 0x81..0x9F) of at most 3 UTF-8 bytes.
static_assert(CP932_TABLE.front().code >= 0x8140 && CP932_TABLE.back().code < 0xA000);

// Lead bytes of CP932 double-byte characters.
bool is_lead_byte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The code point of a double-byte character, or 0 when the table lacks it.
std::uint16_t lookup(std::uint16_t code) {
    const auto* entry = std::lower_bound(
        CP932_TABLE.begin(), CP932_TABLE.end(), code,
        [](const Cp932Character& c, std::uint16_t value) { return c.code < value; });
    if (entry == CP932_TABLE.end() || entry->code != code) return 0;
    return entry->code_point;
}

// UTF-8 character sets by name, as nl_langinfo or a locale name spells them.
bool names_utf8(const char* name) {
    if (name == nullptr) return false;
    const std::size_t length = std::strlen(name);
    for (std::size_t i = 0; i + 4 <= length; ++i) {
        char folded[5] = {};
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = name[i + k];
            folded[k] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        if (std::strcmp(folded, "utf8") == 0) return true;
        if (std::strncmp(folded, "utf-", 4) == 0 && i + 5 <= length && name[i + 4] == '8') {
            return true;
        }
    }
    return false;
}

// The character set of the user's locale: the one the environment selects
// when the C library knows it, else the first of LC_ALL, LC_CTYPE and LANG
// that is set. The program's own locale is left as it was.
bool locale_uses_utf8() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    char saved[256] = "C";
    if (current != nullptr && std::strlen(current) < sizeof saved) std::strcpy(saved, current);
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        utf8 = names_utf8(nl_langinfo(CODESET));
        std::setlocale(LC_CTYPE, saved);
    } else {
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value != nullptr && value[0] != '\0') {
                utf8 = names_utf8(value);
                break;
            }
        }
    }
    return utf8;
}

// A locale name of the Japanese language: "ja" alone or before "_", "." or "@".
bool names_japanese(const char* name) {
    return name != nullptr && name[0] == 'j' && name[1] == 'a' &&
           (name[2] == '\0' || name[2] == '_' || name[2] == '.' || name[2] == '@');
}

// The language of the user's messages: the LC_MESSAGES locale the environment
// selects when the C library knows it, else the first of LC_ALL, LC_MESSAGES
// and LANG that is set. The program's own locale is left as it was.
bool messages_in_japanese() {
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    char saved[256] = "C";
    if (current != nullptr && std::strlen(current) < sizeof saved) std::strcpy(saved, current);
    const char* chosen = std::setlocale(LC_MESSAGES, "");
    if (chosen != nullptr) {
        const bool japanese = names_japanese(chosen);
        std::setlocale(LC_MESSAGES, saved);
        return japanese;
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return names_japanese(value);
    }
    return false;
}

}  // namespace

bool own_texts_in_utf8() {
    static const bool utf8 = locale_uses_utf8();
    return utf8;
}

OwnForm own_form() {
    static const OwnForm form = !own_texts_in_utf8()     ? OwnForm::CP932
                                : messages_in_japanese() ? OwnForm::JAPANESE
                                                         : OwnForm::ENGLISH;
    return form;
}

void put_own(const OwnText& text) {
    const OwnForm form = own_form();
    if (form == OwnForm::JAPANESE && !text.japanese.empty()) {
        put_bytes(text.japanese);
    } else if (form == OwnForm::ENGLISH && !text.english.empty()) {
        put_bytes(text.english);
    } else {
        put_own_text(text.cp932);
    }
}

std::size_t convert_to_utf8(std::string_view cp932_text, char* out, std::size_t capacity) {
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < cp932_text.size()) {
        const auto lead = static_cast<unsigned char>(cp932_text[i]);
        std::uint16_t code_point = 0;
        std::size_t taken = 1;
        if (is_lead_byte(lead) && i + 1 < cp932_text.size()) {
            const auto trail = static_cast<unsigned char>(cp932_text[i + 1]);
            code_point = lookup(static_cast<std::uint16_t>(lead << 8 | trail));
            taken = 2;
        }
        char bytes[3];
        std::size_t count = 0;
        if (code_point == 0) {
            // ASCII, or a character outside the table: the bytes as they are.
            for (std::size_t k = 0; k < taken; ++k) bytes[count++] = cp932_text[i + k];
        } else if (code_point < 0x800) {
            bytes[count++] = static_cast<char>(0xC0 | (code_point >> 6));
            bytes[count++] = static_cast<char>(0x80 | (code_point & 0x3F));
        } else {
            bytes[count++] = static_cast<char>(0xE0 | (code_point >> 12));
            bytes[count++] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
            bytes[count++] = static_cast<char>(0x80 | (code_point & 0x3F));
        }
        if (written + count > capacity) break;
        std::memcpy(out + written, bytes, count);
        written += count;
        i += taken;
    }
    return written;
}

namespace {

ConsoleTarget console_target = ConsoleTarget::STANDARD_OUTPUT;

// The stream of the console texts, or null for none.
std::FILE* console_stream() {
    switch (console_target) {
        case ConsoleTarget::STANDARD_ERROR:
            return stderr;
        case ConsoleTarget::NONE:
            return nullptr;
        case ConsoleTarget::STANDARD_OUTPUT:
            break;
    }
    return stdout;
}

}  // namespace

void set_console_target(ConsoleTarget target) {
    console_target = target;
}

void put_own_text(std::string_view cp932_text) {
    if (!own_texts_in_utf8()) {
        put_bytes(cp932_text);
        return;
    }
    // Piecewise, so that any length fits: a double-byte character takes at
    // most 3 bytes, so a piece of at most 257 bytes needs no more than 386.
    char converted[400];
    while (!cp932_text.empty()) {
        std::size_t piece = std::min<std::size_t>(cp932_text.size(), 256);
        // Never split a double-byte character between two pieces.
        std::size_t k = 0;
        while (k < piece) k += (is_lead_byte(static_cast<unsigned char>(cp932_text[k])) ? 2 : 1);
        if (k > cp932_text.size()) k = cp932_text.size();
        piece = k;
        const std::size_t length =
            convert_to_utf8(cp932_text.substr(0, piece), converted, sizeof converted);
        if (std::FILE* stream = console_stream(); stream != nullptr)
            std::fwrite(converted, 1, length, stream);
        cp932_text.remove_prefix(piece);
    }
}

void put_bytes(std::string_view bytes) {
    std::FILE* stream = console_stream();
    if (!bytes.empty() && stream != nullptr) std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

void put_error_line(std::string_view program, const char* subject, std::string_view what,
                    unsigned status) {
    // One write of the whole line, so that lines of two processes sharing
    // standard error never interleave. A line end or another control byte in
    // the subject is escaped, so that a file name cannot forge a line.
    char escaped[1024];
    if (subject != nullptr) {
        constexpr char HEX[] = "0123456789ABCDEF";
        std::size_t at = 0;
        for (const char* c = subject; *c != '\0' && at + 5 < sizeof escaped; ++c) {
            const auto byte = static_cast<unsigned char>(*c);
            if (byte >= 0x20 && byte != 0x7F) {
                escaped[at++] = *c;
                continue;
            }
            escaped[at++] = '\\';
            if (byte == '\n' || byte == '\r' || byte == '\t') {
                escaped[at++] = byte == '\n' ? 'n' : byte == '\r' ? 'r' : 't';
            } else {
                escaped[at++] = 'x';
                escaped[at++] = HEX[byte >> 4];
                escaped[at++] = HEX[byte & 0xF];
            }
        }
        escaped[at] = '\0';
    }
    char line[1024];
    const int length =
        subject != nullptr
            ? std::snprintf(line, sizeof line, "%.*s: %s: %.*s (status %u)\n",
                            static_cast<int>(program.size()), program.data(), escaped,
                            static_cast<int>(what.size()), what.data(), status)
            : std::snprintf(line, sizeof line, "%.*s: %.*s (status %u)\n",
                            static_cast<int>(program.size()), program.data(),
                            static_cast<int>(what.size()), what.data(), status);
    if (length <= 0) return;
    std::size_t size = static_cast<std::size_t>(length);
    if (size >= sizeof line) {
        // A very long file name: cut, but the line still ends.
        size = sizeof line;
        line[size - 1] = '\n';
    }
    std::fwrite(line, 1, size, stderr);
}

bool finish_console_output() {
    const bool flushed = std::fflush(stdout) == 0;
    return flushed && std::ferror(stdout) == 0;
}

void hold_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free number, which is this one.
        const int held = open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) close(held);
    }
}

}  // namespace glim
