// The words of glimko's command line beside its numbers.
#include "glimko/writer_options.h"

#include <array>

namespace glim {

namespace {

// Only A to Z change, whatever locale the run has set; digits, punctuation and the bytes of UTF-8
// characters come back as they are.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first, so that indexing `b` with the positions of `a` stays in range.
bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The size test must come first: for a name shorter than the suffix the unsigned subtraction would
// wrap. A name that is nothing but the suffix matches too.
bool ends_with_word(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           same_word(name.substr(name.size() - suffix.size()), suffix);
}

// A single decimal digit from 0 to `max`, or -1.
int single_digit(std::string_view word, int max) {
    // A letter fails the upper bound as well: 'a' - '0' is 49. "07" fails on its length, so it is
    // then tried as a name.
    if (word.size() != 1 || word[0] < '0' || word[0] - '0' > max) return -1;
    return word[0] - '0';
}

// A word's index here is its format's number; parse_format_word and format_word both cast between
// the two, so the order must follow Format.
constexpr std::array<std::string_view, 8> FORMAT_WORDS{"M1",   "M2-L", "M2-M", "M3-L",
                                                       "M3-M", "M4-L", "M4-M", "M4-Q"};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char l = lower(c);
    if (l >= 'a' && l <= 'f') return l - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<Mode> parse_mode_word(std::string_view word) {
    const int number = single_digit(word, 4);
    // Relies on Mode numbering its values 0 to 4 as the command line does. AUTO has no digit: "5"
    // is refused.
    if (number >= 0) return static_cast<Mode>(number);
    constexpr std::array<std::pair<std::string_view, Mode>, 7> NAMES{{
        {"numeric", Mode::NUMERIC},
        {"alnum", Mode::ALPHANUMERIC},
        {"alphanumeric", Mode::ALPHANUMERIC},
        {"byte", Mode::BYTE},
        {"kanji", Mode::KANJI},
        {"mixed", Mode::MIXED},
        {"auto", Mode::AUTO},
    }};
    for (const auto& [name, mode] : NAMES) {
        if (same_word(word, name)) return mode;
    }
    return std::nullopt;
}

std::optional<Format> parse_format_word(std::string_view word) {
    const int number = single_digit(word, 7);
    if (number >= 0) return static_cast<Format>(number);
    // "auto" is not in FORMAT_WORDS, so it needs a test of its own.
    if (same_word(word, "auto")) return Format::AUTO;
    for (std::size_t i = 0; i < FORMAT_WORDS.size(); ++i) {
        if (same_word(word, FORMAT_WORDS[i])) return static_cast<Format>(i);
    }
    return std::nullopt;
}

std::string_view format_word(Format format) {
    const auto index = static_cast<std::size_t>(format);
    return index < FORMAT_WORDS.size() ? FORMAT_WORDS[index] : "auto";
}

std::string_view mode_word(Mode mode) {
    // Indexed by the mode's number, so the order must follow Mode.
    constexpr std::array<std::string_view, 6> WORDS{"numeric", "alphanumeric", "byte",
                                                    "kanji",   "mixed",        "auto"};
    const auto index = static_cast<std::size_t>(mode);
    return index < WORDS.size() ? WORDS[index] : "?";
}

std::optional<Colour> parse_colour(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    // The fourth part keeps 0xFF when the text has only six digits.
    std::array<std::uint8_t, 4> parts{0, 0, 0, 0xFF};
    // Seven characters give k = 0 to 2, nine give 0 to 3. In "#1a2b3c" the first pair is 1 * 16 +
    // 10 = 26.
    for (std::size_t k = 0; 2 + 2 * k < text.size(); ++k) {
        const int high = hex_value(text[1 + 2 * k]);
        const int low = hex_value(text[2 + 2 * k]);
        if (high < 0 || low < 0) return std::nullopt;
        parts[k] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return Colour{parts[0], parts[1], parts[2], parts[3]};
}

std::optional<FileFormat> parse_file_type(std::string_view word) {
    constexpr std::array<std::pair<std::string_view, FileFormat>, 5> TYPES{{
        {"bmp", FileFormat::BMP},
        {"png", FileFormat::PNG},
        {"svg", FileFormat::SVG},
        {"eps", FileFormat::EPS},
        {"pdf", FileFormat::PDF},
    }};
    for (const auto& [name, type] : TYPES) {
        if (same_word(word, name)) return type;
    }
    return std::nullopt;
}

// Only the end of the name counts: "a.png.txt" gives BMP.
FileFormat file_format_of_name(std::string_view name) {
    if (ends_with_word(name, ".png")) return FileFormat::PNG;
    if (ends_with_word(name, ".svg")) return FileFormat::SVG;
    if (ends_with_word(name, ".eps")) return FileFormat::EPS;
    if (ends_with_word(name, ".pdf")) return FileFormat::PDF;
    return FileFormat::BMP;
}

// file_format_of_name gives BMP for these names too, so a caller needs this test to tell them
// apart.
bool has_foreign_picture_suffix(std::string_view name) {
    for (const std::string_view suffix : {".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".webp"}) {
        if (ends_with_word(name, suffix)) return true;
    }
    return false;
}

}  // namespace glim
