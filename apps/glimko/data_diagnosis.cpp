// The causes of a refused data text, found with the encoder itself: the
// capacity of a format in a mode is the longest run of one character it
// takes, and the character at fault the first that the mode refuses alone.
#include "glimko/data_diagnosis.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "glimko/data_input.h"

namespace glim {

namespace {

// Indexed by the numeric value of Format, so the order here must follow the enumerators: inserting
// or reordering a name in one place alone puts the wrong format into the messages.
constexpr std::array<std::string_view, 8> FORMAT_NAMES{"M1",   "M2-L", "M2-M", "M3-L",
                                                       "M3-M", "M4-L", "M4-M", "M4-Q"};
constexpr std::array<std::string_view, 6> MODE_NAMES{"numeric", "alphanumeric", "byte",
                                                     "kanji",   "mixed",        "auto"};

// A value outside the table reads as "M4-L". Both cause functions replace Format::AUTO by M4_L
// before they ask for a name.
std::string_view format_name(Format format) {
    const auto index = static_cast<std::size_t>(format);
    return index < FORMAT_NAMES.size() ? FORMAT_NAMES[index] : "M4-L";
}

std::string_view mode_name(Mode mode) {
    const auto index = static_cast<std::size_t>(mode);
    return index < MODE_NAMES.size() ? MODE_NAMES[index] : "mixed";
}

// Appends to a cause, cut where it is full.
class CauseWriter {
  public:
    // Starting a writer empties the cause, so a second writer on the same cause replaces the text
    // instead of extending it.
    explicit CauseWriter(CauseText& cause) : cause_(cause) { cause_.length = 0; }
    template <typename... Values>
    void add(const char* format, Values... values) {
        // Room counts the terminating NUL as well, so a room of 1 means that the text is already
        // full.
        const std::size_t room = cause_.text.size() - cause_.length;
        if (room <= 1) return;
        char* const at = cause_.text.data() + cause_.length;
        // Every format here is one of this file's own literals; a format
        // without values still gets one (ignored), so that no compiler takes
        // it for a text printed as a format.
        int length = 0;
        if constexpr (sizeof...(Values) == 0) {
            // The literal is still read as a format here, so a percent sign in it must be doubled
            // even when no value follows.
            length = std::snprintf(at, room, format, 0);
        } else {
            length = std::snprintf(at, room, format, values...);
        }
        // snprintf returns the length the whole text would have had, not what was stored. With a
        // room of 10 and a text of 12 characters, 9 are stored and length grows by 9; the room is
        // then 1 and later calls add nothing. A negative result leaves the length as it was.
        if (length > 0)
            cause_.length += static_cast<std::size_t>(length) < room
                                 ? static_cast<std::size_t>(length)
                                 : room - 1;
    }
    void add_view(std::string_view text) {
        add("%.*s", static_cast<int>(text.size()), text.data());
    }

  private:
    CauseText& cause_;
};

// The most characters of one kind that `format` holds in `mode`, by trial.
std::uint16_t capacity(Mode mode, Format format) {
    const std::string_view unit = mode == Mode::NUMERIC        ? "0"
                                  : mode == Mode::ALPHANUMERIC ? "A"
                                  : mode == Mode::KANJI        ? "\x88\x9f"
                                                               : "a";
    std::array<char, MAX_TEXT_BYTES> text{};
    std::uint16_t count = 0;
    while ((count + 1) * unit.size() <= text.size()) {
        // Earlier units stay in place and only the new one is written: in kanji mode with count 3,
        // bytes 6 and 7 are filled and 8 bytes are encoded.
        unit.copy(text.data() + count * unit.size(), unit.size());
        Symbol symbol{};
        if (encode(std::string_view(text.data(), (count + 1) * unit.size()), mode, format,
                   symbol) != WriteStatus::SUCCESS) {
            break;
        }
        ++count;
    }
    return count;
}

// The bytes of the character at `offset`: a UTF-8 character under a UTF-8
// locale, a Shift_JIS pair in kanji mode otherwise, else one byte.
std::size_t character_length(const DataText& data, std::size_t offset) {
    if (data.utf8) {
        std::uint16_t length = 0;
        static_cast<void>(kanji_code(data.text.substr(offset), length));
        // A length of 0 means that no UTF-8 character starts here; the byte then counts as a
        // character of its own.
        if (length != 0) return length;
    } else if (data.mode == Mode::KANJI && offset + 1 < data.text.size()) {
        return 2;
    }
    return 1;
}

// The character as the user sees it: in quotes when it is printable UTF-8 or
// ASCII, else its bytes in hexadecimal.
void add_character(CauseWriter& out, const DataText& data, std::size_t offset, std::size_t length,
                   std::size_t number) {
    const std::string_view character = data.text.substr(offset, length);
    bool printable = true;
    for (const char c : character) {
        // Plain char may be signed: without the cast, bytes from 0x80 up could compare as negative
        // and fail the range test for the wrong reason.
        const auto byte = static_cast<unsigned char>(c);
        printable = printable && byte >= 0x20 && byte != 0x7F && (byte < 0x80 || data.utf8);
    }
    // A pair outside UTF-8 is shown in hexadecimal even when both bytes are ASCII: "AB" in kanji
    // mode gives "bytes 0x41 0x42".
    if (length > 1 && !data.utf8) printable = false;
    if (printable) {
        out.add("'%.*s'", static_cast<int>(character.size()), character.data());
    } else {
        out.add(character.size() == 1 ? "byte" : "bytes");
        for (const char c : character)
            out.add(" 0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    }
    out.add(" (character %zu)", number);
}

// The character's bytes as the encoder would take them alone.
WriteStatus encode_alone(const DataText& data, std::string_view character, Mode mode,
                         Format format) {
    TextBytes bytes{};
    if (data.utf8) {
        if (text_from_utf8(character, mode, bytes) != WriteStatus::SUCCESS)
            return WriteStatus::DATA_INVALID;
    } else {
        character.copy(reinterpret_cast<char*>(bytes.bytes.data()), character.size());
        bytes.length = static_cast<std::uint16_t>(character.size());
        bytes.mode = mode;
    }
    Symbol symbol{};
    // The mode comes from bytes, not from the parameter, so that the encoder gets the mode that
    // belongs to the converted bytes.
    return encode(std::span<const std::uint8_t>(bytes.bytes.data(), bytes.length), bytes.mode,
                  format, symbol);
}

// Walks the text as it was given, not the encoded bytes, so the count can be lower than the byte
// count. An empty text gives 0.
std::size_t count_characters(const DataText& data) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < data.text.size(); i += character_length(data, i)) ++count;
    return count;
}

void too_long_cause(CauseWriter& out, const DataText& data) {
    // After a conversion its mode and length are what the encoder was given, and they can differ
    // from the request; without one, the request and the raw text stand.
    const Mode mode = data.encoded != nullptr ? data.encoded->mode : data.mode;
    const Format format = data.format == Format::AUTO ? Format::M4_L : data.format;
    const std::size_t bytes = data.encoded != nullptr ? data.encoded->length : data.text.size();
    const std::size_t characters = count_characters(data);
    // The size is told in the unit of the capacity that follows, so that the two numbers can be
    // compared: characters for digits and kanji, bytes for byte mode.
    switch (mode) {
        case Mode::NUMERIC:
        case Mode::ALPHANUMERIC:
            out.add("the text is %zu characters; ", characters);
            break;
        case Mode::KANJI:
            out.add("the text is %zu kanji characters; ", characters);
            break;
        case Mode::BYTE:
            out.add("the text is %zu bytes; ", bytes);
            break;
        case Mode::MIXED:
        case Mode::AUTO:
        default:
            out.add("the text is %zu bytes (%zu characters); ", bytes, characters);
            break;
    }
    const std::string_view name = format_name(format);
    if (data.format == Format::AUTO) {
        out.add("no format holds it: %.*s, the largest, holds ", static_cast<int>(name.size()),
                name.data());
    } else {
        out.add("%.*s holds ", static_cast<int>(name.size()), name.data());
    }
    // These modes have no single limit, so four are given, each for a text of one kind only; a
    // text that mixes kinds lies somewhere between them.
    if (mode == Mode::MIXED || mode == Mode::AUTO) {
        const std::string_view mode_word = mode_name(mode);
        out.add(
            "%u digits, %u alphanumeric characters, %u bytes or %u kanji characters in %.*s mode",
            static_cast<unsigned>(capacity(Mode::NUMERIC, format)),
            static_cast<unsigned>(capacity(Mode::ALPHANUMERIC, format)),
            static_cast<unsigned>(capacity(Mode::BYTE, format)),
            static_cast<unsigned>(capacity(Mode::KANJI, format)),
            static_cast<int>(mode_word.size()), mode_word.data());
    } else {
        const std::string_view mode_word = mode_name(mode);
        out.add("%u in %.*s mode", static_cast<unsigned>(capacity(mode, format)),
                static_cast<int>(mode_word.size()), mode_word.data());
    }
    // Explains why a request for mixed or auto mode is answered with a byte mode limit.
    if ((data.mode == Mode::MIXED || data.mode == Mode::AUTO) && mode == Mode::BYTE) {
        out.add(" (the text stays UTF-8 in byte mode: it holds characters kanji mode lacks)");
    }
    if (data.kept_line_end)
        out.add("; its final line end counts, as modes 2 and 4 keep it as data");
    // A text of exactly the limit may have been cut there, in which case the byte count above is
    // less than the file's size. A file of just that size gets the same note.
    if (data.from_file && data.text.size() == static_cast<std::size_t>(DATA_FILE_LIMIT)) {
        out.add("; a data file gives its first %zu bytes at most",
                static_cast<std::size_t>(DATA_FILE_LIMIT));
    }
}

// Goes from the narrowest cause to the widest: a character that the conversion stopped at, one
// that the mode refuses in M4-L, a format without the requested mode, and last a character that
// this format refuses.
void invalid_cause(CauseWriter& out, const DataText& data) {
    const Mode mode = data.mode;
    const Format format = data.format == Format::AUTO ? Format::M4_L : data.format;
    // Kanji mode under a UTF-8 locale: the converter found the character.
    if (data.utf8 && mode == Mode::KANJI && data.encoded != nullptr && data.encoded->length == 0 &&
        !data.text.empty()) {
        // The fault is a byte offset, while the message counts characters from 1: a fault at byte
        // 3 after one three-byte character makes it character 2.
        const std::size_t offset = data.encoded->fault;
        std::size_t number = 1;
        for (std::size_t i = 0; i < offset; i += character_length(data, i)) ++number;
        add_character(out, data, offset, character_length(data, offset), number);
        out.add(
            " has no kanji mode code (kanji mode takes the kanji, kana and symbols of "
            "code page 932's double-byte rows)");
        return;
    }
    // The first character the mode refuses even in the largest format.
    std::size_t number = 1;
    for (std::size_t i = 0; i < data.text.size(); ++number) {
        const std::size_t length = character_length(data, i);
        const std::string_view character = data.text.substr(i, length);
        // One character in M4-L keeps the length and the requested format out of the test, so a
        // refusal here is about the character and the mode.
        if (encode_alone(data, character, mode, Format::M4_L) == WriteStatus::DATA_INVALID) {
            add_character(out, data, i, length, number);
            switch (mode) {
                case Mode::NUMERIC:
                    out.add(" is not a digit, which numeric mode takes alone");
                    return;
                case Mode::ALPHANUMERIC:
                    out.add(" is not one of the alphanumeric mode's 0-9, A-Z, space and $%%*+-./:");
                    return;
                case Mode::KANJI:
                    // A length of 1 is the odd byte left at the end of the text.
                    if (length < 2) {
                        out.add(" stands alone where kanji mode takes Shift_JIS pairs");
                    } else {
                        out.add(" are no Shift_JIS code that kanji mode holds");
                    }
                    return;
                default:
                    out.add(" cannot be encoded (a NUL byte)");
                    return;
            }
        }
        i += length;
    }
    // Every character fits some format: this one lacks the mode they need.
    const std::string_view name = format_name(format);
    // Alphanumeric, byte and kanji mode are explained by the format alone; the other modes go on
    // to the search below.
    switch (mode) {
        case Mode::ALPHANUMERIC:
            out.add("%.*s holds digits only: alphanumeric mode needs M2 or larger",
                    static_cast<int>(name.size()), name.data());
            return;
        case Mode::BYTE:
        case Mode::KANJI: {
            const std::string_view mode_word = mode_name(mode);
            out.add("%.*s mode needs M3 or larger", static_cast<int>(mode_word.size()),
                    mode_word.data());
            return;
        }
        default:
            break;
    }
    // The same walk with the requested format. For "12A" in M1 the digits pass and 'A' is named as
    // character 3. When nothing is refused, the cause stays empty.
    number = 1;
    for (std::size_t i = 0; i < data.text.size(); ++number) {
        const std::size_t length = character_length(data, i);
        if (encode_alone(data, data.text.substr(i, length), mode, format) ==
            WriteStatus::DATA_INVALID) {
            add_character(out, data, i, length, number);
            out.add(format == Format::M1 ? " needs a mode that M1 lacks: M1 holds digits only"
                                         : " needs byte or kanji mode, which M3 and M4 have");
            return;
        }
        i += length;
    }
}

}  // namespace

// The two statuses that the data itself can cause are explained; for any other the returned text
// is empty.
CauseText data_cause(const DataText& data, WriteStatus status) {
    CauseText cause;
    CauseWriter out(cause);
    if (status == WriteStatus::DATA_TOO_LONG) {
        too_long_cause(out, data);
    } else if (status == WriteStatus::DATA_INVALID) {
        invalid_cause(out, data);
    }
    return cause;
}

// Only the length is used: a character without a kanji code is still UTF-8, and a length of 0
// marks the first bad byte. An empty text passes.
bool is_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::uint16_t length = 0;
        static_cast<void>(kanji_code(text.substr(i), length));
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// The hint hangs on the exact wording that unreadable_cause returns, so a change of that text must
// be made here too. The argument must not be null, as its first character is read.
CauseText missing_file_cause(const char* argument) {
    CauseText cause = unreadable_cause(argument);
    if (cause.view() == "no such file" && argument[0] != '*') {
        // The new writer clears the cause, which is why the message repeats "no such file". For
        // the argument hello it ends in '*hello'.
        CauseWriter out(cause);
        out.add("no such file; to encode the text itself, write '*%s'", argument);
    }
    return cause;
}

}  // namespace glim
